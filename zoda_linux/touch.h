// Touch screens through XInput 2.2. When the server offers touch events and has a direct-touch
// device (a touch screen; a touchpad's touches reach clients as pointer events), every window
// selects touch begin, update and end, and their points go to the window's input callback as
// the framework's touch points, which the window's gesture recogniser turns into taps, pans,
// flings, long presses and touch drags. A window that takes touch events gets no pointer events
// emulated from them.
#pragma once

#include <cstdint>
#include <optional>

#include "zoda/platform/input.h"
#include "zoda_linux/x11/connection.h"

namespace zoda_linux::touch {

// The fields of an XInput 2 touch event that make a touch point.
struct Xi2TouchFields {
  uint16_t event_type = 0;  // touch begin (18), update (19) or end (20)
  uint16_t source_id = 0;   // the device the touch came from
  uint32_t detail = 0;      // the touch id, unique among the device's live touches
  int32_t event_x = 0;      // 16.16 fixed point, device pixels from the window's origin
  int32_t event_y = 0;
};

// The touch point of an XInput 2 touch event in a window of `scale` device pixels per pixel;
// none for any other event type. Touches of different devices never share an id.
std::optional<zoda::TouchEvent> touch_point(const Xi2TouchFields& fields, float scale);

// An XInput 2 touch event and the window it was delivered to.
struct Xi2Touch {
  uint32_t window = 0;
  Xi2TouchFields fields;
};
// The touch fields of `event` when it is a touch event of the XInput extension whose major
// opcode is `xinput_opcode`.
std::optional<Xi2Touch> decode_touch_event(const x11::EventBytes& event, uint8_t xinput_opcode);

// The XInput extension's major opcode when the server offers touch events (XInput 2.2 or later)
// and has a direct-touch device; this announces XInput 2.2 support for the connection.
std::optional<uint8_t> query_direct_touch(const x11::Connection& connection);
// Selects touch begin, update and end of every master device on `window`.
void select_touch_events(const x11::Connection& connection, uint32_t window);

}  // namespace zoda_linux::touch
