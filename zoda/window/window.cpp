/*
 * Opens platform windows and holds the state behind a Window: focus, observers, the stacks of
 * element context and the accessibility wiring. Opening fills a WindowState from the options and
 * the native window, installs the callbacks, asks for the first frame and maps the window; the
 * Window object then wraps that state. While elements are laid out and painted, paired push and
 * pop calls keep the current ids, styles, offsets, masks and opacity, and the getters read the
 * innermost entry. Accessibility requests travel from platform handlers through channels to tasks
 * that re-enter the window by its handle.
 */
#include "zoda/window/window.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <unordered_map>

#include "support/log.h"
#include "zoda/accessibility/tree.h"
#include "zoda/keymap/action.h"
#include "zoda/app/app.h"
#include "zoda/app/async_app.h"
#include "zoda/async/channel.h"
#include "zoda/window/a11y.h"
#include "zoda/app/window_tabs.h"
#include "zoda/element/identity.h"
#include "zoda/assets/assets.h"
#include "zoda/platform/platform.h"
#include "zoda/profiler/journal.h"
#include "zoda/keymap/keymap.h"
#include "zoda/platform/atlas.h"
#include "zoda/base/small_vec.h"
#include "zoda/style/style.h"
#include "zoda/async/subscription_impl.h"
#include "zoda/window/frame/frame_request.h"
#include "zoda/window/window_state.h"

namespace zoda::subscription {
template class SubscriberSet<Unit, window::Window::WindowCallback>;
template class SubscriberSet<Unit, window::Window::FocusCallback>;
}  // namespace zoda::subscription

namespace zoda::window {

using subscription::Unit;

namespace {

// The callback is activated before the subscription is returned; new_focus_listener and
// new_focus_lost_listener hand that step to their caller instead.
Subscription insert_window_callback(WindowCallbacks& set, Window::WindowCallback callback) {
  auto [subscription, activate] = set.insert(Unit{}, std::move(callback));
  activate();
  // A structured binding is not moved implicitly on return, so the move has to be spelt out.
  return std::move(subscription);
}

}  // namespace

// The set is taken by value, so a callback that adds observers or otherwise changes the window
// does not touch the object being walked. The result of a callback goes to retain, which decides
// by it whether the callback stays.
void run_window_callbacks(WindowCallbacks set, Window& window, App& app) {
  set.retain(Unit{}, [&](Window::WindowCallback& callback) { return callback(window, app); });
}

Window::Window(std::unique_ptr<detail::WindowState> state) : state_(std::move(state)) {}
// Defined here because unique_ptr can destroy only a complete type, and window_state.h is included
// in this source.
Window::~Window() = default;

// Shifts a window 25 px right and down from its base so that it does not cover it, and keeps size
// and kind. In a 1920 by 1080 area at the origin, an 800 by 600 window at (100, 100) goes to (125,
// 125). The size is not clamped, so a window larger than the area still overhangs it.
platform::WindowBounds cascade_window_bounds(const platform::WindowBounds& base, const Bounds<Pixels>& visible_area) {
  constexpr Pixels offset = px(25);
  const Bounds<Pixels>& b = base.bounds;
  // Compared in the total order of floats, as every Pixels comparison is.
  bool x_over = b.origin.x + offset + b.size.width > visible_area.right();
  bool y_over = b.origin.y + offset + b.size.height > visible_area.bottom();
  Point<Pixels> origin;
  // An axis that would overflow restarts at the area's edge while the other keeps the base's value
  // without the shift. With the same area and size, a base at (1200, 100) gives 1200 + 25 + 800 =
  // 2025, over 1920, so the result is (0, 100). If both overflow, the result is the area's corner.
  origin.x = x_over ? visible_area.origin.x : y_over ? b.origin.x : b.origin.x + offset;
  origin.y = y_over ? visible_area.origin.y : x_over ? b.origin.y : b.origin.y + offset;
  return platform::WindowBounds{base.kind, Bounds<Pixels>{origin, b.size}};
}

namespace {

// Stands in for both the visible area and the default bounds when there is no display. Cascading
// it inside itself overflows on both axes (25 + 1536 is over 1536), so such a window opens at the
// origin, unless an active window supplies the base.
constexpr Bounds<Pixels> kFallbackArea{{}, {px(1536), px(1095)}};

// The bounds a window opens at when its options give none: the active window's (its variant
// kept) or the display's default bounds, cascaded inside the display's visible area.
platform::WindowBounds initial_placement(const WindowOptions& options, App& app) {
  std::optional<platform::WindowBounds> active_bounds;
  if (std::optional<AnyWindowHandle> active = app.platform().active_window()) {
    Result<platform::WindowBounds> read = app.update_window(
        *active, [](AnyView, Window& window, App&) { return window.platform_window().window_bounds(); });
    if (read) active_bounds = *read;  // "window not found": as if no window were active
  }
  // A display id that matches no display gives no display: no fallback to the primary one.
  std::shared_ptr<PlatformDisplay> display =
      options.display_id ? app.find_display(*options.display_id) : app.primary_display();
  Bounds<Pixels> visible_area = display ? display->visible_bounds() : kFallbackArea;
  // An active window takes precedence over the display's defaults, yet the cascade is measured
  // against the display chosen above, which need not be the one the active window is on.
  platform::WindowBounds base = active_bounds ? *active_bounds
                                              : platform::WindowBounds::windowed(display ? display->default_bounds()
                                                                                         : kFallbackArea);
  return cascade_window_bounds(base, visible_area);
}

}  // namespace

// Gives the platform the three accessibility handlers and starts the UI-thread tasks that act on
// what they send. The handlers may run on any thread: they touch only the shared flag and the
// senders; the tasks reach the window through the application, by handle, and end when the
// platform drops the handlers (their senders go with them).
void wire_accessibility(platform::PlatformWindow& native, AnyWindowHandle handle, const std::optional<std::string>& title,
                        const std::shared_ptr<std::atomic<bool>>& active, App& app) {
  using accessibility::ActionRequest;
  using accessibility::TreeUpdate;
  // Until a real tree is built, the platform is given a single window node that carries the title
  // and holds the focus, so the focus id names a node that exists in the update.
  accessibility::Node root(accessibility::Role::Window);
  root.label = title;
  TreeUpdate initial;
  initial.nodes.emplace_back(accessibility::ROOT_NODE_ID, std::move(root));
  initial.focus = accessibility::ROOT_NODE_ID;

  auto [activated, on_activated] = async::channel::unbounded<Unit>();
  auto [deactivated, on_deactivated] = async::channel::unbounded<Unit>();
  auto [requested, on_requested] = async::channel::unbounded<ActionRequest>();
  platform::AccessibilityHandlers handlers;
  // The handler keeps its own initial tree and returns a copy of it, so it can be activated again
  // after a deactivation.
  handlers.initial_tree = [active, sender = std::move(activated), initial = std::move(initial)]() {
    MIRVO_INFO("zoda::window", "Accessibility activated");
    // The flag is stored before the message is sent, so the refresh which that message causes
    // already finds accessibility active. The release store pairs with the acquire load in
    // is_a11y_active.
    active->store(true, std::memory_order_release);
    if (!sender.send(Unit{})) MIRVO_ERROR("zoda::window", "Failed to send accessibility activation");
    return Box::make<TreeUpdate>(initial);
  };
  handlers.action = [sender = std::move(requested)](Box request) {
    // The request arrives type-erased; a payload of another type is dropped without a log entry.
    if (!request.is<ActionRequest>()) return;
    if (!sender.send(std::move(request.downcast<ActionRequest>())))
      MIRVO_ERROR("zoda::window", "Failed to send accessibility action request");
  };
  handlers.deactivation = [active, sender = std::move(deactivated)]() {
    MIRVO_INFO("zoda::window", "Accessibility deactivated");
    // As on activation, the flag changes first, so the refresh that follows sees accessibility as
    // inactive.
    active->store(false, std::memory_order_release);
    if (!sender.send(Unit{})) MIRVO_ERROR("zoda::window", "Failed to send accessibility deactivation");
  };
  native.a11y_set_handlers(std::move(handlers));

  // Builds the body of both refresh tasks. Activation and deactivation need the same reaction, a
  // redraw, since the flag already tells which of the two happened.
  auto refresh_on = [handle](async::channel::Receiver<Unit> messages) {
    return [handle, messages = std::move(messages)](AsyncApp cx) -> Async<void> {
      for (;;) {
        std::optional<Unit> message = co_await messages.recv();
        if (!message) co_return;
        // A failed update, such as one for a window that is gone, is logged and the loop goes on
        // waiting; only the closing of the channel ends the task.
        log_err(cx.update_window(handle, [](AnyView, Window& window, App&) { window.refresh(); }), "zoda::window");
      }
    };
  };
  app.spawn(refresh_on(std::move(on_activated))).detach();
  app.spawn(refresh_on(std::move(on_deactivated))).detach();
  // Requests are handled one at a time in the order they were received, as the next one is awaited
  // only after the window's update has returned.
  app.spawn([handle, requests = std::move(on_requested)](AsyncApp cx) -> Async<void> {
    for (;;) {
      std::optional<ActionRequest> request = co_await requests.recv();
      if (!request) co_return;
      log_err(cx.update_window(handle, [&](AnyView, Window& window, App& app) { window.handle_a11y_action(*request, app); }),
              "zoda::window");
    }
  }).detach();
}

// Steps that can fail return early with their error, and what was made by then is released by its
// owners. The Window itself is made last, once the native window is mapped.
Result<std::unique_ptr<Window>> Window::new_window(AnyWindowHandle handle, WindowOptions options, App& app) {
  // Nothing opens while the application quits: the window's foreground work could not start.
  if (app.is_quitting()) return err(Errc::app_quitting);
  // Bounds given in the options are used as they are; the cascade applies only to a placement
  // worked out here.
  platform::WindowBounds placement = options.window_bounds ? *options.window_bounds : initial_placement(options, app);

  platform::WindowParams params;
  params.bounds = placement.bounds;
  params.title = options.title;
  params.display_id = options.display_id;
  params.app_id = options.app_id;
  params.focus = options.focus;
  params.show = options.show;
  params.resizable = options.resizable;
  params.minimizable = options.minimizable;
  params.kind = options.kind.value_or(platform::WindowKind::Normal);
  params.window_min_size = options.window_min_size;
  params.is_movable = options.is_movable;
  params.tabbing_identifier = options.tabbing_identifier;
  params.background = options.window_background.value_or(platform::WindowBackgroundAppearance::Opaque);
  params.background_rgb = options.background_rgb;
  // Made before the platform window, so a failure here leaves no native window to close. Its error
  // is wrapped as window_open, so the caller sees a failure to open.
  Result<profiler::WindowProfiler> made_profiler = [&]() -> Result<profiler::WindowProfiler> {
    auto made = profiler::WindowProfiler::create(handle.window_id());
    if (!made) return err(Errc::window_open, std::move(made.error()));
    return std::move(*made);
  }();
  if (!made_profiler) return std::unexpected(std::move(made_profiler.error()));
  Result<std::unique_ptr<platform::PlatformWindow>> opened = app.platform().open_window(handle, std::move(params));
  if (!opened) return std::unexpected(std::move(opened.error()));

  auto state = std::make_unique<detail::WindowState>();
  state->handle = handle;
  state->platform_window = std::move(*opened);
  // The reference stays good for the rest of the function: moving the state's unique_ptr into the
  // Window does not move the native window it owns.
  platform::PlatformWindow& native = *state->platform_window;
  if (std::shared_ptr<PlatformDisplay> display = native.display()) state->display_id = display->id();
  state->sprite_atlas = native.sprite_atlas();
  state->mouse_position = native.mouse_position();
  // Keys held while the window opens: the first shortcut typed into it must see them.
  state->modifiers = native.modifiers();
  state->capslock = native.capslock();
  state->viewport_size = native.content_size();
  state->scale_factor = native.scale_factor();
  // The counter also moves when the content mask or the element opacity changes, so comparing two
  // readings shows whether the painting context was touched in between.
  ++state->paint_context_changes;
  state->appearance = native.appearance();
  state->shared->active = native.is_active();
  // Both frames must exist before the first draw, since focus queries read the rendered one even
  // when nothing has been drawn yet.
  state->rendered_frame.emplace(DispatchTree(app.keymap()));
  state->next_frame.emplace(DispatchTree(app.keymap()));
  state->shared->min_frame_interval = options.min_frame_interval;
  state->shared->input_rate.sustain_until = app.background_executor().now();
  state->visibility = native.visibility();
  state->profiler.emplace(std::move(*made_profiler));
  profiler::journal::set_visibility(handle.window_id(), state->visibility == platform::WindowVisibility::Occluded,
                                    time::monotonic_now());
  state->hovered = native.is_hovered();
  state->resizable = options.resizable;
  state->minimizable = options.minimizable;
  state->paint.text_system = std::make_unique<text_system::WindowTextSystem>(app.text_system());
  state->gesture_recognizer.settings = app.platform().gestures().value_or(gestures::GestureSettings{});
  native.set_background_appearance(options.window_background.value_or(platform::WindowBackgroundAppearance::Opaque));
  // The window opens at the plain bounds of its placement first; the maximized or fullscreen state
  // is then applied on top, because the bounds alone do not express it.
  if (placement.kind == platform::WindowBounds::Kind::Maximized) native.zoom();
  if (placement.kind == platform::WindowBounds::Kind::Fullscreen) native.toggle_fullscreen();

  state->a11y.title = options.title;
  state->a11y_disabled = app.is_accessibility_disabled();
  // With accessibility disabled the platform gets no handlers, and no channels or tasks are made.
  if (!state->a11y_disabled) wire_accessibility(native, handle, options.title, state->a11y_active, app);

  // Both sets of callbacks are in place before map_window, so that events raised by mapping find
  // them.
  install_window_callbacks(native, handle, app);
  install_frame_request_callback(native, handle, state->invalidator, state->shared, app);
  // The first frame is asked for at once (and drawn later).
  state->frame_waker = native.frame_waker();
  // The id and the wake hook are set before the window is marked dirty; marked earlier, the first
  // request for a frame would have no hook to reach the platform with.
  state->invalidator.set_window_id(handle.window_id());
  state->invalidator.set_wake_hook([waker = state->frame_waker] { waker(); });
  state->invalidator.set_dirty(true);
  if (options.app_id) native.set_app_id(*options.app_id);
  // A window that cannot map is released with everything made so far.
  if (Result<void> mapped = native.map_window(); !mapped) return std::unexpected(std::move(mapped.error()));
  return std::unique_ptr<Window>(new Window(std::move(state)));
}

AnyWindowHandle Window::handle() const { return state_->handle; }
const std::optional<AnyView>& Window::root() const { return state_->root; }
void Window::set_root(AnyView root) { state_->root = std::move(root); }
platform::PlatformWindow& Window::platform_window() const { return *state_->platform_window; }
const WindowInvalidator& Window::invalidator() const { return state_->invalidator; }
// Only sets a mark: the object and its native window live on until their owner, who can ask
// is_removed, lets go of them.
void Window::remove_window() { state_->removed = true; }
bool Window::is_removed() const { return state_->removed; }
Bounds<Pixels> Window::bounds() const { return state_->platform_window->bounds(); }
Size<Pixels> Window::viewport_size() const { return state_->viewport_size; }
float Window::scale_factor() const { return state_->scale_factor; }
platform::WindowAppearance Window::appearance() const { return state_->appearance; }
std::optional<platform::DisplayId> Window::display_id() const { return state_->display_id; }
bool Window::is_window_active() const { return state_->shared->active; }
void Window::activate_window() { state_->platform_window->activate(); }

std::optional<FocusId> Window::focused_id() const { return state_->focus; }
uint64_t Window::focus_counter() const { return state_->focus_counter; }

// Focus is stored as a bare id, so the handle is looked up in the application's focus map and an
// empty result of that lookup is passed on.
std::optional<FocusHandle> Window::focused(const App& app) const {
  if (!state_->focus) return std::nullopt;
  return FocusHandle::for_id(*state_->focus, app.focus_map());
}

// Focusing what already has the focus does nothing: a half-typed shortcut survives and no redraw
// is asked for.
void Window::focus(const FocusHandle& handle) {
  if (state_->focus == handle.id()) return;
  state_->focus = handle.id();
  ++state_->focus_counter;
  clear_pending_keystrokes();
  refresh();
}

// Pending keystrokes are dropped and a redraw is asked for even when nothing had the focus, but
// the counter moves only when a focus was really given up.
void Window::blur() {
  clear_pending_keystrokes();
  if (state_->focus) ++state_->focus_counter;
  state_->focus.reset();
  refresh();
}

// The answer comes from the last rendered frame, so elements added since are not known yet.
// Without a live focus in the window it is false, whatever the two ids are.
bool Window::focus_contains(FocusId parent, FocusId child, const App& app) const {
  if (!state_->focus || !app.focus_map()->is_alive(*state_->focus)) return false;
  return state_->rendered().dispatch_tree.focus_contains(parent, child);
}

// Filled by emit_focus_changes just while the focus-lost listeners run and cleared right after, so
// a listener that needs the path later must copy it.
const std::vector<FocusId>& Window::focus_lost_path() const { return state_->focus_lost_path; }

// An image has one atlas entry per frame, keyed by image id and frame index, so all of them are
// removed. Without an atlas there is nothing to remove, and the call still succeeds.
Result<void> Window::drop_image(std::shared_ptr<const assets::RenderImage> image) {
  if (state_->sprite_atlas)
    for (size_t frame = 0; frame < image->frame_count(); ++frame)
      state_->sprite_atlas->remove(platform::atlas::ImageKey{image->id(), frame});
  return {};
}

detail::PaintState& Window::paint_state() const { return state_->paint; }
const std::shared_ptr<platform::atlas::PlatformAtlas>& Window::sprite_atlas() const { return state_->sprite_atlas; }

Subscription Window::observe_bounds(WindowCallback callback) {
  return insert_window_callback(state_->bounds_observers, std::move(callback));
}
Subscription Window::observe_activation(WindowCallback callback) {
  return insert_window_callback(state_->activation_observers, std::move(callback));
}
Subscription Window::observe_hover(WindowCallback callback) {
  return insert_window_callback(state_->hover_observers, std::move(callback));
}
Subscription Window::observe_appearance(WindowCallback callback) {
  return insert_window_callback(state_->appearance_observers, std::move(callback));
}
Subscription Window::observe_pending_input(WindowCallback callback) {
  return insert_window_callback(state_->pending_input_observers, std::move(callback));
}
Subscription Window::on_focus_lost(WindowCallback callback) {
  return insert_window_callback(state_->focus_lost_listeners, std::move(callback));
}
// The second value of the pair is the activation that insert_window_callback would have run at
// once; here the caller chooses when to run it.
std::pair<Subscription, Callback<void()>> Window::new_focus_listener(FocusCallback callback) {
  return state_->focus_listeners.insert(Unit{}, std::move(callback));
}
std::pair<Subscription, Callback<void()>> Window::new_focus_lost_listener(WindowCallback callback) {
  return state_->focus_lost_listeners.insert(Unit{}, std::move(callback));
}

// Compares focus paths and window activity before and after, and tells the listeners what changed.
// If neither differs, no listener runs.
void Window::emit_focus_changes(const std::vector<FocusId>& previous_path, bool was_active,
                                const std::vector<FocusId>& current_path, App& app) {
  bool active = state_->shared->active;
  if (previous_path == current_path && was_active == active) return;
  // Focus counts as lost only when a path existed and none is left. Moving to another element, or
  // deactivating the window with the path unchanged, does not qualify.
  if (!previous_path.empty() && current_path.empty()) {
    state_->focus_lost_path = previous_path;
    run_window_callbacks(state_->focus_lost_listeners, *this, app);
    state_->focus_lost_path.clear();
  }
  WindowFocusEvent event;
  // An inactive window counts as having no focus. If a window with path [1, 4] is deactivated, the
  // event holds [1, 4] as previous and an empty current path, so listeners see the focus leave
  // although the stored focus is unchanged.
  if (was_active) event.previous_focus_path = previous_path;
  if (active) event.current_focus_path = current_path;
  FocusCallbacks listeners = state_->focus_listeners;  // a copy of the handle: they may change the window
  listeners.retain(Unit{}, [&](FocusCallback& callback) { return callback(event, *this, app); });
}

// ---- element ids and element context stacks

std::span<const ElementId> Window::element_id_stack() const {
  return {state_->element_id_stack.data(), state_->element_id_stack.size()};
}
// Leaves element_id_paths behind the stack. The cached paths cover a prefix of the stack, entry i
// being the path of ids 0 to i, and may be shorter than the stack but not longer.
void Window::push_element_id(ElementId id) { state_->element_id_stack.push_back(std::move(id)); }
void Window::push_element_id(ElementId id, size_t hash) {
  detail::WindowState& s = *state_;
  // A known hash is used where the paths already reach; elsewhere the id is hashed when a path
  // is asked for.
  if (s.element_id_paths.size() == s.element_id_stack.size())
    s.element_id_paths.push_back(s.element_id_paths.empty() ? GlobalElementId().child(id, hash)
                                                            : s.element_id_paths.back().child(id, hash));
  s.element_id_stack.push_back(std::move(id));
}
void Window::push_element_path(const GlobalElementId& path) {
  detail::WindowState& s = *state_;
  // The path an element made of the same stack before: kept only when it extends the stack's own.
  const bool extends = s.element_id_paths.size() == s.element_id_stack.size() &&
                       (s.element_id_paths.empty() ? path.size() == 1 : path.is_child_of(s.element_id_paths.back()));
  // The path must not be empty, as its last id is what goes on the stack. The check above has to
  // come first because it compares the sizes before this push.
  s.element_id_stack.push_back(path.back());
  // A path that does not extend the cached ones is not stored; element_id_path then rebuilds it
  // from the ids on the stack.
  if (extends) s.element_id_paths.push_back(path);
}
void Window::pop_element_id() {
  detail::WindowState& s = *state_;
  if (s.element_id_stack.empty()) return;
  s.element_id_stack.pop_back();
  // Only a path belonging to the popped id is dropped. With 3 ids and 3 paths one path goes; with
  // 3 ids and 1 path the remaining one still describes the stack.
  if (s.element_id_paths.size() > s.element_id_stack.size()) s.element_id_paths.pop_back();
}
// Fills in the missing paths and keeps them, so asking again at the same depth hashes nothing.
// With 4 ids and 2 paths, only the ids at 2 and 3 are hashed, each path extending the one before.
// An empty stack gives an empty path.
GlobalElementId Window::element_id_path() {
  detail::WindowState& s = *state_;
  if (s.element_id_stack.empty()) return GlobalElementId();
  ElementIdHash hash;
  for (size_t i = s.element_id_paths.size(); i < s.element_id_stack.size(); ++i) {
    const ElementId& id = s.element_id_stack[i];
    const size_t id_hash = hash(id);
    s.element_id_paths.push_back(i == 0 ? GlobalElementId().child(id, id_hash)
                                        : s.element_id_paths[i - 1].child(id, id_hash));
  }
  return s.element_id_paths.back();
}

// Refinements are applied from the outermost to the innermost, so where two set the same property
// the inner one wins.
style::TextStyle Window::text_style() const {
  style::TextStyle style = style::TextStyle::default_style();
  for (const style::TextStyleRefinement& refinement : state_->text_style_stack) style.refine(refinement);
  return style;
}

// Rounded to whole pixels: a computed height of 19.5 becomes 20.
Pixels Window::line_height() const {
  style::TextStyle style = text_style();
  Pixels rem = rem_size();
  float height = style.line_height.to_pixels(style.font_size, rem).value;
  return px(std::round(height));  // halves away from zero
}

// The innermost override hides the base size, so a call to set_rem_size shows only once no
// override is left on the stack.
Pixels Window::rem_size() const {
  const auto& overrides = state_->rem_size_override_stack;
  return overrides.empty() ? state_->rem_size : overrides[overrides.size() - 1];
}
void Window::set_rem_size(Pixels size) { state_->rem_size = size; }

Point<Pixels> Window::element_offset() const {
  const auto& stack = state_->element_offset_stack;
  return stack.empty() ? Point<Pixels>{} : stack.back();
}

// With no mask pushed, the whole viewport is the mask, so painting is bounded by the window from
// the start.
scene::ContentMask<Pixels> Window::content_mask() const {
  const auto& stack = state_->content_mask_stack;
  return stack.empty() ? scene::ContentMask<Pixels>{Bounds<Pixels>{{}, state_->viewport_size}} : stack.back();
}

float Window::element_opacity() const { return state_->element_opacity; }

// The pointer leads into the stack's storage, so it must not be kept across a push or pop of an
// image cache.
const element::img::AnyImageCache* Window::image_cache() const {
  const auto& stack = state_->image_cache_stack;
  return stack.empty() ? nullptr : &stack.back();
}

EntityId Window::current_view() const {
  if (state_->rendered_entity_stack.empty()) fatal("current_view called outside of a view's layout, prepaint or paint");
  return state_->rendered_entity_stack.back();
}

void Window::push_text_style(const style::TextStyleRefinement& style) { state_->text_style_stack.push_back(style); }
// Like the other pops here, this ignores an empty stack, so a pop without its push goes unreported
// when the stack is empty and otherwise removes an outer element's entry.
void Window::pop_text_style() {
  if (!state_->text_style_stack.empty()) state_->text_style_stack.pop_back();
}
// The offset is absolute: the getter returns the top entry without adding those below, so a nested
// caller must include the outer offset itself.
void Window::push_element_offset(Point<Pixels> absolute_offset) { state_->element_offset_stack.push_back(absolute_offset); }
void Window::pop_element_offset() {
  if (!state_->element_offset_stack.empty()) state_->element_offset_stack.pop_back();
}
void Window::push_content_mask(scene::ContentMask<Pixels> mask) {
  // Intersecting with the current mask means a nested mask can only narrow what is visible. In a
  // viewport 800 wide, a mask from 0 to 1000 is stored as 0 to 800, and one from 700 to 900 inside
  // it as 700 to 800.
  state_->content_mask_stack.push_back(mask.intersect(content_mask()));
  ++state_->paint_context_changes;
}
void Window::pop_content_mask() {
  if (!state_->content_mask_stack.empty()) state_->content_mask_stack.pop_back();
  ++state_->paint_context_changes;
}
void Window::push_image_cache(element::img::AnyImageCache cache) { state_->image_cache_stack.push_back(std::move(cache)); }
void Window::pop_image_cache() {
  if (!state_->image_cache_stack.empty()) state_->image_cache_stack.pop_back();
}
void Window::push_rem_size(Pixels rem_size) { state_->rem_size_override_stack.push_back(rem_size); }
void Window::pop_rem_size() {
  if (!state_->rem_size_override_stack.empty()) state_->rem_size_override_stack.pop_back();
}
void Window::push_rendered_view(EntityId view) { state_->rendered_entity_stack.push_back(view); }
void Window::pop_rendered_view() {
  if (!state_->rendered_entity_stack.empty()) state_->rendered_entity_stack.pop_back();
}
// Opacities multiply: 0.5 inside 0.5 paints at 0.25. The old value is returned for
// restore_element_opacity, since dividing by the factor could not undo a factor of 0. Nested calls
// must be restored in reverse order.
float Window::push_element_opacity(float factor) {
  ++state_->paint_context_changes;
  return std::exchange(state_->element_opacity, state_->element_opacity * factor);
}
void Window::restore_element_opacity(float saved) {
  state_->element_opacity = saved;
  ++state_->paint_context_changes;
}

// ---- accessibility

A11y& Window::a11y() { return state_->a11y; }
bool Window::is_a11y_disabled() const { return state_->a11y_disabled; }
bool Window::is_a11y_active() const { return state_->a11y_active->load(std::memory_order_acquire); }
bool Window::is_a11y_building() const { return state_->a11y_building; }
void Window::set_a11y_building(bool building) { state_->a11y_building = building; }

void Window::on_a11y_action(uint64_t node_id, accessibility::node::A11yAction action,
                            Callback<void(std::optional<std::string> data, Window&, App&)> handler) {
  state_->a11y.on_action(node_id, action, std::move(handler));
}

// Gives the request to the handlers registered on the target node, and falls back to a built-in
// reaction only when none of them matches the action.
void Window::handle_a11y_action(const accessibility::ActionRequest& request, App& app) {
  using accessibility::A11yAction;
  A11y& a11y = state_->a11y;
  // The handlers are taken out of the table while they run, because they receive the window and
  // may register handlers themselves, which must not disturb this loop.
  a11y::A11yActionHandlers handlers = a11y.take_action_handlers(request.target);
  bool handled = false;
  for (auto& [action, handler] : handlers) {
    // The loop does not stop at a match, so several handlers for the same action all run, in their
    // stored order.
    if (action != request.action) continue;
    handler(request.data, *this, app);
    handled = true;
  }
  // Put back whether or not one matched, and before the fallback, so that the events dispatched
  // below find the node's handlers in place.
  state_->a11y.put_back_action_handlers(request.target, std::move(handlers));
  if (handled) return;

  switch (request.action) {
    case A11yAction::Click: {
      // A node without known bounds gives no point to click, so the request ends here.
      std::optional<Bounds<Pixels>> bounds = a11y.builder().node_bounds(request.target);
      if (!bounds) return;
      // The click is played as a left press and release at the middle of the node, through the
      // ordinary event dispatch. A node at (10, 20) of size 100 by 40 is clicked at (60, 40), so
      // whatever handles the mouse at that point receives it.
      Point<Pixels> centre{bounds->origin.x + bounds->size.width * 0.5f, bounds->origin.y + bounds->size.height * 0.5f};
      (void)dispatch_event(platform::MouseDownEvent{platform::MouseButton::Left, centre, {}, 1}, app);
      (void)dispatch_event(platform::MouseUpEvent{platform::MouseButton::Left, centre, {}, 1}, app);
      return;
    }
    case A11yAction::Focus:
      // Two lookups can come back empty: the node may not be focusable, and its focus id may no
      // longer have a handle. In both cases the focus stays where it is.
      if (std::optional<FocusId> id = a11y.focusable(request.target)) {
        if (std::optional<FocusHandle> handle = FocusHandle::for_id(*id, app.focus_map())) focus(*handle);
      }
      return;
    case A11yAction::Blur:
      blur();
      return;
    default:
      MIRVO_DEBUG("zoda::window", "Unhandled a11y action: {} on #{}", accessibility::node::action_name(request.action),
                  request.target);
  }
}

}  // namespace zoda::window

namespace zoda::app::context {

// Tells whether the focus came to an element or left it, by comparing only the last id of each
// path; swapping the paths lets one test serve both directions. For [1, 4] to [1, 7], id 7 arrived
// and id 4 left, while their ancestor 1 did neither. An empty path counts as focus being nowhere.
bool focus_moved(const WindowFocusEvent& event, FocusId id, bool arrived) {
  const std::vector<FocusId>& to = arrived ? event.current_focus_path : event.previous_focus_path;
  const std::vector<FocusId>& from = arrived ? event.previous_focus_path : event.current_focus_path;
  return !to.empty() && to.back() == id && (from.empty() || from.back() != id);
}

}  // namespace zoda::app::context
