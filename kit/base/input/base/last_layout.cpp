/*
 * Answers lookups in the last frame's record and decides when a laid-out line may be used again.
 * Callers hold either a buffer line number or an index i into the parallel vectors, and
 * line_for_row turns the first into the second. The functions taking i read `lines` unchecked, so
 * i must be below laid_out_count.
 */
#include "kit/base/input/base/last_layout.h"

#include <algorithm>

namespace dedo_rive::input {

// The smaller of the two sizes, and 0 without layouts, so a loop up to it stays inside both
// vectors.
size_t LastLayout::laid_out_count() const {
  return std::min(visible_lines.size(), lines ? lines->size() : size_t(0));
}

const LineLayout* LastLayout::line(size_t buffer_line) const {
  std::optional<size_t> i = line_for_row(buffer_line);
  return i ? &(*lines)[*i] : nullptr;
}

size_t LastLayout::display_rows(size_t i) const {
  return std::max<size_t>((*lines)[i].rows.size(), 1);
}

std::optional<size_t> LastLayout::line_for_row(size_t buffer_row) const {
  auto it = std::lower_bound(visible_lines.begin(), visible_lines.end(), buffer_row);
  if (it == visible_lines.end() || *it != buffer_row) return std::nullopt;
  const size_t i = size_t(it - visible_lines.begin());
  if (!lines || i >= lines->size()) return std::nullopt;
  return i;
}

std::optional<PixelPoint> LastLayout::position_for_index(size_t i, size_t index, bool affinity) const {
  return (*lines)[i].position_for_index(index, params(), affinity);
}

std::optional<IndexWithAffinity> LastLayout::closest_index_for_position(size_t i, PixelPoint point) const {
  std::optional<ClosestIndex> hit = (*lines)[i].closest_index_for_position(point, params());
  if (!hit) return std::nullopt;
  return IndexWithAffinity{hit->index, hit->at_row_end};
}

std::optional<size_t> LastLayout::index_for_position(size_t i, PixelPoint point) const {
  return (*lines)[i].index_for_position(point, params());
}

bool LineLayoutKey::reuses(const LineLayoutKey& old) const {
  if (old.len != len || old.highlighted != highlighted || old.indent != indent || !(old.rows == rows)) return false;
  // A matching version suffices whatever the line number; 0 means unknown and must not match
  // another 0.
  if (highlight_version != 0 && old.highlight_version == highlight_version) return true;
  // A highlighted line's runs change with no edit (read later, or read again): only its
  // highlighter's version tells.
  return !highlighted && old.text_version == text_version && old.line == line;
}

bool operator==(const LineLayoutLook& a, const LineLayoutLook& b) {
  return a.font == b.font && a.font_size.value == b.font_size.value && a.font_generation == b.font_generation &&
         a.color == b.color && a.resolver == b.resolver &&
         a.marker_color == b.marker_color;
}

bool operator==(const LongestLineKey& a, const LongestLineKey& b) {
  // Presence is compared first, so b's width is read only when both have one.
  const bool widths = a.wrap_width.has_value() == b.wrap_width.has_value() &&
                      (!a.wrap_width || a.wrap_width->value == b.wrap_width->value);
  return a.revision == b.revision && a.line == b.line && a.len == b.len && a.font == b.font &&
         a.font_size.value == b.font_size.value && widths;
}

}  // namespace dedo_rive::input
