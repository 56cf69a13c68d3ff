// The behaviour of an interactive element apart from what it draws: its identity, its style per
// interaction state, its listeners, its scroll and focus bindings and its tooltip. `Div` carries
// one, and so does every stock element that takes input. The record is filled while a view
// renders (the registration operations below, or the builders of element/interactive_element.h)
// and drained at paint, where it becomes one frame's listeners: mouse listeners on the window,
// key and action listeners on the element's dispatch node.
//
// What must survive frames lives in `InteractiveElementState`, kept by the window under the
// element's global id: only an element with an id is pressed, hovered (for its hover listener),
// clicked, dragged or scrolled without a handle. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "zoda/keymap/action.h"
#include "zoda/app/app.h"
#include "zoda/base/block_pool.h"
#include "zoda/base/box.h"
#include "zoda/base/callback.h"
#include "zoda/elements/scroll_handle.h"
#include "zoda/fwd.h"
#include "zoda/base/geometry.h"
#include "zoda/keymap/context.h"
#include "zoda/style/layout_engine.h"
#include "zoda/platform/input.h"
#include "zoda/base/rc.h"
#include "zoda/base/shared_string.h"
#include "zoda/style/style.h"
#include "zoda/async/task.h"
#include "zoda/async/time.h"
#include "zoda/base/type_tag.h"
#include "zoda/view.h"
#include "zoda/window/window.h"
#include "zoda/window/a11y.h"
#include "zoda/window/input/dispatch_phase.h"
#include "zoda/window/frame/element_id.h"
#include "zoda/window/input/focus.h"
#include "zoda/window/input/hitbox.h"

namespace zoda::action {
class Action;
}
namespace zoda::accessibility::node {
struct Node;
enum class A11yAction : uint8_t;
enum class Role : uint8_t;
}
namespace zoda::window::a11y {
class A11ySubtreeBuilder;
}
namespace zoda::inspector::conditional {
struct InspectorElementId;
}
namespace zoda::element::identity {
class GlobalElementId;
}

namespace zoda::element::interactivity {

using element::identity::GlobalElementId;
using inspector::conditional::InspectorElementId;
using layout_engine::LayoutId;
using platform::input::KeyDownEvent;
using platform::input::KeyUpEvent;
using platform::input::ModifiersChangedEvent;
using platform::input::MouseButton;
using platform::input::MouseDownEvent;
using platform::input::MouseExitEvent;
using platform::input::MouseMoveEvent;
using platform::input::MousePressureEvent;
using platform::input::MouseUpEvent;
using platform::input::PinchEvent;
using platform::input::ScrollWheelEvent;
using platform::input::FileDropEvent;
using scroll_handle::Shared;
using window::DispatchPhase;
using window::ElementId;
using window::FocusHandle;
using window::Hitbox;
using window::HitboxId;
using window::HitboxMode;
using window::WindowControlArea;

// ---- clicks

enum class ClickKey : uint8_t { Enter, Space };

struct MouseClick {
  MouseDownEvent down;
  MouseUpEvent up;
};
struct KeyboardClick {
  ClickKey key = ClickKey::Enter;
  Bounds<Pixels> bounds;  // the clicked element's hitbox
};

// A press and release over one element, or "enter"/"space" on the focused one. The default is
// a keyboard click of "enter" with empty bounds at the origin.
struct ClickEvent {
  std::variant<KeyboardClick, MouseClick> click;

  const MouseClick* mouse() const { return std::get_if<MouseClick>(&click); }
  const KeyboardClick* keyboard() const { return std::get_if<KeyboardClick>(&click); }
  // The release's click count; 1 for a keyboard click.
  uint32_t click_count() const { return mouse() ? mouse()->up.click_count : 1; }
};

// ---- listener shapes

// A mouse listener of the element, handed the element's hitbox when the event comes. The
// registration operations below keep their filter (phase, button, hover) as data beside the
// caller's callback instead of a closure around it, which would need an allocation of its own;
// other listeners are kept whole.
template <class E>
struct HitboxListener {
  using Whole = Callback<void(const E&, DispatchPhase, const Hitbox&, Window&, App&)>;
  using Plain = Callback<void(const E&, Window&, App&)>;
  enum class Filter : uint8_t {
    None,                     // `whole` decides
    BubbleHovered,            // bubble phase, hitbox hovered
    CaptureHovered,           // capture phase, hitbox hovered
    BubbleButtonHovered,      // bubble phase, `button`, hitbox hovered
    CaptureButtonNotHovered,  // capture phase, `button`, hitbox not hovered
    BubbleScroll,             // bubble phase, the hitbox takes scrolling
    CaptureOutside,           // capture phase, pointer outside the bounds, no prompt
  };

  HitboxListener(Whole listener) : whole(std::move(listener)) {}
  HitboxListener(Filter when, Plain listener, MouseButton on = MouseButton::Left)
      : filter(when), button(on), plain(std::move(listener)) {}

  void operator()(const E& event, DispatchPhase phase, const Hitbox& hitbox, Window& window, App& app);

  Filter filter = Filter::None;
  MouseButton button = MouseButton::Left;
  Whole whole;
  Plain plain;
};
template <class E>
using KeyListener = Callback<void(const E&, DispatchPhase, Window&, App&)>;
using ModifiersListener = Callback<void(const ModifiersChangedEvent&, Window&, App&)>;
using ActionListener = Callback<void(const action::Action&, DispatchPhase, Window&, App&)>;
using ClickCallback = Callback<void(const ClickEvent&, Window&, App&)>;
using ClickListener = Rc<ClickCallback>;
using HoverListener = Callback<void(bool hovered, Window&, App&)>;
// A dropped or dragged value, as the active drag holds it.
using DropListener = Callback<void(const Box& value, Window&, App&)>;
using CanDropPredicate = Callback<bool(const Box& value, Window&, App&)>;
using DragOverStyle = Callback<StyleRefinement(const Box& value, Window&, App&)>;
using A11yActionHandler = window::a11y::A11yActionHandler;

// What makes an element a drag source: the value, the preview's constructor (given the value and
// where the pointer grabbed the element) and what the drag offers other applications.
struct DragListener {
  using Build = Callback<AnyView(const Box& value, Point<Pixels> cursor_offset, Window&, App&)>;
  using DragOut = Callback<std::optional<platform::input::FileDragPaths>(const Box& value, Window&, App&)>;
  Rc<Box> value;
  Rc<Build> build;
  std::optional<Rc<DragOut>> drag_out;
};

struct TooltipBuilder {
  Rc<Callback<AnyView(Window&, App&)>> build;
  bool hoverable = false;  // the tooltip stays while the pointer is over it
};

// A move while a T is dragged, for an element's `on_drag_move`: `bounds` are the element's own.
template <class T>
struct DragMoveEvent {
  const MouseMoveEvent& event;
  const Bounds<Pixels>& bounds;
  const T& dragged_value;
};

struct GroupStyle {
  SharedString group;
  std::unique_ptr<StyleRefinement> style;
};

// What assistive technology is told about the element; each present value becomes the node's
// property of that name.
struct AriaProperties {
  // Made for every control that announces a state, each frame: pooled like the record itself.
  static void* operator new(size_t size) { return block_pool::allocate(size); }
  static void operator delete(void* block, size_t size) { block_pool::release(block, size); }
  using Toggled = accessibility::node::Toggled;
  using Orientation = accessibility::node::Orientation;
  std::optional<SharedString> author_id;
  std::optional<SharedString> label;
  std::optional<SharedString> description;
  std::optional<SharedString> keyboard_shortcut;
  std::optional<bool> selected;
  std::optional<bool> expanded;
  std::optional<Toggled> toggled;
  std::optional<double> numeric_value;
  std::optional<double> min_numeric_value;
  std::optional<double> max_numeric_value;
  std::optional<double> numeric_value_step;
  std::optional<SharedString> value;
  std::optional<SharedString> placeholder;
  std::optional<Orientation> orientation;
  std::optional<size_t> level;
  std::optional<size_t> position_in_set;
  std::optional<size_t> size_of_set;
  std::optional<size_t> row_index;
  std::optional<size_t> column_index;
  std::optional<size_t> row_count;
  std::optional<size_t> column_count;
  std::optional<bool> disabled;
};

// ---- tooltips

using TooltipCheck = Callback<bool(const Bounds<Pixels>& bounds, Window&, App&)>;

// A tooltip made for an element: its view, where the pointer was, and the check the window asks
// whether it still shows.
struct AnyTooltip {
  AnyView view;
  Point<Pixels> mouse_position;
  Rc<TooltipCheck> check;
};

// An element's tooltip between frames: waiting to show (the show task), visible, or waiting to
// hide (the hide task). Replacing it drops its task, which cancels the task.
struct ActiveTooltip {
  enum class Phase : uint8_t { WaitingToShow, Visible, WaitingToHide };
  Phase phase = Phase::WaitingToShow;
  std::optional<AnyTooltip> tooltip;
  bool hoverable = false;
  std::optional<Task<void>> task;
};

// ---- state kept between frames

struct PressState {
  bool group = false;
  bool element = false;
};
struct HoverState {
  bool group = false;
  bool element = false;
};
// "enter" or "space" went down on the focused element, at this focus generation.
struct KeyboardClickArm {
  bool armed = false;
  uint64_t focus_generation = 0;
};

struct InteractiveElementState {
  std::optional<FocusHandle> focus_handle;
  std::optional<Shared<PressState>> press_state;
  std::optional<Shared<HoverState>> hover_state;
  std::optional<Shared<bool>> hover_listener_state;
  std::optional<Shared<std::optional<MouseDownEvent>>> pending_mouse_down;
  std::optional<Shared<Point<Pixels>>> scroll_offset;
  std::optional<Shared<OngoingScroll>> ongoing_scroll;
  std::optional<Shared<KeyboardClickArm>> keyboard_click_arm;
  std::optional<Shared<std::optional<ActiveTooltip>>> active_tooltip;
  // Set while a tooltip that a touch long press showed is up: it stays until the press ends.
  std::optional<Shared<bool>> long_press_tooltip;
};

// What a box element hands the inspector while it is the inspector's active element: the style it
// lays out with (the panel edits it, and the element then lays out with the edited copy), and its
// bounds and content size from its last prepaint.
struct DivInspectorState {
  std::unique_ptr<StyleRefinement> base_style;
  Bounds<Pixels> bounds;
  Size<Pixels> content_size;
};

// ---- the application's group registry

// The hitboxes of the elements of each group name whose paint is in progress, innermost last.
struct GroupHitboxes {
  // A group's stack; stacks stay in the map once made.
  std::vector<std::pair<SharedString, std::vector<HitboxId>>> stacks;

  static void push(const SharedString& group, HitboxId id, App& app);
  // Fatal "group hitbox stack is missing" when the name has no stack.
  static void pop(const SharedString& group, App& app);
  static std::optional<HitboxId> get(const SharedString& group, App& app);
};

// ---- the record

struct Interactivity {
  explicit Interactivity(std::source_location location = std::source_location::current());
  // Made and dropped by the thousand per frame: the storage comes from the thread's block pool.
  static void* operator new(size_t size) { return block_pool::allocate(size); }
  static void operator delete(void* block, size_t size) { block_pool::release(block, size); }
  Interactivity(Interactivity&&) noexcept;
  Interactivity& operator=(Interactivity&&) noexcept;
  ~Interactivity();

  std::optional<ElementId> element_id;
  std::optional<KeyContext> key_context;
  std::optional<FocusHandle> tracked_focus_handle;
  std::optional<ScrollHandle> tracked_scroll_handle;
  std::optional<ScrollAnchor> scroll_anchor;
  std::optional<Shared<Point<Pixels>>> scroll_offset;
  std::optional<Shared<OngoingScroll>> ongoing_scroll;
  std::optional<SharedString> group;
  std::unique_ptr<StyleRefinement> base_style;
  // The defaults refined by the base style, made by the first style computation and shared by
  // every phase after it; `base_style_for_update` drops it.
  std::optional<style::Style> refined_base_style;
  std::unique_ptr<StyleRefinement> focus_style;
  std::unique_ptr<StyleRefinement> in_focus_style;
  std::unique_ptr<StyleRefinement> focus_visible_style;
  std::unique_ptr<StyleRefinement> hover_style;
  std::optional<GroupStyle> group_hover_style;
  std::unique_ptr<StyleRefinement> active_style;
  std::optional<GroupStyle> group_active_style;
  std::vector<std::pair<TypeId, DragOverStyle>> drag_over_styles;
  std::vector<std::pair<TypeId, GroupStyle>> group_drag_over_styles;
  std::vector<HitboxListener<MouseDownEvent>> mouse_down_listeners;
  std::vector<HitboxListener<MouseUpEvent>> mouse_up_listeners;
  std::vector<HitboxListener<MousePressureEvent>> mouse_pressure_listeners;
  std::vector<HitboxListener<MouseMoveEvent>> mouse_move_listeners;
  std::vector<HitboxListener<MouseExitEvent>> mouse_exit_listeners;
  std::vector<HitboxListener<FileDropEvent>> file_drop_listeners;
  std::vector<HitboxListener<ScrollWheelEvent>> scroll_wheel_listeners;
  std::vector<HitboxListener<PinchEvent>> pinch_listeners;
  std::vector<KeyListener<KeyDownEvent>> key_down_listeners;
  std::vector<KeyListener<KeyUpEvent>> key_up_listeners;
  std::vector<ModifiersListener> modifiers_changed_listeners;
  std::vector<std::pair<TypeId, ActionListener>> action_listeners;
  std::vector<std::pair<TypeId, DropListener>> drop_listeners;
  std::optional<CanDropPredicate> can_drop_predicate;
  std::vector<ClickListener> click_listeners;
  std::vector<ClickListener> aux_click_listeners;
  std::optional<DragListener> drag_listener;
  std::optional<HoverListener> hover_listener;
  std::optional<TooltipBuilder> tooltip_builder;
  std::vector<std::pair<accessibility::node::A11yAction, A11yActionHandler>> a11y_action_handlers;
  // Builds accessibility nodes that have no element of their own; runs once.
  std::optional<Callback<void(window::a11y::A11ySubtreeBuilder&)>> a11y_synthetic_children;
  // Made by the first property set: most elements describe nothing.
  std::unique_ptr<AriaProperties> aria;

  std::optional<int32_t> tab_index;
  bool tab_group = false;
  bool tab_stop = false;
  bool focusable = false;
  bool keep_hover_on_keyboard = false;
  HitboxMode hitbox_behavior = HitboxMode::PassThrough;
  std::optional<WindowControlArea> window_control;
  std::optional<accessibility::node::Role> role;
  // At prepaint the element's node is the active descendant of the focused node around it.
  bool a11y_active_descendant = false;
  std::optional<Duration> tooltip_delay;
  // Where the element's state was found in this frame, for its later phases.
  window::ElementStateHint state_hint;
  // Whether the element keeps an `InteractiveElementState`, decided by its first phase of the
  // frame (request layout may take a focus handle from that state).
  std::optional<bool> keeps_state;
  // The window's tooltip this element shows now (set at prepaint).
  std::optional<uint64_t> tooltip_id;
  Size<Pixels> content_size;
  std::source_location source_location;

  // Whether anything the element does lasts from frame to frame in its state: a focus handle of
  // its own, a scroll offset, hover or press styles, clicks, a drag, a hover listener, a tooltip.
  // An element with an id and none of these keeps none, which spares the window the state's
  // look-ups in each phase.
  bool needs_state();

  AriaProperties& aria_mut() {
    if (!aria) aria = std::make_unique<AriaProperties>();
    return *aria;
  }

  // ---- registration (each listener carries its own phase and hit-test filter)

  void on_mouse_down(MouseButton button, Callback<void(const MouseDownEvent&, Window&, App&)> listener);
  void on_any_mouse_down(Callback<void(const MouseDownEvent&, Window&, App&)> listener);
  void capture_any_mouse_down(Callback<void(const MouseDownEvent&, Window&, App&)> listener);
  // A press anywhere outside the element's bounds, while no prompt shows.
  void on_mouse_down_out(Callback<void(const MouseDownEvent&, Window&, App&)> listener);
  void on_mouse_up(MouseButton button, Callback<void(const MouseUpEvent&, Window&, App&)> listener);
  // A release of `button` where the element is not hovered (also behind another element).
  void on_mouse_up_out(MouseButton button, Callback<void(const MouseUpEvent&, Window&, App&)> listener);
  void capture_any_mouse_up(Callback<void(const MouseUpEvent&, Window&, App&)> listener);
  void on_mouse_move(Callback<void(const MouseMoveEvent&, Window&, App&)> listener);
  // Also for an element behind the front hitbox, as long as it lies under the pointer.
  void on_scroll_wheel(Callback<void(const ScrollWheelEvent&, Window&, App&)> listener);
  void on_key_down(Callback<void(const KeyDownEvent&, Window&, App&)> listener);
  void capture_key_down(Callback<void(const KeyDownEvent&, Window&, App&)> listener);
  void on_key_up(Callback<void(const KeyUpEvent&, Window&, App&)> listener);
  void on_modifiers_changed(ModifiersListener listener);
  // `listener(const A&, Window&, App&)` in the bubble phase of actions of type A.
  template <class A, class F>
  void on_action(F listener) {
    action_listeners.emplace_back(type_id<A>(), [listener = std::move(listener)](const action::Action& action,
                                                                                  DispatchPhase phase, Window& window,
                                                                                  App& app) mutable {
      // The dispatch tree calls it with actions of type A only.
      if (phase == DispatchPhase::Bubble) listener(static_cast<const A&>(action), window, app);
    });
  }
  void on_click(ClickCallback listener) { click_listeners.push_back(make_rc<ClickCallback>(std::move(listener))); }
  void on_aux_click(ClickCallback listener) {
    aux_click_listeners.push_back(make_rc<ClickCallback>(std::move(listener)));
  }
  void on_hover(HoverListener listener) { hover_listener = std::move(listener); }
  void tooltip(Callback<AnyView(Window&, App&)> build) {
    tooltip_builder = TooltipBuilder{make_rc<Callback<AnyView(Window&, App&)>>(std::move(build)), false};
  }
  void hoverable_tooltip(Callback<AnyView(Window&, App&)> build) {
    tooltip_builder = TooltipBuilder{make_rc<Callback<AnyView(Window&, App&)>>(std::move(build)), true};
  }
  // Drag and drop: the value to drag and its preview; `listener(const T&, Window&, App&)` for a
  // dragged T released over the element; `listener(const MouseMoveEvent&, const T&, Window&,
  // App&)` for every move while a T is dragged, wherever the pointer is.
  template <class T, class F>
  void on_drag(T value, F build) {
    drag_listener = DragListener{
        make_rc<Box>(Box::make<T>(std::move(value))),
        make_rc<DragListener::Build>([build = std::move(build)](const Box& value, Point<Pixels> offset, Window& window,
                                                                App& app) mutable {
          return AnyView(build(value.downcast<T>(), offset, window, app));
        }),
        std::nullopt};
  }
  template <class T, class F>
  void on_drop(F listener) {
    drop_listeners.emplace_back(type_id<T>(), [listener = std::move(listener)](const Box& value, Window& window,
                                                                              App& app) mutable {
      listener(value.downcast<T>(), window, app);
    });
  }
  template <class T, class F>
  void on_drag_move(F listener) {
    add_drag_move_listener(type_id<T>(), [listener = std::move(listener)](const MouseMoveEvent& event,
                                                                         const Bounds<Pixels>& bounds,
                                                                         const Box& value, Window& window,
                                                                         App& app) mutable {
      listener(DragMoveEvent<T>{event, bounds, value.downcast<T>()}, window, app);
    });
  }
  // Every move, in the capture phase, while a value of `type` is dragged; no hit test.
  void add_drag_move_listener(
      TypeId type, Callback<void(const MouseMoveEvent&, const Bounds<Pixels>&, const Box&, Window&, App&)> listener);
  template <class T, class F>
  void drag_over(F style) {
    drag_over_styles.emplace_back(type_id<T>(), [style = std::move(style)](const Box& value, Window& window,
                                                                          App& app) mutable {
      return style(StyleRefinement{}, value.downcast<T>(), window, app);
    });
  }

  // ---- the element's phases

  // Element-state housekeeping, then `layout(style)` with the computed style.
  LayoutId request_layout(const GlobalElementId* global_id, const InspectorElementId* inspector_id, Window& window,
                          App& app, FnRef<LayoutId(const style::Style&, Window&, App&)> layout);
  // Focus registration, element state, clipping, the hitbox and the scroll clamp; then
  // `children(style, scroll_offset, hitbox)`. Answers the hitbox.
  std::optional<Hitbox> prepaint(
      const GlobalElementId* global_id, const InspectorElementId* inspector_id, const Bounds<Pixels>& bounds,
      Size<Pixels> content_size, Window& window, App& app,
      FnRef<void(const style::Style&, Point<Pixels>, const std::optional<Hitbox>&, Window&, App&)> children);
  // The box, the listeners, then `content(style)` inside the box's clip.
  void paint(const GlobalElementId* global_id, const InspectorElementId* inspector_id, const Bounds<Pixels>& bounds,
             const std::optional<Hitbox>& hitbox, Window& window, App& app,
             FnRef<void(const style::Style&, Window&, App&)> content);

  // The effective style: the base refined by the state's focus, hover, drag-over and active
  // styles. Only paint passes a hitbox.
  style::Style compute_style_internal(const Hitbox* hitbox, InteractiveElementState* state, Window& window, App& app);
  // The same without a copy when nothing refines the base: answers the cached base style, or
  // `refined`, filled with the refined copy.
  const style::Style& effective_style(const Hitbox* hitbox, InteractiveElementState* state, Window& window, App& app,
                                      std::optional<style::Style>& refined);
  // The base style for changing it (the elements' `style()`).
  StyleRefinement& base_style_for_update() {
    refined_base_style.reset();
    return *base_style;
  }
  style::Style compute_style(const GlobalElementId* global_id, const Hitbox* hitbox, Window& window, App& app);
  bool should_insert_hitbox(const style::Style& style, Window& window, App& app) const;
  // Brings the offset cell back into range (written in place) and answers it.
  Point<Pixels> clamp_scroll_position(const Bounds<Pixels>& bounds, const style::Style& style, Window& window);

  void write_a11y_info(accessibility::node::Node& node) const;
  // While the window builds its tree: the focus and active descendant this element stands for.
  void write_a11y_focus(const GlobalElementId* global_id, Window& window) const;

 private:
  void paint_mouse_listeners(const Hitbox& hitbox, InteractiveElementState* state, bool focused_at_paint,
                             Window& window, App& app);
  void paint_hover_group_handler(Window& window, App& app);
  void paint_scroll_listener(const Hitbox& hitbox, const style::Style& style, Window& window);
  void paint_keyboard_listeners(Window& window);
  void paint_tooltip_listeners(const Hitbox& hitbox, InteractiveElementState& state, Window& window);
  void prepaint_tooltip(InteractiveElementState& state, Window& window);
  static std::optional<uint64_t> set_tooltip_on_window(const Shared<std::optional<ActiveTooltip>>& cell,
                                                       Window& window);
};

}  // namespace zoda::element::interactivity

namespace zoda::element {
using interactivity::ClickEvent;
using interactivity::ClickKey;
using interactivity::DivInspectorState;
using interactivity::GroupHitboxes;
using interactivity::GroupStyle;
using interactivity::InteractiveElementState;
using interactivity::Interactivity;
using interactivity::KeyboardClick;
using interactivity::MouseClick;
}  // namespace zoda::element

namespace zoda {
using element::ClickEvent;
using element::Interactivity;
}  // namespace zoda
