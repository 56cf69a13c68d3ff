/*
 * Keeps soft wrap and folds in step, then answers position queries by chaining the two: the
 * wrapper turns a buffer position into a wrap row, and the fold map turns that into a display row.
 * Folds read the wrapper's row counts, so each change reaches the wrapper first and ends in
 * `sync_folds`.
 */
#include "kit/base/input/editor/display_map/display_map.h"

#include <algorithm>

namespace dedo_rive::input {

void DisplayMap::sync_folds() {
  if (folds_.has_folds())
    folds_.rebuild(wrapper_);
  else
    folds_.record_wrap_rows(wrapper_.wrap_row_count());
}

void DisplayMap::on_text_changed(const Rope& text, ByteRange range, std::string_view inserted, zoda::App& cx) {
  wrapper_.adjust_inline_metrics(range, inserted.size());
  wrapper_.update(text, range, inserted, cx);
  sync_folds();
}

void DisplayMap::on_layout_changed(std::optional<zoda::Pixels> wrap_width, zoda::App& cx) {
  wrapper_.set_wrap_width(wrap_width, cx);
  sync_folds();
}

void DisplayMap::adjust_folds_for_edit(const Rope& before, ByteRange range, std::string_view inserted) {
  if (folds_.folded().empty() && folds_.candidates().empty()) return;
  // A range may arrive reversed; the line delta below is unsigned and needs start before end.
  if (range.end < range.start) std::swap(range.start, range.end);
  const size_t first = before.offset_to_line(range.start);
  const size_t last = before.offset_to_line(std::min(range.end, before.len()));
  const int64_t added = std::count(inserted.begin(), inserted.end(), '\n');
  folds_.adjust_folds_for_edit(first, last, added - int64_t(last - first));
}

// The bound is needed because `is_hidden` answers false for rows past the end.
bool DisplayMap::visible(size_t wrap_row) const { return wrap_row < folds_.row_count() && !folds_.is_hidden(wrap_row); }

std::pair<size_t, size_t> DisplayMap::buffer_pos_to_display_pos(size_t line, size_t column) const {
  auto [row, col] = wrapper_.buffer_pos_to_wrap_pos(line, column);
  if (!visible(row)) return {folds_.nearest_visible_display_row(row), 0};
  return {folds_.nearest_visible_display_row(row), col};
}

size_t DisplayMap::buffer_line_to_display_row(size_t line) const {
  ByteRange rows = wrapper_.buffer_line_to_wrap_row_range(line);
  for (size_t r = rows.start; r < rows.end; ++r)
    if (visible(r)) return folds_.nearest_visible_display_row(r);
  // All rows hidden: the first one resolves to the row above its fold.
  return folds_.nearest_visible_display_row(rows.start);
}

std::optional<ByteRange> DisplayMap::buffer_line_to_display_row_range(size_t line) const {
  ByteRange rows = wrapper_.buffer_line_to_wrap_row_range(line);
  std::optional<ByteRange> out;
  for (size_t r = rows.start; r < rows.end; ++r) {
    if (!visible(r)) continue;
    const size_t d = folds_.nearest_visible_display_row(r);
    if (!out) out = ByteRange{d, d};
    // Display rows are consecutive, so stretching the end covers all the visible rows.
    out->end = d + 1;
  }
  return out;
}

size_t DisplayMap::visible_wrap_row_count_for_line(size_t line) const {
  ByteRange rows = wrapper_.buffer_line_to_wrap_row_range(line);
  size_t n = 0;
  for (size_t r = rows.start; r < rows.end; ++r) n += visible(r);
  return n;
}

}  // namespace dedo_rive::input
