// Where elements are allocated. Code that makes elements has no handle on the App, so it finds
// its arena through a per-thread slot: while a window draws, the App's element arena is installed
// there by an `ElementArenaScope`; outside any draw each thread falls back to a default arena of
// its own, which lives until the thread ends. A draw ends by exiting its scope, which yields an
// `ArenaClearNeeded` token; the caller hands it back with the App and the frame's elements are
// destroyed, unless another draw still encloses this one (the outermost clear covers both).
#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

#include "zoda/base/arena.h"
#include "zoda/base/callback.h"
#include "zoda/fwd.h"
#include "zoda/base/rc.h"

namespace zoda::window::element_arena {

// Runs `callback` with the current element arena: the one a draw installed, else the thread's
// default arena (made now when this is the thread's first use). Answers false, without running
// the callback, when the default arena was already destroyed because the thread is ending.
[[nodiscard]] bool with_element_arena_erased(FnRef<void(Arena&)> callback);

// The arena slot as it stands: the cell a draw installed, or null outside any draw.
const RefCell<Arena>* current_element_arena();

namespace detail {
[[noreturn]] void callback_ran_twice();      // "arena callback runs once"
[[noreturn]] void no_callback_result();      // "arena callback produces a result"
[[noreturn]] void thread_arena_destroyed();  // "cannot access a Thread Local Storage value during or after destruction"
}  // namespace detail

// Runs the one-use `f(Arena&) -> R` with the current element arena and returns its result.
template <class F>
auto with_element_arena(F f) -> std::invoke_result_t<F&, Arena&> {
  using R = std::invoke_result_t<F&, Arena&>;
  std::optional<F> once(std::move(f));
  std::optional<R> result;
  bool reached = with_element_arena_erased([&](Arena& arena) {
    if (!once) detail::callback_ran_twice();
    F taken = std::move(*once);
    once.reset();
    result.emplace(taken(arena));
  });
  if (!reached) detail::thread_arena_destroyed();
  if (!result) detail::no_callback_result();
  return std::move(*result);
}

// What a draw leaves to its caller: clearing the element arena it ran against.
struct [[nodiscard]] ArenaClearNeeded {
  const RefCell<Arena>* arena = nullptr;

  // Clears the App's element arena (deferred while an enclosing draw is still open).
  void clear(App& app) const;
};

// The guard of one draw: installs the App's element arena as the thread's current arena and
// opens an arena scope; destruction restores both.
class [[nodiscard]] ElementArenaScope {
 public:
  static ElementArenaScope enter(App& app);
  // The last step of a draw.
  ArenaClearNeeded exit(App& app) &&;
  ~ElementArenaScope();

  ElementArenaScope(const ElementArenaScope&) = delete;
  ElementArenaScope& operator=(const ElementArenaScope&) = delete;

 private:
  ElementArenaScope(const RefCell<Arena>* previous, const RefCell<Arena>* arena);
  void end();

  const RefCell<Arena>* previous_;
  const RefCell<Arena>* arena_;
  int uncaught_at_enter_;
  bool exited_ = false;
  bool ended_ = false;
};

}  // namespace zoda::window::element_arena

namespace zoda::window {
using element_arena::ArenaClearNeeded;
using element_arena::ElementArenaScope;
using element_arena::with_element_arena;
using element_arena::with_element_arena_erased;
}  // namespace zoda::window

namespace zoda {
using window::ArenaClearNeeded;
}
