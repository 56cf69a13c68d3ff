/*
 * Puts off wrapping a field's text until it is needed. While dormant, the map keeps just the text,
 * and edits replace that copy without any wrapping; a wrap width or the first `set_font` fills it,
 * once, after which calls go through to the display map. Changes made directly on the wrapper must
 * be followed by `sync_folds`, since the folds are laid over the wrapped rows.
 */
#include "kit/base/input/base/field_display_map.h"

#include <utility>

namespace dedo_rive::input {

FieldDisplayMap::FieldDisplayMap(zoda::Font font, zoda::Pixels font_size, std::optional<zoda::Pixels> wrap_width,
                                 const Rope& text, bool fill_now, zoda::App& cx)
    : map_(std::move(font), font_size, wrap_width) {
  // A wrap width fills the map at once, because a dormant map counts one row per line, which
  // wrapping would make wrong.
  if (fill_now || wrap_width)
    fill(text, cx);
  else
    dormant_text_ = text;
}

void FieldDisplayMap::fill(const Rope& text, zoda::App& cx) {
  // An empty wrapper wraps every line of the text it is given, whatever the edit.
  map_.on_text_changed(text, {0, 0}, {}, cx);
  map_.wrapper().set_filled();
  // The wrapper has the text now; the copy is let go so an outdated one is not kept.
  dormant_text_ = Rope();
}

void FieldDisplayMap::on_text_changed(const Rope& text, ByteRange range, std::string_view new_text, zoda::App& cx) {
  if (filled())
    map_.on_text_changed(text, range, new_text, cx);
  else
    dormant_text_ = text;
}

void FieldDisplayMap::on_layout_changed(std::optional<zoda::Pixels> wrap_width, zoda::App& cx) {
  if (filled()) {
    map_.on_layout_changed(wrap_width, cx);
    return;
  }
  // Without a width a row is still a line, so the map can stay dormant.
  if (!wrap_width) return;
  // Wrapped once, at the new width. A dormant map holds no folds or candidates to keep.
  map_ = DisplayMap(map_.wrapper().font(), map_.wrapper().font_size(), wrap_width);
  fill(dormant_text_, cx);
}

void FieldDisplayMap::set_font(const zoda::Font& font, zoda::Pixels font_size, const Rope& text, zoda::App& cx) {
  map_.wrapper().set_font(font, font_size, cx);
  map_.sync_folds();
  // The font is set before the fill, so the text is not wrapped once with the old font and again
  // with the new.
  if (!filled()) {
    // The first layout: the whole text, wrapped once.
    fill(text, cx);
    map_.sync_folds();
  }
}

void FieldDisplayMap::set_wrap_settings(std::optional<zoda::Pixels> wrap_width, bool wrapping_indent, zoda::App& cx) {
  // Synced after each of the two changes, so the second starts from folds that match the rows.
  map_.wrapper().set_wrap_width(wrap_width, cx);
  map_.sync_folds();
  map_.wrapper().set_wrapping_indent(wrapping_indent, cx);
  map_.sync_folds();
}

void FieldDisplayMap::reset_inline_metrics(zoda::App& cx) {
  // With no metrics set, a reset would change nothing, so the wrapper is left alone.
  if (map_.wrapper().inline_metrics().size() == 0) return;
  map_.wrapper().set_inline_metrics({}, cx);
  map_.sync_folds();
}

size_t FieldDisplayMap::wrap_row_count() const {
  // A dormant text of 10 lines answers 10, with no wrapping done to find out.
  return filled() ? map_.wrapper().wrap_row_count() : dormant_text_.line_count();
}

void FieldDisplayMap::merge_candidates_for_edit(size_t start_row, size_t end_row, std::vector<FoldRange> ranges) {
  map_.folds().merge_candidates_for_edit(start_row, end_row, std::move(ranges));
}

WrapPoint FieldDisplayMap::offset_to_display_point_with_affinity(size_t offset, bool affinity) const {
  const DisplayPoint p = map_.offset_to_display_point_with_affinity(offset, affinity);
  return {p.row, p.local_row, p.column};
}

std::optional<FoldedLines> FieldDisplayMap::fold_over_line(size_t row) const {
  std::optional<FoldRange> fold = map_.fold_over_line(row);
  if (!fold) return std::nullopt;
  return FoldedLines{fold->start_line, fold->end_line};
}

}  // namespace dedo_rive::input
