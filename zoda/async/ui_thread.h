// The UI thread: the one thread on which the application, its windows, entity values,
// subscriber sets, arenas and foreground tasks live. The application marks it when it is built
// on the main thread; coarse entry points check it always, fine-grained ones in debug builds.
// A UI-only class declares `using ui_thread_only = void;` so that background work cannot
// return it.
#pragma once

#include <source_location>

namespace zoda::ui_thread {

bool is_ui_thread();
// Marks (or unmarks) the calling thread as the UI thread; answers the previous mark.
bool mark_ui_thread(bool is_ui);
[[noreturn]] void not_on_ui_thread(std::source_location where);

template <class T>
concept UiThreadOnly = requires { typename T::ui_thread_only; };

}  // namespace zoda::ui_thread

#define ZODA_ASSERT_UI_THREAD()                                                     \
  do {                                                                              \
    if (!::zoda::ui_thread::is_ui_thread())                                         \
      ::zoda::ui_thread::not_on_ui_thread(std::source_location::current());        \
  } while (0)

#ifdef NDEBUG
#define ZODA_DEBUG_ASSERT_UI_THREAD() \
  do {                                \
  } while (0)
#else
#define ZODA_DEBUG_ASSERT_UI_THREAD() ZODA_ASSERT_UI_THREAD()
#endif
