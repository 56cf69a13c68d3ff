// The interactivity record's paint: the box, then one frame's listeners. The window runs a
// frame's mouse listeners in installation order for the capture phase and in reverse for the
// bubble phase, and an element installs its own before its children's, so the order below is
// part of the behaviour: among one element's listeners the later ones run first when bubbling.
#include <algorithm>
#include <cmath>
#include <utility>

#include "zoda/app/app.h"
#include "zoda/base/vector_pool.h"
#include "zoda/elements/interactivity.h"
#include "zoda/window/window.h"
#include "zoda/window/input/dispatch.h"
#include "zoda/elements/interactivity_state.h"
#include "zoda/window/input/tab_stop.h"
#include "zoda/window/window_handles.h"

namespace zoda::element::interactivity {

namespace {

using style::Overflow;
using window::InputModality;

bool paint_id_hovered(HitboxId id, const Window& window) {
  if (window.hover_override_hitbox() == id) return true;
  return window.input_modality() != InputModality::Keyboard && window.mouse_hit_test().is_hovered(id);
}

// "enter" or "space" with none of the five modifiers.
std::optional<ClickKey> paint_plain_click_key(const platform::keystroke::Keystroke& keystroke) {
  const Modifiers& m = keystroke.modifiers;
  if (m.control || m.alt || m.shift || m.platform || m.function) return std::nullopt;
  if (keystroke.key == "enter") return ClickKey::Enter;
  if (keystroke.key == "space") return ClickKey::Space;
  return std::nullopt;
}

template <class T>
Shared<T>& paint_ensure_cell(std::optional<Shared<T>>& cell) {
  if (!cell) cell = make_rc<RefCell<T>>();
  return *cell;
}

// What the frame's listeners of one painted element share: one pooled block per element and
// frame, so that each listener holds a handle and a cell at most and needs no allocation of its
// own. The element's listener lists move in here too, and their storage goes back to the pool
// for the next frame's elements when the frame's listeners are dropped.
struct PaintedElement {
  using rc_pooled = void;
  PaintedElement() = default;
  PaintedElement(const PaintedElement&) = delete;
  PaintedElement& operator=(const PaintedElement&) = delete;
  ~PaintedElement() {
    VectorPool<HitboxListener<MouseDownEvent>>::recycle(mouse_down);
    VectorPool<HitboxListener<MouseUpEvent>>::recycle(mouse_up);
    VectorPool<HitboxListener<MousePressureEvent>>::recycle(mouse_pressure);
    VectorPool<HitboxListener<MouseMoveEvent>>::recycle(mouse_move);
    VectorPool<HitboxListener<MouseExitEvent>>::recycle(mouse_exit);
    VectorPool<HitboxListener<FileDropEvent>>::recycle(file_drop);
    VectorPool<HitboxListener<ScrollWheelEvent>>::recycle(scroll_wheel);
    VectorPool<HitboxListener<PinchEvent>>::recycle(pinch);
  }

  Hitbox hitbox;
  EntityId view;
  std::optional<HitboxId> active_group;
  std::optional<FocusHandle> focus_on_press;
  bool has_aux_clicks = false;
  std::vector<HitboxListener<MouseDownEvent>> mouse_down;
  std::vector<HitboxListener<MouseUpEvent>> mouse_up;
  std::vector<HitboxListener<MousePressureEvent>> mouse_pressure;
  std::vector<HitboxListener<MouseMoveEvent>> mouse_move;
  std::vector<HitboxListener<MouseExitEvent>> mouse_exit;
  std::vector<HitboxListener<FileDropEvent>> file_drop;
  std::vector<HitboxListener<ScrollWheelEvent>> scroll_wheel;
  std::vector<HitboxListener<PinchEvent>> pinch;
};

// One window listener for a whole list, which runs it as the window would have run one listener
// per entry: in list order when capturing, in reverse when bubbling, until one stops propagation.
// A list with entries is swapped with the shared record's empty one, so that no list is made or
// destroyed on the way; an empty list stays where it is.
template <class E, std::vector<HitboxListener<E>> PaintedElement::*List>
void paint_install_list(const Rc<PaintedElement>& painted, std::vector<HitboxListener<E>>& own, Window& window) {
  if (own.empty()) return;
  ((*painted).*List).swap(own);
  // Captured as a plain copy: a captured const reference would give the closure a const member,
  // which cannot move without throwing, and the listener would then not be stored inline.
  window.on_mouse_event<E>([painted = painted](const E& event, DispatchPhase phase, Window& w, App& app) {
    std::vector<HitboxListener<E>>& list = (*painted).*List;
    const Hitbox& hitbox = painted->hitbox;
    if (phase == DispatchPhase::Capture) {
      for (size_t i = 0; i < list.size(); ++i) {
        if (i > 0 && !app.propagates_event()) return;
        list[i](event, phase, hitbox, w, app);
      }
    } else {
      for (size_t i = list.size(); i-- > 0;) {
        if (i + 1 < list.size() && !app.propagates_event()) return;
        list[i](event, phase, hitbox, w, app);
      }
    }
  });
}

}  // namespace

void Interactivity::paint(const GlobalElementId* global_id, const InspectorElementId* inspector_id,
                          const Bounds<Pixels>& bounds,
                          const std::optional<Hitbox>& hitbox, Window& window, App& app,
                          FnRef<void(const style::Style&, Window&, App&)> content) {
  with_interactive_state(global_id, *this, window, [&](InteractiveElementState* st, Window& w) {
    bool focused_at_paint = tracked_focus_handle && w.focused_id() == tracked_focus_handle->id();

    std::optional<style::Style> refined;
    const style::Style& style = effective_style(hitbox ? &*hitbox : nullptr, st, w, app, refined);
    paint_hover_group_handler(w, app);
    if (style.visibility == style::Visibility::Hidden) return;

    std::optional<int64_t> tab_group_order;
    if (tab_group && tab_index) tab_group_order = *tab_index;

    w.with_element_opacity(style.opacity, [&](Window& w) {
      style.paint(bounds, w, app, [&](Window& w, App& app) {
        w.with_text_style(style.text_style(), [&](Window& w) {
          w.with_content_mask(style.overflow_mask(bounds, w.rem_size()), [&](Window& w) {
            if (tab_group_order) w.next_frame_tab_stops().begin_group(*tab_group_order);
            if (tracked_focus_handle) w.next_frame_tab_stops().insert(*tracked_focus_handle);
            if (hitbox) {
              if (const std::optional<AnyDrag>& drag = app.active_drag()) {
                if (drag->cursor_style) w.set_window_cursor_style(*drag->cursor_style);
              } else if (style.mouse_cursor) {
                w.set_cursor_style(*style.mouse_cursor, *hitbox);
              }
              if (group) GroupHitboxes::push(*group, hitbox->id, app);
              if (window_control) w.insert_window_control_hitbox(*window_control, *hitbox);
              paint_mouse_listeners(*hitbox, st, focused_at_paint, w, app);
              paint_scroll_listener(*hitbox, style, w);
            }
            paint_keyboard_listeners(w);
            if (global_id && w.is_a11y_building() && !a11y_action_handlers.empty()) {
              accessibility::NodeId node = global_id->accessibility_node_id();
              for (auto& [action, handler] : std::exchange(a11y_action_handlers, {}))
                w.on_a11y_action(node, action, std::move(handler));
            }
            if (style.display != style::Display::None) content(style, w, app);
            if (hitbox) {
              w.insert_inspector_hitbox(hitbox->id, inspector_id, app);
              if (group) GroupHitboxes::pop(*group, app);
            }
            if (tab_group_order) w.next_frame_tab_stops().end_group();
          });
        });
      });
    });
  });
}

void Interactivity::paint_hover_group_handler(Window& window, App& app) {
  if (!group_hover_style) return;
  std::optional<HitboxId> group_id = GroupHitboxes::get(group_hover_style->group, app);
  if (!group_id) return;
  bool was_hovered = paint_id_hovered(*group_id, window);
  EntityId view = window.current_view();
  window.on_mouse_event<MouseMoveEvent>([id = *group_id, was_hovered, view](const MouseMoveEvent&, DispatchPhase phase,
                                                                            Window& w, App& app) {
    if (phase == DispatchPhase::Capture && paint_id_hovered(id, w) != was_hovered) app.notify(view);
  });
}

void Interactivity::paint_mouse_listeners(const Hitbox& hitbox, InteractiveElementState* state, bool focused_at_paint,
                                          Window& window, App& app) {
  EntityId view = window.current_view();
  Rc<PaintedElement> painted = make_rc<PaintedElement>();
  painted->hitbox = hitbox;
  painted->view = view;

  // 1. Focus on press; the flag it sets keeps enclosing focusable elements from taking focus too.
  // This is the handle's last use in the frame (the tab order took its copy before), so the
  // shared record takes it over; the id stays readable.
  if (tracked_focus_handle) {
    painted->focus_on_press = std::move(*tracked_focus_handle);
    window.on_mouse_event<MouseDownEvent>([painted](const MouseDownEvent&, DispatchPhase phase, Window& w, App&) {
      if (phase != DispatchPhase::Bubble || !painted->hitbox.is_hovered(w) || w.default_prevented()) return;
      w.focus(*painted->focus_on_press);
      w.prevent_default();
    });
  }

  // 2. The element's own lists, moved into the shared record: the record's lists are then empty.
  paint_install_list<MouseDownEvent, &PaintedElement::mouse_down>(painted, mouse_down_listeners, window);
  paint_install_list<MouseUpEvent, &PaintedElement::mouse_up>(painted, mouse_up_listeners, window);
  paint_install_list<MousePressureEvent, &PaintedElement::mouse_pressure>(painted, mouse_pressure_listeners, window);
  paint_install_list<MouseMoveEvent, &PaintedElement::mouse_move>(painted, mouse_move_listeners, window);
  paint_install_list<MouseExitEvent, &PaintedElement::mouse_exit>(painted, mouse_exit_listeners, window);
  paint_install_list<FileDropEvent, &PaintedElement::file_drop>(painted, file_drop_listeners, window);
  paint_install_list<ScrollWheelEvent, &PaintedElement::scroll_wheel>(painted, scroll_wheel_listeners, window);
  paint_install_list<PinchEvent, &PaintedElement::pinch>(painted, pinch_listeners, window);

  // 3. and 4. Hover and group hover: the view renders again when either changes.
  if (hover_style && state && state->hover_state) {
    window.on_mouse_event<MouseMoveEvent>([cell = *state->hover_state, painted](
                                              const MouseMoveEvent&, DispatchPhase phase, Window& w, App& app) {
      if (phase != DispatchPhase::Capture) return;
      bool hovered = painted->hitbox.is_hovered(w);
      if (hovered == cell->borrow()->element) return;
      cell->borrow_mut()->element = hovered;
      app.notify(painted->view);
    });
  }
  if (group_hover_style && state && state->hover_state) {
    if (std::optional<HitboxId> group_id = GroupHitboxes::get(group_hover_style->group, app)) {
      window.on_mouse_event<MouseMoveEvent>([cell = *state->hover_state, id = *group_id, view](
                                                const MouseMoveEvent&, DispatchPhase phase, Window& w, App& app) {
        if (phase != DispatchPhase::Capture) return;
        bool hovered = paint_id_hovered(id, w);
        if (hovered == cell->borrow()->group) return;
        cell->borrow_mut()->group = hovered;
        app.notify(view);
      });
    }
  }

  // 5. Drops: the first listener of the dragged type takes the drag, whether or not it accepts it.
  if (!drop_listeners.empty()) {
    window.on_mouse_event<MouseUpEvent>([listeners = std::move(drop_listeners),
                                         predicate = std::exchange(can_drop_predicate, std::nullopt),
                                         hitbox](const MouseUpEvent&, DispatchPhase phase, Window& w,
                                                 App& app) mutable {
      if (phase != DispatchPhase::Bubble || !app.active_drag() || !hitbox.is_hovered(w)) return;
      TypeId type = app.active_drag()->value->type();
      auto found = std::find_if(listeners.begin(), listeners.end(), [&](const auto& entry) { return entry.first == type; });
      if (found == listeners.end()) return;  // left for an enclosing element
      AnyDrag drag = *app.active_drag();
      app.set_active_drag(std::nullopt);
      if (!predicate || (*predicate)(*drag.value, w, app)) {
        found->second(*drag.value, w, app);
        w.refresh();
        app.stop_propagation();
      }
    });
    drop_listeners.clear();
  }

  if (!state) return;

  // 6. Clicks and drag start.
  if (!click_listeners.empty() || !aux_click_listeners.empty() || drag_listener) {
    Shared<std::optional<MouseDownEvent>> pending = paint_ensure_cell(state->pending_mouse_down);
    painted->has_aux_clicks = !aux_click_listeners.empty();
    window.on_mouse_event<MouseDownEvent>([pending, painted](const MouseDownEvent& event, DispatchPhase phase,
                                                             Window& w, App&) {
      if (phase != DispatchPhase::Bubble) return;
      if ((event.button == MouseButton::Left || painted->has_aux_clicks) && painted->hitbox.is_hovered(w)) {
        *pending->borrow_mut() = event;
        w.refresh();
      }
    });

    if (drag_listener) {
      Shared<PressState> press = paint_ensure_cell(state->press_state);
      std::optional<style::CursorStyle> cursor = base_style->mouse_cursor;
      window.on_mouse_event<MouseMoveEvent>([pending, press, cursor, hitbox,
                                             source = std::exchange(drag_listener, std::nullopt)](
                                                const MouseMoveEvent& event, DispatchPhase phase, Window& w,
                                                App& app) mutable {
        if (phase != DispatchPhase::Bubble || app.active_drag() || !source) return;
        std::optional<MouseDownEvent> down = *pending->borrow();
        if (!down) return;
        double dx = double(event.position.x.value) - double(down->position.x.value);
        double dy = double(event.position.y.value) - double(down->position.y.value);
        if (std::sqrt(dx * dx + dy * dy) <= 2.0) return;
        DragListener drag = std::move(*source);
        source.reset();  // one drag per frame
        if (down->button != MouseButton::Left) return;
        *press->borrow_mut() = PressState{};
        Point<Pixels> offset{Pixels(event.position.x.value - hitbox.bounds.origin.x.value),
                             Pixels(event.position.y.value - hitbox.bounds.origin.y.value)};
        AnyView preview = (*drag.build)(*drag.value, offset, w, app);
        std::optional<AnyDrag::ExternalDragProvider> provider;
        if (drag.drag_out) {
          provider = make_rc<AnyDrag::ExternalDragCallback>([value = drag.value, out = *drag.drag_out](Window& w,
                                                                                                       App& app) {
            return (*out)(*value, w, app);
          });
        }
        app.set_active_drag(AnyDrag{std::move(preview), drag.value, offset, std::move(provider), cursor});
        *pending->borrow_mut() = std::nullopt;
        w.refresh();
        app.stop_propagation();
      });
    }

    if (focused_at_paint && !click_listeners.empty()) {
      Shared<KeyboardClickArm> arm = paint_ensure_cell(state->keyboard_click_arm);
      window.on_key_event<KeyDownEvent>([arm](const KeyDownEvent& event, DispatchPhase phase, Window& w, App&) {
        if (phase != DispatchPhase::Bubble || w.default_prevented()) return;
        if (paint_plain_click_key(event.keystroke)) *arm->borrow_mut() = KeyboardClickArm{true, w.focus_counter()};
        else arm->borrow_mut()->armed = false;
      });
      window.on_key_event<KeyUpEvent>([arm, listeners = click_listeners, bounds = hitbox.bounds](
                                          const KeyUpEvent& event, DispatchPhase phase, Window& w, App& app) {
        if (phase != DispatchPhase::Bubble || w.default_prevented()) return;
        std::optional<ClickKey> key = paint_plain_click_key(event.keystroke);
        KeyboardClickArm was = std::exchange(*arm->borrow_mut(), KeyboardClickArm{});
        if (!key || !was.armed || was.focus_generation != w.focus_counter()) return;
        ClickEvent click{KeyboardClick{*key, bounds}};
        for (const ClickListener& listener : listeners) (*listener)(click, w, app);
      });
    }

    window.on_mouse_event<MouseUpEvent>([pending, hitbox, clicks = std::move(click_listeners),
                                         aux = std::move(aux_click_listeners),
                                         captured = std::optional<MouseDownEvent>()](
                                            const MouseUpEvent& event, DispatchPhase phase, Window& w,
                                            App& app) mutable {
      if (phase == DispatchPhase::Capture) {
        std::optional<MouseDownEvent> down = std::exchange(*pending->borrow_mut(), std::nullopt);
        if (!down) return;
        if (hitbox.is_hovered(w)) captured = down;
        w.refresh();
        return;
      }
      std::optional<MouseDownEvent> down = std::exchange(captured, std::nullopt);
      if (!down) return;
      ClickEvent click{MouseClick{*down, event}};
      for (const ClickListener& listener : down->button == MouseButton::Left ? clicks : aux) (*listener)(click, w, app);
    });
    click_listeners.clear();
    aux_click_listeners.clear();
  }

  // 7. The hover listener.
  if (hover_listener) {
    Rc<HoverListener> listener = make_rc<HoverListener>(std::move(*hover_listener));
    hover_listener.reset();
    Shared<bool> reported = paint_ensure_cell(state->hover_listener_state);
    std::optional<Shared<std::optional<MouseDownEvent>>> pending = state->pending_mouse_down;
    bool keep = keep_hover_on_keyboard;
    auto hovered_now = [pending, keep, hitbox](Window& w, App& app) {
      if (pending && (*pending)->borrow()->has_value()) return false;
      if (app.active_drag()) return false;
      return keep ? hitbox.is_hovered_ignoring_keyboard(w) : hitbox.is_hovered(w);
    };
    // Every element the pointer left hears so before any it entered hears it (a leave may undo
    // what an enter did, as a shared tooltip's hide does its show): leaves run in the capture
    // phase, in paint order; enters when bubbling. At paint an enter waits one deferral more,
    // behind the leaves that elements painted after it defer.
    bool at_paint = hovered_now(window, app);
    if (at_paint != *reported->borrow()) {
      auto report = [reported, listener, at_paint](Window& w, App& app) {
        if (*reported->borrow() == at_paint) return;
        *reported->borrow_mut() = at_paint;
        (*listener)(at_paint, w, app);
      };
      if (at_paint)
        window.defer(app, [report = std::move(report)](Window& w, App& app) mutable { w.defer(app, std::move(report)); });
      else
        window.defer(app, std::move(report));
    }
    window.on_mouse_event<MouseMoveEvent>([reported, listener, hovered_now](const MouseMoveEvent&, DispatchPhase phase,
                                                                            Window& w, App& app) {
      bool hovered = hovered_now(w, app);
      if (hovered == *reported->borrow() || (phase == DispatchPhase::Capture && hovered)) return;
      *reported->borrow_mut() = hovered;
      (*listener)(hovered, w, app);
    });
    window.on_mouse_event<MouseExitEvent>([reported, listener](const MouseExitEvent&, DispatchPhase phase, Window& w,
                                                               App& app) {
      if (phase != DispatchPhase::Bubble || !*reported->borrow()) return;
      *reported->borrow_mut() = false;
      (*listener)(false, w, app);
    });
  }

  // 8. The tooltip.
  paint_tooltip_listeners(hitbox, *state, window);

  // 9. The pressed state behind the active styles: any release clears it.
  Shared<PressState> press = paint_ensure_cell(state->press_state);
  window.on_mouse_event<MouseUpEvent>([press](const MouseUpEvent&, DispatchPhase phase, Window& w, App&) {
    if (phase != DispatchPhase::Capture) return;
    PressState was = *press->borrow();
    if (!was.element && !was.group) return;
    *press->borrow_mut() = PressState{};
    w.refresh();
  });
  if (group_active_style) painted->active_group = GroupHitboxes::get(group_active_style->group, app);
  window.on_mouse_event<MouseDownEvent>([press, painted](const MouseDownEvent&, DispatchPhase phase, Window& w, App&) {
    if (phase != DispatchPhase::Bubble || w.default_prevented()) return;
    const std::optional<HitboxId>& active_group = painted->active_group;
    PressState now{active_group && paint_id_hovered(*active_group, w), painted->hitbox.is_hovered(w)};
    if (!now.element && !now.group) return;
    *press->borrow_mut() = now;
    w.refresh();
  });
}

void Interactivity::paint_scroll_listener(const Hitbox& hitbox, const style::Style& style, Window& window) {
  if (!scroll_offset) return;
  Pixels line_height = window.line_height();
  EntityId view = window.current_view();
  bool scroll_x = style.overflow.x == Overflow::Scroll, scroll_y = style.overflow.y == Overflow::Scroll;
  bool restrict_axis = style.restrict_scroll_to_axis, concurrent = style.allow_concurrent_scroll;
  std::optional<Shared<OngoingScroll>> ongoing = restrict_axis ? ongoing_scroll : std::nullopt;
  window.on_mouse_event<ScrollWheelEvent>([offset = *scroll_offset, ongoing, hitbox, line_height, view, scroll_x,
                                           scroll_y, restrict_axis, concurrent](const ScrollWheelEvent& event,
                                                                                DispatchPhase phase, Window& w,
                                                                                App& app) {
    if (phase != DispatchPhase::Bubble || !hitbox.should_handle_scroll(w)) return;
    Point<Pixels> delta = event.delta.pixel_delta(line_height);
    // A trackpad gesture on an axis-restricted element keeps to the axis it started along.
    if (ongoing && event.delta.precise())
      (*ongoing)->borrow_mut()->filter(delta, event.touch_phase, app.background_executor().now());
    float dx = 0, dy = 0;
    if (scroll_x) dx = delta.x.value != 0 ? delta.x.value : (!restrict_axis && !scroll_y ? delta.y.value : 0);
    if (scroll_y) dy = delta.y.value != 0 ? delta.y.value : (!restrict_axis && !scroll_x ? delta.x.value : 0);
    if (!concurrent && dx != 0 && dy != 0) {
      if (std::fabs(dy) < std::fabs(dx)) dy = 0;
      else dx = 0;
    }
    // A delta that is no number would stick in the offset: the clamps keep a NaN.
    if ((dx == 0 && dy == 0) || !std::isfinite(dx) || !std::isfinite(dy)) return;
    {
      RefMut<Point<Pixels>> point = offset->borrow_mut();
      point->x = Pixels(point->x.value + dx);
      point->y = Pixels(point->y.value + dy);
    }
    app.notify(view);
  });
}

void Interactivity::paint_keyboard_listeners(Window& window) {
  if (key_context) window.next_frame_dispatch_tree().set_key_context(*key_context);
  for (KeyListener<KeyDownEvent>& listener : key_down_listeners) window.on_key_event<KeyDownEvent>(std::move(listener));
  for (KeyListener<KeyUpEvent>& listener : key_up_listeners) window.on_key_event<KeyUpEvent>(std::move(listener));
  for (ModifiersListener& listener : modifiers_changed_listeners) window.on_modifiers_changed(std::move(listener));
  for (auto& [type, listener] : action_listeners) window.add_action_listener(type, std::move(listener));
  key_down_listeners.clear();
  key_up_listeners.clear();
  modifiers_changed_listeners.clear();
  action_listeners.clear();
}

}  // namespace zoda::element::interactivity
