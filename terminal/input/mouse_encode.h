#pragma once
// The mouse encoder: one mouse event (press, release or motion at a pixel position) to the
// report a program in the terminal asked for with the xterm mouse modes. The encoder keeps the
// tracking mode and format, the surface geometry that turns pixels into cells, and optionally
// the last reported cell so that motion inside one cell is reported once. It allocates nothing.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "terminal/input/key.h"
#include "terminal/renderer/size.h"

namespace terminal {
struct Terminal;
}

namespace terminal::input {

enum class MouseAction : uint32_t { press = 0, release = 1, motion = 2 };

struct MouseEvent {
  MouseAction action = MouseAction::press;
  uint32_t button = 0;  // 1 left, 2 right, 3 middle, 4 to 9 wheel and extra buttons
  bool has_button = false;
  float x = 0;  // pixels from the surface's top-left corner, padding included
  float y = 0;
  Mods mods;  // shift, ctrl and alt are reported
};

}  // namespace terminal::input

namespace terminal::input::mouse_encode {

// Which events are reported (DEC modes 9, 1000, 1002, 1003).
enum class Tracking : uint32_t { none = 0, x10 = 1, normal = 2, button = 3, any = 4 };
// How a report is written (default, DEC modes 1005, 1006, 1015, 1016).
enum class Format : uint32_t { x10 = 0, utf8 = 1, sgr = 2, urxvt = 3, sgr_pixels = 4 };

struct Cell {
  uint16_t column = 0;
  uint16_t row = 0;
  bool operator==(const Cell&) const = default;
};

struct Encoder {
  Tracking tracking = Tracking::none;
  Format format = Format::x10;
  renderer::size::Geometry geometry;
  bool any_button_pressed = false;  // the caller's: a button is held down now
  bool cell_tracking = false;       // drop motion inside the last reported cell
  std::optional<Cell> last_cell;    // kept only while cell tracking is on

  // Each change of what a report means forgets the last cell.
  void set_tracking(Tracking t);
  void set_format(Format f);
  // Refuses (logs, changes nothing, returns false) a cell width or height of 0.
  bool set_geometry(const renderer::size::Geometry& g);
  void set_cell_tracking(bool on);
  // The tracking mode and format the terminal's modes ask for now.
  void set_from_terminal(const Terminal& terminal);
};

// Writes the report of `event` into `out` (which may be null) as far as `capacity` allows and
// returns its full length; 0 when the event is not reported. A result above `capacity` means it
// did not fit: `out` then holds a prefix and the encoder is as it was before the call.
size_t encode(Encoder& encoder, const MouseEvent& event, uint8_t* out, size_t capacity);

// The longest report: ESC [ < code ; x ; y M with two signed 32-bit pixel positions.
inline constexpr size_t max_report = 32;

}  // namespace terminal::input::mouse_encode
