// The text state under the pointer: presses (caret, word, line, column anchor, added cursors,
// context clicks), releases with the deferred context-menu request, drags with edge auto-scroll,
// the code editor's hover, the wheel, and losing the focus (with the number field's clamp).
// Included by state.cpp only.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "kit/base/global_state.h"
#include "kit/base/input/base/number_text.h"
#include "kit/base/input/base/state.h"
#include "zoda/app/app.h"
#include "zoda/window/window.h"

namespace dedo_rive::input {

namespace pointer_detail {

// The distance past which a press on a token stops being a click.
inline constexpr float kPressSlop = 4.0f;

inline bool live_deferred_popover(const zoda::App& app) {
  const GlobalState* global = app.try_global<GlobalState>();
  if (!global) return false;
  return std::ranges::any_of(global->deferred_popovers, [](const auto& weak) { return !weak.expired(); });
}

inline bool outside(const Selection& s, size_t offset) { return offset < s.start || offset >= s.end; }

}  // namespace pointer_detail

// ---- presses and releases over the field

template <class M>
void InputBaseState<M>::on_mouse_down(const zoda::MouseDownEvent& event, zoda::Window& window, Context& cx) {
  if (window.default_prevented()) return;
  // A plain press on a chip is the chip's (a click in the making, seen by the chip first): the
  // caret and the focus stay where they were.
  if (token_press && token_press->position == event.position && token_press->text_version == text_version) return;
  // A press takes the focus; the focus listener starts the caret.
  if (window.focused_id() != focus_handle.id()) window.focus(focus_handle);

  history.break_transaction_coalescing();
  cx.app().template default_global<GlobalState>().press_claimed = true;
  Kind::clear_inline_completion(*this);

  const bool left = event.button == zoda::MouseButton::Left;
  if (touch_menu_tap(event, cx)) return;
  hide_touch_selection(cx);
  if (marked_range && marked_range->start >= marked_range->end) marked_range.reset();
  selecting = true;

  const PointerHit hit = resolve_mouse_position(event.position);
  if constexpr (Kind::code_editor) {
    if (Kind::handle_click_hover_definition(*this, event, hit.offset, window, cx)) return;
  }

  if (left) {
    if (event.click_count >= 3) {
      const ByteRange line = TextSelector::line_range(text, hit.offset);
      history.break_transaction_coalescing();
      selections.keep_only_active();
      const ByteRange widened = normalize_token_range(line.start, line.end);
      Selection& active = selections.active_mut();
      active.start = widened.start;
      active.end = widened.end;
      active.reversed = false;
      selection_anchor.reset();
      cx.notify();
    } else if (event.click_count == 2) {
      CursorState st = cursor_state();
      if (select_word(cursor_text(), st, hit.offset)) cx.notify();
      keep_touch_selection_after_touch(cx);
    } else if (!Kind::single_line && event.modifiers.alt) {
      // Alt starts a column selection; without Shift the press also adds a cursor.
      if (event.modifiers.shift) {
        move_to_with_affinity(hit.offset, hit.affinity, window, cx);
      } else {
        CursorState st = cursor_state();
        (void)add_cursor_at(cursor_text(), st, hit.offset);
        cx.notify();
      }
      columnar_anchor = ColumnarAnchor{hit.offset, hit.columns_past_end};
    } else if (event.modifiers.shift) {
      select_to_with_affinity(hit.offset, hit.affinity, window, cx);
    } else {
      move_to_with_affinity(hit.offset, hit.affinity, window, cx);
    }
  } else if (event.button == zoda::MouseButton::Right && context_menu) {
    if (pointer_detail::outside(selections.active(), hit.offset)) move_to_with_affinity(hit.offset, false, window, cx);
    context_click = ContextClick{event.position, hit.offset};
  }
}

template <class M>
void InputBaseState<M>::on_mouse_up(const zoda::MouseUpEvent& event, zoda::Window& window, Context& cx) {
  if (event.button == zoda::MouseButton::Right) {
    const std::optional<ContextClick> click = std::exchange(context_click, std::nullopt);
    // An open popover takes the release for itself.
    if (click && !disabled && !pointer_detail::live_deferred_popover(cx.app())) {
      if (pointer_detail::outside(selections.active(), click->offset))
        move_to_with_affinity(click->offset, false, window, cx);
      if constexpr (Kind::code_editor) Kind::handle_hover_definition(*this, click->offset, window, cx);
      if (context_menu_handler) {
        ContextMenuRequest request;
        request.disabled = disabled;
        request.readonly = read_only;
        request.code_editor = layout_mode.is_code_editor();
        request.has_selection = !selections.active().is_cursor();
        request.masked = masked;
        if constexpr (Kind::code_editor) {
          request.definitions = Kind::has_definition_provider(*this);
          request.code_actions = Kind::has_code_action_provider(*this);
        }
        // The handler runs after this update, outside the state, so it may change or close the
        // field; the state is only looked at again if it still exists.
        cx.app().defer([handler = context_menu_handler, self = cx.weak_entity(), window_id = window.window_id(),
                        position = click->position, request](zoda::App& app) {
          if (!self.upgrade()) return;
          (void)app.update_window_id(window_id, [&](zoda::AnyView, zoda::Window& w, zoda::App& inner) {
            const std::optional<zoda::FocusId> before = w.focused_id();
            (*handler)(position, request, w, inner);
            (void)self.update(inner, [&](InputBaseState& s, Context& scx) {
              s.follow_focus_after_context_menu(before, w, scx);
            });
          });
        });
      }
    }
  }

  Selection& active = selections.active_mut();
  if (active.is_cursor()) active.reversed = false;
  selecting = false;
  selection_anchor.reset();
  columnar_anchor.reset();
  auto_scroll.stop();
}

// The focus after the context-menu handler ran (F), against the focus before it (P) and the
// field's own (O): a menu that took the focus becomes the selection focus, so the field keeps
// drawing its selection as focused while the menu is open.
template <class M>
void InputBaseState<M>::follow_focus_after_context_menu(std::optional<zoda::FocusId> before, zoda::Window& window,
                                                        Context& cx) {
  const std::optional<zoda::FocusId> now = window.focused_id();
  const zoda::FocusId own = focus_handle.id();
  if (now != before) {
    if (now && *now != own)
      selection_focus.emplace(*now, cx.app().focus_map());
    else
      selection_focus.reset();
  } else if (!now || *now == own || !has_selection_focus(window, cx.app())) {
    selection_focus.reset();
  }
  cx.notify();
}

template <class M>
bool InputBaseState<M>::has_selection_focus(const zoda::Window& window, const zoda::App& app) const {
  const std::optional<zoda::FocusId> focused = window.focused_id();
  if (focused == focus_handle.id()) return true;
  if (!selection_focus || !focused) return false;
  const std::optional<zoda::FocusHandle> other = selection_focus->upgrade();
  return other && (other->id() == *focused || other->contains_focused(window, app));
}

template <class M>
void InputBaseState<M>::set_selection_focus(std::optional<zoda::FocusHandle> handle, Context& cx) {
  if (handle)
    selection_focus = handle->downgrade();
  else
    selection_focus.reset();
  cx.notify();
}

// ---- the pointer anywhere in the window

template <class M>
void InputBaseState<M>::on_drag_move(zoda::Point<zoda::Pixels> position, zoda::Window& window, Context& cx) {
  if (text.empty() || !last_layout || !selecting || window.focused_id() != focus_handle.id()) return;
  const auto resolve = [this](PixelPoint p) { return resolve_mouse_position(p); };
  drag_position = position;
  CursorState st = cursor_state();
  if (drag_auto_scroll_step(cursor_text(), st, columnar_anchor, drag_position, resolve)) cx.notify();

  if constexpr (!Kind::single_line) {
    // The shared rule gives a positive speed below the field; the content then moves up.
    const std::optional<float> speed = auto_scroll::AutoScroll::compute_delta(input_bounds, position.y);
    auto_scroll.set(speed ? std::optional<float>(-*speed) : std::nullopt, cx,
                    [](InputBaseState& s, float delta, Context& scx) {
                      s.auto_scroll_step(delta, [&s](PixelPoint p) { return s.resolve_mouse_position(p); }, scx);
                      return true;
                    });
  }
}

template <class M>
void InputBaseState<M>::on_drag_end(Context&) {
  auto_scroll.stop();
  selecting = false;
  columnar_anchor.reset();
}

// ---- moves over the field

template <class M>
void InputBaseState<M>::on_mouse_move(const zoda::MouseMoveEvent& event, zoda::Window& window, Context& cx) {
  // A press on a token that moved away is a drag, not a click.
  if (token_press) {
    const float dx = std::abs(event.position.x.value - token_press->position.x.value);
    const float dy = std::abs(event.position.y.value - token_press->position.y.value);
    if (dx + dy > pointer_detail::kPressSlop) token_press.reset();
  }
  if constexpr (Kind::code_editor) {
    const zoda::Point<zoda::Pixels> p = event.position;
    const bool inside = last_bounds && last_bounds->origin.x.value <= p.x.value &&
                        p.x.value < last_bounds->origin.x.value + last_bounds->size.width.value &&
                        last_bounds->origin.y.value <= p.y.value &&
                        p.y.value < last_bounds->origin.y.value + last_bounds->size.height.value;
    if (!inside) {
      if (Kind::clear_hover(*this)) cx.notify();
      return;
    }
    const size_t offset = resolve_mouse_position(p).offset;
    Kind::handle_mouse_move(*this, offset, event, window, cx);
    const CodeEditorLayout* editor = layout_mode.editor();
    const DiagnosticEntry* under = editor ? editor->diagnostics.for_offset(offset) : nullptr;
    if (!under) {
      if (hovered_diagnostic) {
        hovered_diagnostic.reset();
        cx.notify();
      }
      return;
    }
    if (hovered_diagnostic && hovered_diagnostic->range == under->range &&
        hovered_diagnostic->diagnostic == under->diagnostic)
      return;
    hovered_diagnostic = std::make_shared<const DiagnosticEntry>(*under);
    cx.notify();
  }
}

// ---- the wheel

template <class M>
bool InputBaseState<M>::on_scroll_wheel(const zoda::ScrollWheelEvent& event, zoda::Window& window, Context& cx) {
  const zoda::Pixels line_height = last_layout ? last_layout->line_height : window.line_height();
  const zoda::Point<zoda::Pixels> delta = event.delta.pixel_delta(line_height);
  const zoda::Point<zoda::Pixels> before = scroll_handle.offset();
  // One line scrolls sideways only: a vertical delta leaves it, and the event, alone.
  const float dy = Kind::single_line ? 0.0f : delta.y.value;
  update_scroll_offset({before.x + delta.x, zoda::Pixels(before.y.value + dy)}, cx);
  const zoda::Point<zoda::Pixels> after = scroll_handle.offset();
  const bool scrolled = after.x.value != before.x.value || after.y.value != before.y.value;
  if (scrolled) cx.app().stop_propagation();

  if (hovered_diagnostic) {
    hovered_diagnostic.reset();
    cx.notify();
  }
  touch_menu_on_scroll(event.touch_phase, cx);
  return scrolled;
}

// ---- focus

template <class M>
void InputBaseState<M>::on_blur(zoda::Window& window, Context& cx) {
  if constexpr (Kind::code_editor) {
    // A definition asked for at the caret is no longer wanted once the editor lost the focus.
    extras.lsp.definition_task.reset();
    // A completion or code-action menu holds the focus on the editor's behalf.
    if (Kind::menus_open(*this)) return;
    Kind::hide_context_menu(*this);
    if (Kind::clear_hover(*this)) cx.notify();
    Kind::clear_inline_completion(*this);
  }
  history.break_transaction_coalescing();
  hovered_diagnostic.reset();
  hide_touch_selection(cx);
  blink_cursor.update(cx.app(), [](BlinkCursor& b, BlinkCursor::Context& bcx) { b.stop(bcx); });

  if constexpr (Kind::single_line) {
    const NumberStep* step = number_step ? &*number_step : nullptr;
    if (mask_pattern.number_mask() && step && (step->min || step->max)) {
      if (const std::optional<double> value = parse_number(unmask_value())) {
        std::optional<double> bound;
        if (step->min && *value < *step->min)
          bound = step->min;
        else if (step->max && *value > *step->max)
          bound = step->max;
        if (bound) {
          const std::string clamped = shortest_decimal(*bound);
          if (!clamped.empty() && is_valid_input(clamped)) {
            const size_t end16 = range_to_utf16({0, text.len()}).end;
            programmatic_edit = true;
            replace_text_in_range(Utf16Range{0, end16}, clamped, window, cx);
            programmatic_edit = false;
          }
        }
      }
    }
  }

  cx.emit(InputEvent{InputEvent::Kind::Blur});
  cx.notify();
}


}  // namespace dedo_rive::input
