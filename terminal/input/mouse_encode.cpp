/*
 * Turns a mouse event into the escape sequence that the current tracking mode and format call for.
 * `encode` filters first by tracking mode, then by surface bounds, then by repeated cell; an event
 * that passes goes to `write_report`, which builds the button code and writes through a `Writer`
 * that keeps counting past the end of the buffer. The setters and `encode` share `last_cell`: it
 * is cleared when the meaning of a report changes, so that a stale cell cannot suppress the next
 * motion.
 */
#include "terminal/input/mouse_encode.h"

#include <cmath>

#include "terminal/input/writer.h"
#include "terminal/lib/log.h"
#include "terminal/screen/terminal.h"

namespace terminal::input::mouse_encode {

namespace {

using renderer::size::Coordinate;

constexpr std::string_view mouse_log_scope = "mouse_encode";

// The xterm protocol's code of a button, or none for buttons it cannot name.
std::optional<uint32_t> button_code(uint32_t button) {
  // Results use only bits 0, 1, 6 and 7, which leaves bits 2 to 5 for the modifiers and motion
  // that `write_report` adds. Button 5 gives 65 and button 9 gives 129.
  switch (button) {
    case 1: return 0;
    case 2: return 2;
    case 3: return 1;
    case 4: case 5: case 6: case 7: return 64 + (button - 4);
    case 8: case 9: return 128 + (button - 8);
    default: return std::nullopt;
  }
}

bool mouse_tracking_passes(Tracking tracking, const MouseEvent& event) {
  switch (tracking) {
    case Tracking::none: return false;
    case Tracking::x10:
      return event.action == MouseAction::press && event.has_button && event.button >= 1 && event.button <= 3;
    case Tracking::normal: return event.action != MouseAction::motion;
    case Tracking::button: return event.has_button;
    case Tracking::any: return true;
  }
  return false;
}

// The far edges count as inside: on a surface 800 wide, x = 800 passes and x = 801 does not.
bool outside_surface(const MouseEvent& event, const renderer::size::Geometry& g) {
  // NaN is outside too.
  return !(event.x >= 0 && event.y >= 0 && double(event.x) <= g.surface_width && double(event.y) <= g.surface_height);
}

// A pixel position relative to the grid, rounded half away from zero and kept in 32 bits.
int64_t grid_pixel(float position, uint32_t padding) {
  // With a padding of 4, position 10.5 gives 6.5 and so 7, while position 1 gives -3.
  const double v = std::round(double(position) - padding);
  // A release skips the surface check, so NaN can arrive here. Neither range test below would
  // catch it, and casting it to an integer is undefined.
  if (!(v == v)) return 0;
  if (v < double(INT32_MIN)) return INT32_MIN;
  if (v > double(INT32_MAX)) return INT32_MAX;
  return static_cast<int64_t>(v);
}

// Everything after the filters: the code and the report in the encoder's format.
void write_report(const Encoder& encoder, const MouseEvent& event, Cell cell, Writer& out) {
  const bool release = event.action == MouseAction::release;
  // 3 stands for no button: motion with nothing held, or a release in a format that cannot mark
  // one.
  uint32_t code = 3;
  if (event.has_button) {
    // These formats end a press and a release with the same byte, so code 3 marks the release and
    // the button's identity is lost. The two SGR formats keep the button and end with 'm' instead.
    const bool no_release_code = encoder.format == Format::x10 || encoder.format == Format::utf8 ||
                                 encoder.format == Format::urxvt;
    if (!(release && no_release_code)) {
      const std::optional<uint32_t> c = button_code(event.button);
      // Nothing has been written yet, so `encode` returns 0 as for a filtered event.
      if (!c) return;
      code = *c;
    }
  }
  if (encoder.tracking != Tracking::x10) {
    if (event.mods.has(Mods::shift)) code += 4;
    if (event.mods.has(Mods::alt)) code += 8;
    if (event.mods.has(Mods::ctrl)) code += 16;
  }
  // Dragging the left button with shift held gives 0 + 4 + 32 = 36, which goes out as 68 where the
  // format adds another 32.
  if (event.action == MouseAction::motion) code += 32;

  switch (encoder.format) {
    case Format::x10:
      // 222 + 33 is 255, the largest value one byte holds.
      if (cell.column > 222 || cell.row > 222) {
        lib::log::write(lib::log::Level::info, mouse_log_scope, "X10 mouse format can only encode X/Y up to 223");
        return;
      }
      out.bytes("\x1b[M");
      out.byte(static_cast<uint8_t>(code + 32));
      out.byte(static_cast<uint8_t>(cell.column + 33));
      out.byte(static_cast<uint8_t>(cell.row + 33));
      return;
    case Format::utf8:
      out.bytes("\x1b[M");
      out.utf8(code + 32);
      // From column 95 on the value reaches 128 and takes more than one byte, which is how this
      // format gets past the limit above.
      out.utf8(cell.column + 33u);
      out.utf8(cell.row + 33u);
      return;
    case Format::sgr:
      out.bytes("\x1b[<");
      out.number(code);
      out.byte(';');
      out.number(cell.column + 1u);
      out.byte(';');
      out.number(cell.row + 1u);
      out.byte(release ? 'm' : 'M');
      return;
    case Format::urxvt:
      out.bytes("\x1b[");
      out.number(code + 32);
      out.byte(';');
      out.number(cell.column + 1u);
      out.byte(';');
      out.number(cell.row + 1u);
      out.byte('M');
      return;
    case Format::sgr_pixels:
      out.bytes("\x1b[<");
      out.number(code);
      out.byte(';');
      // Signed, because a drag or release beyond the surface, or a position inside the padding,
      // can lie left of the grid.
      out.signed_number(grid_pixel(event.x, encoder.geometry.padding.left));
      out.byte(';');
      out.signed_number(grid_pixel(event.y, encoder.geometry.padding.top));
      out.byte(release ? 'm' : 'M');
      return;
  }
}

}  // namespace

void Encoder::set_tracking(Tracking t) {
  if (t != tracking) last_cell.reset();
  tracking = t;
}

void Encoder::set_format(Format f) {
  if (f != format) last_cell.reset();
  format = f;
}

bool Encoder::set_geometry(const renderer::size::Geometry& g) {
  if (g.cell_width == 0 || g.cell_height == 0) {
    lib::log::write(lib::log::Level::warn, mouse_log_scope,
                    "setopt invalid size values (cell width and height must be non-zero)");
    return false;
  }
  geometry = g;
  // The same pixel may now fall in another cell, so the old cell can't be compared with new ones.
  last_cell.reset();
  return true;
}

void Encoder::set_cell_tracking(bool on) {
  cell_tracking = on;
  if (!on) last_cell.reset();
}

void Encoder::set_from_terminal(const Terminal& terminal) {
  // Both casts rely on the terminal's flags being numbered like the two enums.
  tracking = static_cast<Tracking>(terminal.flags.mouse_event);
  format = static_cast<Format>(terminal.flags.mouse_format);
  last_cell.reset();
}

size_t encode(Encoder& encoder, const MouseEvent& event, uint8_t* out, size_t capacity) {
  if (!mouse_tracking_passes(encoder.tracking, event)) return 0;

  // A release is reported even outside, so a program that saw the press also learns that it ended.
  // Motion outside needs a held button, which `encode` takes from the caller's
  // `any_button_pressed`.
  if (event.action != MouseAction::release && outside_surface(event, encoder.geometry)) {
    const bool dragging = (encoder.tracking == Tracking::button || encoder.tracking == Tracking::any) &&
                          encoder.any_button_pressed;
    if (!dragging) return 0;
  }

  const Coordinate at = Coordinate::surface(event.x, event.y).convert(Coordinate::Space::grid, encoder.geometry);
  const Cell cell{at.column(), at.row()};

  // Kept for the rollback below. Without it, a motion that did not fit would be dropped as a
  // repeat when the caller retries.
  const std::optional<Cell> before = encoder.last_cell;
  if (encoder.cell_tracking) {
    // Pixel reports differ even within one cell, so they are not dropped. An empty `before` equals
    // no cell, so the first motion goes through.
    if (event.action == MouseAction::motion && encoder.format != Format::sgr_pixels && before == cell) return 0;
    encoder.last_cell = cell;
  }

  Writer writer(out, capacity);
  write_report(encoder, event, cell, writer);
  // A report that did not fit is not a report: the caller retries with room.
  if (!writer.fits()) encoder.last_cell = before;
  return writer.length;
}

}  // namespace terminal::input::mouse_encode
