// The laid-out form of one buffer line of a text field: its visual rows, the mapping between byte
// offsets within the line and points, whitespace markers and painting.
//
// A row (`InputLine`) is either one shaped line, or, when the row holds inline token chips, a
// list of segments: text pieces shaped on their own and gaps of a chip's width that the element
// fills with the chip views. Rows after the first start `wrap_indent` further right, and every
// row is shifted by the same alignment offset, computed from the widest row.
//
// All points and x values are relative to the line's origin; row i occupies the band
// [i × line height, (i + 1) × line height). Hit tests outside every band give no result (or 0)
// and never fail. Built at prepaint for the visible lines (or kept from the last frame when the
// line shows the same, see LineLayoutKey); read-only afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "kit/base/input/base/rope.h"
#include "zoda/base/callback.h"
#include "zoda/base/error.h"
#include "zoda/base/geometry.h"
#include "zoda/base/shared_string.h"
#include "zoda/base/small_vec.h"
#include "zoda/fwd.h"
#include "zoda/text_system/font.h"
#include "zoda/text_system/line.h"

namespace zoda::text_system {
class WindowTextSystem;
}

namespace dedo_rive::input {

class TextWrapper;

using SharedShapedLine = std::shared_ptr<const zoda::text_system::ShapedLine>;
using TextAlign = zoda::style::TextAlign;

// What hit tests read of the field's last layout.
struct LayoutParams {
  zoda::Pixels line_height;
  zoda::Pixels space_width;   // one column
  zoda::Pixels bounds_width;  // the width rows are aligned in
  TextAlign alignment{};      // left
};

// A piece of a row with inline elements: shaped text, or (no shaped text) the gap an element
// leaves. Offsets are bytes from the row's start; x from the row's left edge.
struct RowSegment {
  SharedShapedLine shaped;
  size_t start = 0;
  size_t end = 0;
  zoda::Pixels x;
  zoda::Pixels width;

  bool is_element() const { return shaped == nullptr; }
};

using RowSegments = zoda::SmallVec<RowSegment, 3>;

// One visual row.
struct InputLine {
  zoda::SharedString text;
  std::variant<SharedShapedLine, RowSegments> content;
  size_t len = 0;
  zoda::Pixels width;

  // The shaped line's text, length and width.
  static InputLine shaped(zoda::text_system::ShapedLine line);
  // The width is the last segment's x plus its width (0 without segments).
  static InputLine segmented(zoda::SharedString text, RowSegments segments, size_t len);

  // Any offset inside an element maps to its right edge; past the row, the row's width.
  zoda::Pixels x_for_index(size_t index) const;
  // The exact hit; none outside the row.
  std::optional<size_t> index_for_x(zoda::Pixels x) const;
  // The nearest character edge; an element gives its start in its left half, its end in its
  // right half.
  size_t closest_index_for_x(zoda::Pixels x) const;
  // The row's glyphs, or with `background` its run backgrounds. A segment row aligns itself in
  // the alignment width (its own width when none).
  zoda::Result<void> paint_pass(zoda::Point<zoda::Pixels> origin, zoda::Pixels line_height, TextAlign align,
                                std::optional<zoda::Pixels> align_width, bool background, zoda::Window& window,
                                zoda::App& cx) const;
};

// A space or tab marker to draw: its row and x from the row's left edge.
struct WhitespaceMarker {
  size_t row = 0;
  zoda::Pixels x;
  bool is_tab = false;
  friend bool operator==(const WhitespaceMarker&, const WhitespaceMarker&) = default;
};

// The glyphs drawn over spaces and tabs.
struct WhitespaceGlyphs {
  SharedShapedLine space;
  SharedShapedLine tab;
};

// Where a closest hit lies: the byte offset in the line, and whether it is the end of a row that
// is not the line's last (the caret then stays at that row's end).
struct ClosestIndex {
  size_t index = 0;
  bool at_row_end = false;
  friend bool operator==(ClosestIndex, ClosestIndex) = default;
};

struct LineLayout {
  std::vector<WhitespaceMarker> whitespace;
  std::optional<WhitespaceGlyphs> markers;
  size_t len = 0;  // the line without its line feed
  zoda::SmallVec<InputLine, 1> rows;
  zoda::Pixels wrap_indent;
  zoda::Pixels max_width;
  bool has_background = false;  // some run of the line has a background colour

  // Rows from shaped lines, in order.
  void lines(std::span<const zoda::text_system::ShapedLine> shaped);
  // The same, taking the shaped lines over without copying their runs.
  void lines(std::vector<zoda::text_system::ShapedLine>&& shaped);
  void inline_lines(zoda::SmallVec<InputLine, 1> rows);
  // Stores the glyphs; when there are some, places a marker over every space and tab.
  void with_whitespaces(std::optional<WhitespaceGlyphs> glyphs);

  // The alignment offset every row is shifted by; never negative.
  zoda::Pixels alignment_offset(const LayoutParams& params) const;
  // A wrap boundary is the end of the earlier row with `affinity`, else the start of the later
  // one; the line's end is on the last row either way. None past the line.
  std::optional<zoda::Point<zoda::Pixels>> position_for_index(size_t index, const LayoutParams& params,
                                                              bool affinity) const;
  std::optional<size_t> index_for_position(zoda::Point<zoda::Pixels> point, const LayoutParams& params) const;
  std::optional<ClosestIndex> closest_index_for_position(zoda::Point<zoda::Pixels> point,
                                                         const LayoutParams& params) const;
  // The line taken as one band: the first row reaching x; the line's length past every row.
  size_t closest_index_for_x(zoda::Pixels x, const LayoutParams& params) const;
  // Whole columns right of the last row's end, halves away from zero; 0 on other rows.
  uint32_t columns_past_line_end(zoda::Point<zoda::Pixels> point, const LayoutParams& params) const;
  zoda::Size<zoda::Pixels> size(zoda::Pixels line_height) const;

  // The rows' glyphs, then the whitespace markers, every row shifted by `alignment_offset` in
  // the alignment width (so drawing agrees with the hit tests). Errors of one row are dropped.
  void paint(zoda::Point<zoda::Pixels> origin, zoda::Pixels line_height, TextAlign align,
             std::optional<zoda::Pixels> align_width, zoda::Window& window, zoda::App& cx) const;
  // The rows' run backgrounds, placed as `paint` places the rows.
  void paint_backgrounds(zoda::Point<zoda::Pixels> origin, zoda::Pixels line_height, TextAlign align,
                         std::optional<zoda::Pixels> align_width, zoda::Window& window, zoda::App& cx) const;
};

// ---- rows of lines that hold inline token chips

// A chip in the text: its byte range in the display text and the width measured for it (0 when
// the chip was not measured).
struct InlineChip {
  ByteRange range;
  zoda::Pixels width;
};

// The runs for `range` of the line (bytes from the line's start) whose text starts at the
// running offset `line_offset` of the visible text.
using LineRunsFor = zoda::FnRef<std::vector<zoda::TextRun>(size_t line_offset, ByteRange range)>;

struct InlineRowsInput {
  std::string_view display_text;
  const TextWrapper& wrapper;    // updated before layout: it holds every visible line
  std::span<const InlineChip> chips;  // visible chips sorted by position
  LineRunsFor runs_for;
  zoda::Pixels font_size;
  zoda::text_system::WindowTextSystem& text_system;
  bool single_line = false;  // one row per line whatever the wrapper holds
};

// The layout of buffer line `line`, its text pieces shaped between the chips. `running_offset`
// (the line's offset in the text the runs cover) grows by the line and its line feed.
LineLayout layout_line_with_chips(const InlineRowsInput& input, size_t line, size_t& running_offset);

// The start offset of each visible buffer line; the text length for a line past the end.
std::vector<size_t> line_start_offsets(const Rope& text, std::span<const size_t> visible_lines);

}  // namespace dedo_rive::input
