// The text state under a finger: the long press that selects a word or places the caret and
// then follows the finger, the touch selection it leaves with its handles, and the touch menu that
// taps and scroll gestures show and hide. Nothing here draws: `touch_selection` is what a touch
// overlay reads. Included by state.cpp only.
#pragma once

#include <optional>
#include <utility>

#include "kit/base/global_state.h"
#include "kit/base/input/base/selection.h"
#include "kit/base/input/base/state.h"
#include "zoda/base/utf8.h"
#include "zoda/window/window.h"

namespace dedo_rive::input {

namespace touch_detail {

// A handle standing at `point`, a line high, shows when some of it lies inside the field's box
// vertically and its x lies inside the box (edges included).
inline bool handle_visible(PixelPoint point, float line_height, const zoda::Bounds<zoda::Pixels>& box) {
  const float x = point.x.value;
  const float y = point.y.value;
  const float left = box.origin.x.value;
  const float top = box.origin.y.value;
  return top < y + line_height && y < top + box.size.height.value && left <= x && x <= left + box.size.width.value;
}

inline zoda::Bounds<zoda::Pixels> handle_bounds(PixelPoint point, zoda::Pixels line_height) {
  return {point, {zoda::Pixels(0), line_height}};
}

}  // namespace touch_detail

template <class M>
bool InputBaseState<M>::on_long_press(const zoda::LongPressEvent& event, zoda::Window& window, Context& cx) {
  switch (event.phase) {
    case zoda::TouchPhase::Started: {
      if (disabled) return false;
      if (window.focused_id() != focus_handle.id()) window.focus(focus_handle);
      cx.app().template default_global<GlobalState>().press_claimed = true;
      history.break_transaction_coalescing();
      Kind::clear_inline_completion(*this);
      hide_touch_selection(cx);

      const PointerHit hit = resolve_mouse_position(event.start);
      selections.keep_only_active();
      // A press inside a token starts from the token's end, so the word selected next is the
      // whole token.
      size_t start = hit.offset;
      if (const TokenRanges* tokens = token_ranges()) {
        if (std::optional<ByteRange> token = tokens->token_around(hit.offset)) start = token->end;
      }
      Selection& active = selections.active_mut();
      active.start = active.end = start;
      active.reversed = false;

      CursorState st = cursor_state();
      (void)select_word(cursor_text(), st, hit.offset);
      // On white space (or past the end) the press places the caret and selects nothing.
      const Selection& word = selections.active();
      bool blank = true;
      if (!word.is_cursor()) {
        for (Rope::Chars chars = text.chars_at(word.start); chars.offset() < word.end;) {
          const std::optional<char32_t> c = chars.next();
          if (!c) break;
          if (!zoda::utf8::is_white_space(*c)) {
            blank = false;
            break;
          }
        }
      }
      if (blank) {
        move_to_with_affinity(hit.offset, hit.affinity, window, cx);
        selection_anchor.reset();
      }
      selecting = true;
      touch_range = selections.active().range();
      cx.notify();
      return true;
    }
    case zoda::TouchPhase::Moved: {
      // The gesture is this field's once it began here, whatever its flags say now.
      const PointerHit hit = resolve_mouse_position(event.position);
      if (selection_anchor)
        select_to_with_affinity(hit.offset, hit.affinity, window, cx);
      else
        move_to_with_affinity(hit.offset, hit.affinity, window, cx);
      touch_range = selections.active().range();
      return true;
    }
    case zoda::TouchPhase::Ended:
    case zoda::TouchPhase::Cancelled:
      selecting = false;
      selection_anchor.reset();
      if (touch_range) touch_menu_visible = true;
      cx.notify();
      return true;
  }
  return false;
}

template <class M>
std::optional<TouchHandles> InputBaseState<M>::touch_selection() const {
  const Selection& active = selections.active();
  if (!touch_range || touch_range->start != active.start || touch_range->end != active.end) return std::nullopt;
  if (!last_layout || !last_bounds) return std::nullopt;
  const zoda::Pixels lh = last_layout->line_height;
  const zoda::Bounds<zoda::Pixels>& box = input_bounds;
  const ByteRange visible = last_layout->visible_range;
  const CursorText t = cursor_text();

  // Where an end of the selection stands in the window, when its line is laid out and visible.
  const auto laid_out = [&](size_t offset) -> std::optional<PixelPoint> {
    const size_t at = to_display_offset(offset);
    if (at < visible.start || at > visible.end) return std::nullopt;
    const std::optional<PixelPoint> p = line_and_position_for_offset(t, at).point;
    if (!p) return std::nullopt;
    return PixelPoint{last_bounds->origin.x + p->x, last_bounds->origin.y + p->y};
  };
  const std::optional<PixelPoint> start = laid_out(active.start);
  const std::optional<PixelPoint> end = laid_out(active.end);
  const PixelPoint start_point = start.value_or(PixelPoint{box.origin.x, box.origin.y - lh});
  const PixelPoint end_point = end.value_or(PixelPoint{box.origin.x, box.origin.y + box.size.height});

  TouchHandles handles;
  handles.start = touch_detail::handle_bounds(start_point, lh);
  handles.end = touch_detail::handle_bounds(end_point, lh);
  handles.active = touch_drag_handle;
  handles.start_visible = start && touch_detail::handle_visible(*start, lh.value, box);
  handles.end_visible = end && touch_detail::handle_visible(*end, lh.value, box);
  handles.menu_visible = touch_menu_visible;
  return handles;
}

template <class M>
void InputBaseState<M>::keep_touch_selection(Context& cx) {
  touch_range = selections.active().range();
  touch_menu_visible = true;
  touch_drag_handle.reset();
  cx.notify();
}

template <class M>
void InputBaseState<M>::keep_touch_selection_after_touch(Context& cx) {
  if (GlobalState::is_touch_press(cx.app())) keep_touch_selection(cx);
}

template <class M>
void InputBaseState<M>::hide_touch_selection(Context& cx) {
  const bool shown = touch_range || touch_drag_handle || touch_menu_visible;
  touch_range.reset();
  touch_drag_handle.reset();
  touch_menu_visible = false;
  if (shown) cx.notify();
}

template <class M>
bool InputBaseState<M>::touch_menu_tap(const zoda::MouseDownEvent& event, Context& cx) {
  if (event.button != zoda::MouseButton::Left || event.click_count != 1) return false;
  const std::optional<TouchHandles> handles = touch_selection();
  if (!handles || handles->start.origin == handles->end.origin) return false;
  const size_t offset = resolve_mouse_position(event.position).offset;
  const Selection& active = selections.active();
  if (!(active.start < offset && offset < active.end)) return false;
  touch_menu_visible = true;
  cx.notify();
  return true;
}

template <class M>
void InputBaseState<M>::touch_menu_on_scroll(zoda::TouchPhase phase, Context& cx) {
  if (!touch_range) return;
  // A cancelled gesture is over too: the menu would otherwise stay hidden until the next tap.
  const bool visible = phase == zoda::TouchPhase::Ended || phase == zoda::TouchPhase::Cancelled;
  if (std::exchange(touch_menu_visible, visible) != visible) cx.notify();
}

}  // namespace dedo_rive::input
