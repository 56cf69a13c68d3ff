/*
 * Keeps a single GlobalState in the App and works on it through static functions. The listener
 * from note_touches stamps the start of a touch into touch_press, and is_touch_press later
 * compares that stamp with the same executor clock. The writing functions create the global on
 * demand, while is_touch_press has only a const App and must cope with finding none.
 */
#include "kit/base/global_state.h"

#include <algorithm>
#include <utility>

#include "zoda/app/app.h"
#include "zoda/async/executor.h"
#include "zoda/platform/input.h"
#include "zoda/window/window.h"

namespace dedo_rive::global_state {

void GlobalState::init(zoda::App& cx) {
  if (!cx.has_global<GlobalState>()) (void)cx.default_global<GlobalState>();
}

void GlobalState::note_touch(zoda::App& cx) {
  zoda::Instant now = cx.background_executor().now();
  cx.default_global<GlobalState>().touch_press = now;
}

bool GlobalState::is_touch_press(const zoda::App& cx) {
  const GlobalState* state = cx.try_global<GlobalState>();
  // A stamp 999 ms old still answers true; one exactly 1 s old answers false.
  if (!state || !state->touch_press) return false;
  // The whole seconds elapsed are 0 (an instant ahead of the clock counts as no time at all).
  return cx.background_executor().now() - *state->touch_press < zoda::Duration::seconds(1);
}

DeferredPopoverToken GlobalState::register_deferred_popover(zoda::App& cx) {
  GlobalState& state = cx.default_global<GlobalState>();
  std::erase_if(state.deferred_popovers, [](const zoda::WeakRc<DeferredPopoverMark>& weak) { return weak.expired(); });
  DeferredPopoverToken token = DeferredPopoverToken::make();
  // Only a weak reference goes in: a strong one would keep the mark alive after its popover let
  // go, and the pruning above would never drop it.
  state.deferred_popovers.push_back(token.downgrade());
  return token;
}

void GlobalState::push_text_view_state(zoda::AnyEntity state) const {
  text_view_states.borrow_mut()->push_back(std::move(state));
}

void GlobalState::pop_text_view_state() const {
  zoda::RefMut<std::vector<zoda::AnyEntity>> stack = text_view_states.borrow_mut();
  if (!stack->empty()) stack->pop_back();
}

void note_touches(zoda::Window& window) {
  window.on_mouse_event<zoda::TouchDragEvent>(
      [](const zoda::TouchDragEvent& event, zoda::DispatchPhase phase, zoda::Window&, zoda::App& cx) {
        // Testing for one dispatch phase stamps each touch once, and later moves of the same drag
        // do not renew the stamp.
        if (phase == zoda::DispatchPhase::Capture && event.phase == zoda::TouchPhase::Started)
          GlobalState::note_touch(cx);
      });
}

}  // namespace dedo_rive::global_state
