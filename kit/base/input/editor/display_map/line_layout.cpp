/*
 * Holds the laid-out rows of one buffer line and maps between byte offsets and pixel positions in
 * them. A row is either one shaped line or a list of text and element segments. The rows arrive
 * through `lines` or `inline_lines`, which derive the line's length and widest row;
 * `with_whitespaces` reads the rows and so has to run after them. Hit tests and painting go
 * through the same alignment offset and wrap indent, which keeps carets on the glyphs.
 * `layout_line_with_chips` builds segmented rows from the wrapper's row ranges.
 */
#include "kit/base/input/editor/display_map/line_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kit/base/input/editor/display_map/text_wrapper.h"
#include "zoda/style/style.h"
#include "zoda/text_system/text_system.h"
#include "zoda/window/window.h"

namespace dedo_rive::input {

using zoda::Pixels;
using zoda::Point;
using zoda::SharedString;
using zoda::text_system::ShapedLine;

namespace {

// The x of the first glyph at or after an index, else the line's width, for indices that never
// decrease from one call to the next: the first glyph at or after a larger index never comes
// earlier, so the walk goes once over the glyphs.
class GlyphCursor {
 public:
  explicit GlyphCursor(const zoda::text_system::LineLayout& layout) : layout_(&layout) {}

  // An index lower than an earlier one gives a wrong x, because the walk never steps back.
  Pixels x_at(size_t index) {
    while (run_ < layout_->runs.size()) {
      const auto& glyphs = layout_->runs[run_].glyphs;
      // Also steps over runs without glyphs.
      if (glyph_ == glyphs.size()) {
        ++run_, glyph_ = 0;
      } else if (glyphs[glyph_].index >= index) {
        return glyphs[glyph_].position.x;
      } else {
        ++glyph_;
      }
    }
    return layout_->width;
  }

 private:
  // Borrowed: the layout has to outlive the cursor.
  const zoda::text_system::LineLayout* layout_;
  size_t run_ = 0;
  size_t glyph_ = 0;
};

// `InputLine::x_for_index` for rising offsets, in one pass over the row.
class RowXCursor {
 public:
  // A shaped row gets its glyph cursor at once and leaves `segments_` null, which is how `x_at`
  // tells the two kinds apart.
  explicit RowXCursor(const InputLine& row) : row_(row) {
    if (const auto* shaped = std::get_if<SharedShapedLine>(&row.content)) glyphs_.emplace(*(*shaped)->layout);
    else segments_ = &std::get<RowSegments>(row.content);
  }

  Pixels x_at(size_t index) {
    if (!segments_) return glyphs_->x_at(index);
    // Any offset inside an element maps to its right edge.
    while (segment_ < segments_->size() && index >= (*segments_)[segment_].end) ++segment_, glyphs_.reset();
    // Past the last segment, or in a row with none, the answer is the row's right edge.
    if (segment_ == segments_->size()) return row_.width;
    const RowSegment& segment = (*segments_)[segment_];
    // Take text 0..3 at x 0, an element 3..7 at x 30 and 50 wide, then text from 7. Index 3 leaves
    // the first segment and gives 30, index 5 gives the element's right edge 80, and index 7 gives
    // 80 as the start of the next text.
    if (index <= segment.start) return segment.x;
    if (segment.is_element()) return segment.x + segment.width;
    // Created on the first lookup inside a text segment and reset on leaving it, since each
    // segment has its own layout with indices from 0.
    if (!glyphs_) glyphs_.emplace(*segment.shaped->layout);
    return segment.x + glyphs_->x_at(index - segment.start);
  }

 private:
  // A reference, so the row has to outlive the cursor.
  const InputLine& row_;
  const RowSegments* segments_ = nullptr;
  size_t segment_ = 0;
  std::optional<GlyphCursor> glyphs_;
};

// An x left of the row gives the first segment; an x past the last right edge, or NaN, gives null.
const RowSegment* segment_reaching(const RowSegments& segments, Pixels x) {
  for (const RowSegment& segment : segments)
    if ((segment.x + segment.width).value >= x.value) return &segment;
  return nullptr;
}

// The row's index nearest to x within a segment: an element's start in its left half, its end
// in its right half; in text, the nearest glyph boundary.
size_t segment_closest_index(const RowSegment& segment, Pixels x) {
  Pixels inside = x - segment.x;
  // In an element 50 wide, 24 from its left edge gives its start and 25 its end, so a click never
  // lands inside it.
  if (segment.is_element()) return inside.value < segment.width.value * 0.5f ? segment.start : segment.end;
  return segment.start + segment.shaped->layout->closest_index_for_x(inside);
}

// The first row starts flush; the wrapped rows after it are indented.
Pixels row_indent(const LineLayout& line, size_t row) { return row >= 1 ? line.wrap_indent : Pixels(0); }

// The row whose band holds y, stepping down from the top; none above, below or for NaN.
std::optional<size_t> row_at(const LineLayout& line, Pixels y, Pixels line_height) {
  Pixels top(0);
  for (size_t i = 0; i < line.rows.size(); ++i) {
    Pixels bottom = top + line_height;
    // Half open: with rows 20 high, y 20 belongs to the second row only.
    if (y.value >= top.value && y.value < bottom.value) return i;
    top = bottom;
  }
  return std::nullopt;
}

// `row` may be at most the number of rows.
size_t length_before(const LineLayout& line, size_t row) {
  size_t before = 0;
  for (size_t i = 0; i < row; ++i) before += line.rows[i].len;
  return before;
}

// The byte offset after the first `count` characters of the text (its length when shorter).
size_t offset_after_chars(std::string_view text, size_t count) {
  // Counts UTF-8 characters: after a lead byte, the bytes of the form 10xxxxxx are skipped with
  // it. In "aéb" two characters end at offset 3, as é takes two bytes.
  size_t offset = 0;
  while (count > 0 && offset < text.size()) {
    ++offset;
    while (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) ++offset;
    --count;
  }
  return offset;
}

}  // namespace

// ---- rows

InputLine InputLine::shaped(ShapedLine line) {
  InputLine row;
  // Text, length and width are taken before the shaped line is moved away below.
  row.text = line.text;
  row.len = line.layout->len;
  row.width = line.layout->width;
  // Shared and const, so copying a row copies a pointer, not the glyphs.
  row.content = std::make_shared<const ShapedLine>(std::move(line));
  return row;
}

InputLine InputLine::segmented(SharedString text, RowSegments segments, size_t len) {
  InputLine row;
  row.text = std::move(text);
  row.len = len;
  // Relies on the segments running left to right without gaps at the end: the last right edge is
  // the row's width.
  row.width = segments.empty() ? Pixels(0) : segments.back().x + segments.back().width;
  row.content = std::move(segments);
  return row;
}

// Starts a new walk from the row's beginning at each call; for many rising offsets keep one
// `RowXCursor`, as `with_whitespaces` does.
Pixels InputLine::x_for_index(size_t index) const { return RowXCursor(*this).x_at(index); }

std::optional<size_t> InputLine::index_for_x(Pixels x) const {
  if (const auto* shaped = std::get_if<SharedShapedLine>(&content)) return (*shaped)->layout->index_for_x(x);
  // The sign test refuses negative x, and the negated comparison refuses NaN along with anything
  // past the width.
  if (std::signbit(x.value) || !(x.value <= width.value)) return std::nullopt;
  return closest_index_for_x(x);
}

size_t InputLine::closest_index_for_x(Pixels x) const {
  if (const auto* shaped = std::get_if<SharedShapedLine>(&content))
    return (*shaped)->layout->closest_index_for_x(x);
  const RowSegment* segment = segment_reaching(std::get<RowSegments>(content), x);
  // No segment reaches x, so the nearest index is the row's end.
  return segment ? segment_closest_index(*segment, x) : len;
}

zoda::Result<void> InputLine::paint_pass(Point<Pixels> origin, Pixels line_height, TextAlign align,
                                         std::optional<Pixels> align_width, bool background, zoda::Window& window,
                                         zoda::App& cx) const {
  auto pass = [&](const ShapedLine& line, Point<Pixels> at, TextAlign line_align,
                  std::optional<Pixels> line_align_width) -> zoda::Result<void> {
    // One call does either glyphs or backgrounds, and only the glyph pass can report an error.
    if (!background) return line.paint(at, line_height, line_align, line_align_width, window, cx);
    line.paint_background(at, line_height, line_align, line_align_width, window, cx);
    return {};
  };
  if (const auto* shaped = std::get_if<SharedShapedLine>(&content))
    return pass(**shaped, origin, align, align_width);

  // Free space around the row. With 200 to align in and a row 140 wide it is 60: centred text
  // moves by 30, right-aligned text by 60.
  Pixels slack = align_width.value_or(width) - width;
  // A row wider than its space starts at the origin rather than left of it; the negation also
  // turns NaN into 0.
  if (!(slack.value > 0)) slack = Pixels(0);
  Pixels offset = align == TextAlign::Center ? slack * 0.5f : align == TextAlign::Right ? slack : Pixels(0);
  for (const RowSegment& segment : std::get<RowSegments>(content)) {
    // Element segments made by `layout_line_with_chips` carry a null shaped line, so they must not
    // reach the dereference below.
    if (segment.is_element()) continue;
    // One piece that fails to paint leaves the others standing.
    (void)pass(*segment.shaped, {origin.x + offset + segment.x, origin.y}, TextAlign::Left, std::nullopt);
  }
  return {};
}

// ---- lines

void LineLayout::lines(std::span<const ShapedLine> shaped) {
  // The other overload moves from its argument, and the caller's span has to stay intact.
  std::vector<ShapedLine> copies(shaped.begin(), shaped.end());
  lines(std::move(copies));
}

void LineLayout::lines(std::vector<ShapedLine>&& shaped) {
  zoda::SmallVec<InputLine, 1> new_rows;
  for (ShapedLine& line : shaped) new_rows.push_back(InputLine::shaped(std::move(line)));
  inline_lines(std::move(new_rows));
}

void LineLayout::inline_lines(zoda::SmallVec<InputLine, 1> new_rows) {
  rows = std::move(new_rows);
  // Totals start over, because a layout may be given new rows. `markers`, `whitespace` and
  // `wrap_indent` are left as they were.
  len = 0;
  max_width = Pixels(0);
  for (const InputLine& row : rows) {
    len += row.len;
    max_width = std::max(max_width, row.width);
  }
}

void LineLayout::with_whitespaces(std::optional<WhitespaceGlyphs> glyphs) {
  markers = std::move(glyphs);
  // Old markers refer to rows by index and would point at the wrong ones once the rows change.
  // Passing no glyphs therefore just clears them.
  whitespace.clear();
  if (!markers) return;
  Pixels space_width = markers->space ? markers->space->layout->width : Pixels(0);
  for (size_t r = 0; r < rows.size(); ++r) {
    const InputLine& row = rows[r];
    std::string_view text = row.text.view();
    // One walk over the row for all its markers: a long line of spaces stays linear.
    RowXCursor x(row);
    // Going byte by byte is fine in UTF-8: no part of a multibyte character equals a space or a
    // tab.
    for (size_t j = 0; j < text.size(); ++j) {
      if (text[j] == ' ') {
        // The offsets asked for never fall from one call to the next, as the cursor requires. The
        // marker is centred in the gap: between 10 and 18, a glyph 4 wide goes at 14 - 2 = 12.
        Pixels left = x.x_at(j), right = x.x_at(j + 1);
        whitespace.push_back({r, (left + right) * 0.5f - space_width * 0.5f, false});
      } else if (text[j] == '\t') {
        // A tab's marker sits at the left edge of its gap.
        whitespace.push_back({r, x.x_at(j), true});
      }
    }
  }
}

Pixels LineLayout::alignment_offset(const LayoutParams& params) const {
  Pixels slack = params.bounds_width - max_width;
  Pixels offset = params.alignment == TextAlign::Center  ? slack * 0.5f
                  : params.alignment == TextAlign::Right ? slack
                                                         : Pixels(0);
  // A line wider than the bounds is not moved: 200 wide bounds and a 260 wide line would give -60
  // when right aligned, and yield 0.
  return offset.value > 0 ? offset : Pixels(0);
}

std::optional<Point<Pixels>> LineLayout::position_for_index(size_t index, const LayoutParams& params,
                                                            bool affinity) const {
  Pixels align = alignment_offset(params);
  size_t start = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const InputLine& row = rows[i];
    const bool last = i + 1 == rows.size();
    // The end of a wrapped row and the start of the next share one index, and `affinity` picks
    // between them. With rows of 5 and 3 bytes, index 5 is the end of the first row when it is set
    // and the start of the second when not. The last row takes its end either way, and index 9
    // matches no row.
    const bool inside = index >= start && (row.len == 0 ? index == start
                                           : last || affinity ? index <= start + row.len
                                                              : index < start + row.len);
    if (inside)
      return Point<Pixels>{align + row.x_for_index(index - start) + row_indent(*this, i),
                           params.line_height * float(i)};
    // Row lengths add up without separators, so each row starts at the index where the one before
    // ends.
    start += row.len;
  }
  return std::nullopt;
}

std::optional<size_t> LineLayout::index_for_position(Point<Pixels> point, const LayoutParams& params) const {
  std::optional<size_t> i = row_at(*this, point.y, params.line_height);
  if (!i) return std::nullopt;
  // Takes off the shift and indent that `position_for_index` adds, leaving an x local to the row.
  std::optional<size_t> local =
      rows[*i].index_for_x(point.x - alignment_offset(params) - row_indent(*this, *i));
  if (!local) return std::nullopt;
  return length_before(*this, *i) + *local;
}

std::optional<ClosestIndex> LineLayout::closest_index_for_position(Point<Pixels> point,
                                                                   const LayoutParams& params) const {
  std::optional<size_t> i = row_at(*this, point.y, params.line_height);
  if (!i) return std::nullopt;
  const InputLine& row = rows[*i];
  size_t local = row.closest_index_for_x(point.x - alignment_offset(params) - row_indent(*this, *i));
  // At the end of any row but the last, the index alone would also mean the next row's start; the
  // flag keeps the two apart.
  bool at_row_end = rows.size() >= 2 && *i + 1 < rows.size() && local == row.len;
  return ClosestIndex{length_before(*this, *i) + local, at_row_end};
}

size_t LineLayout::closest_index_for_x(Pixels x, const LayoutParams& params) const {
  if (rows.empty()) return 0;
  Pixels local_x = x - alignment_offset(params);
  size_t before = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const InputLine& row = rows[i];
    Pixels indent = row_indent(*this, i);
    // There is no y here, so the topmost row that reaches x wins. With rows 100 and 140 wide and
    // no shift or indent, x 120 passes the first and is resolved in the second.
    if (local_x.value <= (indent + row.width).value) return before + row.closest_index_for_x(local_x - indent);
    before += row.len;
  }
  // Further right than all the rows: the end of the line.
  return len;
}

uint32_t LineLayout::columns_past_line_end(Point<Pixels> point, const LayoutParams& params) const {
  std::optional<size_t> i = row_at(*this, point.y, params.line_height);
  // Only the last row has empty space that belongs to the line's end; earlier rows merely wrap.
  if (!i || *i + 1 != rows.size()) return 0;
  // Keeps the division below from a zero, negative or NaN width.
  if (!(params.space_width.value > 0)) return 0;
  Pixels past = point.x - alignment_offset(params) - row_indent(*this, *i) - rows[*i].width;
  if (!(past.value > 0)) return 0;
  // std::round takes halves away from zero.
  double columns = std::round(double(past.value) / double(params.space_width.value));
  // Converting a double that does not fit `uint32_t` is undefined, hence the cap. A point 20 past
  // the end with spaces 8 wide gives 2.5, rounded to 3 columns.
  return columns >= double(std::numeric_limits<uint32_t>::max()) ? std::numeric_limits<uint32_t>::max()
                                                                 : uint32_t(columns);
}

zoda::Size<Pixels> LineLayout::size(Pixels line_height) const {
  Pixels width = rows.empty() ? max_width : rows[0].width;
  // Unlike `max_width`, this counts the indent of wrapped rows: widths 100 and 90 with an indent
  // of 20 measure 110.
  for (size_t i = 1; i < rows.size(); ++i) width = std::max(width, rows[i].width + wrap_indent);
  return {width, line_height * float(rows.size())};
}

void LineLayout::paint(Point<Pixels> origin, Pixels line_height, TextAlign align,
                       std::optional<Pixels> align_width, zoda::Window& window, zoda::App& cx) const {
  // Rows go where the hit tests put them: every row shifted by the line's one alignment offset,
  // computed from its widest row, so carets, selections and clicks agree with the glyphs.
  Pixels shift = alignment_offset({line_height, Pixels(0), align_width.value_or(max_width), align});
  // A row that fails to paint does not stop the ones after it.
  for (size_t i = 0; i < rows.size(); ++i) {
    Point<Pixels> at{origin.x + shift + row_indent(*this, i), origin.y + line_height * float(i)};
    (void)rows[i].paint_pass(at, line_height, TextAlign::Left, std::nullopt, false, window, cx);
  }
  if (!markers) return;
  // A long line has many markers, and most of them lie outside the visible part.
  const zoda::Bounds<Pixels> mask = window.content_mask().bounds;
  // Painted after all the rows, so the markers lie on top of the text.
  for (const WhitespaceMarker& marker : whitespace) {
    const SharedShapedLine& glyph = marker.is_tab ? markers->tab : markers->space;
    // Either glyph may be missing, and then its kind of marker is not drawn.
    if (!glyph) continue;
    // `marker.x` is local to its row, so it needs the same shift and indent as the row itself.
    Point<Pixels> at{origin.x + shift + marker.x + row_indent(*this, marker.row),
                     origin.y + line_height * float(marker.row)};
    // Skips only markers wholly outside the mask; one that is partly inside is still painted.
    if ((at.x + glyph->layout->width).value < mask.origin.x.value || at.x.value > mask.right().value ||
        (at.y + line_height).value < mask.origin.y.value || at.y.value > mask.bottom().value)
      continue;
    (void)glyph->paint(at, line_height, TextAlign::Left, std::nullopt, window, cx);
  }
}

void LineLayout::paint_backgrounds(Point<Pixels> origin, Pixels line_height, TextAlign align,
                                   std::optional<Pixels> align_width, zoda::Window& window, zoda::App& cx) const {
  // Has to stay the same computation as in `paint`, or backgrounds and glyphs drift apart.
  Pixels shift = alignment_offset({line_height, Pixels(0), align_width.value_or(max_width), align});
  for (size_t i = 0; i < rows.size(); ++i) {
    Point<Pixels> at{origin.x + shift + row_indent(*this, i), origin.y + line_height * float(i)};
    (void)rows[i].paint_pass(at, line_height, TextAlign::Left, std::nullopt, true, window, cx);
  }
}

// ---- rows around inline chips

LineLayout layout_line_with_chips(const InlineRowsInput& input, size_t line, size_t& running_offset) {
  const TextWrapper& wrapper = input.wrapper;
  TextWrapper::Lines::Cursor cursor = wrapper.lines().at_index(line);
  const LineItem* item = cursor.item();
  // The line must exist in the wrapper; there is no empty result for a bad one.
  if (!item) zoda::fatal("prepared line");

  const std::string_view text = input.display_text;
  // The display text may be shorter than the wrapper's text. Clamping the start keeps `substr`
  // from throwing, and the line then comes out shorter or empty.
  const size_t s = std::min(wrapper.text().line_to_offset(line), text.size());
  const std::string_view S = text.substr(s, std::min(item->len, text.size() - s));

  zoda::SmallVec<ByteRange, 1> row_ranges;
  // A single-line field ignores the wrapper's rows and lays out the whole line as one.
  if (input.single_line) row_ranges.push_back({0, S.size()});
  else
    for (ByteRange r : item->rows) row_ranges.push_back({std::min(r.start, S.size()), std::min(r.end, S.size())});

  // `from` and `to` count from the line's start; `running_offset` tells `runs_for` where the line
  // lies among those laid out so far.
  auto shape_piece = [&](size_t from, size_t to) {
    std::vector<zoda::TextRun> runs = input.runs_for(running_offset, {from, to});
    return input.text_system.shape_line(SharedString(S.substr(from, to - from)), input.font_size, runs);
  };

  zoda::SmallVec<InputLine, 1> rows;
  for (ByteRange range : row_ranges) {
    // Row ranges count from the line's start while chip ranges count from the text's start, hence
    // the added `s` wherever they meet. The bisection needs chips ordered by their ends.
    const size_t rs = range.start, re = range.end;
    // The chips of the row: from the first ending after its start, while they start before its end.
    auto chip = std::partition_point(input.chips.begin(), input.chips.end(),
                                     [&](const InlineChip& c) { return c.range.end <= s + rs; });
    RowSegments segments;
    // How far the row is laid out. `add_text` reads it but does not advance it; the chip loop
    // does.
    size_t pos = rs;
    Pixels x(0);
    auto add_text = [&](size_t to) {
      ShapedLine shaped = shape_piece(pos, to);
      Pixels width = shaped.layout->width;
      // Segment offsets count from the row's start, as `InputLine` expects.
      segments.push_back({std::make_shared<const ShapedLine>(std::move(shaped)), pos - rs, to - rs, x, width});
      x += width;
    };
    for (; chip != input.chips.end() && chip->range.start < s + re; ++chip) {
      // Cuts the chip to the part of the row not yet laid out. For a line at 100 with a row 0..20
      // and a chip 105..109, `f` is 5 and `g` is 9: text 0..5, the element 5..9, then text 9..20.
      const size_t f = std::clamp(chip->range.start, s + pos, s + re) - s;
      const size_t g = std::clamp(chip->range.end, s + f, s + re) - s;
      // No empty text piece is made when a chip opens the row or follows another directly.
      if (pos < f) add_text(f);
      segments.push_back({nullptr, f - rs, g - rs, x, chip->width});
      x += chip->width;
      pos = g;
    }
    // The text after the last chip, or the whole row without chips. An empty row gets no segment
    // and has width 0.
    if (pos < re) add_text(re);
    rows.push_back(InputLine::segmented(SharedString(S.substr(rs, re - rs)), std::move(segments), re - rs));
  }

  LineLayout layout;
  layout.inline_lines(std::move(rows));
  // The indent counts characters, so it becomes a byte offset first and then an x in the first
  // row. Four leading spaces, each 8 wide, indent the later rows by 32.
  if (!input.single_line && item->indent != 0 && layout.rows.size() >= 2)
    layout.wrap_indent = layout.rows[0].x_for_index(offset_after_chars(S, item->indent));
  // The extra 1 stands for the newline: lines of 5 and 3 bytes move the offset from 0 to 6 to 10.
  // Lines must therefore be laid out in order with the same counter.
  running_offset += S.size() + 1;
  return layout;
}

std::vector<size_t> line_start_offsets(const Rope& text, std::span<const size_t> visible_lines) {
  std::vector<size_t> starts;
  starts.reserve(visible_lines.size());
  // One entry for each visible line, in the same order; a line past the end gives the text's
  // length.
  for (size_t line : visible_lines) starts.push_back(line < text.line_count() ? text.line_to_offset(line) : text.len());
  return starts;
}

}  // namespace dedo_rive::input
