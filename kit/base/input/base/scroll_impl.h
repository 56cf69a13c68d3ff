// The text state between frames: window points mapped to offsets, the scroll offset clamped to
// the content, and the offset that brings a caret into view. All three read only what the last
// paint committed (`last_layout`, `last_bounds`, `content_size`). Included by state.cpp only.
#pragma once

#include <algorithm>
#include <cmath>

#include "kit/base/input/base/state.h"

namespace dedo_rive::input {

namespace scroll_detail {

// The lowest horizontal offset: the content's overflow, and 1.5 px of slack for centred and
// right-aligned text, whose caret may stand right of the last glyph.
inline float min_scroll_x(float view_width, float content_width, TextAlign align) {
  const float slack = align == TextAlign::Left ? 0.0f : -1.5f;
  return std::min(view_width - content_width + slack, slack);
}

inline float min_scroll_y(float view_height, float content_height) {
  return std::min(view_height - content_height, 0.0f);
}

}  // namespace scroll_detail

template <class M>
PointerHit InputBaseState<M>::resolve_mouse_position(PixelPoint point) const {
  if (text.empty() || !last_bounds || !last_layout) return {};
  const LastLayout& layout = *last_layout;
  const size_t n = layout.laid_out_count();
  // A laid-out offset of the display text back to the text (a masked field has 3 bytes a bullet).
  const auto convert = [&](size_t v) { return std::min(from_display_offset(v), text.len()); };
  const LayoutParams params = layout.params();
  const float x = point.x.value - last_bounds->origin.x.value - layout.gutter_width.value;

  if constexpr (Kind::single_line) {
    if (n == 0) return {text.len(), false, 0};
    const size_t index = (*layout.lines)[0].closest_index_for_x(zoda::Pixels(x), params);
    return {convert(layout.line_start_offsets[0] + index), false, 0};
  } else {
    const float lh = layout.line_height.value;
    float t = point.y.value - last_bounds->origin.y.value - layout.visible_top.value;
    for (size_t i = 0; i < n; ++i) {
      const LineLayout& line = (*layout.lines)[i];
      const PixelPoint local{zoda::Pixels(x), zoda::Pixels(t)};
      if (std::optional<ClosestIndex> hit = line.closest_index_for_position(local, params))
        return {convert(layout.line_start_offsets[i] + hit->index), hit->at_row_end,
                line.columns_past_line_end(local, params)};
      // Above this line (−0 included): its start.
      if (std::signbit(t)) return {convert(layout.line_start_offsets[i]), false, 0};
      t -= lh * float(layout.display_rows(i));
    }
    if (n == 0) return {text.len(), false, 0};
    // Below every laid-out line: the end of the last one, columns measured on its last row.
    const LineLayout& last = (*layout.lines)[n - 1];
    const float last_row = std::max(lh * float(layout.display_rows(n - 1)) - lh, 0.0f);
    return {convert(layout.line_start_offsets[n - 1] + last.len), false,
            last.columns_past_line_end({zoda::Pixels(x), zoda::Pixels(last_row)}, params)};
  }
}

template <class M>
zoda::Point<zoda::Pixels> InputBaseState<M>::clamp_scroll_offset(zoda::Point<zoda::Pixels> offset) const {
  const float min_x =
      scroll_detail::min_scroll_x(input_bounds.size.width.value, content_size.width.value, text_align);
  const float x = std::clamp(offset.x.value, min_x, 0.0f);
  float y = 0.0f;
  if constexpr (!Kind::single_line)
    y = std::clamp(offset.y.value,
                   scroll_detail::min_scroll_y(input_bounds.size.height.value, content_size.height.value), 0.0f);
  return {zoda::Pixels(x), zoda::Pixels(y)};
}

template <class M>
void InputBaseState<M>::update_scroll_offset(zoda::Point<zoda::Pixels> offset, Context& cx) {
  const zoda::Point<zoda::Pixels> next = clamp_scroll_offset(offset);
  const zoda::Point<zoda::Pixels> held = scroll_handle.offset();
  if (held.x.value == next.x.value && held.y.value == next.y.value) return;
  scroll_handle.set_offset(next);
  cx.notify();
}

template <class M>
void InputBaseState<M>::scroll_to_with_padding(size_t offset, ScrollDirection direction, bool margin,
                                               Context& cx) {
  if (!last_layout || !last_bounds) return;
  const LastLayout& layout = *last_layout;
  const zoda::Point<zoda::Pixels> held = scroll_handle.offset();
  float sx = held.x.value;
  const float sy = held.y.value;
  const float lh = layout.line_height.value;
  const size_t o = std::min(offset, text.len());

  // The display row of the offset: its wrap row, less the rows folds hide above it.
  const UnwrappedRows unwrapped(text);
  const DisplayRows* rows = display_map && display_map->rows() ? display_map->rows() : &unwrapped;
  const size_t row = rows->wrap_row_to_display_row(rows->offset_to_display_point_with_affinity(o, false).row);

  // Horizontal, only when the offset's line was laid out. A masked field lays out its bullets, so
  // the offset is measured at its character's bullet.
  const size_t line = text.offset_to_line(o);
  if (std::optional<size_t> i = layout.line_for_row(line)) {
    const size_t at = to_display_offset(o);
    const size_t start = layout.line_start_offsets[*i];
    if (std::optional<PixelPoint> p = layout.position_for_index(*i, at > start ? at - start : 0, false)) {
      const float px = p->x.value;
      const float pad = layout.alignment == TextAlign::Left ? 10.0f : layout.alignment == TextAlign::Center ? 1.5f : 0.0f;
      const float w = last_bounds->size.width.value - layout.gutter_width.value;
      if (px - pad < -sx)
        sx = pad - px;
      else if (pad + px > w - sx)
        sx = w - px - pad;
    }
  }

  // The rows kept between the row and the top or bottom edge.
  const float h = last_bounds->size.height.value;
  float m = lh;
  if (margin && layout_mode.is_code_editor() && !layout_mode.auto_grow()) {
    const float fit = lh > 0 ? std::trunc(h / lh) : 0.0f;
    const float wanted = vertical_scroll_margin ? lh * float(*vertical_scroll_margin) : fit < 24 ? lh : 3 * lh;
    m = std::min(wanted, lh * fit * 0.5f);
  }
  const float top = lh * float(row);
  float ty = sy;
  if (top + lh - m < -sy)
    ty = m - top - lh;
  else if (top + m > h - sy)
    ty = h - top - m;
  if (direction == ScrollDirection::TowardStart) ty = std::max(sy, ty);
  if (direction == ScrollDirection::TowardEnd) ty = std::min(sy, ty);

  // The horizontal lower bound waits for the commit of the next frame.
  pending_scroll = zoda::Point<zoda::Pixels>{
      zoda::Pixels(std::min(sx, 0.0f)),
      zoda::Pixels(std::clamp(ty, scroll_detail::min_scroll_y(input_bounds.size.height.value, content_size.height.value),
                              0.0f))};
  cx.notify();
}

}  // namespace dedo_rive::input
