// The kit-wide application global: the last touch that began, the text views being painted,
// the deferred popovers that are open, the paint-order counter of text views and whether a kit
// text element took the current mouse press for itself. It lives for the whole application and
// is reached through the App on the UI thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "zoda/app/entity_map.h"
#include "zoda/async/time.h"
#include "zoda/base/rc.h"
#include "zoda/fwd.h"

namespace dedo_rive::global_state {

// What a deferred popover keeps while it is open; the global holds only weak references to it.
struct DeferredPopoverMark {};
using DeferredPopoverToken = zoda::Rc<DeferredPopoverMark>;

struct GlobalState {
  // Weak references to the tokens of the open deferred popovers (entries may have gone).
  std::vector<zoda::WeakRc<DeferredPopoverMark>> deferred_popovers;
  // When the last touch began; absent until one does.
  std::optional<zoda::Instant> touch_press;
  // The state entities of the text views being painted, the innermost on top; empty between
  // frames. Pushing or popping while it is borrowed is fatal "already borrowed".
  zoda::RefCell<std::vector<zoda::AnyEntity>> text_view_states;
  // The number the next painted text view takes; the window's text selection layer sets it back
  // to 1 at the start of each frame.
  uint64_t paint_order = 1;
  // A kit text element handled the current mouse press itself (a double or triple click, a long
  // press); the window's text selection reads and clears it.
  bool press_claimed = false;

  // Installs an empty global unless one exists.
  static void init(zoda::App& cx);
  // Notes that a touch began now, installing the global first when needed.
  static void note_touch(zoda::App& cx);
  // Whether a touch began less than a whole second ago (false before any touch, or without the
  // global).
  static bool is_touch_press(const zoda::App& cx);
  // A new token for a deferred popover, which keeps it while open. Entries whose token is gone are
  // dropped first, so the list stays as long as the open popovers.
  static DeferredPopoverToken register_deferred_popover(zoda::App& cx);

  // The stack sits in its own borrow cell, so a text view pushes and pops through a shared read
  // of the global.
  void push_text_view_state(zoda::AnyEntity state) const;
  // Pops the top entry; nothing when the stack is empty.
  void pop_text_view_state() const;
};

// Installs, for the frame being painted, the window listener of kit text elements that notes the
// start of every touch drag (capture phase) with GlobalState::note_touch.
void note_touches(zoda::Window& window);

}  // namespace dedo_rive::global_state

namespace dedo_rive {
using global_state::GlobalState;
}
