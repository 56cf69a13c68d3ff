// The interactivity record's phases apart from the listeners paint installs
// (element/interactivity_paint.cpp): registration, request layout, style layering, prepaint with
// its hitbox rule and scroll clamp, the group registry and the accessibility description.
#include "zoda/elements/interactivity.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "zoda/accessibility/node.h"
#include "zoda/app/app.h"
#include "zoda/base/vector_pool.h"
#include "zoda/element/identity.h"
#include "zoda/inspector/inspector_state.h"
#include "zoda/window/window.h"
#include "zoda/elements/interactivity_state.h"

namespace zoda::element::interactivity {

namespace {

using style::Overflow;
using window::InputModality;

// The hitbox counts as hovered: the window's override, or (unless the last input was a key)
// among the hovered part of the pointer's hit test.
bool interactivity_id_hovered(HitboxId id, const Window& window) {
  // Tested before the input modality, so an override counts as hovered even when the last input
  // was a key.
  if (window.hover_override_hitbox() == id) return true;
  return window.input_modality() != InputModality::Keyboard && window.mouse_hit_test().is_hovered(id);
}

// Copies into the node just the properties that were set, so an unset one leaves what the node
// already holds. Text is copied into strings of the node's own. For `disabled`, unset and false
// differ: unset leaves the node's flag alone, false writes false.
void interactivity_write_aria(const AriaProperties& a, accessibility::node::Node& node) {
  auto text = [](const std::optional<SharedString>& from, std::optional<std::string>& to) {
    if (from) to = std::string(from->view());
  };
  text(a.author_id, node.author_id);
  text(a.label, node.label);
  text(a.description, node.description);
  text(a.keyboard_shortcut, node.keyboard_shortcut);
  if (a.selected) node.selected = a.selected;
  if (a.expanded) node.expanded = a.expanded;
  if (a.toggled) node.toggled = a.toggled;
  if (a.numeric_value) node.numeric_value = a.numeric_value;
  if (a.min_numeric_value) node.min_numeric_value = a.min_numeric_value;
  if (a.max_numeric_value) node.max_numeric_value = a.max_numeric_value;
  if (a.numeric_value_step) node.numeric_value_step = a.numeric_value_step;
  text(a.value, node.value);
  text(a.placeholder, node.placeholder);
  if (a.orientation) node.orientation = a.orientation;
  if (a.level) node.level = a.level;
  if (a.position_in_set) node.position_in_set = a.position_in_set;
  if (a.size_of_set) node.size_of_set = a.size_of_set;
  if (a.row_index) node.row_index = a.row_index;
  if (a.column_index) node.column_index = a.column_index;
  if (a.row_count) node.row_count = a.row_count;
  if (a.column_count) node.column_count = a.column_count;
  if (a.disabled) node.disabled = *a.disabled;
}

}  // namespace

// ---- the group registry

void GroupHitboxes::push(const SharedString& group, HitboxId id, App& app) {
  // Adds `id` on top of the stack kept for its group name, creating the registry and the stack on
  // first use. Nested elements may share a name: the innermost one is then at the back, where
  // `get` looks, and `pop` brings the outer one back.
  GroupHitboxes& groups = app.default_global<GroupHitboxes>();
  for (auto& [name, stack] : groups.stacks) {
    if (name == group) {
      stack.push_back(id);
      return;
    }
  }
  groups.stacks.emplace_back(group, std::vector<HitboxId>{id});
}

void GroupHitboxes::pop(const SharedString& group, App& app) {
  GroupHitboxes& groups = app.default_global<GroupHitboxes>();
  for (auto& [name, stack] : groups.stacks) {
    if (name == group) {
      // The entry stays in the registry after its last id is gone, so the next push under the name
      // finds the same vector. Popping an already empty stack does nothing, while a name that was
      // never pushed is fatal.
      if (!stack.empty()) stack.pop_back();
      return;
    }
  }
  fatal("group hitbox stack is missing");
}

// Looks up the innermost hitbox now published under the name. It only reads: a registry that does
// not exist yet is not created, and a missing name and an emptied stack both give nothing.
// `effective_style` uses that answer to fall back on the stored hover state.
std::optional<HitboxId> GroupHitboxes::get(const SharedString& group, App& app) {
  const GroupHitboxes* groups = app.try_global<GroupHitboxes>();
  if (!groups) return std::nullopt;
  for (const auto& [name, stack] : groups->stacks) {
    if (name == group) return stack.empty() ? std::nullopt : std::optional<HitboxId>(stack.back());
  }
  return std::nullopt;
}

// ---- the record

Interactivity::Interactivity(std::source_location location)
    // Default-initialised: every field is an optional that starts empty, and the zero fill that
    // make_unique's value-initialisation adds first would write all 880 bytes once more.
    : base_style(new StyleRefinement), source_location(location) {}
Interactivity::Interactivity(Interactivity&&) noexcept = default;
Interactivity& Interactivity::operator=(Interactivity&&) noexcept = default;
Interactivity::~Interactivity() = default;

// ---- registration

template <class E>
void HitboxListener<E>::operator()(const E& event, DispatchPhase phase, const Hitbox& hitbox, Window& window,
                                   App& app) {
  // For an event type without a `button` member the test passes, which lets one template body
  // serve moves and scrolls as well as presses.
  auto button_is = [&] {
    if constexpr (requires { event.button; }) return event.button == button;
    else return true;
  };
  bool run = false;
  switch (filter) {
    case Filter::None:
      // The unfiltered form hands over the phase and the hitbox and leaves every decision to the
      // callback. All other filters decide here and then call `plain`, which gets neither.
      whole(event, phase, hitbox, window, app);
      return;
    case Filter::BubbleHovered:
      run = phase == DispatchPhase::Bubble && hitbox.is_hovered(window);
      break;
    case Filter::CaptureHovered:
      run = phase == DispatchPhase::Capture && hitbox.is_hovered(window);
      break;
    case Filter::BubbleButtonHovered:
      run = phase == DispatchPhase::Bubble && button_is() && hitbox.is_hovered(window);
      break;
    case Filter::CaptureButtonNotHovered:
      run = phase == DispatchPhase::Capture && button_is() && !hitbox.is_hovered(window);
      break;
    case Filter::BubbleScroll:
      // Scrolling asks the hitbox its own question instead of `is_hovered`, since a hitbox may
      // block the mouse and still let scrolling through (`HitboxMode::BlockExceptScroll`).
      run = phase == DispatchPhase::Bubble && hitbox.should_handle_scroll(window);
      break;
    case Filter::CaptureOutside: {
      // While a prompt is open, presses do not count as outside, so answering the prompt does not
      // set off an element's outside listener.
      if (phase != DispatchPhase::Capture || window.has_prompt()) return;
      Point<Pixels> p = window.mouse_position();
      const Bounds<Pixels>& b = hitbox.bounds;
      // Outside is judged by the bounds alone, not by the hit test: a press on something that
      // covers the element still counts as inside. The left and top edges belong to the element,
      // the right and bottom ones do not. With x 10 and width 20, a press at 10 is inside and one
      // at 30 is outside.
      bool inside = b.origin.x.value <= p.x.value && p.x.value < b.origin.x.value + b.size.width.value &&
                    b.origin.y.value <= p.y.value && p.y.value < b.origin.y.value + b.size.height.value;
      run = !inside;
      break;
    }
  }
  if (run) plain(event, window, app);
}

// The body of `operator()` is in this source file, so each event type used with it elsewhere needs
// its instantiation here, or linking fails.
template struct HitboxListener<MouseDownEvent>;
template struct HitboxListener<MouseUpEvent>;
template struct HitboxListener<MousePressureEvent>;
template struct HitboxListener<MouseMoveEvent>;
template struct HitboxListener<MouseExitEvent>;
template struct HitboxListener<FileDropEvent>;
template struct HitboxListener<ScrollWheelEvent>;
template struct HitboxListener<PinchEvent>;

void Interactivity::on_mouse_down(MouseButton button, Callback<void(const MouseDownEvent&, Window&, App&)> listener) {
  using L = HitboxListener<MouseDownEvent>;
  VectorPool<HitboxListener<MouseDownEvent>>::reuse_storage(mouse_down_listeners);
  mouse_down_listeners.emplace_back(L::Filter::BubbleButtonHovered, std::move(listener), button);
}

void Interactivity::on_any_mouse_down(Callback<void(const MouseDownEvent&, Window&, App&)> listener) {
  using L = HitboxListener<MouseDownEvent>;
  VectorPool<HitboxListener<MouseDownEvent>>::reuse_storage(mouse_down_listeners);
  mouse_down_listeners.emplace_back(L::Filter::BubbleHovered, std::move(listener));
}

void Interactivity::capture_any_mouse_down(Callback<void(const MouseDownEvent&, Window&, App&)> listener) {
  using L = HitboxListener<MouseDownEvent>;
  VectorPool<HitboxListener<MouseDownEvent>>::reuse_storage(mouse_down_listeners);
  mouse_down_listeners.emplace_back(L::Filter::CaptureHovered, std::move(listener));
}

void Interactivity::on_mouse_down_out(Callback<void(const MouseDownEvent&, Window&, App&)> listener) {
  using L = HitboxListener<MouseDownEvent>;
  VectorPool<HitboxListener<MouseDownEvent>>::reuse_storage(mouse_down_listeners);
  // Runs in the capture phase, before the bubble listeners of whatever was pressed, and for any
  // button.
  mouse_down_listeners.emplace_back(L::Filter::CaptureOutside, std::move(listener));
}

void Interactivity::on_mouse_up(MouseButton button, Callback<void(const MouseUpEvent&, Window&, App&)> listener) {
  using L = HitboxListener<MouseUpEvent>;
  VectorPool<HitboxListener<MouseUpEvent>>::reuse_storage(mouse_up_listeners);
  mouse_up_listeners.emplace_back(L::Filter::BubbleButtonHovered, std::move(listener), button);
}

void Interactivity::on_mouse_up_out(MouseButton button, Callback<void(const MouseUpEvent&, Window&, App&)> listener) {
  using L = HitboxListener<MouseUpEvent>;
  VectorPool<HitboxListener<MouseUpEvent>>::reuse_storage(mouse_up_listeners);
  mouse_up_listeners.emplace_back(L::Filter::CaptureButtonNotHovered, std::move(listener), button);
}

void Interactivity::capture_any_mouse_up(Callback<void(const MouseUpEvent&, Window&, App&)> listener) {
  using L = HitboxListener<MouseUpEvent>;
  VectorPool<HitboxListener<MouseUpEvent>>::reuse_storage(mouse_up_listeners);
  mouse_up_listeners.emplace_back(L::Filter::CaptureHovered, std::move(listener));
}

void Interactivity::on_mouse_move(Callback<void(const MouseMoveEvent&, Window&, App&)> listener) {
  using L = HitboxListener<MouseMoveEvent>;
  VectorPool<HitboxListener<MouseMoveEvent>>::reuse_storage(mouse_move_listeners);
  mouse_move_listeners.emplace_back(L::Filter::BubbleHovered, std::move(listener));
}

void Interactivity::on_scroll_wheel(Callback<void(const ScrollWheelEvent&, Window&, App&)> listener) {
  using L = HitboxListener<ScrollWheelEvent>;
  VectorPool<HitboxListener<ScrollWheelEvent>>::reuse_storage(scroll_wheel_listeners);
  scroll_wheel_listeners.emplace_back(L::Filter::BubbleScroll, std::move(listener));
}

void Interactivity::on_key_down(Callback<void(const KeyDownEvent&, Window&, App&)> listener) {
  // Bubble and capture listeners share one list, so each is wrapped in a test of its phase; the
  // list is meant to be run in both phases. No hitbox takes part, as keys do not depend on the
  // pointer.
  key_down_listeners.emplace_back([listener = std::move(listener)](const KeyDownEvent& event, DispatchPhase phase,
                                                                   Window& window, App& app) mutable {
    if (phase == DispatchPhase::Bubble) listener(event, window, app);
  });
}

void Interactivity::capture_key_down(Callback<void(const KeyDownEvent&, Window&, App&)> listener) {
  key_down_listeners.emplace_back([listener = std::move(listener)](const KeyDownEvent& event, DispatchPhase phase,
                                                                   Window& window, App& app) mutable {
    if (phase == DispatchPhase::Capture) listener(event, window, app);
  });
}

void Interactivity::on_key_up(Callback<void(const KeyUpEvent&, Window&, App&)> listener) {
  key_up_listeners.emplace_back([listener = std::move(listener)](const KeyUpEvent& event, DispatchPhase phase,
                                                                 Window& window, App& app) mutable {
    if (phase == DispatchPhase::Bubble) listener(event, window, app);
  });
}

void Interactivity::on_modifiers_changed(ModifiersListener listener) {
  modifiers_changed_listeners.push_back(std::move(listener));
}

void Interactivity::add_drag_move_listener(
    TypeId type, Callback<void(const MouseMoveEvent&, const Bounds<Pixels>&, const Box&, Window&, App&)> listener) {
  VectorPool<HitboxListener<MouseMoveEvent>>::reuse_storage(mouse_move_listeners);
  // Registered without a filter, so the callback does its own checks. It does not test for
  // hovering: the listener hears of every move during a matching drag, also outside the element,
  // and gets the bounds to tell the difference. The type must match exactly.
  mouse_move_listeners.emplace_back([type, listener = std::move(listener)](const MouseMoveEvent& event,
                                                                           DispatchPhase phase, const Hitbox& hitbox,
                                                                           Window& window, App& app) mutable {
    if (phase != DispatchPhase::Capture || !app.active_drag() || app.active_drag()->value->type() != type) return;
    Rc<Box> value = app.active_drag()->value;  // held while the callback runs
    listener(event, hitbox.bounds, *value, window, app);
  });
}

// ---- state

bool Interactivity::needs_state() {
  // Answered once and then kept, because `request_layout` changes the inputs. A focusable element
  // without a handle needs state; once that call has filled `tracked_focus_handle`, the same test
  // would say no, and later phases would lose the state. Set everything that counts here before
  // the first call.
  if (!keeps_state) {
    const bool scrolls = base_style->overflow.x == Overflow::Scroll || base_style->overflow.y == Overflow::Scroll;
    // State is needed for what must outlast the frame. Focus and scrolling count only when the
    // caller gave no handle, since a handle carries its own state between frames.
    keeps_state = (focusable && !tracked_focus_handle) || (scrolls && !tracked_scroll_handle) || hover_style ||
                  group_hover_style || active_style || group_active_style || !click_listeners.empty() ||
                  !aux_click_listeners.empty() || drag_listener || hover_listener || tooltip_builder;
  }
  return *keeps_state;
}

// ---- request layout

LayoutId Interactivity::request_layout(const GlobalElementId* global_id, const InspectorElementId* inspector_id,
                                       Window& window, App& app,
                                       FnRef<LayoutId(const style::Style&, Window&, App&)> layout) {
  // As the inspector's active element it lays out with the style the inspector keeps for it (the
  // panel edits that one); the first time, it hands over a copy of its own.
  if (inspector_id) {
    (void)window.with_inspector_state<DivInspectorState>(
        inspector_id, app, [&](std::optional<DivInspectorState>& state, Window&) {
          // This must come before the first `effective_style` call, which caches a style made from
          // `base_style`; a later change would not be seen. The bounds and the content size start
          // out empty, and `prepaint` fills them in.
          if (state && state->base_style) *base_style = *state->base_style;
          else state = DivInspectorState{std::make_unique<StyleRefinement>(*base_style), {}, {}};
        });
  }
  return with_interactive_state(global_id, *this, window, [&](InteractiveElementState* state, Window& w) {
    // A drag in progress cancels a press.
    if (state && app.active_drag()) {
      // The contents are cleared but the shared cells stay, so whoever holds one of them sees the
      // press end.
      if (state->pending_mouse_down) *state->pending_mouse_down->get()->borrow_mut() = std::nullopt;
      if (state->press_state) *state->press_state->get()->borrow_mut() = PressState{};
    }

    if (focusable && !tracked_focus_handle && state) {
      // The handle is created once and kept in the element's state, so the element has the same
      // focus identity in every frame. The record gets it as its tracked handle, and from here on
      // styling, prepaint and accessibility treat it like one the caller supplied. Without state
      // no handle is made.
      if (!state->focus_handle) state->focus_handle = app.focus_handle();
      // The copy reads the entry's settings: only a change is written back.
      FocusHandle handle = FocusHandle(*state->focus_handle);
      if (handle.get_tab_stop() != tab_stop) handle = std::move(handle).tab_stop(tab_stop);
      if (tab_index && handle.get_tab_index() != *tab_index) handle = std::move(handle).tab_index(*tab_index);
      tracked_focus_handle = std::move(handle);
    }

    if (tracked_scroll_handle) {
      // Both cells are shared with the handle, not copied by value: a scroll position written
      // through the handle is what this element reads, and the clamping in prepaint is visible to
      // the handle's owner.
      auto handle = tracked_scroll_handle->state()->borrow();
      scroll_offset = handle->offset;
      ongoing_scroll = handle->ongoing_scroll;
    } else if ((base_style->overflow.x == Overflow::Scroll || base_style->overflow.y == Overflow::Scroll) && state) {
      // Without a handle the cells live in the element's state and are made on first use, so the
      // scroll position carries over between frames. With neither a handle nor state
      // `scroll_offset` stays empty, and `clamp_scroll_position` then gives a zero offset.
      if (!state->scroll_offset) state->scroll_offset = make_rc<RefCell<Point<Pixels>>>();
      if (!state->ongoing_scroll) state->ongoing_scroll = make_rc<RefCell<OngoingScroll>>();
      scroll_offset = state->scroll_offset;
      ongoing_scroll = state->ongoing_scroll;
    }

    std::optional<style::Style> refined;
    // No hitbox exists yet during layout, so hover comes from the stored hover state. The result
    // may refer to `refined`, which therefore has to live until `layout` returns.
    const style::Style& style = effective_style(nullptr, state, w, app, refined);
    return layout(style, w, app);
  });
}

// ---- style layering

style::Style Interactivity::compute_style(const GlobalElementId* global_id, const Hitbox* hitbox, Window& window,
                                          App& app) {
  return with_interactive_state(global_id, *this, window, [&](InteractiveElementState* state, Window& w) {
    return compute_style_internal(hitbox, state, w, app);
  });
}

style::Style Interactivity::compute_style_internal(const Hitbox* hitbox, InteractiveElementState* state,
                                                   Window& window, App& app) {
  std::optional<style::Style> refined;
  const style::Style& style = effective_style(hitbox, state, window, app, refined);
  // A style built for this call is moved out. Otherwise the reference is to the cached base style,
  // which later calls still need, so it is copied.
  return refined ? std::move(*refined) : style;
}

const style::Style& Interactivity::effective_style(const Hitbox* hitbox, InteractiveElementState* state,
                                                   Window& window, App& app, std::optional<style::Style>& refined) {
  // Built once per record and reused by all phases; changes to `base_style` after this have no
  // effect. The layers go on top in a fixed order: focus, hover, drag, press. A later layer wins
  // where both set the same field: if focus sets a blue background and hover a grey one, a focused
  // and hovered element is grey.
  if (!refined_base_style) refined_base_style.emplace().refine(*base_style);
  // Most elements are in no state that changes their look: they share the cached base style,
  // and a copy is made only for the first refinement that applies.
  auto refine = [&](const StyleRefinement& refinement) {
    if (!refined) refined.emplace(*refined_base_style);
    refined->refine(refinement);
  };

  if (tracked_focus_handle) {
    FocusId id = tracked_focus_handle->id();
    bool focused = window.focused_id() == id;
    // Applied before the element's own focus style, so that when the element itself has focus,
    // `focus_style` can override what the wider style set.
    if (in_focus_style && tracked_focus_handle->within_focused(window, app)) refine(*in_focus_style);
    if (focused) {
      if (focus_style) refine(*focus_style);
      if (focus_visible_style && window.input_modality() == InputModality::Keyboard) refine(*focus_visible_style);
    }
  }

  const std::optional<AnyDrag>& drag = app.active_drag();
  bool touch = window.input_modality() == InputModality::Touch;
  // A drag turns off both hover styles, and touch input does too, as no pointer rests on anything
  // after a touch.
  if (!drag) {
    if (group_hover_style && !touch) {
      // While the group's hitbox is published, it alone decides: if it is not hovered, the stored
      // flag is not asked. The flag is used when nothing is published under the name.
      if (std::optional<HitboxId> group_id = GroupHitboxes::get(group_hover_style->group, app)) {
        if (interactivity_id_hovered(*group_id, window)) refine(*group_hover_style->style);
      } else if (state && state->hover_state && (*state->hover_state)->borrow()->group) {
        refine(*group_hover_style->style);
      }
    }
    if (hover_style && !touch) {
      // With a hitbox the answer is taken from the current hit test; without one, as in layout and
      // prepaint, from what the hover state last recorded.
      if (hitbox) {
        if (hitbox->is_hovered(window)) refine(*hover_style);
      } else if (state && state->hover_state && (*state->hover_state)->borrow()->element) {
        refine(*hover_style);
      }
    }
  }

  // `request_layout` and `prepaint` pass no hitbox, so drag styles do not affect the layout or
  // what prepaint hands to the children.
  if (hitbox && drag) {
    // Held apart from the App while the predicate and the style functions run.
    Rc<Box> value = drag->value;
    std::optional<style::CursorStyle> drag_cursor = drag->cursor_style;
    // Without a predicate every value is allowed. A refusal skips the drag-over styles below, but
    // the drag's cursor is still applied.
    bool allowed = !can_drop_predicate || (*can_drop_predicate)(*value, window, app);
    if (allowed) {
      for (auto& [type, group_style] : group_drag_over_styles) {
        std::optional<HitboxId> group_id = GroupHitboxes::get(group_style.group, app);
        if (group_id && value->type() == type && interactivity_id_hovered(*group_id, window))
          refine(*group_style.style);
      }
      for (auto& [type, style_fn] : drag_over_styles) {
        if (value->type() == type && hitbox->is_hovered(window)) refine(style_fn(*value, window, app));
      }
    }
    // Assigned even when the drag has no cursor, which clears the element's own: during a drag the
    // element's usual cursor must not show.
    if (!refined) refined.emplace(*refined_base_style);
    refined->mouse_cursor = drag_cursor;
  }

  if (state) {
    if (!state->press_state) state->press_state = make_rc<RefCell<PressState>>();
    // Taken as a copy, so the cell is not left borrowed while the styles are applied.
    PressState pressed = *(*state->press_state)->borrow();
    if (group_active_style && pressed.group) refine(*group_active_style->style);
    if (active_style && pressed.element) refine(*active_style);
  }
  return refined ? *refined : *refined_base_style;
}

// ---- prepaint

bool Interactivity::should_insert_hitbox(const style::Style& style, Window& window, App& app) const {
  // Gives the element a hitbox only if something depends on the pointer finding it.
  // `scroll_offset` and `tracked_focus_handle` may have been filled in by `request_layout`, so the
  // answer holds only after that call. Key and action listeners alone do not call for a hitbox.
  return hitbox_behavior != HitboxMode::PassThrough || window_control || style.mouse_cursor || group ||
         scroll_offset || tracked_focus_handle || hover_style || group_hover_style || hover_listener ||
         !mouse_up_listeners.empty() || !mouse_pressure_listeners.empty() || !mouse_down_listeners.empty() ||
         !mouse_move_listeners.empty() || !mouse_exit_listeners.empty() || !file_drop_listeners.empty() ||
         !click_listeners.empty() || !aux_click_listeners.empty() || !scroll_wheel_listeners.empty() ||
         !pinch_listeners.empty() || drag_listener || !drop_listeners.empty() || !drag_over_styles.empty() ||
         tooltip_builder || window.is_inspector_picking(app);
}

Point<Pixels> Interactivity::clamp_scroll_position(const Bounds<Pixels>& bounds, const style::Style& style,
                                                   Window& window) {
  if (!scroll_offset) return {};
  // Shared by both cases; `handle` is null when the scroll position is kept in the element's
  // state. The overflow, range and bounds written to the handle are also what its users measure
  // by, such as `serve_scroll_to_child`.
  auto clamp = [&](scroll_handle::ScrollHandleState* handle) {
    bool to_bottom = false;
    if (handle) {
      handle->overflow = style.overflow;
      // Reading the request also clears it, so it moves the content to the end once and the user
      // can scroll away in the next frame.
      to_bottom = std::exchange(handle->scroll_to_bottom, false);
    }
    Edges<Pixels> padding = scroll_handle::padding_pixels(style, bounds, window.rem_size());
    Size<Pixels> max = scroll_handle::max_scroll_offset(content_size, padding, bounds.size, window.scale_factor());
    RefMut<Point<Pixels>> offset = (*scroll_offset)->borrow_mut();
    // Offsets are zero or negative, as they are added to the content's position. With a maximum of
    // 220 the range is -220 to 0: -300 becomes -220, and 15 becomes 0. `max_scroll_offset` is
    // never negative, which keeps the lower bound at or below the upper one, as `std::clamp`
    // requires.
    offset->x = Pixels(std::clamp(offset->x.value, -max.width.value, 0.0f));
    offset->y = to_bottom ? Pixels(-max.height.value) : Pixels(std::clamp(offset->y.value, -max.height.value, 0.0f));
    if (handle) {
      handle->max_offset = max;
      handle->bounds = bounds;
    }
    return *offset;
  };
  if (!tracked_scroll_handle) return clamp(nullptr);
  // The handle stays borrowed for writing while the offset is clamped.
  RefMut<scroll_handle::ScrollHandleState> handle = tracked_scroll_handle->state()->borrow_mut();
  return clamp(&*handle);
}

std::optional<Hitbox> Interactivity::prepaint(
    const GlobalElementId* global_id, const InspectorElementId* inspector_id, const Bounds<Pixels>& bounds,
    Size<Pixels> size, Window& window, App& app,
    FnRef<void(const style::Style&, Point<Pixels>, const std::optional<Hitbox>&, Window&, App&)> children) {
  // Stored first, because `clamp_scroll_position` computes the scroll range from it further down.
  content_size = size;
  if (inspector_id) {
    (void)window.with_inspector_state<DivInspectorState>(
        inspector_id, app, [&](std::optional<DivInspectorState>& state, Window&) {
          if (!state || !state->base_style) return;
          state->bounds = bounds;
          state->content_size = size;
        });
  }
  if (tracked_focus_handle) window.set_focus_handle(*tracked_focus_handle);
  if (window.is_a11y_building()) write_a11y_focus(global_id, window);

  return with_interactive_state(global_id, *this, window, [&](InteractiveElementState* state, Window& w) {
    std::optional<style::Style> refined;
    const style::Style& style = effective_style(nullptr, state, w, app, refined);
    if (state && (hover_style || group_hover_style) && !state->hover_state)
      state->hover_state = make_rc<RefCell<HoverState>>();
    if (state) prepaint_tooltip(*state, w);

    std::optional<Hitbox> hitbox;
    // The opacity the paint will give what lies inside (none to what a hidden element holds):
    // a cached view inside keys its replay on it.
    std::optional<float> opacity = style.visibility == style::Visibility::Hidden ? std::optional<float>(0.0f) : style.opacity;
    // The opacity, text style and overflow mask are in force only inside these nested calls, so
    // the children must be prepainted within the innermost one to inherit them.
    w.with_element_opacity(opacity, [&](Window& w) {
      w.with_text_style(style.text_style(), [&](Window& w) {
        w.with_content_mask(style.overflow_mask(bounds, w.rem_size()), [&](Window& w) {
          // Inserted before the children run, so the element's hitbox comes ahead of theirs, and
          // they can be given it. The offset is clamped before them too; otherwise they would be
          // placed by a position out of range when the content has shrunk.
          if (should_insert_hitbox(style, w, app)) hitbox = w.insert_hitbox(bounds, hitbox_behavior);
          Point<Pixels> offset = clamp_scroll_position(bounds, style, w);
          children(style, offset, hitbox, w, app);
        });
      });
    });
    return hitbox;
  });
}

// ---- accessibility

void Interactivity::write_a11y_info(accessibility::node::Node& node) const {
  if (aria) interactivity_write_aria(*aria, node);
  // Only primary click listeners announce the click action; auxiliary ones do not.
  if (!click_listeners.empty()) node.add_action(accessibility::node::A11yAction::Click);
  if (tracked_focus_handle || focusable) node.add_action(accessibility::node::A11yAction::Focus);
  for (const auto& [action, handler] : a11y_action_handlers) node.add_action(action);
}

void Interactivity::write_a11y_focus(const GlobalElementId* global_id, Window& window) const {
  A11y& a11y = window.a11y();
  if (tracked_focus_handle) {
    bool focused = window.focused_id() == tracked_focus_handle->id();
    // Focus can be reported only on a node, and a node's id is derived from the element's global
    // id. A focused element without one is noted instead, together with the reason.
    if (global_id) {
      accessibility::NodeId node = global_id->accessibility_node_id();
      a11y.set_focusable(node, tracked_focus_handle->id());
      if (focused) a11y.set_focus(node);
    } else if (focused) {
      a11y.note_focus_without_node(tracked_focus_handle->id(), "it has no element id");
    }
  }
  if (a11y_active_descendant && global_id) a11y.set_active_descendant(global_id->accessibility_node_id());
}

}  // namespace zoda::element::interactivity

namespace zoda::element::scroll_handle {

namespace {

// Nearest device pixel, halves toward zero.
float scroll_snap_to_device(float value, float scale_factor) {
  float scaled = value * scale_factor;
  // Subtracting a half and rounding up sends exact halves toward zero. At scale 2, 1.25 becomes
  // 2.5 device pixels, then 2, and gives 1.0; 1.3 becomes 2.6, then 3, and gives 1.5. Working on
  // the magnitude and restoring the sign makes negative values mirror positive ones.
  float magnitude = std::ceil(std::fabs(scaled) - 0.5f);
  return std::copysign(magnitude, scaled) / scale_factor;
}

// Drops tiny remainders of float arithmetic: an excess of 0.004 becomes 0, so content that fits
// does not turn out to be scrollable.
float scroll_round_two_decimals(float value) { return std::round(value * 100.0f) / 100.0f; }

}  // namespace

Edges<Pixels> padding_pixels(const style::Style& style, const Bounds<Pixels>& bounds, Pixels rem_size) {
  AbsoluteLength width(bounds.size.width), height(bounds.size.height);
  // Relative top and bottom padding is resolved against the height of the bounds, left and right
  // against the width.
  return Edges<Pixels>{style.padding.top.to_pixels(height, rem_size), style.padding.right.to_pixels(width, rem_size),
                       style.padding.bottom.to_pixels(height, rem_size), style.padding.left.to_pixels(width, rem_size)};
}

Size<Pixels> max_scroll_offset(Size<Pixels> content_size, Edges<Pixels> padding, Size<Pixels> viewport,
                               float scale_factor) {
  float top = scroll_snap_to_device(padding.top.value, scale_factor);
  float right = scroll_snap_to_device(padding.right.value, scale_factor);
  float bottom = scroll_snap_to_device(padding.bottom.value, scale_factor);
  float left = scroll_snap_to_device(padding.left.value, scale_factor);
  // The range is how far the content with its padding exceeds the viewport. At scale 2, a padding
  // of 10.2 snaps to 10 on each side, so content 500 wide in a viewport of 300 gives 500 + 10 + 10
  // - 300 = 220. Content that fits gives a negative number, which is raised to 0 below.
  float x = scroll_round_two_decimals(content_size.width.value + left + right - viewport.width.value);
  float y = scroll_round_two_decimals(content_size.height.value + top + bottom - viewport.height.value);
  return {Pixels(std::max(x, 0.0f)), Pixels(std::max(y, 0.0f))};
}

void serve_scroll_to_child(ScrollHandleState& state) {
  // Turns a pending request into an offset that brings the child into view. The child's bounds are
  // without the scroll offset, so its position on screen is its origin plus the offset. Handle
  // state must hold the current bounds and overflow.
  if (!state.scroll_to_child) return;
  auto [index, placement] = *state.scroll_to_child;
  if (index >= state.child_bounds.size()) return;  // kept until the child exists
  const Bounds<Pixels>& child = state.child_bounds[index];
  const Bounds<Pixels>& view = state.bounds;
  RefMut<Point<Pixels>> offset = state.offset->borrow_mut();

  float c_top = child.origin.y.value, c_bottom = c_top + child.size.height.value;
  float v_top = view.origin.y.value, v_bottom = v_top + view.size.height.value;
  if (placement == ScrollPlacement::Top) {
    // Top placement moves the child to the top edge even if it is already visible, and does not
    // look at the vertical overflow setting.
    offset->y = Pixels(v_top - c_top);
  } else if (state.overflow.y == style::Overflow::Scroll) {
    // Scrolls no further than needed, and not at all when the child is fully visible. A child at
    // 250 to 300 in a view from 100 to 200 with offset 0 ends below the view, so the offset
    // becomes 200 - 300 = -100 and the child appears at 150 to 200. A child taller than the view
    // is aligned at its top, so that its start is seen.
    if (child.size.height.value > view.size.height.value || c_top + offset->y.value < v_top)
      offset->y = Pixels(v_top - c_top);
    else if (c_bottom + offset->y.value > v_bottom)
      offset->y = Pixels(v_bottom - c_bottom);
  }
  // The horizontal axis follows the same rule whatever the placement, which concerns only the
  // vertical one.
  if (state.overflow.x == style::Overflow::Scroll) {
    float c_left = child.origin.x.value, c_right = c_left + child.size.width.value;
    float v_left = view.origin.x.value, v_right = v_left + view.size.width.value;
    if (child.size.width.value > view.size.width.value || c_left + offset->x.value < v_left)
      offset->x = Pixels(v_left - c_left);
    else if (c_right + offset->x.value > v_right)
      offset->x = Pixels(v_right - c_right);
  }
  // Cleared only once served, so that later frames do not pull the view back to the child.
  state.scroll_to_child.reset();
}

}  // namespace zoda::element::scroll_handle
