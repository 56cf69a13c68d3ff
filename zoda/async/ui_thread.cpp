/*
 * Keeps one mark per thread, false at first, so a thread counts as the UI thread only after
 * marking itself.
 */
#include "zoda/async/ui_thread.h"

#include <utility>

#include "zoda/base/error.h"

namespace zoda::ui_thread {

namespace {
thread_local bool t_ui_thread = false;
}

bool is_ui_thread() { return t_ui_thread; }
bool mark_ui_thread(bool is_ui) { return std::exchange(t_ui_thread, is_ui); }
void not_on_ui_thread(std::source_location where) { fatal("must be called on the UI thread", where); }

}  // namespace zoda::ui_thread
