// Platform input into the window: pointer, modifier and input-modality state, key events to the
// key dispatch, touch points to the gesture recogniser (touch.cpp), file drags turned into mouse
// events and the drag they carry, the pointer gesture from a press to its last release, the mouse
// listeners' capture and bubble passes, drag ends and hand-overs, the input-rate record and the
// cursor.
#include <cmath>
#include <iterator>
#include <utility>
#include <variant>

#include "zoda/async/executor.h"
#include "zoda/window/window_state.h"

namespace zoda::window {

namespace {

// The names of the input kinds in profiler and journal records.
std::string_view input_kind_name(const PlatformInput& input) {
  static constexpr std::string_view names[] = {"key_down",   "key_up",     "modifiers_changed", "mouse_down",
                                               "mouse_up",   "mouse_pressure", "mouse_move",   "mouse_exited",
                                               "scroll_wheel", "pinch",    "file_drop",         "touch"};
  static_assert(std::size(names) == std::variant_size_v<PlatformInput>);
  return names[input.index()];
}

// The pointer is outside the viewport; a negative zero counts as negative.
bool outside_viewport(Point<Pixels> position, Size<Pixels> viewport) {
  return std::signbit(position.x.value) || position.x >= viewport.width || std::signbit(position.y.value) ||
         position.y >= viewport.height;
}

// An entity of dropped paths draws nothing under the pointer.
AnyElement render_external_paths(const AnyView&, Window&, App&) { return element::into_any(element::Empty{}); }

}  // namespace

style::CursorStyle frame::resolve_cursor(std::span<const CursorRequest> requests, const HitTest& hit_test,
                                  std::optional<HitboxId> hover_override) {
  std::optional<style::CursorStyle> chosen;
  for (auto request = requests.rbegin(); request != requests.rend(); ++request) {
    if (!request->hitbox) return request->style;
    if (!chosen && (request->hitbox == hover_override || hit_test.is_hovered(*request->hitbox)))
      chosen = request->style;
  }
  return chosen.value_or(style::CursorStyle::Default);
}

style::CursorStyle Window::resolved_cursor_style() const {
  return resolve_cursor(state_->rendered().cursor_styles, state_->mouse_hit_test, state_->hover_override_hitbox);
}

void Window::set_cursor_style(style::CursorStyle style, const Hitbox& hitbox) {
  state_->next().cursor_styles.push_back(CursorRequest{hitbox.id, style});
}

void Window::on_modifiers_changed(
    Callback<void(const platform::input::ModifiersChangedEvent&, Window&, App&)> listener) {
  state_->next().dispatch_tree.on_modifiers_changed(make_rc<decltype(listener)>(std::move(listener)));
}

void Window::set_key_dispatch(std::optional<KeyDispatch> dispatch) { state_->key_dispatch = std::move(dispatch); }

Modifiers Window::modifiers() const { return state_->modifiers; }
bool Window::capslock() const { return state_->capslock; }
InputModality Window::input_modality() const { return state_->input_modality; }
bool Window::default_prevented() const { return state_->default_prevented; }
void Window::prevent_default() { state_->default_prevented = true; }
std::optional<HitboxId> Window::hover_override_hitbox() const { return state_->hover_override_hitbox; }
void Window::set_hover_override_hitbox(std::optional<HitboxId> hitbox) { state_->hover_override_hitbox = hitbox; }
bool Window::is_in_input_burst(Instant now) const { return state_->shared->input_rate.is_in_burst(now); }

void Window::insert_window_control_hitbox(WindowControlArea area, const Hitbox& hitbox) {
  state_->next().window_control_hitboxes.emplace_back(area, hitbox);
}

DispatchEventResult Window::dispatch_event(PlatformInput input, App& app) {
  detail::WindowState& s = *state_;
  s.profiler->begin_input(input_kind_name(input));
  uint64_t requests_before = s.invalidator.invalidation_requests();

  InputModality modality = s.input_modality;
  if (std::holds_alternative<KeyDownEvent>(input)) modality = InputModality::Keyboard;
  if (std::holds_alternative<MouseDownEvent>(input) || std::holds_alternative<MouseMoveEvent>(input))
    modality = InputModality::Mouse;
  if (std::holds_alternative<TouchEvent>(input)) modality = InputModality::Touch;
  if (modality != s.input_modality) {
    s.input_modality = modality;
    refresh();
  }

  app.propagate();
  s.default_prevented = false;

  // File drags arrive as mouse events: entering and moving as a move with the left button
  // held, the drop as a left click's release.
  if (const FileDropEvent* drop = std::get_if<FileDropEvent>(&input)) {
    Point<Pixels> position = drop->position;
    switch (drop->kind) {
      case FileDropEvent::Kind::Entered:
        s.mouse_position = position;
        if (!app.restore_platform_drag(window_id()) && !app.active_drag()) {
          const ExternalPaths& paths = drop->paths;
          Entity<ExternalPaths> entity = app.new_entity<ExternalPaths>([&](Context<ExternalPaths>&) { return paths; });
          app.set_active_drag(AnyDrag{AnyView(std::move(entity).into_any(), &render_external_paths),
                                      make_rc<Box>(Box::make<ExternalPaths>(paths)), position, std::nullopt});
        }
        input = MouseMoveEvent{position, MouseButton::Left, {}};
        break;
      case FileDropEvent::Kind::Moved:
        s.mouse_position = position;
        input = MouseMoveEvent{position, MouseButton::Left, {}};
        break;
      case FileDropEvent::Kind::Dropped:
        app.platform().activate(true);
        s.mouse_position = position;
        input = MouseUpEvent{MouseButton::Left, position, {}, 1};
        break;
      case FileDropEvent::Kind::Left:
        if (!app.hand_restored_drag_to_platform(window_id())) app.set_active_drag(std::nullopt);
        refresh();
        break;
      case FileDropEvent::Kind::OutgoingDragEnded:
        (void)app.end_platform_drag(window_id());
        refresh();
        break;
    }
  }

  std::visit(
      [&]<class E>(const E& event) {
        if constexpr (std::is_same_v<E, KeyDownEvent> || std::is_same_v<E, KeyUpEvent> ||
                      std::is_same_v<E, ModifiersChangedEvent>) {
          if constexpr (std::is_same_v<E, ModifiersChangedEvent>) {
            s.modifiers = event.modifiers;
            s.capslock = event.capslock;
          }
          // Key dispatch walks the dispatch tree: a dirty window draws first so that it is current.
          if (s.invalidator.is_dirty()) draw(app).clear(app);
          if (std::optional<KeyDispatch> dispatch = s.key_dispatch) (**dispatch)(AnyRef::of(event), *this, app);
          else dispatch_key_event(AnyRef::of(event), app);
        } else if constexpr (std::is_same_v<E, TouchEvent>) {
          dispatch_touch_event(event, app);
        } else {
          if constexpr (std::is_same_v<E, MouseDownEvent> || std::is_same_v<E, MouseUpEvent> ||
                        std::is_same_v<E, MouseMoveEvent> || std::is_same_v<E, ScrollWheelEvent> ||
                        std::is_same_v<E, PinchEvent>) {
            s.mouse_position = event.position;
            s.modifiers = event.modifiers;
          } else if constexpr (std::is_same_v<E, MouseExitEvent>) {
            s.modifiers = event.modifiers;
          }
          dispatch_mouse_event(AnyRef::of(event), app);
          if constexpr (std::is_same_v<E, MouseMoveEvent>) {
            if (event.pressed_button == MouseButton::Left && outside_viewport(event.position, s.viewport_size))
              hand_drag_to_platform(app);
          }
        }
      },
      input);

  bool invalidated = s.invalidator.invalidation_requests() != requests_before;
  if (invalidated) record_input_burst(app.background_executor().now());
  s.profiler->end_input(invalidated);
  return DispatchEventResult{app.propagates_event(), s.default_prevented};
}

// The pointer left the window with the button held: the drag's own data, if it offers any, goes
// on as a drag of the platform.
void Window::hand_drag_to_platform(App& app) {
  detail::WindowState& s = *state_;
  if (!app.active_drag() || !s.platform_window->can_start_external_drag()) return;
  AnyDrag drag = *app.active_drag();
  std::optional<AnyDrag::ExternalDragProvider> provider = std::exchange(drag.external_drag_provider, std::nullopt);
  app.set_active_drag(std::move(drag));
  if (!provider) return;
  std::optional<FileDragPaths> paths = (**provider)(*this, app);
  if (!paths || !s.platform_window->start_external_drag(std::move(*paths))) return;
  if (app.hand_active_drag_to_platform(window_id())) refresh();
}

void Window::dispatch_mouse_event(AnyRef event, App& app) {
  detail::WindowState& s = *state_;
  // A press begins a gesture or joins the one in progress; a press of a button already held
  // means its release never came, and begins a gesture afresh.
  if (const MouseDownEvent* down = event.downcast<MouseDownEvent>()) {
    const uint8_t bit = uint8_t(1u << (uint8_t(down->button) & 7u));
    if (s.held_buttons & bit) {
      s.held_buttons = 0;
      s.gesture_listeners.clear();
    }
    s.held_buttons |= bit;
  }
  dispatch_to_mouse_listeners(event, app);
  // The release of the last held button ends the gesture and its listeners.
  if (const MouseUpEvent* up = event.downcast<MouseUpEvent>()) {
    s.held_buttons &= uint8_t(~(1u << (uint8_t(up->button) & 7u)));
    if (s.held_buttons == 0) s.gesture_listeners.clear();
  }
}

void Window::dispatch_to_mouse_listeners(AnyRef event, App& app) {
  detail::WindowState& s = *state_;
  HitTest hit_test = s.rendered().hit_test(s.mouse_position);
  if (hit_test != s.mouse_hit_test) {
    s.mouse_hit_test = std::move(hit_test);
    if (s.shared->active) app.platform().set_cursor_style(resolved_cursor_style());
  }
  if (route_mouse_event_to_inspector(event, app)) return;

  // Out of the frame while they run, so that nothing a listener does to the frames disturbs the
  // walk; whatever stands in its place afterwards is dropped. The gesture's listeners come after
  // the frame's, as if installed last; those registered while these run join them afterwards.
  std::vector<std::optional<MouseListener>> listeners = std::exchange(s.rendered().mouse_listeners, {});
  std::vector<std::optional<MouseListener>> gesture = std::exchange(s.gesture_listeners, {});
  auto call = [&](std::optional<MouseListener>& listener, DispatchPhase phase) {
    if (!listener) fatal("a mouse listener is missing from the rendered frame");
    (*listener)(event, phase, *this, app);
    return app.propagates_event();
  };
  const size_t count = listeners.size() + gesture.size();
  auto at = [&](size_t i) -> std::optional<MouseListener>& {
    return i < listeners.size() ? listeners[i] : gesture[i - listeners.size()];
  };
  bool propagating = true;
  for (size_t i = 0; propagating && i < count; ++i) propagating = call(at(i), DispatchPhase::Capture);
  for (size_t i = count; propagating && i-- > 0;) propagating = call(at(i), DispatchPhase::Bubble);
  state_->rendered().mouse_listeners = std::move(listeners);
  std::vector<std::optional<MouseListener>>& registered = state_->gesture_listeners;
  gesture.insert(gesture.end(), std::make_move_iterator(registered.begin()), std::make_move_iterator(registered.end()));
  registered = std::move(gesture);

  if (app.active_drag()) {
    // A drag follows the pointer; a release that no drop listener took ends it.
    if (event.is<MouseMoveEvent>()) {
      refresh();
    } else if (event.is<MouseUpEvent>()) {
      app.set_active_drag(std::nullopt);
      refresh();
    }
  }
  if (event.is<MouseUpEvent>()) state_->hover_override_hitbox.reset();
}

}  // namespace zoda::window
