// What the editor and the text area share: the frame's focus-on-press listener, which puts the
// keyboard on the field's state when the frame (its padding included) is pressed with the left
// button, and shows the caret at once instead of at the next blink.
#pragma once

#include <utility>

#include "kit/base/input/base/blink_cursor.h"
#include "kit/base/input/base/state.h"
#include "kit/base/input/input_base.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/platform/input.h"
#include "zoda/window/window.h"

namespace rizi_vivuz::materialize::components::text_frame {

// The framework calls it in the bubble phase while the frame's hitbox is hovered.
template <class M>
void focus_on_press(dedo_rive::input::InputBase& frame, const zoda::Entity<dedo_rive::input::InputBaseState<M>>& state) {
  using State = dedo_rive::input::InputBaseState<M>;
  frame.interactivity().on_mouse_down(
      zoda::MouseButton::Left, [weak = state.downgrade()](const zoda::MouseDownEvent&, zoda::Window& window, zoda::App& app) {
        // Handled: the shell root's press on its background would take the focus away again.
        window.prevent_default();
        (void)weak.update(app, [&](State& s, typename State::Context& cx) {
          s.focus_handle.focus(window, cx.app());
          s.blink_cursor.update(cx.app(), [](dedo_rive::input::BlinkCursor& b, dedo_rive::input::BlinkCursor::Context& bcx) {
            if (b.epoch == 0) b.start(bcx);
            b.pause(bcx);
          });
        });
      });
}

}  // namespace rizi_vivuz::materialize::components::text_frame
