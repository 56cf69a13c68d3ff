// One window: the platform window it drives, its root view, focus, the observers of its
// bounds, activation, appearance and focus, and the invalidator that decides when it needs a
// frame. The application owns every window and lends it out for one update at a time
// (zoda/app/app.h); nothing else holds a `Window`.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <source_location>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "zoda/app/entity_map.h"
#include "zoda/base/box.h"
#include "zoda/base/callback.h"
#include "zoda/base/error.h"
#include "zoda/fwd.h"
#include "zoda/base/geometry.h"
#include "zoda/gestures/touch.h"
#include "zoda/keymap/context.h"
#include "zoda/style/layout_engine.h"
#include "zoda/platform/input.h"
#include "zoda/platform/keystroke.h"
#include "zoda/platform/values.h"
#include "zoda/base/rc.h"
#include "zoda/image/rgba_image.h"
#include "zoda/scene/scene.h"
#include "zoda/base/shared_string.h"
#include "zoda/base/small_vec.h"
#include "zoda/text_system/font.h"
#include "zoda/view.h"
#include "zoda/window/frame/debug_overlay.h"
#include "zoda/window/input/dispatch_phase.h"
#include "zoda/window/frame/element_arena.h"
#include "zoda/window/frame/element_id.h"
#include "zoda/window/input/focus.h"
#include "zoda/async/time.h"
#include "zoda/window/frame/frame_position.h"
#include "zoda/window/handle.h"
#include "zoda/window/input/hitbox.h"

namespace zoda::action {
class Action;
}
namespace zoda::accessibility::tree {
struct ActionRequest;
}
namespace zoda::accessibility::node {
enum class A11yAction : uint8_t;
}
namespace zoda::accessibility {
using tree::ActionRequest;
}
namespace zoda::window::a11y {
class A11y;
}
namespace zoda::window {
using a11y::A11y;
}
namespace zoda::app {
class AsyncWindowContext;
}
namespace zoda::platform {
class PlatformDisplay;
enum class WindowKind : uint8_t;
enum class WindowBackgroundAppearance : uint8_t;
}  // namespace zoda::platform
namespace zoda::assets {
class RenderImage;
}
namespace zoda::element::img {
struct AnyImageCache;  // zoda/elements/image_cache.h
}
namespace zoda::style {
struct BoxShadow;
struct Style;
struct TextStyle;
struct TextStyleRefinement;
enum class CursorStyle : uint8_t;
}  // namespace zoda::style
namespace zoda::text_system {
class TextSystem;
class WindowTextSystem;
}
namespace zoda::platform::atlas {
class PlatformAtlas;
}
namespace zoda::platform::text_system {
class PlatformTextSystem;
enum class TextRenderingMode : uint8_t;
}
namespace zoda::window::dispatch {
class DispatchTree;
using DispatchNodeIndex = size_t;
struct Replay;
}
namespace zoda::app::context {
template <class T>
class Context;
}
namespace zoda::window::input_handler {
class InputHandler;
template <class V>
class ElementInputHandler;
}  // namespace zoda::window::input_handler
namespace zoda::window::a11y {
class A11y;
}
namespace zoda::inspector::conditional {
struct InspectorElementPath;
struct InspectorElementId;
}  // namespace zoda::inspector::conditional

namespace zoda::element::identity {
class GlobalElementId;
}
namespace zoda::element {
using identity::GlobalElementId;
}
namespace zoda {
using element::GlobalElementId;
}
namespace zoda::window::element_state {
struct ElementStateKey;
struct ElementStateCell;
// Where an element found one of its states in the frame being built: its later phases go
// straight to the cell while the frame's map has dropped no entry since.
struct ElementStateHint {
  ElementStateCell* cell = nullptr;
  uint64_t epoch = 0;
};
}
namespace zoda::window::tab_stop {
class TabStopMap;
}
namespace zoda::window {
using element_state::ElementStateCell;
using element_state::ElementStateHint;
using element_state::ElementStateKey;
using tab_stop::TabStopMap;
}

namespace zoda::window {

using app::entity_map::AccessedSet;

struct WindowOptions {
  // Where and how the window opens; the primary display's default bounds when absent.
  std::optional<platform::WindowBounds> window_bounds;
  std::optional<std::string> title;
  std::optional<platform::DisplayId> display_id;
  std::optional<std::string> app_id;
  bool focus = true;
  bool show = true;
  bool resizable = true;
  bool minimizable = true;
  // Passed to the platform unchanged; absent: a normal window.
  std::optional<platform::WindowKind> kind;
  std::optional<Size<Pixels>> window_min_size;
  bool is_movable = true;
  std::optional<std::string> tabbing_identifier;
  // Given to the platform when it opens the window (the X11 visual is chosen then) and again
  // once it is open; absent: opaque.
  std::optional<platform::WindowBackgroundAppearance> window_background;
  // The colour an opaque window shows before its first frame, 0xRRGGBB; absent: black.
  std::optional<uint32_t> background_rgb;
  // While the window is inactive (and no input burst runs), frames come no closer than this.
  std::optional<Duration> min_frame_interval;
};

// Where a window opens when its options give no bounds: 25 px right of and below `base` when
// the shifted window fits the visible area on both axes; an axis that would overflow snaps to
// the visible area's origin and the other keeps its coordinate. The variant of `base` is kept.
platform::WindowBounds cascade_window_bounds(const platform::WindowBounds& base, const Bounds<Pixels>& visible_area);

// A keystroke as interceptors and observers see it.
struct KeystrokeEvent {
  platform::keystroke::Keystroke keystroke;
  // The action a binding ran for it, while the observers run; none when no binding handled it.
  const action::Action* action = nullptr;
  // The key contexts of the focus path, outermost first.
  std::vector<KeyContext> context_stack;
  // False only when the keystroke went to text input without consulting the key bindings.
  bool consulted_bindings = true;
};

struct WindowFocusEvent {
  std::vector<FocusId> previous_focus_path;
  std::vector<FocusId> current_focus_path;
};

// How far a draw has come: notifications during a draw only mark their view.
enum class DrawPhase : uint8_t { None = 0, Prepaint = 1, Paint = 2, Focus = 3 };

// Decides whether a window needs a frame: a dirty flag, the views notified since the last draw,
// and the draw's phase. Shared between the window, its frame-request callback and the
// application, which invalidates the windows that last read a notified entity. Every access
// borrows the shared record; a nested access is fatal ("already borrowed").
class WindowInvalidator {
 public:
  WindowInvalidator();

  // Records the view. Outside a draw it also marks the window dirty, queues a notification of
  // the view and, on the first mark since the last draw, journals the frame as pending since
  // that mark and wakes the frame source; answers whether it did (false during a draw).
  bool invalidate_view(EntityId id, App& app) const;
  bool is_dirty() const;
  // True counts a mark and, when the window was clean, journals the frame as pending since the
  // first mark after the last draw and wakes the frame source; false only clears the flag (the
  // first mark's instant stays for the next draw).
  void set_dirty(bool dirty) const;
  // Wakes the platform's frame source, when one is installed.
  void wake_platform() const;
  void set_wake_hook(Callback<void()> hook) const;
  // The window whose frames the journal records as pending.
  void set_window_id(WindowId id) const;
  DrawPhase draw_phase() const;
  void set_draw_phase(DrawPhase phase) const;
  bool is_drawing() const { return draw_phase() != DrawPhase::None; }
  bool is_view_dirty(EntityId id) const;
  // Every invalidate_view and every set_dirty(true), never reset: input dispatch compares it
  // around an event.
  uint64_t invalidation_requests() const;
  // The draw takes the notified views and hands the emptied set back (its storage is reused).
  AccessedSet take_invalidated_views() const;
  void return_invalidated_views(AccessedSet emptied) const;
  // The draw takes the marks since the last draw and when the first came.
  std::pair<uint64_t, std::optional<Instant>> take_dirty_marks() const;
  friend bool ptr_eq(const WindowInvalidator& a, const WindowInvalidator& b) { return ptr_eq(a.state_, b.state_); }

 private:
  struct State {
    AccessedSet invalidated_views;
    std::optional<Rc<Callback<void()>>> wake_hook;
    WindowId window_id;
    uint64_t invalidation_requests = 0;
    uint64_t dirty_marks = 0;
    std::optional<Instant> dirty_since;
    DrawPhase draw_phase = DrawPhase::None;
    bool dirty = false;
  };
  Rc<RefCell<State>> state_;
};

namespace detail {
struct WindowState;
struct PaintState;
}  // namespace detail
struct PendingInputTimeout;
namespace frame {
struct Frame;
}
using frame::Frame;
using element::AnyElement;

class GlyphPainter;

// A box as `Window::paint_quad` draws it, in logical pixels.
struct QuadParams {
  Bounds<Pixels> bounds;
  Corners<Pixels> corner_radii;
  Background background;
  Edges<Pixels> border_widths;
  Hsla border_color;
  scene::BorderStyle border_style = scene::BorderStyle::Solid;
};

// A styled box as `Window::paint_box` draws it, in logical pixels: drop shadows, a background
// quad, inset shadows, the content, then a border quad.
struct BoxParams {
  Bounds<Pixels> bounds;
  Corners<Pixels> corner_radii;
  // The fill, when it shows; its quad's border colour is its base colour at alpha 0.
  const Background* background = nullptr;
  // The base colour of the fill (the first stop's colour of a gradient).
  Hsla background_base;
  std::span<const style::BoxShadow> shadows;
  // The border's colour when it shows, its widths and style; its quad's background is the
  // colour at alpha 0.
  const Hsla* border_color = nullptr;
  Edges<Pixels> border_widths;
  scene::BorderStyle border_style = scene::BorderStyle::Solid;
};

class Window {
 public:
  using ui_thread_only = void;
  using WindowCallback = Callback<bool(Window&, App&)>;
  using FocusCallback = Callback<bool(const WindowFocusEvent&, Window&, App&)>;

  // Places and opens the platform window, reads its state and installs its callbacks; no frame
  // is drawn, one is requested. Errors: "app is quitting" (nothing is opened), the platform's
  // own when it cannot open or map the window (the platform window is released).
  static Result<std::unique_ptr<Window>> new_window(AnyWindowHandle handle, WindowOptions options, App& app);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  AnyWindowHandle handle() const;
  WindowId window_id() const { return handle().window_id(); }
  const std::optional<AnyView>& root() const;
  void set_root(AnyView root);
  platform::PlatformWindow& platform_window() const;
  const WindowInvalidator& invalidator() const;

  // Asks the application to close the window at the end of the current update.
  void remove_window();
  bool is_removed() const;

  Bounds<Pixels> bounds() const;
  Size<Pixels> viewport_size() const;
  float scale_factor() const;
  platform::WindowAppearance appearance() const;
  std::optional<platform::DisplayId> display_id() const;
  bool is_window_active() const;
  // Brings the window to the front and gives it the input focus.
  void activate_window();

  // ---- focus

  std::optional<FocusId> focused_id() const;
  // A handle of the focused id; none when nothing is focused or the id was released.
  std::optional<FocusHandle> focused(const App& app) const;
  // Focuses the handle's id: clears the pending keystrokes, counts the change and refreshes;
  // focusing the focused id does nothing.
  void focus(const FocusHandle& handle);
  // Clears the pending keystrokes and the focus and refreshes; the change is counted only when
  // something was focused.
  void blur();
  uint64_t focus_counter() const;
  // Whether `parent`'s element is `child`'s or encloses it in the rendered frame; false when
  // either has no node there or the focused id was released.
  bool focus_contains(FocusId parent, FocusId child, const App& app) const;
  // The focus path just lost, while the focus-lost listeners run; empty otherwise.
  const std::vector<FocusId>& focus_lost_path() const;

  // ---- actions (zoda/window/input/actions.cpp)

  // Dispatches the action at the end of the current effect cycle to the element focused now (the
  // root when nothing is, or when that element is gone from the rendered frame by then).
  void dispatch_action(std::unique_ptr<action::Action> action, App& app,
                       std::source_location caller = std::source_location::current());
  // Delivers the action now along the path from the root to `node` of the rendered frame: the
  // App's capture listeners, the nodes' capture listeners root first, their bubble listeners
  // back to the root, then the App's bubble listeners newest first. A bubble listener handles
  // the action unless it calls `App::propagate`. Afterwards `App::propagates_event` is false
  // exactly when someone handled it.
  void dispatch_action_on_node(dispatch::DispatchNodeIndex node, const action::Action& action, App& app);
  // Whether an element on the focus path listens for the action (the App's listeners are the
  // App's business).
  bool is_action_available(const action::Action& action, const App& app) const;
  // `listener(const A&, Window&, App&)` for actions of type A that reach the element being
  // painted, in the bubble phase.
  template <class A, class F>
  void on_action(F listener) {
    add_action_listener(type_id<A>(), [listener = std::move(listener)](const action::Action& action, DispatchPhase phase,
                                                                       Window& window, App& app) mutable {
      // The tree calls it with actions of type A only; the cast depends on A, so this header
      // needs no complete Action.
      if (phase == DispatchPhase::Bubble) listener(static_cast<const A&>(action), window, app);
    });
  }
  // Called with actions of `action_type` only, in both phases.
  void add_action_listener(TypeId action_type,
                           Callback<void(const action::Action&, DispatchPhase, Window&, App&)> listener);
  // A listener `(const E&, Window&, App&)` that calls `(view.*method)(event, window, cx)` in an
  // update of the view, holding the view weakly: nothing happens once it is released.
  template <class V, class E>
  Callback<void(const E&, Window&, App&)> listener_for(const Entity<V>& view,
                                                       void (V::*method)(const E&, Window&, app::context::Context<V>&));
  // (defined in zoda/window/window_handles.h; handle_input in zoda/window/input/input_handler.h)
  // During paint: the text input of the focused element for this frame. Nothing when `handle`
  // is not the focused one. The last handler registered in a frame goes to the platform window.
  template <class V>
  void handle_input(const FocusHandle& handle, input_handler::ElementInputHandler<V> handler, App& app);
  void handle_input_boxed(const FocusHandle& handle, std::unique_ptr<input_handler::InputHandler> handler, App& app);

  // Wraps a listener of events of type E into one of any event: other types pass it by.
  template <class E, class F>
  static auto typed_event_listener(F listener) {
    return [listener = std::move(listener)](AnyRef event, DispatchPhase phase, Window& window, App& app) mutable {
      if (const E* typed = event.downcast<E>()) listener(*typed, phase, window, app);
    };
  }

  // ---- keys (zoda/window/input/key_input.cpp)

  // `listener(const E&, DispatchPhase, Window&, App&)` for key events of type E (KeyDownEvent or
  // KeyUpEvent) that reach the element being painted, in capture and bubble phase.
  template <class E, class F>
  void on_key_event(F listener) {
    add_key_listener(typed_event_listener<E>(std::move(listener)));
  }
  void add_key_listener(Callback<void(AnyRef event, DispatchPhase phase, Window& window, App& app)> listener);
  // The key contexts on the focus path of the rendered frame, outermost first.
  std::vector<KeyContext> context_stack() const;
  // The window's key path for a key-down, key-up or modifiers change: modifier taps, keystroke
  // interceptors, multi-keystroke bindings and their one-second time-out, actions, key
  // listeners, modifier listeners and keystroke observers.
  void dispatch_key_event(AnyRef event, App& app);
  // The keystrokes of an unfinished multi-keystroke binding.
  std::span<const platform::keystroke::Keystroke> pending_keystrokes() const;
  // Holds the keystrokes back as typed under the current focus, without a time-out.
  void set_pending_keystrokes(std::vector<platform::keystroke::Keystroke> keystrokes);
  // Whether keystrokes are held back for the element focused now (then the input method is not
  // preferred for printable keys, so that the next key reaches the bindings).
  bool has_pending_input_for_focus() const;
  // Drops the held-back keystrokes without replaying them; the pending-input observers hear of it
  // in a later update of the window.
  void clear_pending_keystrokes(App& app);
  void clear_pending_keystrokes();
  // Called whenever keystrokes are held back, replayed, resolved or dropped.
  Subscription observe_pending_input(WindowCallback callback);

  // ---- observers, each answering whether it stays

  Subscription observe_bounds(WindowCallback callback);
  Subscription observe_activation(WindowCallback callback);
  // Told when the pointer enters or leaves the window (`is_hovered` answers which).
  Subscription observe_hover(WindowCallback callback);
  Subscription observe_appearance(WindowCallback callback);
  Subscription on_focus_lost(WindowCallback callback);
  // Inactive until the returned action runs.
  std::pair<Subscription, Callback<void()>> new_focus_listener(FocusCallback callback);
  std::pair<Subscription, Callback<void()>> new_focus_lost_listener(WindowCallback callback);

  // At the end of a frame, with the focus path and active state the replaced frame had: when
  // either changed, runs the focus-lost listeners if the focus went away, then the focus
  // listeners (a path is empty for an inactive window). Paths end with the focused element.
  void emit_focus_changes(const std::vector<FocusId>& previous_path, bool was_active,
                          const std::vector<FocusId>& current_path, App& app);

  // ---- element ids and element context stacks
  //
  // While elements request layout, prepaint and paint, ancestors push context for the length of
  // a callback and descendants read the top; every getter has a default for the empty stack.
  // The scoped setters run `f(window)` between the push and the pop (the pop also runs when `f`
  // unwinds) and answer what `f` answered.

  // The ids of the named elements being entered, root first.
  std::span<const ElementId> element_id_stack() const;
  void push_element_id(ElementId id);
  // The same, for an id whose hash is known already (a component's name, entered in every phase).
  void push_element_id(ElementId id, size_t hash);
  // Pushes the last id of `path`, an element's own path made over the same stack in an earlier
  // phase: asked for again, the path is then not looked up.
  void push_element_path(const GlobalElementId& path);
  void pop_element_id();
  // The stack as a global id; each entry is looked up once while it stays on the stack.
  GlobalElementId element_id_path();
  // ---- the inspector (zoda/window/inspector.cpp; the entity is zoda/inspector/conditional.h)

  // Numbers an inspector path within the frame being drawn: 0 for the first of equal paths and
  // locations, then 1, and so on; the counts restart with every frame.
  inspector::conditional::InspectorElementId build_inspector_element_id(inspector::conditional::InspectorElementPath path);
  bool has_inspector() const;
  // Installs (or removes) the inspector entity and refreshes the window.
  void set_inspector(std::optional<AnyEntity> inspector);
  const std::optional<AnyEntity>& inspector() const;
  // Whether the installed inspector is choosing an element (reading it marks it accessed). A
  // draw reads the flag once at its start and answers that throughout, so a cached view's layout
  // and paint always agree.
  bool is_inspector_picking(App& app) const;
  // While the inspector picks: `hitbox` of the frame being built belongs to the element `id`.
  void insert_inspector_hitbox(HitboxId hitbox, const inspector::conditional::InspectorElementId* id, App& app);
  // The element the inspector would pick at `pick_depth` (none: not picking) among the hitboxes
  // under the pointer (the last hit test): from the depth's place on, the first hitbox `frame`
  // knows an element of.
  std::optional<std::pair<HitboxId, inspector::conditional::InspectorElementId>> hovered_inspector_hitbox(
      std::optional<float> pick_depth, const Frame& frame) const;
  // `f(std::optional<T>& state, Window&)` with the inspector's state of type T for the element
  // `id`, only when the inspector is installed and `id` is its active element; a state left in
  // `state` is kept. Answers f's result (for a void f whether it ran), none when it did not run.
  // Defined in zoda/inspector/inspector_state.h.
  template <class T, class F>
  auto with_inspector_state(const inspector::conditional::InspectorElementId* id, App& app, F&& f);
  bool with_inspector_state_erased(const inspector::conditional::InspectorElementId* id, App& app, TypeId type,
                                   FnRef<void(std::optional<Box>&, Window&)> f);

  // The default text style refined by every pushed refinement, bottom first.
  style::TextStyle text_style() const;
  // The current text style's line height in pixels, rounded to whole pixels (halves away from 0).
  Pixels line_height() const;
  // The top rem-size override, else the base rem size (16 px until set).
  Pixels rem_size() const;
  void set_rem_size(Pixels size);
  // The absolute offset of the element being drawn; (0, 0) outside any.
  Point<Pixels> element_offset() const;
  // The clip of the element being drawn; the whole viewport outside any.
  scene::ContentMask<Pixels> content_mask() const;
  // The product of the opacities of the painting ancestors.
  float element_opacity() const;
  // The image cache of the nearest ancestor that has one.
  const element::img::AnyImageCache* image_cache() const;
  // The view being rendered; fatal outside a view's layout, prepaint or paint.
  EntityId current_view() const;
  // The loaded asset, or nothing while it loads (the current view is then notified once the load
  // ends). Defined in zoda/window/frame/use_asset.h.
  template <class A>
  std::optional<typename A::Output> use_asset(const typename A::Source& source, App& app);

  template <class F>
  decltype(auto) with_text_style(const style::TextStyleRefinement* style, F&& f) {
    if (!style) return f(*this);
    push_text_style(*style);
    StackPop pop{this, &Window::pop_text_style};
    return f(*this);
  }
  // Relative to the current offset; (0, 0) (either zero) pushes nothing.
  template <class F>
  decltype(auto) with_element_offset(Point<Pixels> offset, F&& f) {
    if (offset.x.value == 0 && offset.y.value == 0) return f(*this);
    Point<Pixels> base = element_offset();
    return with_absolute_element_offset(Point<Pixels>{base.x + offset.x, base.y + offset.y}, std::forward<F>(f));
  }
  template <class F>
  decltype(auto) with_absolute_element_offset(Point<Pixels> offset, F&& f) {
    push_element_offset(offset);
    StackPop pop{this, &Window::pop_element_offset};
    return f(*this);
  }
  // The mask is intersected with the current one before it is pushed.
  template <class F>
  decltype(auto) with_content_mask(std::optional<scene::ContentMask<Pixels>> mask, F&& f) {
    if (!mask) return f(*this);
    push_content_mask(*mask);
    StackPop pop{this, &Window::pop_content_mask};
    return f(*this);
  }
  // `Cache` is `element::img::AnyImageCache` (generic only so that this header need not see it).
  template <class Cache, class F>
  decltype(auto) with_image_cache(std::optional<Cache> cache, F&& f) {
    if (!cache) return f(*this);
    push_image_cache(std::move(*cache));
    StackPop pop{this, &Window::pop_image_cache};
    return f(*this);
  }
  // Multiplies the element opacity by `factor` for the callback (no clamping: readers clamp).
  template <class F>
  decltype(auto) with_element_opacity(std::optional<float> factor, F&& f) {
    if (!factor) return f(*this);
    OpacityRestore restore{this, push_element_opacity(*factor)};
    return f(*this);
  }
  // The rem size of a deferred draw, captured when it was deferred.
  template <class F>
  decltype(auto) with_rem_size(std::optional<Pixels> rem_size, F&& f) {
    if (!rem_size) return f(*this);
    push_rem_size(*rem_size);
    StackPop pop{this, &Window::pop_rem_size};
    return f(*this);
  }
  // The view whose layout, prepaint or paint runs in the callback.
  template <class F>
  decltype(auto) with_rendered_view(EntityId view, F&& f) {
    push_rendered_view(view);
    StackPop pop{this, &Window::pop_rendered_view};
    return f(*this);
  }

  // The stacks' own pushes and pops, for the scoped setters above and the frame cycle. A pop of
  // an empty stack does nothing.
  void push_text_style(const style::TextStyleRefinement& style);
  void pop_text_style();
  void push_element_offset(Point<Pixels> absolute_offset);
  void pop_element_offset();
  void push_content_mask(scene::ContentMask<Pixels> mask);
  void pop_content_mask();
  void push_image_cache(element::img::AnyImageCache cache);
  void pop_image_cache();
  void push_rem_size(Pixels rem_size);
  void pop_rem_size();
  void push_rendered_view(EntityId view);
  void pop_rendered_view();
  // Multiplies the opacity and answers the value to restore.
  float push_element_opacity(float factor);
  void restore_element_opacity(float saved);

  // ---- accessibility

  A11y& a11y();
  // The application's accessibility switch when the window opened: a disabled window never
  // offers a tree.
  bool is_a11y_disabled() const;
  // An assistive client listens (set by the platform's handlers, from any thread).
  bool is_a11y_active() const;
  // Whether the frame being drawn builds the tree (the frame cycle sets it at each draw).
  bool is_a11y_building() const;
  void set_a11y_building(bool building);
  // An assistive client's action request, on the UI thread: the node's handlers of the kind run
  // in order; without one, click presses and releases the left button at the centre of the
  // node's element, focus focuses its element, blur blurs the window, anything else is logged.
  void handle_a11y_action(const accessibility::ActionRequest& request, App& app);
  // Runs `handler` when an assistive client asks the node for the action, until the next frame.
  void on_a11y_action(uint64_t node_id, accessibility::node::A11yAction action,
                      Callback<void(std::optional<std::string> data, Window&, App&)> handler);

  // ---- painting (zoda/window/frame/paint.cpp)
  // Vector and sprite primitives for the frame being built. They read the element context
  // (content mask, element opacity) and the scale factor, round logical pixels to device pixels
  // and insert into `next_frame_scene()`.

  scene::Scene& next_frame_scene();
  const std::shared_ptr<platform::atlas::PlatformAtlas>& sprite_atlas() const;
  text_system::WindowTextSystem& text_system() const;
  platform::text_system::TextRenderingMode text_rendering_mode() const;
  void set_text_rendering_mode(platform::text_system::TextRenderingMode mode);

  // One to four quads: a box whose background is invisible is split into strips around its
  // interior so the hole is never shaded.
  void paint_quad(const QuadParams& quad);
  // The shadows of the list whose `inset` is false, or true, around or inside the element box.
  void paint_drop_shadows(const Bounds<Pixels>& bounds, const Corners<Pixels>& corner_radii,
                          std::span<const style::BoxShadow> shadows);
  void paint_inset_shadows(const Bounds<Pixels>& bounds, const Corners<Pixels>& corner_radii,
                           std::span<const style::BoxShadow> shadows);
  // What lies beneath a box's content, as `paint_drop_shadows`, `paint_quad` (only when
  // `with_background`) and `paint_inset_shadows` paint it one after the other with the box's
  // bounds and radii (those of `box`): the same records in the same orders, with the context
  // read once and the orders found in one search beneath them all.
  void paint_box_below(const QuadParams& box, bool with_background, std::span<const style::BoxShadow> shadows);
  // A whole styled box around its content, as `paint_drop_shadows`, `paint_quad` (the
  // background), `paint_inset_shadows`, `content` and `paint_quad` (the border) paint it one after
  // the other: the same records in the same orders. When the content paints nothing, the
  // context is read once and the border filed with the box, its order known from the box's.
  void paint_box(const BoxParams& box, App& app, FnRef<void(Window&, App&)> content);
  // The underline record for text at `origin`; the caller inserts it.
  scene::Underline underline(Point<Pixels> origin, Pixels width, const text_system::UnderlineStyle& style) const;
  void paint_strikethrough(Point<Pixels> origin, Pixels width, const text_system::StrikethroughStyle& style);
  void paint_path(scene::Path<Pixels> path, const Background& color);
  void paint_path(scene::Path<Pixels> path, Hsla color);
  // Runs `f(Window&)` with everything it paints clipped into one layer of the bounds (no layer
  // when the bounds lie outside the content mask); returns its result.
  template <class F>
  decltype(auto) paint_layer(const Bounds<Pixels>& bounds, F&& f) {
    if (!push_paint_layer(bounds)) return f(*this);
    StackPop pop{this, &Window::pop_paint_layer};
    return f(*this);
  }

  // Sprites from the atlas, rasterised on the first use of their key. Errors of the text system,
  // the atlas and the SVG renderer are returned; nothing is painted then.
  Result<void> paint_glyph(Point<Pixels> origin, FontId font_id, GlyphId glyph_id, Pixels font_size, Hsla color);
  // For painting many glyphs at once (a line): `paint_glyph` with what every glyph shares read
  // once. Use it only while the element context and the window's painting state stay as they
  // were when it was made.
  GlyphPainter glyph_painter();
  Result<void> paint_emoji_with_color(Point<Pixels> origin, FontId font_id, GlyphId glyph_id, Pixels font_size,
                                      Hsla color);
  // `bounds`: where the image may show; `image_bounds`: where the whole fitted image lies.
  Result<void> paint_image(const Bounds<Pixels>& bounds, const Bounds<Pixels>& image_bounds,
                           const Corners<Pixels>& corner_radii, std::shared_ptr<const assets::RenderImage> image,
                           size_t frame_index, bool grayscale);
  // An icon rasterised at twice its shown size and centred on `bounds`; from `bytes` when given,
  // else from the application's assets by `path`.
  Result<void> paint_svg(const Bounds<Pixels>& bounds, const SharedString& path,
                         std::optional<std::span<const uint8_t>> bytes, const scene::TransformationMatrix& transformation,
                         Hsla color, App& app);
  // Removes every rasterisation of the icon and refreshes the window.
  void invalidate_svg(const SharedString& path);

  // ---- tasks

  // `f(AsyncWindowContext) -> Async<R>` as a foreground task of this window (zoda/app/async_app.h).
  template <class F>
  auto spawn(App& app, F f);

  platform::WindowVisibility visibility() const;

  // ==== platform callbacks and window operations (zoda/window/callbacks.cpp) ====
  //
  // The platform window reaches the window only through the callbacks `new_window` installs:
  // each goes through one application update of the window and, when the application is gone,
  // busy, quitting or the window closed, logs why and answers a neutral value.

  // Platform reports: re-read the state and run the matching observers.
  // Activation: the state, the activation observers, then `bounds_changed` and a refresh.
  void activation_changed(bool active, App& app);
  // Scale, size, display and pointer re-read; refreshes, then the bounds observers.
  void bounds_changed(App& app);
  // The appearance re-read and the appearance observers; no refresh.
  void appearance_changed(App& app);
  // Re-reads the visibility; on a change the visibility observers run. Answers whether it changed.
  bool refresh_visibility(App& app);
  // Hover: the state and a refresh; on a change, then the hover observers.
  void hover_changed(bool hovered, App& app);
  bool is_hovered() const;
  // The area of the first window-control hitbox under the pointer in the rendered frame.
  std::optional<WindowControlArea> window_control_area() const;
  // Asked when the user closes the window: false keeps it open. Replaces an earlier callback;
  // when the callback cannot run (application gone, busy or quitting) the window closes.
  void on_window_should_close(App& app, Callback<bool(Window&, App&)> callback);

  platform::WindowBounds inner_window_bounds() const;
  bool is_maximized() const;
  // Who draws the window's frame, and the room a client-side frame keeps around the content.
  platform::WindowDecorations window_decorations() const;
  bool is_fullscreen() const;
  void zoom_window();
  void minimize_window();
  void toggle_fullscreen();
  void start_window_move();
  // The platform's title-bar double click, with whether the window may zoom and minimize.
  void titlebar_double_click();
  // The display the window is on, while it is connected.
  std::shared_ptr<platform::PlatformDisplay> display(App& app) const;
  // The rendered frame as an image: "no window frame has been rendered yet" before the first
  // frame, "window size or scale changed; wait for the next frame" until a frame of the new size
  // or scale is drawn.
  Result<RgbaImage> render_to_image() const;
  app::AsyncWindowContext to_async(App& app) const;

  // ==== subscriptions and deferred work (zoda/window/window_handles.h) ====

  // `f(Entity<V>, const E&, Window&, App&)` for every event E the emitter emits, inside an update
  // of this window. Ends at the first event after the emitter was released or the window closed.
  template <class E, class V, class F>
  Subscription subscribe(const Entity<V>& emitter, App& app, F f);
  // `f(Window&, App&)` in an update of this window at the end of the current effect cycle; never
  // when the window closed meanwhile.
  template <class F>
  void defer(App& app, F f);

  // ==== the frame cycle (zoda/window/frame/frame_cycle.cpp, layout.cpp, frame_request.cpp) ====
  //
  // A window holds two frames: the rendered one (what the screen shows and input is tested
  // against) and the next one, which a draw builds from the root view and then swaps in.

  // The frame being built and the frame last drawn (zoda/window/frame/frame.h).
  Frame& next_frame();
  Frame& rendered_frame();
  // Draws one frame: lays out, prepaints and paints the root view, the deferred draws and the
  // overlay into the next frame, swaps it in and runs the end-of-frame work. The caller clears
  // the element arena with the token after presenting.
  ArenaClearNeeded draw(App& app);
  // Hands the rendered frame's scene to the platform window.
  void present();
  uint64_t draw_count() const;
  // The durations of the last draws (at most 1,000, oldest first) and the frames drawn.
  std::vector<Duration> frame_time_history() const;
  uint64_t frames_drawn() const;
  // The viewport size and scale factor of the rendered frame; none before the first draw.
  std::optional<std::pair<Size<Pixels>, float>> rendered_geometry() const;
  // Replaces the root view (the previous one is released) and refreshes the window.
  void replace_root_view(AnyView root);
  // Runs `f(Window&)`, which answers a Result or an optional; when it fails, everything the
  // attempt appended to the next frame (hitboxes, tooltips, deferred draws, element-state
  // accesses, dispatch nodes, line layouts) is dropped again.
  template <class F>
  decltype(auto) transact(F&& f) {
    PrepaintPosition start = prepaint_index();
    decltype(auto) result = f(*this);
    if (!result) truncate_to(start);
    return result;
  }

  // Removes every frame of the image from the sprite atlas.
  Result<void> drop_image(std::shared_ptr<const assets::RenderImage> image);

  // The next draw renders every view again (nothing during a draw).
  void refresh();
  bool is_refreshing() const;
  // Whether this draw renders every view, self-contained cached views too: it began refreshing.
  bool is_redrawing_whole() const;
  // Sets the flag during a draw and answers its old value: while a cached view renders, every
  // cached view inside it renders too.
  bool set_refreshing(bool refreshing);
  // During a draw: whether the view notified since the last draw or encloses one that did.
  bool is_view_dirty(EntityId view) const;
  // Runs `callback` at the next frame request, before the draw.
  void on_next_frame(Callback<void(Window&, App&) &&> callback);
  // Notifies the current view at the next frame and asks the platform for one.
  void request_animation_frame();
  // Dirty, drawn and not presented, or callbacks waiting for the next frame.
  bool needs_frame() const;
  // The minimum spacing of frames while the window is inactive (none: no throttle).
  void set_min_frame_interval(std::optional<Duration> interval);
  // An input that raised the invalidation count arrived now: six within 100 ms keep frames
  // presented for a second.
  void record_input_burst(Instant now);

  // ---- layout requests (zoda/window/frame/layout.cpp)

  // A layout node for `style` with `children` in order (a leaf without), at the current rem size.
  layout_engine::LayoutId request_layout(const style::Style& style, std::span<const layout_engine::LayoutId> children,
                                         App& app);
  // A leaf whose content `measure` sizes when the layout is computed.
  layout_engine::LayoutId request_measured_layout(const style::Style& style, layout_engine::MeasureCallback measure,
                                                  App& app);
  // Lays out the tree below `id` in `available`; the engine is lent out meanwhile, so measure
  // callbacks may use the window but not its layout.
  void compute_layout(layout_engine::LayoutId id, Size<layout_engine::AvailableSpace> available, App& app);
  // The node's bounds in window coordinates: the engine's bounds moved by the current element
  // offset snapped to device pixels (nearest, halves toward zero).
  Bounds<Pixels> layout_bounds(layout_engine::LayoutId id);
  // Makes the root node's automatic width and height fill `size`.
  void stretch_auto_size_to_fill(layout_engine::LayoutId id, Size<Pixels> size);

  // ---- prepaint and paint positions, replay of the rendered frame's ranges

  PrepaintPosition prepaint_index();
  PaintPosition paint_index();
  // Appends the rendered frame's entries between the two positions to the next frame: copies of
  // what owns no callback, the rest moved (a range replays once). A range outside the rendered
  // frame's lists is fatal.
  void reuse_prepaint(const PrepaintRange& range);
  void reuse_paint(const PaintRange& range);
  // Draws `element` after the main tree at `absolute_offset`, lower priorities first and equal
  // ones in queue order, clipped by `content_mask` when given. Fatal outside a view or a
  // dispatch node.
  void defer_draw(AnyElement element, Point<Pixels> absolute_offset, uint64_t priority,
                  std::optional<scene::ContentMask<Pixels>> content_mask = std::nullopt);
  // A hitbox of the next frame with a new id, the given bounds and the current content mask.
  Hitbox insert_hitbox(const Bounds<Pixels>& bounds, HitboxMode mode);
  // During prepaint: asks the scrolling ancestor (a list) to bring `bounds` into view; a later
  // request replaces an earlier one until the ancestor takes it.
  void request_autoscroll(const Bounds<Pixels>& bounds);
  std::optional<Bounds<Pixels>> take_autoscroll();
  // A tooltip for the frame being built: `view` placed near `mouse_position` and drawn while
  // `check` answers true for the bounds it is given; answers the request's id, never reused.
  uint64_t set_tooltip(AnyView view, Point<Pixels> mouse_position,
                       Callback<bool(const Bounds<Pixels>& bounds, Window& window, App& app)> check);
  // The bounds and request id of the tooltip the rendered frame shows.
  std::optional<std::pair<Bounds<Pixels>, uint64_t>> tooltip_bounds() const;
  // A prompt the window draws over its root view at the root's size, in place of a drag preview
  // or tooltip (none: no prompt); refreshes the window. While one shows, presses outside an
  // element are not reported to it.
  void set_prompt(std::optional<AnyView> prompt);
  bool has_prompt() const;
  // The last hit test of the pointer.
  const HitTest& mouse_hit_test() const;
  Point<Pixels> mouse_position() const;
  // A cursor for the whole window in the next frame (requests with a hitbox are per element).
  void set_window_cursor_style(style::CursorStyle style);

  // Declares the element being prepainted as the handle's; when the window focuses the handle,
  // the frame being built shows that focus.
  void set_focus_handle(const FocusHandle& handle);
  // The key-dispatch tree of the frame being built.
  dispatch::DispatchTree& next_frame_dispatch_tree();
  // The focused element, once prepaint found it in the frame being built.
  std::optional<FocusId> next_frame_focus() const;
  void set_next_frame_focus(std::optional<FocusId> focus);
  // Starts building a frame's elements outside a draw: the layout nodes, dispatch nodes and
  // focus of the frame being built are forgotten, and the accessibility tree is built when
  // `build_a11y`.
  void begin_element_frame(bool build_a11y, App& app);

  // ---- element state (zoda/window/frame/element_state.h, element_state.cpp)
  //
  // One value per element global id and state type, kept from frame to frame while the element
  // asks for it. The templates are defined in zoda/window/frame/element_state.h.

  // Records the access and answers the cell stored in the frame being built, moving it over from
  // the rendered frame first when only that one has it; null when neither has one. The cell
  // stays in its map entry (entries never move), so lending its value costs no map update.
  // With a hint, an element's later phases in the same frame skip the lookup.
  ElementStateCell* find_element_state(const GlobalElementId& id, TypeId type, ElementStateHint* hint = nullptr);
  // Drops the cell of the frame being built, after a lend that unwound.
  void drop_element_state(const GlobalElementId& id, TypeId type);
  // Stores the cell in the frame being built; answers the cell it replaced.
  std::optional<Box> insert_element_state(ElementStateKey key, Box cell);
  // Stores a new cell in the frame being built in place of any there, and answers it.
  ElementStateCell& create_element_state(ElementStateKey key, Box value);
  // Points the frame's last access at the cell stored for it after the access found none.
  void note_accessed_cell(const ElementStateKey& key, ElementStateCell& cell);
  // `f(std::optional<S>, Window&) -> std::pair<R, S>`: lends the stored S (none the first time)
  // and stores the one returned; answers R.
  template <class S, class F>
  auto with_element_state(const GlobalElementId& id, F&& f, ElementStateHint* hint = nullptr);
  // `f(std::optional<std::optional<S>>, Window&) -> std::pair<R, std::optional<S>>`: the outer
  // optional is absent without an id, when nothing is kept.
  template <class S, class F>
  auto with_optional_element_state(const GlobalElementId* id, F&& f, ElementStateHint* hint = nullptr);
  // `f(S&, Window&) -> R`: lends the stored S where it lies (a default S the first time), for
  // states that are large or asked for several times per frame; answers R.
  template <class S, class F>
  decltype(auto) with_element_state_in_place(const GlobalElementId& id, F&& f, ElementStateHint* hint = nullptr);
  // The entity kept under `key` below the current element-id path, created with
  // `init(Window&, Context<S>&) -> S` on first use and observed for the current view.
  template <class S, class K, class I>
  Entity<S> use_keyed_state(K&& key, App& app, I init);
  // The same state read where it is kept: `read(const S&) -> R` is answered, and no handle to
  // the entity is made or dropped on the way.
  template <class S, class K, class I, class F>
  auto read_keyed_state(K&& key, App& app, I init, F&& read);
  // Every notification of the entity notifies the view, for as long as the entity lives.
  static void observe_keyed_state(const AnyEntity& entity, EntityId view, App& app);
  // What both keyed-state forms share: `f(const Entity<S>&) -> R` on the kept entity.
  template <class S, class K, class I, class F>
  auto with_keyed_state(K&& key, App& app, I& init, F&& f);
  // The accessed keys of the frame being built so far: a mark for cached views.
  size_t accessed_element_states_len() const;
  // Appends the rendered frame's accessed keys [start, end) to the frame being built, so their
  // states carry over although no element asked for them.
  void replay_accessed_element_states(size_t start, size_t end);

  // ---- tab order (zoda/window/input/tab_stop.h)

  // The tab order being recorded by the frame being built.
  TabStopMap& next_frame_tab_stops();
  // Focuses the tab stop after (before) the focused element in the rendered frame's tab order,
  // wrapping around; the first (last) one when nothing painted there is focused. Nothing
  // changes when that frame painted no tab stop.
  void focus_next(App& app);
  void focus_prev(App& app);

  // End of a frame: the states accessed in it carry over; it becomes the rendered frame, and
  // what the frame before kept and nobody accessed is dropped with it.
  void finish_frame_records();

  // ==== hit testing (zoda/window/input/hitbox.cpp) ====
  //
  // Hover and scroll queries live on `Hitbox`; these are the window's side of them.

  // A hitbox that counts as hovered whatever the hit test says; every mouse up clears it.
  std::optional<HitboxId> hover_override_hitbox() const;
  void set_hover_override_hitbox(std::optional<HitboxId> hitbox);
  // Declares `hitbox` as the title-bar area `area` of an undecorated window (next frame).
  void insert_window_control_hitbox(WindowControlArea area, const Hitbox& hitbox);

  // ==== input dispatch (zoda/window/input/input_dispatch.cpp) ====

  // Dispatches one platform event: keys to the key dispatch (after a draw when the window is
  // dirty), pointer events and file drags to the mouse listeners of the rendered frame. Answers
  // whether the event propagated and whether a listener prevented its default.
  DispatchEventResult dispatch_event(PlatformInput input, App& app);
  // Hit-tests the pointer, then runs the rendered frame's mouse listeners with `event`, and those
  // of the pointer gesture in progress after them: capture from the first installed, bubble from
  // the last, until one stops propagation. A press begins or joins the gesture; the release of
  // its last button ends it.
  void dispatch_mouse_event(AnyRef event, App& app);
  // Where key events and modifier changes go once the window is current, in place of the
  // window's own key path (`dispatch_key_event`), when set.
  using KeyDispatch = Rc<Callback<void(AnyRef event, Window& window, App& app)>>;
  void set_key_dispatch(std::optional<KeyDispatch> dispatch);
  // Runs `listener` with each modifier change that reaches the element being painted.
  void on_modifiers_changed(Callback<void(const platform::input::ModifiersChangedEvent&, Window&, App&)> listener);
  Modifiers modifiers() const;
  bool capslock() const;
  // How the user last gave input: mouse, keyboard or touch.
  InputModality input_modality() const;
  // Asks later listeners and the window to skip their default handling of the current event.
  void prevent_default();
  bool default_prevented() const;
  // `style` while the hitbox is hovered (next frame).
  void set_cursor_style(style::CursorStyle style, const Hitbox& hitbox);
  // The rendered frame's cursor: the last window-wide request, else the last request of a hovered
  // hitbox, else the arrow.
  style::CursorStyle resolved_cursor_style() const;
  // Whether six invalidating inputs arrived within 100 ms less than a second before `now`.
  bool is_in_input_burst(Instant now) const;

  // ==== touch (zoda/window/input/touch.cpp) ====

  // A touch point: fed to the gesture recogniser, whose gestures are dispatched; a fresh contact
  // is first offered as a touch drag, and its long-press timer started.
  void dispatch_touch_event(const TouchEvent& event, App& app);
  // A recognised gesture to the mouse listeners: a tap as a mouse down and up, a pan as a scroll,
  // long presses and touch drags as their own events, which a listener claims by preventing the
  // default of the started one.
  void dispatch_recognized_touch_gesture(const RecognizedTouchGesture& gesture, App& app);
  // Advances the running fling at the next frame, and asks for that frame.
  void schedule_touch_momentum_tick();
  const gestures::TouchGestureRecognizer& gesture_recognizer() const;
  // The view that took the current long press, if one says so.
  std::optional<EntityId> long_press_owner() const;
  void set_long_press_owner(std::optional<EntityId> owner);

  // ==== mouse listeners (zoda/window/input/mouse_listeners.cpp) ====

  // Installs `listener` for events of type `E` in the frame being painted; it runs in both phases
  // while that frame is the rendered one, outer elements first in the capture phase.
  template <class E, class F>
  void on_mouse_event(F listener) {
    // Built where it is stored: every painted element installs several of these each frame.
    next_frame_mouse_listeners().emplace_back(std::in_place, typed_event_listener<E>(std::move(listener)));
  }
  void add_mouse_listener(Callback<void(AnyRef event, DispatchPhase phase, Window& window, App& app)> listener);
  // Installs `listener` for events of type `E` for the rest of the pointer gesture in progress
  // (from a press until the release of the last button held): it sees the events after the one
  // being dispatched, up to that release, whatever frames are drawn meanwhile; it runs after the
  // rendered frame's listeners when capturing and before them when bubbling. An element that
  // starts dragging on a press registers its move and release listeners so, and sees the moves
  // and the release that come before its next frame. Outside a gesture it is dropped.
  template <class E, class F>
  void on_gesture_mouse_event(F listener) {
    add_gesture_mouse_listener(typed_event_listener<E>(std::move(listener)));
  }
  void add_gesture_mouse_listener(
      Callback<void(AnyRef event, DispatchPhase phase, Window& window, App& app)> listener);
  // A pointer gesture is in progress: a button is held.
  bool in_pointer_gesture() const;
  // The listener list of the frame being painted, in installation order.
  std::vector<std::optional<Callback<void(AnyRef event, DispatchPhase phase, Window& window, App& app)>>>&
  next_frame_mouse_listeners();

  // ==== the debug frame overlay (zoda/window/frame/debug_overlay.cpp) ====

  // Off, the last frame time, or the full panel, drawn over every frame.
  void set_debug_overlay_mode(DebugOverlayMode mode);
  const DebugFrameOverlay& debug_overlay() const;

 private:
  void hand_drag_to_platform(App& app);
  void dispatch_to_mouse_listeners(AnyRef event, App& app);
  // ---- touch
  Task<void> start_long_press_timer(uint64_t touch_id, Instant deadline, App& app);
  void fire_long_press(uint64_t touch_id, App& app);
  void touch_momentum_tick(App& app);
  // ---- keys and actions
  // The path from the root to the focused element's node in the rendered frame, or to the root
  // when nothing focused has a node there; empty before the first frame.
  SmallVec<dispatch::DispatchNodeIndex, 32> focus_dispatch_path(std::optional<FocusId> focus) const;
  void timed_action_listener(const action::Action& action, App& app, FnRef<void()> call);
  void dispatch_action_on_path(std::span<const dispatch::DispatchNodeIndex> path, const action::Action& action,
                               App& app);
  void dispatch_key_down_up_event(AnyRef event, std::span<const dispatch::DispatchNodeIndex> path, App& app);
  void finish_dispatch_key_event(AnyRef event, const platform::keystroke::Keystroke* keystroke, bool consulted_bindings,
                                 std::span<const dispatch::DispatchNodeIndex> path, std::vector<KeyContext> context_stack,
                                 App& app);
  void replay_pending_input(std::span<dispatch::Replay> replays, App& app);
  PendingInputTimeout start_pending_input_timeout(Duration duration, App& app);
  void pending_input_timed_out(App& app);
  void notify_pending_input_observers(App& app);
  bool input_handler_accepts_text(App& app);
  void truncate_to(const PrepaintPosition& position);
  text_system::LineLayoutMark line_layout_mark();
  void draw_roots(App& app);
  void take_back_input_handler();
  void hand_over_input_handler(App& app);
  // ---- the inspector
  // While the inspector picks, a mouse event goes to it and to no element: answers whether it did.
  bool route_mouse_event_to_inspector(AnyRef event, App& app);
  // Over the element the inspector would pick in the frame just built.
  void paint_inspector_highlight(App& app);
  struct StackPop {
    Window* window;
    void (Window::*pop)();
    ~StackPop() { (window->*pop)(); }
  };
  struct OpacityRestore {
    Window* window;
    float saved;
    ~OpacityRestore() { window->restore_element_opacity(saved); }
  };

  explicit Window(std::unique_ptr<detail::WindowState> state);

  // ---- painting internals
  friend class GlyphPainter;
  detail::PaintState& paint_state() const;
  // What a vector primitive reads of the element context, in device pixels.
  struct DeviceContext {
    scene::Scene& scene;
    float scale;
    float opacity;  // clamped to 0..1
    scene::ContentMask<ScaledPixels> mask;
    uint64_t changes;  // the window's count of paint context changes when made
  };
  DeviceContext device_context();
  // Whether `device_context` would answer `cx` again.
  bool still_in(const DeviceContext& cx);
  void paint_shadows(const Bounds<Pixels>& bounds, const Corners<Pixels>& radii, std::span<const style::BoxShadow> shadows,
                     bool inset);
  // A quad whose background does not show: the strips around its hole, or the whole record.
  void insert_border_only(const DeviceContext& cx, const scene::Quad& quad);
  // The records beneath a box's content written straight into the scene: answers what the
  // scene answers for its border (`Scene::file_box`), or nothing when the box went through the
  // operations one by one.
  // `device_bounds` and `device_radii` are the box's snapped bounds and scaled radii; the
  // background quad, if `fill`, takes the border colour, widths (and their hairlines) and style
  // given.
  std::optional<size_t> file_box_below(const DeviceContext& cx, const Bounds<Pixels>& bounds, const Corners<Pixels>& radii,
                                       const Bounds<ScaledPixels>& device_bounds,
                                       const Corners<ScaledPixels>& device_radii, const Background* fill,
                                       const Hsla& border_color, const Edges<Pixels>& border_widths,
                                       const Edges<ScaledPixels>& device_border_widths,
                                       scene::BorderStyle border_style, std::span<const style::BoxShadow> shadows);
  bool push_paint_layer(const Bounds<Pixels>& bounds);
  void pop_paint_layer();

  std::unique_ptr<detail::WindowState> state_;
};

// `Window::paint_glyph` for a run of glyphs under one element context: the scale factor, the
// device content mask, the opacity, whether glyphs get subpixel coverage and the window's glyph
// memory are read when it is made, and the colour's dilation once per colour.
class GlyphPainter {
 public:
  Result<void> paint(Point<Pixels> origin, FontId font_id, GlyphId glyph_id, Pixels font_size, Hsla color);

 private:
  friend class Window;
  explicit GlyphPainter(Window& window);
  static bool subpixel_for(Window& window, platform::text_system::PlatformTextSystem& platform);
  // Whether the window's context is still the one this painter was made under.
  bool made_under(Window& window) const;
  // The glyph memory belongs to the atlas it was filled from, as long as the atlas freed nothing.
  void check_glyph_memory();

  Window& window_;
  scene::Scene& scene_;
  detail::PaintState& state_;
  text_system::TextSystem& texts_;
  platform::text_system::PlatformTextSystem& platform_;
  platform::atlas::PlatformAtlas* atlas_;
  float scale_;
  float opacity_;
  Bounds<Pixels> logical_mask_;
  scene::ContentMask<ScaledPixels> mask_;
  bool subpixel_;
  bool has_dilation_ = false;
  Hsla dilation_color_;
  uint32_t dilation_ = 0;
  bool has_shared_hash_ = false;
  FontId hashed_font_;
  uint32_t hashed_size_ = 0;
  uint32_t hashed_dilation_ = 0;
  uint64_t shared_hash_ = 0;
};

}  // namespace zoda::window

namespace zoda {
using window::GlyphPainter;
using window::BoxParams;
using window::QuadParams;
using window::KeystrokeEvent;
using window::Window;
using window::WindowFocusEvent;
using window::WindowInvalidator;
using window::WindowOptions;
}  // namespace zoda
