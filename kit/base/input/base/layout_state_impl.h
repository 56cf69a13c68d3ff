// The text state's side of its element: the updates that keep the wrapper in step with the
// element's layout, the commit at the end of each frame, and the platform text input's questions
// answered from the committed layout. Included by state.cpp only.
#pragma once

#include <algorithm>
#include <utility>

#include "kit/base/input/base/state.h"

namespace dedo_rive::input {

// ---- offsets of a masked field's bullets

template <class M>
size_t InputBaseState<M>::to_display_offset(size_t offset) const {
  // With no text the laid-out line is not made of bullets, so offsets pass through unchanged, as
  // they do in an unmasked field.
  if (!masked || text.empty()) return offset;
  return to_bullet_offset(text, offset);
}

template <class M>
size_t InputBaseState<M>::from_display_offset(size_t display_offset) const {
  if (!masked || text.empty()) return display_offset;
  return from_bullet_offset(text, display_offset);
}

// ---- write-back

template <class M>
void InputBaseState<M>::update_wrapper_font(const zoda::Font& font, zoda::Pixels font_size, Context& cx) {
  // Without a display map there is no wrapper to keep in step, and the call does nothing.
  if (display_map) display_map->set_font(font, font_size, text, cx.app());
}

template <class M>
void InputBaseState<M>::update_wrap_settings(std::optional<zoda::Pixels> wrap_width, bool indent, Context& cx) {
  if (display_map) display_map->set_wrap_settings(wrap_width, indent, cx.app());
}

template <class M>
void InputBaseState<M>::reset_inline_metrics(Context& cx) {
  if (display_map) display_map->reset_inline_metrics(cx.app());
}

// Makes a drawn frame the state's record and notifies only if its geometry differs from the last
// one; notifying after each frame could keep an unchanged field drawing. The comparisons come
// first because the assignments below overwrite the old values they read.
template <class M>
void InputBaseState<M>::commit_layout(LayoutCommit commit, Context& cx) {
  const auto same_bounds = [](const zoda::Bounds<zoda::Pixels>& a, const zoda::Bounds<zoda::Pixels>& b) {
    return a.origin.x.value == b.origin.x.value && a.origin.y.value == b.origin.y.value &&
           a.size.width.value == b.size.width.value && a.size.height.value == b.size.height.value;
  };
  // Refers into `commit`, so it must not be read once the layout has been moved out below.
  const LastLayout& next = commit.layout;
  // The first commit is not quiet, as there are no earlier bounds or layout to match.
  bool quiet = last_bounds && same_bounds(*last_bounds, commit.prepaint_bounds) &&
               same_bounds(input_bounds, commit.paint_bounds) &&
               content_size.width.value == commit.content_size.width.value &&
               content_size.height.value == commit.content_size.height.value && last_layout.has_value();
  // Reads the old layout, which the test above has shown to exist whenever quiet is still true.
  if (quiet) {
    const auto& was = last_layout->cursor_bounds;
    const auto& now = next.cursor_bounds;
    quiet = was.has_value() == now.has_value() && (!was || same_bounds(*was, *now)) &&
            last_layout->line_height.value == next.line_height.value;
  }

  // Copied out now because the move on the next line empties its source.
  const std::optional<zoda::Pixels> wrap_width = next.wrap_width;
  last_layout = std::move(commit.layout);
  last_bounds = commit.prepaint_bounds;
  // Notes which caret this layout belongs to: the end of the text being composed, or else the
  // moving end of the active selection. bounds_for_range falls back on it.
  layout_cursor_offset = marked_range ? marked_range->end : selections.active().head();
  set_input_bounds(commit.paint_bounds, cx);
  scroll_to_cursor = ScrollToCursor{commit.primary, soft_wrap ? wrap_width : std::nullopt};
  content_size = commit.content_size;
  // The frame was drawn at this offset; one outside the content is pulled back and drawn again.
  const zoda::Point<zoda::Pixels> scroll = clamp_scroll_offset(commit.scroll_offset);
  // A corrected offset means the frame just drawn is out of place, so it counts as a change even
  // when all the bounds match.
  if (scroll.x.value != commit.scroll_offset.x.value || scroll.y.value != commit.scroll_offset.y.value) quiet = false;
  scroll_handle.set_offset(scroll);
  pending_scroll.reset();
  if (!quiet) cx.notify();
}

// ---- the platform text input's questions

template <class M>
std::optional<std::string> InputBaseState<M>::text_for_range(Utf16Range range, std::optional<Utf16Range>& adjusted,
                                                             zoda::Window&, Context&) const {
  // The range goes to bytes and back, so `adjusted` describes the bytes actually returned even
  // where they differ from what was asked.
  const ByteRange bytes = range_from_utf16({range.start, range.end});
  const ByteRange units = range_to_utf16(bytes);
  adjusted = Utf16Range{units.start, units.end};
  return text.text_in(bytes);
}

template <class M>
std::optional<zoda::SelectedRangeUtf16> InputBaseState<M>::selected_text_range(bool, zoda::Window&, Context&) const {
  const Selection& active = selections.active();
  // Start and end are in text order; the reversed flag alone tells which end the caret is on.
  const ByteRange units = range_to_utf16({active.start, active.end});
  return zoda::SelectedRangeUtf16{{units.start, units.end}, active.reversed};
}

// Finds the box of a range by walking the laid-out lines once, looking for its start and its end
// separately as they may fall on different lines. It gives none without a layout, or when neither
// the start nor the caret has a position.
template <class M>
std::optional<zoda::Bounds<zoda::Pixels>> InputBaseState<M>::bounds_for_range(Utf16Range range,
                                                                              zoda::Bounds<zoda::Pixels> element,
                                                                              zoda::Window&, Context&) const {
  if (!last_layout) return std::nullopt;
  const LastLayout& layout = *last_layout;
  const float h = layout.line_height.value;
  const float gutter = layout.gutter_width.value;
  const ByteRange bytes = range_from_utf16({range.start, range.end});
  // The lines hold the display text: a masked field's offsets go through its bullets.
  const size_t s = to_display_offset(bytes.start);
  const size_t e = to_display_offset(bytes.end);

  std::optional<PixelPoint> start;
  std::optional<float> end_x;
  float y = layout.first_line_top();
  // Each line is asked with the offset relative to its own start. With s = 12 and lines starting
  // at 0 and 10, the first is asked for 12 and, if it has no such position, the second for 2. A
  // line that begins after s is asked for 0, so a start above the laid-out lines settles on the
  // first of them.
  for (size_t i = 0, n = layout.line_count(); i < n && !(start && end_x); ++i) {
    const size_t o = layout.line_start(i);
    if (!start) {
      if (std::optional<PixelPoint> at = layout.position_for_index(i, s > o ? s - o : 0, false))
        start = PixelPoint{at->x, zoda::Pixels(at->y.value + y)};
    }
    if (!end_x) {
      if (std::optional<PixelPoint> at = layout.position_for_index(i, e > o ? e - o : 0, false)) end_x = at->x.value;
    }
    // A wrapped line takes several rows: three rows of height 20 move y down by 60.
    y += h * float(layout.display_rows(i));
  }

  float left = 0;
  float top = 0;
  if (start) {
    left = element.origin.x.value + gutter + start->x.value;
    top = element.origin.y.value + start->y.value;
  } else {
    // The caret stored at the commit is preferred because it matches this layout; the current one
    // serves only when none was stored.
    const size_t caret = layout_cursor_offset.value_or(marked_range ? marked_range->end : selections.active().head());
    CursorText t = cursor_text();
    const LaidOutPosition at = line_and_position_for_offset(t, to_display_offset(caret));
    if (!at.point) return std::nullopt;
    left = element.origin.x.value + at.point->x.value;
    top = element.origin.y.value + at.point->y.value;
  }
  // When no line holds the end, the box has no width and marks just the start. Its height is one
  // row in either case.
  const float right = end_x ? element.origin.x.value + gutter + *end_x : left;
  return zoda::Bounds<zoda::Pixels>{{zoda::Pixels(left), zoda::Pixels(top)},
                                    {zoda::Pixels(right - left), zoda::Pixels(h)}};
}

template <class M>
std::optional<size_t> InputBaseState<M>::character_index_for_point(zoda::Point<zoda::Pixels> point, zoda::Window&,
                                                                   Context&) const {
  if (!last_layout || !last_bounds) return std::nullopt;
  // Outside the field's box nothing answers; inside, the point is measured from the text origin,
  // which scrolling moves away from the box.
  const zoda::Bounds<zoda::Pixels>& box = input_bounds;
  const float bx = point.x.value - box.origin.x.value;
  const float by = point.y.value - box.origin.y.value;
  // The left and top edges belong to the box, the right and bottom ones do not: at width 100, x =
  // 99.5 is inside and x = 100 is outside.
  if (bx < 0 || bx >= box.size.width.value || by < 0 || by >= box.size.height.value) return std::nullopt;
  const float px = point.x.value - last_bounds->origin.x.value;
  const float py = point.y.value - last_bounds->origin.y.value;

  const LastLayout& layout = *last_layout;
  const float h = layout.line_height.value;
  float y = layout.first_line_top();
  // y is the top of the i-th line, and the point is made relative to it. With the first line at 0,
  // two rows of height 20 and py = 45, the second line starts at 40 and is asked about y = 5.
  for (size_t i = 0, n = layout.line_count(); i < n; ++i) {
    const PixelPoint local{zoda::Pixels(px - layout.gutter_width.value), zoda::Pixels(py - y)};
    if (std::optional<size_t> index = layout.index_for_position(i, local)) {
      // The limit matters when a placeholder is shown: a hit at its byte 5 passes through
      // unconverted, and with an empty text it becomes 0.
      const size_t offset = std::min(from_display_offset(layout.line_start(i) + *index), text.len());
      return text.offset_to_utf16(offset);
    }
    y += h * float(layout.display_rows(i));
  }
  // A point inside the box but off the text gets no answer, not the nearest character.
  return std::nullopt;
}

}  // namespace dedo_rive::input
