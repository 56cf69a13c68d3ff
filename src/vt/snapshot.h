// What one frame of a terminal shows, as plain values: rows of resolved cells, the cursor, the
// visible search matches, and the condensed state that tells whether a new frame would differ.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zoda/base/rc.h"

namespace mirvo_app::vt {

// Three 8-bit channels: red, green, blue.
struct Rgb {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  friend constexpr bool operator==(const Rgb&, const Rgb&) = default;
};

// One cell, its colours final: palette and defaults resolved, inverse video, selection and
// minimum contrast applied.
struct Cell {
  // The grapheme; empty for blanks, trailing halves of wide characters, invisible text and
  // image placeholder cells.
  std::string text;
  // Absent where the terminal background shows through.
  std::optional<Rgb> bg;
  bool bold = false;
  bool italic = false;
  bool faint = false;  // drawn at reduced alpha
  bool underline = false;  // any underline kind
  bool strikethrough = false;
  bool wide = false;  // a double-width character; the next cell is its trailing half
  Rgb fg;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// A row's cells, shared between the row cache and every frame that reuses the row. Never
// changed once made; the pointer's identity is the row's identity for caches further on.
using Row = zoda::Rc<const std::vector<Cell>>;

// The visible part of one search match on one viewport row, columns inclusive.
struct SearchSpan {
  uint16_t row = 0;
  uint16_t first = 0;
  uint16_t last = 0;
  bool current = false;  // part of the selected match
  friend bool operator==(const SearchSpan&, const SearchSpan&) = default;
};

enum class CursorShape : uint8_t { Block, Bar, Underline, HollowBlock, None };

// The cursor as drawn: None when hidden or outside the viewport.
struct Cursor {
  uint16_t x = 0;
  uint16_t y = 0;
  Rgb color;
  CursorShape shape = CursorShape::None;
  friend bool operator==(const Cursor&, const Cursor&) = default;
};

// Where the cursor is, whether or not it shows.
struct CursorAt {
  bool in_viewport = false;
  uint16_t x = 0;
  uint16_t y = 0;
  friend bool operator==(const CursorAt&, const CursorAt&) = default;
};

struct Snapshot {
  std::vector<Row> rows;  // top to bottom
  std::vector<SearchSpan> search_spans;
  Cursor cursor;
  CursorAt cursor_at;
  bool changed = false;  // every row was rebuilt for this frame
  Rgb background;        // the default background
};

// What a frame showed, condensed: equal records mean painting would show the same picture,
// as far as rows marked clean are concerned.
struct DrawnState {
  uint64_t images = 0;  // identity of the active screen's image table; 0 without one
  uint16_t cursor_x = 0;
  uint16_t cursor_y = 0;
  bool cursor_in_view = false;
  bool cursor_visible = false;
  uint32_t cursor_style = 0;  // the library's value
  uint64_t colors = 0;        // hash of the colours in effect
  friend bool operator==(const DrawnState&, const DrawnState&) = default;
};

}  // namespace mirvo_app::vt
