// A display and a last layout for cursor tests: buffer lines wrapped every `wrap` bytes (0: no
// wrap), folds that hide the lines strictly between their first and last lines, and a layout with
// fixed advances (10 px a byte, rows 20 px tall) over chosen buffer rows. ASCII texts only.
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "kit/base/input/base/movement.h"
#include "kit/base/input/base/rope.h"

namespace selection_test {

using dedo_rive::input::ByteRange;
using dedo_rive::input::DisplayRows;
using dedo_rive::input::FoldedLines;
using dedo_rive::input::IndexWithAffinity;
using dedo_rive::input::LaidOutLines;
using dedo_rive::input::PixelPoint;
using dedo_rive::input::Rope;
using dedo_rive::input::WrapPoint;

// One wrapped row of a buffer line, covering bytes from start up to but not including end. With
// wrap 4, "abcdefghij\nxy" gives {0, 0, 4, 0}, {0, 4, 8, 1}, {0, 8, 10, 2} and {1, 11, 13, 0}; the
// line break belongs to no row.
struct WrapRow {
  size_t line = 0;
  size_t start = 0;  // absolute offsets
  size_t end = 0;
  size_t row_in_line = 0;
};

// Rows are computed once in the constructor, so the rope must outlive this object and keep its
// text. A wrap row indexes rows_, folded lines included, while a display row indexes visible_.
class FakeDisplay final : public DisplayRows {
 public:
  FakeDisplay(const Rope& text, size_t wrap, std::vector<FoldedLines> folds = {}) : text_(text), folds_(std::move(folds)) {
    for (size_t line = 0; line < text.line_count(); ++line) {
      size_t s = text.line_start_offset(line), e = text.line_end_offset(line);
      size_t k = 0;
      // The body runs before the test so that an empty line still gets one row, which FakeLayout
      // relies on when it takes a line's front row.
      do {
        size_t end = wrap ? std::min(e, s + wrap) : e;
        rows_.push_back({line, s, end, k++});
        s = end;
      } while (s < e);
    }
    for (size_t w = 0; w < rows_.size(); ++w)
      if (buffer_line_visible(rows_[w].line)) visible_.push_back(w);
  }

  const std::vector<WrapRow>& rows() const { return rows_; }

  // An offset where two wrapped rows meet has two places, and affinity picks the upper one. At
  // offset 4 of abcd|efgh, true gives row 0 column 4 and false gives row 1 column 0. A line's last
  // row takes its own end either way.
  WrapPoint offset_to_display_point_with_affinity(size_t offset, bool affinity) const override {
    offset = std::min(offset, text_.len());
    size_t line = text_.offset_to_line(offset);
    for (size_t w = 0; w < rows_.size(); ++w) {
      const WrapRow& r = rows_[w];
      if (r.line != line) continue;
      bool last_of_line = w + 1 == rows_.size() || rows_[w + 1].line != line;
      if (offset < r.end || last_of_line || (offset == r.end && affinity)) return {w, r.row_in_line, offset - r.start};
    }
    return {};
  }
  size_t display_point_to_offset(size_t wrap_row, size_t column) const override {
    if (wrap_row >= rows_.size()) return text_.len();
    const WrapRow& r = rows_[wrap_row];
    return column >= r.end - r.start ? r.end : r.start + column;
  }
  // A hidden row maps to the nearest visible row above it. With six unwrapped lines and a fold {1,
  // 4}, visible_ is 0, 1, 4, 5, so wrap row 3 gives display row 1.
  size_t wrap_row_to_display_row(size_t wrap_row) const override {
    auto it = std::upper_bound(visible_.begin(), visible_.end(), wrap_row);
    return it == visible_.begin() ? 0 : size_t(it - visible_.begin()) - 1;
  }
  size_t display_row_to_wrap_row(size_t display_row) const override {
    // Past the last visible row this gives rows_.size(), which display_point_to_offset turns into
    // the end of the text.
    return display_row < visible_.size() ? visible_[display_row] : rows_.size();
  }
  size_t display_row_count() const override { return visible_.size(); }
  bool buffer_line_visible(size_t row) const override {
    for (const FoldedLines& f : folds_)
      if (f.first < row && row < f.last) return false;
    return true;
  }
  std::optional<FoldedLines> fold_over_line(size_t row) const override {
    for (const FoldedLines& f : folds_)
      if (f.first < row && f.last >= row) return f;
    return std::nullopt;
  }

 private:
  const Rope& text_;
  std::vector<FoldedLines> folds_;
  std::vector<WrapRow> rows_;
  std::vector<size_t> visible_;
};

// An index i here counts laid-out lines, not buffer rows. The display must outlive the layout, and
// each listed row must exist in it, since rows_of(i).front() needs at least one row.
class FakeLayout final : public LaidOutLines {
 public:
  static constexpr float kAdvance = 10;
  static constexpr float kLineHeight = 20;

  FakeLayout(const FakeDisplay& display, std::vector<size_t> buffer_rows, float top = 0, float text_x = 0)
      : display_(display), buffer_rows_(std::move(buffer_rows)), top_(top), text_x_(text_x) {}

  size_t line_count() const override { return buffer_rows_.size(); }
  size_t buffer_row(size_t i) const override { return buffer_rows_[i]; }
  size_t line_start(size_t i) const override { return rows_of(i).front().start; }
  size_t display_rows(size_t i) const override { return rows_of(i).size(); }
  std::optional<size_t> line_for_row(size_t row) const override {
    // The binary search needs buffer_rows_ in ascending order.
    auto it = std::lower_bound(buffer_rows_.begin(), buffer_rows_.end(), row);
    if (it == buffer_rows_.end() || *it != row) return std::nullopt;
    return size_t(it - buffer_rows_.begin());
  }
  // The index counts bytes from the line's start, and the point is relative to the line's own top
  // left, without top_ or text_x_.
  std::optional<PixelPoint> position_for_index(size_t i, size_t index, bool affinity) const override {
    std::vector<WrapRow> rows = rows_of(i);
    size_t start = rows.front().start;
    if (start + index > rows.back().end) return std::nullopt;
    for (size_t k = 0; k < rows.size(); ++k) {
      size_t at = start + index;
      bool last = k + 1 == rows.size();
      if (at < rows[k].end || last || (at == rows[k].end && affinity))
        return PixelPoint{zoda::Pixels(float(at - rows[k].start) * kAdvance), zoda::Pixels(float(k) * kLineHeight)};
    }
    return std::nullopt;
  }
  std::optional<IndexWithAffinity> closest_index_for_position(size_t i, PixelPoint point) const override {
    std::vector<WrapRow> rows = rows_of(i);
    // Checked before the cast, because a small negative y would truncate to row 0.
    if (point.y.value < 0) return std::nullopt;
    size_t k = size_t(point.y.value / kLineHeight);
    if (k >= rows.size()) return std::nullopt;
    size_t width = rows[k].end - rows[k].start;
    // Rounding picks the nearer character edge, so x 26 gives column 3; both ends are clamped to
    // the row.
    size_t column = std::min(width, size_t(std::max(0.0f, std::round(point.x.value / kAdvance))));
    size_t index = rows[k].start + column - rows.front().start;
    // The end of a non-last row is also the next row's start, so affinity is set to let
    // position_for_index return to the upper row.
    return IndexWithAffinity{index, column == width && k + 1 != rows.size()};
  }
  float row_height() const override { return kLineHeight; }
  float first_line_top() const override { return top_; }
  float text_x() const override { return text_x_; }

 private:
  // Rows come out in top-to-bottom order with absolute offsets, and folds are ignored here.
  std::vector<WrapRow> rows_of(size_t i) const {
    std::vector<WrapRow> out;
    for (const WrapRow& r : display_.rows())
      if (r.line == buffer_rows_[i]) out.push_back(r);
    return out;
  }

  const FakeDisplay& display_;
  std::vector<size_t> buffer_rows_;
  float top_;
  float text_x_;
};

}  // namespace selection_test
