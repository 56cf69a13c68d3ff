// The mouse encoder: reports per tracking mode and format, pixel-to-cell conversion, cell
// tracking, and reports that do not fit their buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "terminal/input/mouse_encode.h"
#include "terminal/lib/log.h"
#include "terminal/renderer/size.h"
#include "terminal/screen/terminal.h"
#include "tests/terminal/handler_fixture.h"

namespace mouse_encode_test {

using terminal::input::Mods;
using terminal::input::MouseAction;
using terminal::input::MouseEvent;
using terminal::input::mouse_encode::Cell;
using terminal::input::mouse_encode::encode;
using terminal::input::mouse_encode::Encoder;
using terminal::input::mouse_encode::Format;
using terminal::input::mouse_encode::Tracking;
using terminal::renderer::size::Coordinate;
using terminal::renderer::size::Geometry;
using Space = Coordinate::Space;

// A 100 x 50 cell grid of 10 x 20 pixel cells, no padding.
Geometry grid_geometry() {
  Geometry g;
  g.surface_width = 1000;
  g.surface_height = 1000;
  g.cell_width = 10;
  g.cell_height = 20;
  return g;
}

// The fields are set directly, so the encoder starts with no last cell and with cell tracking at
// its default. The geometry check is an EXPECT because a gtest ASSERT cannot be used in a function
// that returns a value.
Encoder make_encoder(Tracking tracking, Format format) {
  Encoder e;
  e.tracking = tracking;
  e.format = format;
  EXPECT_TRUE(e.set_geometry(grid_geometry()));
  return e;
}

// An event at the middle of cell (column, row) of `grid_geometry`.
MouseEvent at_cell(MouseAction action, uint16_t column, uint16_t row, int button = 0, uint16_t mods = 0) {
  MouseEvent ev;
  ev.action = action;
  // Button 0 means no button, so plain hover motion is written by leaving the argument out.
  ev.has_button = button != 0;
  ev.button = static_cast<uint32_t>(button);
  // The middle of the cell keeps float rounding away from its borders: cell (4, 2) becomes pixel
  // (45, 50), which a cell format reports 1-based as 5;3.
  ev.x = column * 10.0f + 5;
  ev.y = row * 20.0f + 10;
  ev.mods = Mods{mods};
  return ev;
}

// encode returns the length the report needs even when that is more than the buffer holds, so the
// length is checked against the buffer here.
std::string report(Encoder& e, const MouseEvent& ev) {
  uint8_t buf[64];
  const size_t n = encode(e, ev, buf, sizeof(buf));
  EXPECT_LE(n, sizeof(buf));
  return std::string(reinterpret_cast<const char*>(buf), n);
}

constexpr auto press = MouseAction::press;
constexpr auto release = MouseAction::release;
constexpr auto motion = MouseAction::motion;

TEST(MouseEncode, TrackingModesFilterEvents) {
  struct Row {
    Tracking tracking;
    MouseEvent event;
    const char* want;  // in sgr
  };
  // The first number is a sum: the button's code, plus 4 for shift, 8 for alt, 16 for ctrl and 32
  // for motion. Buttons 1, 2 and 3 have codes 0, 2 and 1, button 4 has 64, button 9 has 129, and
  // no button counts as 3. Button 9 with three modifiers is 129 + 28 = 157, a drag of button 3
  // with shift is 1 + 4 + 32 = 37, and bare motion is 3 + 32 = 35.
  const Row rows[] = {
      {Tracking::none, at_cell(press, 4, 2, 1), ""},
      {Tracking::x10, at_cell(press, 4, 2, 1, Mods::ctrl), "\x1b[<0;5;3M"},  // no modifier bits
      {Tracking::x10, at_cell(press, 4, 2, 4), ""},
      {Tracking::x10, at_cell(release, 4, 2, 1), ""},
      {Tracking::x10, at_cell(press, 4, 2), ""},
      {Tracking::normal, at_cell(press, 4, 2, 1), "\x1b[<0;5;3M"},
      {Tracking::normal, at_cell(release, 4, 2, 1), "\x1b[<0;5;3m"},
      {Tracking::normal, at_cell(motion, 4, 2, 1), ""},
      {Tracking::normal, at_cell(press, 4, 2, 4), "\x1b[<64;5;3M"},
      {Tracking::normal, at_cell(press, 4, 2, 9, Mods::shift | Mods::alt | Mods::ctrl), "\x1b[<157;5;3M"},
      {Tracking::normal, at_cell(press, 4, 2, 10), ""},
      {Tracking::normal, at_cell(release, 4, 2), "\x1b[<3;5;3m"},
      {Tracking::button, at_cell(motion, 4, 2, 1), "\x1b[<32;5;3M"},
      {Tracking::button, at_cell(motion, 4, 2), ""},
      {Tracking::button, at_cell(motion, 4, 2, 3, Mods::shift), "\x1b[<37;5;3M"},
      {Tracking::any, at_cell(motion, 4, 2), "\x1b[<35;5;3M"},
      {Tracking::any, at_cell(press, 4, 2, 2), "\x1b[<2;5;3M"},
  };
  for (const Row& r : rows) {
    // Each row gets a fresh encoder, so a last cell or a pressed button cannot carry over into the
    // next row.
    Encoder e = make_encoder(r.tracking, Format::sgr);
    EXPECT_EQ(report(e, r.event), r.want) << "tracking " << int(r.tracking) << " action " << int(r.event.action)
                                          << " button " << r.event.button;
  }
}

TEST(MouseEncode, Formats) {
  struct Row {
    Format format;
    MouseEvent event;
    std::string want;
  };
  // The x10 and utf8 formats send button code + 32 and cell + 33 as characters: column 94 is 127
  // (0x7f) and row 49 is 82 (0x52). A release there loses its button and becomes 3, so with ctrl
  // it is 3 + 16 + 32 = 0x33. The sgr format keeps the button and marks the release with a final
  // m. The urxvt format writes decimal numbers but still adds 32 to the button code and uses 3 for
  // a release.
  const Row rows[] = {
      {Format::x10, at_cell(press, 0, 0, 1), "\x1b[M\x20\x21\x21"},
      {Format::x10, at_cell(release, 0, 0, 1, Mods::ctrl), "\x1b[M\x33\x21\x21"},
      {Format::x10, at_cell(press, 94, 49, 2), "\x1b[M\x22\x7f\x52"},
      {Format::utf8, at_cell(press, 4, 2, 1), "\x1b[M\x20\x25\x23"},
      {Format::utf8, at_cell(press, 99, 2, 1), "\x1b[M\x20\xc2\x84\x23"},  // 99 + 33 = U+0084
      {Format::utf8, at_cell(release, 4, 2, 1), "\x1b[M\x23\x25\x23"},
      {Format::sgr, at_cell(release, 4, 2, 3), "\x1b[<1;5;3m"},
      {Format::urxvt, at_cell(press, 0, 0, 2), "\x1b[34;1;1M"},
      {Format::urxvt, at_cell(release, 0, 0, 2), "\x1b[35;1;1M"},
  };
  for (const Row& r : rows) {
    Encoder e = make_encoder(Tracking::normal, r.format);
    EXPECT_EQ(report(e, r.event), r.want) << "format " << int(r.format);
  }
}

TEST(MouseEncode, X10CannotReachPastColumn222) {
  Geometry wide = grid_geometry();
  // 3000 / 10 gives 300 columns, so columns 222 and 223 both lie on the surface. With the usual
  // 1000 pixels the presses below would be outside it and the format's own limit would not be
  // reached.
  wide.surface_width = 3000;
  Encoder e = make_encoder(Tracking::normal, Format::x10);
  ASSERT_TRUE(e.set_geometry(wide));

  struct Line {
    terminal::lib::log::Level level;
    std::string scope, message;
  };
  // The hook is a lambda without captures, so it can only reach storage that is static. Static
  // storage outlives one run of the test, hence the clear before use.
  static std::vector<Line> lines;
  lines.clear();
  terminal::lib::log::set_hook(
      [](void*, terminal::lib::log::Level level, std::string_view scope, std::string_view message) {
        // The views are copied into strings because the lines are read after the hook has
        // returned.
        lines.push_back({level, std::string(scope), std::string(message)});
      },
      nullptr);
  uint8_t buf[16];
  // Column 223 would need the byte 223 + 33 = 256, which does not fit, so nothing is reported.
  // Column 222 gives 255, the largest byte.
  EXPECT_EQ(encode(e, at_cell(press, 223, 0, 1), buf, sizeof(buf)), 0u);
  EXPECT_EQ(encode(e, at_cell(press, 222, 0, 1), buf, sizeof(buf)), 6u);
  // Bytes 0 to 2 are ESC [ M and byte 3 is the button, so byte 4 is the column.
  EXPECT_EQ(buf[4], 255);
  // The hook is removed before the ASSERT below, which returns from the test on failure and would
  // leave the hook installed for later tests.
  terminal::lib::log::set_hook(nullptr, nullptr);
  // Only the refused press logs a line. Its text says 223 because it counts columns from 1.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, terminal::lib::log::Level::info);
  EXPECT_EQ(lines[0].scope, "mouse_encode");
  EXPECT_EQ(lines[0].message, "X10 mouse format can only encode X/Y up to 223");
}

TEST(MouseEncode, SgrPixelsCountFromTheGrid) {
  Geometry g = grid_geometry();
  g.padding.left = 10;
  g.padding.top = 5;
  Encoder e = make_encoder(Tracking::any, Format::sgr_pixels);
  ASSERT_TRUE(e.set_geometry(g));
  MouseEvent ev;
  // The action stays at its default, which encodes as a press: code 0 with a final M.
  ev.has_button = true;
  ev.button = 1;
  ev.x = 9.4f;
  ev.y = 5.6f;
  // The grid starts at pixel (10, 5), so 9.4 becomes -0.6 and rounds to -1, while 5.6 becomes 0.6
  // and rounds to 1. Pixel reports are not 1-based and may be negative in the padding.
  EXPECT_EQ(report(e, ev), "\x1b[<0;-1;1M");
  ev.x = 10.5f;  // halves round away from zero
  ev.y = 4.5f;
  EXPECT_EQ(report(e, ev), "\x1b[<0;1;-1M");
  ev.action = release;
  ev.x = 1e30f;  // a release is never filtered by position: the number stays in range
  EXPECT_EQ(report(e, ev), "\x1b[<0;2147483647;-1m");
}

TEST(MouseEncode, OutsideTheSurface) {
  MouseEvent edge = at_cell(press, 0, 0, 1);
  // The surface is 1000 pixels wide, so x = 1000 divides to column 100, one past the last index.
  // It is clamped to 99 and reported as 100.
  edge.x = 1000.0f;
  MouseEvent past = edge;
  past.x = 1000.5f;
  MouseEvent past_motion = past;
  past_motion.action = motion;
  MouseEvent past_release = past;
  past_release.action = release;
  MouseEvent negative = edge;
  negative.x = -1;

  Encoder normal = make_encoder(Tracking::normal, Format::sgr);
  EXPECT_EQ(report(normal, edge), "\x1b[<0;100;1M") << "the edge is inside, in the last column";
  EXPECT_EQ(report(normal, past), "");
  EXPECT_EQ(report(normal, negative), "");
  EXPECT_EQ(report(normal, past_release), "\x1b[<0;100;1m") << "releases are always reported";
  // A held button lets events outside the surface through only in the modes that report motion, so
  // normal tracking is unaffected by it.
  normal.any_button_pressed = true;
  EXPECT_EQ(report(normal, past), "") << "normal tracking does not follow drags";

  Encoder drag = make_encoder(Tracking::button, Format::sgr);
  EXPECT_EQ(report(drag, past_motion), "");
  // The caller keeps this flag; the event's own button was set in the motion above too and was not
  // enough. With the flag, the drag is followed outside and clamped to the nearest cell.
  drag.any_button_pressed = true;
  EXPECT_EQ(report(drag, past_motion), "\x1b[<32;100;1M");
  MouseEvent negative_motion = negative;
  negative_motion.action = motion;
  negative_motion.y = -40;
  EXPECT_EQ(report(drag, negative_motion), "\x1b[<32;1;1M") << "above and left of the grid: cell 0";
}

TEST(MouseEncode, CellTracking) {
  Encoder e = make_encoder(Tracking::any, Format::sgr);
  // With cell tracking on, a motion event is dropped when it falls in the same cell as the last
  // report.
  e.set_cell_tracking(true);
  MouseEvent m = at_cell(motion, 4, 2);
  EXPECT_EQ(report(e, m), "\x1b[<35;5;3M");
  // 45 + 3 = 48 is still in column 4, which covers pixels 40 to 49.
  m.x += 3;  // same cell
  EXPECT_EQ(report(e, m), "");
  MouseEvent click = at_cell(press, 4, 2, 1);
  EXPECT_EQ(report(e, click), "\x1b[<0;5;3M") << "only motion is dropped";
  EXPECT_EQ(report(e, at_cell(motion, 5, 2)), "\x1b[<35;6;3M");

  e.set_format(Format::sgr);
  EXPECT_EQ(report(e, at_cell(motion, 5, 2)), "") << "the same format keeps the last cell";
  // urxvt adds 32 to the code, so bare motion is 35 + 32 = 67.
  e.set_format(Format::urxvt);
  EXPECT_EQ(report(e, at_cell(motion, 5, 2)), "\x1b[67;6;3M") << "a new format forgets it";
  // The mode ends where it started, so the repeated report below shows that changing the mode, not
  // its final value, forgets the cell.
  e.set_tracking(Tracking::button);
  e.set_tracking(Tracking::any);
  EXPECT_EQ(report(e, at_cell(motion, 5, 2)), "\x1b[67;6;3M");
  e.set_cell_tracking(false);
  EXPECT_FALSE(e.last_cell.has_value());
  EXPECT_EQ(report(e, at_cell(motion, 5, 2)), "\x1b[67;6;3M");
  EXPECT_FALSE(e.last_cell.has_value()) << "nothing is kept while tracking is off";

  // Pixel reports go out for every motion.
  Encoder px = make_encoder(Tracking::any, Format::sgr_pixels);
  px.set_cell_tracking(true);
  // The middle of cell (1, 1) is pixel (15, 30). Cell tracking is on, yet the identical second
  // motion is sent as well.
  EXPECT_EQ(report(px, at_cell(motion, 1, 1)), "\x1b[<35;15;30M");
  EXPECT_EQ(report(px, at_cell(motion, 1, 1)), "\x1b[<35;15;30M");
}

TEST(MouseEncode, ShortBufferLeavesTheEncoderAsItWas) {
  Encoder e = make_encoder(Tracking::any, Format::sgr);
  e.set_cell_tracking(true);
  const MouseEvent m = at_cell(motion, 40, 20);  // ESC [ < 35 ; 41 ; 21 M
  uint8_t buf[16];
  // The result is the full length, 3 + 2 + 1 + 2 + 1 + 2 + 1 = 12, so a caller can retry with a
  // larger buffer. The last cell must stay unset until a report fits; otherwise the retry would be
  // dropped as a repeat.
  EXPECT_EQ(encode(e, m, buf, 4), 12u);
  EXPECT_FALSE(e.last_cell.has_value());
  // A null buffer of size 0 just asks for the length.
  EXPECT_EQ(encode(e, m, nullptr, 0), 12u);
  EXPECT_EQ(report(e, m), "\x1b[<35;41;21M") << "the same motion is still reported";
  EXPECT_EQ(e.last_cell, (Cell{40, 20}));

  // A 9-byte report in 4 bytes.
  Encoder small = make_encoder(Tracking::normal, Format::sgr);
  EXPECT_EQ(encode(small, at_cell(press, 4, 2, 1), buf, 4), 9u);
}

TEST(MouseEncode, GeometryIsChecked) {
  Encoder e = make_encoder(Tracking::normal, Format::sgr);
  e.set_cell_tracking(true);
  (void)report(e, at_cell(press, 1, 1, 1));
  // The press before this recorded its cell, so a press sets the last cell although it is not
  // filtered by it.
  ASSERT_TRUE(e.last_cell.has_value());
  Geometry bad = grid_geometry();
  bad.cell_width = 0;
  // A refused geometry must change nothing: the old geometry and the last cell both survive.
  EXPECT_FALSE(e.set_geometry(bad));
  EXPECT_EQ(e.geometry, grid_geometry());
  EXPECT_TRUE(e.last_cell.has_value());
  bad = grid_geometry();
  bad.cell_height = 0;
  EXPECT_FALSE(e.set_geometry(bad));
  EXPECT_TRUE(e.set_geometry(grid_geometry()));
  EXPECT_FALSE(e.last_cell.has_value()) << "a new geometry forgets the last cell";
}

TEST(MouseEncode, TrackingAndFormatFromTheTerminal) {
  terminal_test::Vt vt(10, 4);
  // Tracking and format start at values the terminal's modes must replace. The other fields are
  // given values that show whether set_from_terminal touches them: only the last cell is cleared.
  Encoder e = make_encoder(Tracking::none, Format::x10);
  e.set_cell_tracking(true);
  e.any_button_pressed = true;
  e.last_cell = Cell{1, 1};
  // Mode 1002 is button-event tracking and 1006 is the SGR format.
  vt.write("\x1b[?1002h\x1b[?1006h");
  e.set_from_terminal(vt.t());
  EXPECT_EQ(e.tracking, Tracking::button);
  EXPECT_EQ(e.format, Format::sgr);
  EXPECT_FALSE(e.last_cell.has_value());
  EXPECT_TRUE(e.cell_tracking);
  EXPECT_TRUE(e.any_button_pressed);
  EXPECT_EQ(e.geometry, grid_geometry());
  EXPECT_EQ(report(e, at_cell(motion, 2, 1, 1)), "\x1b[<32;3;2M");

  // The old modes are switched off before 1003 (any motion) and 1016 (SGR pixels) go on, so the
  // result does not depend on how overlapping modes are ranked.
  vt.write("\x1b[?1002l\x1b[?1006l\x1b[?1003h\x1b[?1016h");
  e.set_from_terminal(vt.t());
  EXPECT_EQ(e.tracking, Tracking::any);
  EXPECT_EQ(e.format, Format::sgr_pixels);
}

TEST(RendererSize, CoordinateConversion) {
  Geometry g;
  g.surface_width = 105;
  g.surface_height = 60;
  g.cell_width = 10;
  g.cell_height = 20;
  g.padding = {5, 5, 5, 10};  // top, bottom, right, left
  EXPECT_EQ(g.columns(), 9u);  // (105 - 15) / 10
  EXPECT_EQ(g.rows(), 2u);     // (60 - 10) / 20 = 2.5

  struct Row {
    double x, y;
    uint16_t column, row;
  };
  // Left padding 10 and top padding 5 are subtracted before dividing. Point (104, 59) gives 94 /
  // 10 = 9 and 54 / 20 = 2, which are clamped to the last cell, (8, 1). The clamp has to come
  // before narrowing to 16 bits, or 1e12 could not end up there.
  const Row rows[] = {
      {10, 5, 0, 0},       // the grid's corner
      {19.9, 24.9, 0, 0},  // still the first cell
      {20, 25, 1, 1},
      {0, 0, 0, 0},        // inside the padding: cell 0
      {-50, -50, 0, 0},
      {104, 59, 8, 1},     // inside the padding on the far side: the last cell
      {1e12, 1e12, 8, 1},
  };
  for (const Row& r : rows) {
    const Coordinate c = Coordinate::surface(r.x, r.y).convert(Space::grid, g);
    EXPECT_EQ(c.space, Space::grid);
    EXPECT_EQ(c.column(), r.column) << r.x;
    EXPECT_EQ(c.row(), r.row) << r.y;
  }
  // A cell converts to its top left corner: 3 * 10 + 10 = 40 and 1 * 20 + 5 = 25. Terminal space
  // leaves the padding out, giving (30, 20).
  EXPECT_EQ(Coordinate::grid(3, 1).convert(Space::surface, g), Coordinate::surface(40, 25));
  EXPECT_EQ(Coordinate::grid(3, 1).convert(Space::terminal, g), Coordinate::terminal(30, 20));
  EXPECT_EQ(Coordinate::terminal(0, 0).convert(Space::surface, g), Coordinate::surface(10, 5));
  EXPECT_EQ(Coordinate::surface(10, 5).convert(Space::terminal, g), Coordinate::terminal(0, 0));
  EXPECT_EQ(Coordinate::terminal(31, 21).convert(Space::grid, g), Coordinate::grid(3, 1));

  // No room for a cell: everything is cell 0.
  Geometry tiny = g;
  // 20 - 15 leaves 5 pixels, less than one cell, and 5 - 10 is negative. Both counts must be 0
  // rather than wrap around, and the clamp must not compute a last cell of 0 - 1.
  tiny.surface_width = 20;
  tiny.surface_height = 5;
  EXPECT_EQ(tiny.columns(), 0u);
  EXPECT_EQ(tiny.rows(), 0u);
  EXPECT_EQ(Coordinate::surface(50, 50).convert(Space::grid, tiny), Coordinate::grid(0, 0));
  // NaN lands in cell 0 rather than anywhere undefined.
  EXPECT_EQ(Coordinate::surface(std::nan(""), 30).convert(Space::grid, g), Coordinate::grid(0, 1));
}

}  // namespace mouse_encode_test
