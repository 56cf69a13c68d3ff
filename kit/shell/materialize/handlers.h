// The listeners that carry framework events back to a script's handlers. A node names its
// handlers by callback number (behavior.h); each listener installed here holds a weak reference
// to the runtime and that number, does nothing once the runtime is gone, and calls one of the
// runtime's dispatchers. Pointer listeners also hold a bounds cell: the element's last
// prepainted box, filled by a probe, empty until the first prepaint.
//
// Two registrars use them: `flex_element` on its stateful div, and `with_input_handlers` on a
// kit control (the handler set of the controls that accept handlers).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <optional>
#include <utility>

#include "kit/base/element_ext.h"
#include "kit/shell/action/shell_action.h"
#include "kit/shell/materialize/behavior.h"
#include "kit/shell/materialize/materialize.h"
#include "kit/shell/script_callback.h"
#include "zoda/base/geometry.h"
#include "zoda/base/rc.h"
#include "zoda/elements/interactivity.h"
#include "zoda/keymap/context.h"

namespace rizi_vivuz::materialize {

using WeakRuntime = zoda::WeakRc<ShellRuntime>;
using Bounds = zoda::Bounds<zoda::Pixels>;
using BoundsCell = zoda::Rc<std::optional<Bounds>>;

// An invisible canvas over the whole element (absolutely placed, 100% by 100%, outside the flex
// layout) that stores the element's bounds into `cell` at every prepaint and paints nothing.
zoda::AnyElement bounds_probe(BoundsCell cell);

// Calls the runtime's mouse-button dispatcher with the event's button, count, modifiers and
// window position; nothing once the runtime is gone.
void dispatch_mouse_button(const WeakRuntime& runtime, CallbackId callback, const zoda::MouseDownEvent& event,
                           const Bounds* bounds, zoda::Window& window, zoda::App& app);
void dispatch_mouse_button(const WeakRuntime& runtime, CallbackId callback, const zoda::MouseUpEvent& event,
                           const Bounds* bounds, zoda::Window& window, zoda::App& app);

// ---- the listeners, one per handler of the table

struct Target {
  WeakRuntime runtime;
  CallbackId callback = 0;
};
struct OnFileDrop : Target {
  void operator()(const zoda::ExternalPaths& paths, zoda::Window& window, zoda::App& app) const;
};
struct OnKeyDown : Target {
  void operator()(const zoda::KeyDownEvent& event, zoda::Window& window, zoda::App& app) const;
};
struct OnKeyUp : Target {
  void operator()(const zoda::KeyUpEvent& event, zoda::Window& window, zoda::App& app) const;
};
struct OnModifiersChanged : Target {
  void operator()(const zoda::ModifiersChangedEvent& event, zoda::Window& window, zoda::App& app) const;
};
struct OnClick : Target {
  void operator()(const zoda::ClickEvent& click, zoda::Window& window, zoda::App& app) const;
};
// An exit is dropped while the window's pointer is still inside the element's rectangle (a
// child's or an overlapping hitbox took it): the script sees the exit once the pointer has left.
struct OnHover : Target {
  BoundsCell cell;
  void operator()(bool hovered, zoda::Window& window, zoda::App& app) const;
};
// The framework matches the button and the hovered hitbox (bubble phase) before it calls these.
struct OnMouseDown : Target {
  BoundsCell cell;
  void operator()(const zoda::MouseDownEvent& event, zoda::Window& window, zoda::App& app) const;
};
struct OnMouseUp : Target {
  BoundsCell cell;
  void operator()(const zoda::MouseUpEvent& event, zoda::Window& window, zoda::App& app) const;
};
struct OnScrollWheel : Target {
  BoundsCell cell;
  void operator()(const zoda::ScrollWheelEvent& event, zoda::Window& window, zoda::App& app) const;
};
// Not delivered until the element's bounds are known.
struct OnMouseMove : Target {
  BoundsCell cell;
  void operator()(const zoda::MouseMoveEvent& event, zoda::Window& window, zoda::App& app) const;
};
// The kit's change and link callbacks carried to the script: a checkbox's, switch's, toggle's
// or accordion trigger's new state; a link's activation goes through `OnClick`; a text view's
// clicked address goes out as text on its callback route.
struct OnChange : Target {
  void operator()(bool value, zoda::Window& window, zoda::App& app) const;
};
struct OnLinkClick {
  std::shared_ptr<script_callback::ScriptCallbackRoute> route;
  void operator()(std::string_view url, const zoda::ClickEvent& click, zoda::Window& window, zoda::App& app) const;
};

// The first entry whose name is the action's is called, and the action stops there; with no
// match the action goes on outward.
struct OnShellAction {
  WeakRuntime runtime;
  zoda::SmallVec<std::pair<zoda::SharedString, CallbackId>, 2> entries;
  void operator()(const action::ShellAction& action, zoda::Window& window, zoda::App& app) const;
};

// The key context a `key_context` text names; an error-level line and none when it does not parse.
std::optional<zoda::KeyContext> key_context_of(const Behavior& behavior);

// Whether any handler reads the element's bounds (the per-button lists, press outside, wheel, hover).
inline bool reads_bounds(const Behavior& b) {
  return !b.on_mouse_down.empty() || !b.on_mouse_up.empty() || b.on_mouse_down_out || b.on_scroll_wheel || b.on_hover;
}

// Drop, key down, key up and modifiers, in that order.
template <class E>
void register_key_handlers(E& element, const Behavior& b, const WeakRuntime& runtime) {
  zoda::Interactivity& r = element.interactivity();
  if (b.on_drop) r.template on_drop<zoda::ExternalPaths>(OnFileDrop{{runtime, *b.on_drop}});
  if (b.on_key_down) r.on_key_down(OnKeyDown{{runtime, *b.on_key_down}});
  if (b.on_key_up) r.on_key_up(OnKeyUp{{runtime, *b.on_key_up}});
  if (b.on_modifiers_changed) r.on_modifiers_changed(OnModifiersChanged{{runtime, *b.on_modifiers_changed}});
}

// Hover, each button's presses, each button's releases, press outside and wheel, in that order,
// each holding `cell`.
template <class E>
void register_pointer_handlers(E& element, const Behavior& b, const WeakRuntime& runtime, const BoundsCell& cell) {
  zoda::Interactivity& r = element.interactivity();
  if (b.on_hover) r.on_hover(OnHover{{runtime, *b.on_hover}, cell});
  for (const auto& [button, callback] : b.on_mouse_down) r.on_mouse_down(button, OnMouseDown{{runtime, callback}, cell});
  for (const auto& [button, callback] : b.on_mouse_up) r.on_mouse_up(button, OnMouseUp{{runtime, callback}, cell});
  if (b.on_mouse_down_out) r.on_mouse_down_out(OnMouseDown{{runtime, *b.on_mouse_down_out}, cell});
  if (b.on_scroll_wheel) r.on_scroll_wheel(OnScrollWheel{{runtime, *b.on_scroll_wheel}, cell});
}

// One listener for the whole `on_action` list.
template <class E>
void register_actions(E& element, const Behavior& b, const WeakRuntime& runtime) {
  if (b.on_action.empty()) return;
  element.interactivity().template on_action<action::ShellAction>(OnShellAction{runtime, b.on_action});
}

// The handlers a kit control accepts, registered on it: drop, keys and modifiers; then, when one
// reads bounds, the control gains the kit's prepaint hook, and hover, buttons, press outside and
// wheel; then the key context and the actions. Clicks, moves, sizes, focus, tooltips, dock
// commands, accessibility and overflow are the control builder's.
template <class E>
E with_input_handlers(E control, const Behavior& b, const RuntimeRef& runtime) {
  const WeakRuntime weak = runtime.downgrade();
  register_key_handlers(control, b, weak);
  if (reads_bounds(b)) {
    BoundsCell cell = zoda::make_rc<std::optional<Bounds>>();
    control = dedo_rive::on_prepaint(std::move(control), [cell](Bounds bounds, zoda::Window&, zoda::App&) { *cell = bounds; });
    register_pointer_handlers(control, b, weak, cell);
  }
  if (auto context = key_context_of(b)) control.interactivity().key_context = std::move(*context);
  register_actions(control, b, weak);
  return control;
}

}  // namespace rizi_vivuz::materialize
