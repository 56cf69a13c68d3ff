// Soft wrapping of a field's text: every buffer line split into the visual rows ("wrap rows")
// that fit the wrap width in the field's font, kept up to date line by line as the text changes.
//
// Rows are numbered from 0 over the whole text, line after line; every line has at least one,
// also when it is empty. A row never splits an extended grapheme cluster and ends, when it can, at
// a line-break opportunity; a row holds at least one cluster even when that is wider than the
// width. Lines that hold inline token chips are broken by the framework's fragment wrapper.
//
// Widths come from the window text system: each line is shaped once and its prefix widths at
// cluster ends choose the rows. A row whose width alone may differ from its stretch of the line
// (a cut the shaper marks unsafe, a row without letters, a width within rounding of the room) is
// then shaped on its own and stepped back a cluster at a time while it is wider than its room.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "kit/base/input/base/rope.h"
#include "kit/base/input/base/sum_tree.h"
#include "zoda/base/geometry.h"
#include "zoda/base/small_vec.h"
#include "zoda/fwd.h"
#include "zoda/text_system/font.h"

namespace dedo_rive::input {

// The room an inline token chip takes in its row: the bytes it stands for and its width.
struct InlineMetric {
  size_t start = 0;
  size_t end = 0;
  zoda::Pixels width;
  friend bool operator==(const InlineMetric& a, const InlineMetric& b) {
    return a.start == b.start && a.end == b.end && a.width == b.width;
  }
};
using InlineMetrics = zoda::text_system::SharedList<InlineMetric>;

// What a run of lines holds; `longest_line` counts from the run's first line.
struct LineSummary {
  size_t lines = 0;
  size_t wrap_rows = 0;
  size_t len = 0;
  size_t longest_len = 0;
  size_t longest_line = 0;  // within the run; the first of equally long lines

  void add(const LineSummary& right) {
    if (right.lines && (lines == 0 || right.longest_len > longest_len)) {
      longest_len = right.longest_len;
      longest_line = lines + right.longest_line;
    }
    lines += right.lines;
    wrap_rows += right.wrap_rows;
    len += right.len;
  }
};

// One buffer line: its length without the line feed, its rows as byte ranges from the line start
// (contiguous, covering 0..len; an empty line has the one row 0..0) and the continuation indent
// (leading spaces) its wrapped rows were measured with.
struct LineItem {
  size_t len = 0;
  zoda::SmallVec<ByteRange, 1> rows;
  uint32_t indent = 0;

  LineSummary summary() const { return {1, rows.size(), len, len, 0}; }
};

// A place on the wrap rows: the row over the whole text, the row's index within its line and the
// byte column from the row's start.
struct DisplayPoint {
  size_t row = 0;
  size_t local_row = 0;
  size_t column = 0;
  friend bool operator==(const DisplayPoint&, const DisplayPoint&) = default;
};

class TextWrapper {
 public:
  using Lines = SumTree<LineItem, LineSummary>;

  // Empty: no text and no line until the first `update` with the whole text.
  TextWrapper(zoda::Font font, zoda::Pixels font_size, std::optional<zoda::Pixels> wrap_width);
  ~TextWrapper();
  TextWrapper(TextWrapper&&) noexcept;
  TextWrapper& operator=(TextWrapper&&) noexcept;

  // Re-wraps the lines the edit touched: `range` is the replaced byte range of the stored text,
  // `inserted` what took its place in `text`. Stores `text`.
  void update(const Rope& text, ByteRange range, std::string_view inserted, zoda::App& cx);
  // Each re-wraps the whole text, and only when the value changed.
  void set_wrap_width(std::optional<zoda::Pixels> wrap_width, zoda::App& cx);
  void set_font(const zoda::Font& font, zoda::Pixels font_size, zoda::App& cx);
  void set_wrapping_indent(bool wrapping_indent, zoda::App& cx);
  // Re-wraps only the lines whose chips changed. The list is sorted by `start`.
  void set_inline_metrics(InlineMetrics metrics, zoda::App& cx);
  // Moves the chips after an edit and drops those it touched; called before `update`.
  void adjust_inline_metrics(ByteRange range, size_t inserted_len);

  // An offset on the edge between two rows of a line is at the start of the later row, or with
  // `affinity` at the end of the earlier one; a line's end is always at the end of its last row.
  DisplayPoint offset_to_display_point_with_affinity(size_t offset, bool affinity) const;
  // Uses `row` and `column`; a column past the row gives its end, a row past the text the length.
  size_t display_point_to_offset(DisplayPoint point) const;
  // The last line for a row past the end (0 when empty).
  size_t wrap_row_to_buffer_line(size_t row) const;
  // An empty range at the row count for a line past the end.
  ByteRange buffer_line_to_wrap_row_range(size_t line) const;
  // The line is clamped to the last, the column to its length; an offset on a row edge goes to
  // the later row.
  std::pair<size_t, size_t> buffer_pos_to_wrap_pos(size_t line, size_t column) const;

  size_t wrap_row_count() const { return lines_.summary().wrap_rows; }
  size_t line_count() const { return lines_.size(); }
  const Lines& lines() const { return lines_; }
  const Rope& text() const { return text_; }
  std::optional<zoda::Pixels> wrap_width() const { return wrap_width_; }
  const zoda::Font& font() const { return font_; }
  zoda::Pixels font_size() const { return font_size_; }
  bool wrapping_indent() const { return wrapping_indent_; }
  const InlineMetrics& inline_metrics() const { return inline_metrics_; }
  // Set once the owner first filled the wrapper with the whole text; never cleared.
  bool filled() const { return filled_; }
  void set_filled() { filled_ = true; }

 private:
  struct Shaper;
  // `update`, for which only the length of the inserted text counts.
  void rewrap(const Rope& text, ByteRange range, size_t inserted_len, zoda::App& cx);
  void rewrap_all(zoda::App& cx) { rewrap(Rope(text_), {0, text_.len()}, text_.len(), cx); }

  Rope text_;
  std::optional<zoda::Pixels> wrap_width_;
  zoda::Font font_;
  zoda::Pixels font_size_;
  Lines lines_;
  InlineMetrics inline_metrics_;
  bool wrapping_indent_ = true;
  bool filled_ = false;
  std::unique_ptr<Shaper> shaper_;  // break iterators kept between updates
};

// The wrap-map view of a wrapper.
using WrapMap = TextWrapper;

}  // namespace dedo_rive::input
