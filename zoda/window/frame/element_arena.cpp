/*
 * Keeps a per-thread slot that names the current arena and hands that arena to callers. A draw
 * swaps its App's cell into the slot on entry and puts the earlier one back when it ends, so
 * nested draws must end in reverse order. With the slot empty, requests fall to a default arena
 * made on first use. Scopes and clear tokens recognise their App by comparing cell addresses.
 */
#include "zoda/window/frame/element_arena.h"

#include <cstdint>
#include <exception>

#include "support/log.h"
#include "zoda/app/app.h"
#include "zoda/base/error.h"

namespace zoda::window::element_arena {

namespace {

constexpr size_t kElementArenaChunkSize = size_t{1} << 20;

// The thread's default arena. The slot and its state are trivially destructible, so they stay
// readable while the thread's other thread-local values are destroyed; the owner below frees the
// arena when the thread ends and marks it destroyed.
enum class DefaultArenaState : uint8_t { NotMade, Alive, Destroyed };
thread_local DefaultArenaState t_default_state = DefaultArenaState::NotMade;
thread_local RefCell<Arena>* t_default_arena = nullptr;
thread_local const RefCell<Arena>* t_current_arena = nullptr;

struct DefaultArenaOwner {
  ~DefaultArenaOwner() {
    // Marked before the delete, so that code run by the arena's own destruction gets null from
    // default_arena instead of a half-destroyed arena.
    t_default_state = DefaultArenaState::Destroyed;
    delete std::exchange(t_default_arena, nullptr);
  }
};

RefCell<Arena>* default_arena() {
  switch (t_default_state) {
    case DefaultArenaState::Alive:
      return t_default_arena;
    case DefaultArenaState::Destroyed:
      return nullptr;
    case DefaultArenaState::NotMade:
      break;
  }
  thread_local DefaultArenaOwner owner;  // registers the destruction at thread end
  t_default_arena = new RefCell<Arena>(kElementArenaChunkSize);
  // Set only once the allocation has succeeded: if it throws, the state stays NotMade and the next
  // call tries again.
  t_default_state = DefaultArenaState::Alive;
  return t_default_arena;
}

}  // namespace

namespace detail {
void callback_ran_twice() { fatal("arena callback runs once"); }
void no_callback_result() { fatal("arena callback produces a result"); }
void thread_arena_destroyed() { fatal("cannot access a Thread Local Storage value during or after destruction"); }
}  // namespace detail

bool with_element_arena_erased(FnRef<void(Arena&)> callback) {
  const RefCell<Arena>* cell = t_current_arena;
  if (!cell) cell = default_arena();
  if (!cell) return false;
  // The mutable borrow lasts for the whole callback, so the callback must not ask for the same
  // arena again.
  RefMut<Arena> arena = cell->borrow_mut();
  callback(*arena);
  return true;
}

const RefCell<Arena>* current_element_arena() { return t_current_arena; }

void ArenaClearNeeded::clear(App& app) const {
  const RefCell<Arena>& own = app.element_arena();
  if (arena != &own) fatal("ArenaClearNeeded::clear called with a different App than the draw ran against");
  own.borrow_mut()->clear();
}

ElementArenaScope::ElementArenaScope(const RefCell<Arena>* previous, const RefCell<Arena>* arena)
    : previous_(previous), arena_(arena), uncaught_at_enter_(std::uncaught_exceptions()) {}

ElementArenaScope ElementArenaScope::enter(App& app) {
  const RefCell<Arena>& arena = app.element_arena();
  // Opened before the slot changes, so a throw here leaves the thread's current arena as it was.
  arena.borrow_mut()->begin_scope();
  const RefCell<Arena>* previous = std::exchange(t_current_arena, &arena);
  return ElementArenaScope(previous, &arena);
}

ArenaClearNeeded ElementArenaScope::exit(App& app) && {
  if (arena_ != &app.element_arena()) fatal("ElementArenaScope::exit called with a different arena than was entered");
  exited_ = true;
  end();
  return ArenaClearNeeded{arena_};
}

ElementArenaScope::~ElementArenaScope() {
  if (ended_) return;
  end();  // a failing end_scope reaches the terminate handler: the depth count is broken
  // A higher count than on entry means an exception is unwinding the draw, which is no misuse.
  // Entered at 0 and dropped at 0 logs; dropped at 1 stays silent.
  if (!exited_ && std::uncaught_exceptions() <= uncaught_at_enter_)
    MIRVO_ERROR("zoda::window",
                "ElementArenaScope dropped without calling exit(); the arena clear for this draw was never requested");
}

void ElementArenaScope::end() {
  // Set first, so that if end_scope throws out of exit(), the destructor does not end the scope a
  // second time.
  ended_ = true;
  t_current_arena = previous_;
  arena_->borrow_mut()->end_scope();
}

}  // namespace zoda::window::element_arena
