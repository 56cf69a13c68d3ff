#include "zoda_linux/window.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "support/log.h"
#include "zoda/async/async.h"
#include "zoda/async/task.h"
#include "zoda/platform/window_state.h"
#include "zoda/window/input/input_handler.h"
#include "zoda_linux/key_route.h"
#include "zoda_linux/touch.h"
#include "zoda_linux/x11/connection.h"

namespace zoda_linux::window {

namespace {

constexpr uint32_t NET_WM_STATE_REMOVE = 0;
constexpr uint32_t NET_WM_STATE_ADD = 1;
constexpr uint32_t NET_WM_STATE_TOGGLE = 2;
constexpr uint32_t ICCCM_ICONIC_STATE = 3;
constexpr uint32_t INPUT_HINT = 1;
constexpr uint32_t URGENCY_HINT = 1 << 8;

// Calls the callback stored in `slot` with it taken out, then puts it back: one registered
// while it ran is dropped.
template <class R, class... A, class... Args>
std::optional<R> call_slot(Callback<R(A...)>& slot, Args&&... args) {
  if (!slot) return std::nullopt;
  Callback<R(A...)> taken = std::exchange(slot, nullptr);
  if constexpr (std::is_void_v<R>) {
    taken(std::forward<Args>(args)...);
    slot = std::move(taken);
    return std::nullopt;
  } else {
    R result = taken(std::forward<Args>(args)...);
    slot = std::move(taken);
    return result;
  }
}

template <class... A, class... Args>
void call_void_slot(Callback<void(A...)>& slot, Args&&... args) {
  if (!slot) return;
  Callback<void(A...)> taken = std::exchange(slot, nullptr);
  taken(std::forward<Args>(args)...);
  slot = std::move(taken);
}

}  // namespace

struct WindowState : std::enable_shared_from_this<WindowState> {
  std::shared_ptr<WindowSystem> system;
  zoda::AnyWindowHandle handle;
  // Only normal windows are the application's main windows; an overlay never takes the focus
  // and is kept above the application's other windows.
  zoda::platform::WindowKind kind = zoda::platform::WindowKind::Normal;
  uint32_t xid = 0;
  uint32_t visual = 0;
  bool argb = false;
  std::shared_ptr<std::atomic<bool>> closed = std::make_shared<std::atomic<bool>>(false);
  // Raised once a renderer that was still starting can draw; it outlives the renderer.
  std::shared_ptr<MainWake> renderer_wake;
  // Raised once a window asked to show is open: its first draw goes on screen.
  std::shared_ptr<MainWake> shown_wake;
  std::unique_ptr<WindowRenderer> renderer;
  // The platform window, for its text input handler; null once it is gone.
  zoda::PlatformWindow* platform_window = nullptr;

  // Frame pacing: ticks wake `tick_wake` (step), the frame waker wakes `waker_wake`.
  std::shared_ptr<MainWake> tick_wake;
  std::shared_ptr<MainWake> waker_wake;
  std::unique_ptr<WindowFrameSource> frame_source;
  uint32_t idle_frame_count = 0;
  bool frame_activity = false;
  bool idle_stopped = false;
  // A frame was presented, or asked for out of turn, since the last tick.
  bool frame_since_tick = false;
  uint64_t presented_revision = 0;  // of the last scene handed to the renderer

  Callback<void(FrameRequest)> request_frame;
  Callback<void(bool)> active_status_change;
  Callback<void(WindowVisibility)> visibility_change;
  Callback<void(Size<Pixels>, float)> resize;
  Callback<void()> moved;
  Callback<bool()> should_close;
  Callback<void() &&> close;
  Callback<void()> appearance_changed;
  std::shared_ptr<pointer::WindowPointer> pointer;
  std::optional<WindowVisibility> last_visibility;
  std::unique_ptr<zoda::platform::AccessibilityAdapter> a11y;

  // The composition of an input method server, into the window's input handler.
  struct Composition final : preedit::CompositionTarget {
    explicit Composition(WindowState& window) : window(window) {}
    WindowState& window;
    void mark(const std::string& text, std::optional<zoda::Utf16Range> selected) override;
    void commit(const std::string& text) override;
    void unmark() override;
  };
  Composition composition{*this};
  // The window's context with the input method server (none without one), and the key presses
  // the server took and may give back, oldest first.
  std::unique_ptr<xim::InputContext> input_context;
  struct KeyAtInputMethod {
    uint32_t keycode;
    zoda::KeyDownEvent event;
    bool dispatched;  // the bindings saw it before the input method did
  };
  std::deque<KeyAtInputMethod> keys_at_input_method;

  // Where the window is: its content's top-left corner on the X screen and its size, in device
  // pixels, as the last ConfigureNotify told.
  int32_t x = 0, y = 0, width = 1, height = 1;
  float scale = 1;
  bool mapped = false;
  bool fully_obscured = false;
  bool exposed = false;  // an exposure of the current series lost pixels
  bool hidden = false;  // _NET_WM_STATE_HIDDEN
  bool maximized = false;
  bool fullscreen = false;
  std::optional<Bounds<Pixels>> restore_bounds;  // the bounds before full screen
  // Simple full screen: the frame to go back to, on the X screen and as the window's bounds.
  struct SavedFrame {
    int32_t x, y, width, height;
    Bounds<Pixels> bounds;
  };
  std::optional<SavedFrame> simple_fullscreen;
  bool focused = false;
  // The window was asked to take the focus while it was not mapped. The focus can only go to a
  // viewable window, so the MapNotify gives it. Only ever set while the window is down, it has
  // nothing to lose to an unmap.
  bool activation_pending = false;
  std::string title;
  WindowBackgroundAppearance background = WindowBackgroundAppearance::Opaque;
  bool transparency_refusal_logged = false;
  std::optional<WindowAppearance> appearance_seen;

  x11::Connection& connection() const { return *system->connection; }
  xcb_connection_t* xcb() const { return system->connection->xcb(); }

  Size<Pixels> content_size() const { return {zoda::px(float(width) / scale), zoda::px(float(height) / scale)}; }
  WindowVisibility visibility() const {
    return mapped && !fully_obscured && !hidden ? WindowVisibility::Visible : WindowVisibility::Occluded;
  }
  std::shared_ptr<LinuxDisplay> display() const { return system->display_at(x + width / 2, y + height / 2); }

  // Runs `command` on a later turn of the main thread unless the window has closed by then.
  template <class F>
  void defer(F command) {
    system->foreground
        .spawn([closed = closed, command = std::move(command)]() mutable -> zoda::Async<void> {
          if (!closed->load(std::memory_order_acquire)) command();
          co_return;
        })
        .detach();
  }

  void send_to_root(uint32_t type, std::array<uint32_t, 5> data) { connection().send_to_root(xid, type, data); }

  void change_net_wm_state(uint32_t action, uint32_t first, uint32_t second = 0) {
    send_to_root(connection().atoms()._NET_WM_STATE, {action, first, second, 1, 0});
  }

  bool is_overlay() const { return kind == zoda::platform::WindowKind::Overlay; }

  // WM_HINTS: whether the window takes the keyboard (an overlay never does), and the urgency.
  void set_wm_hints(bool urgent) {
    uint32_t hints[9] = {INPUT_HINT | (urgent ? URGENCY_HINT : 0), is_overlay() ? 0u : 1u};
    xcb_change_property(xcb(), XCB_PROP_MODE_REPLACE, xid, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
  }

  // Puts the window on top of its siblings (the window manager decides, when there is one).
  void raise() {
    uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(xcb(), xid, XCB_CONFIG_WINDOW_STACK_MODE, &above);
  }

  // Asks the window manager to bring the window forward, which also restores a minimised one,
  // and takes the input focus, which nobody gives without a window manager. A window that is
  // not mapped takes the focus once it is (taking it now would be refused as BadMatch). An
  // overlay is only raised: it never takes the focus from the window the user works in.
  void activate() {
    if (is_overlay()) {
      if (mapped) raise();
      connection().flush();
      return;
    }
    send_to_root(connection().atoms()._NET_ACTIVE_WINDOW, {1, XCB_CURRENT_TIME, 0, 0, 0});
    if (mapped) xcb_set_input_focus(xcb(), XCB_INPUT_FOCUS_PARENT, xid, XCB_CURRENT_TIME);
    activation_pending = !mapped;
    connection().flush();
  }

  // ---- frame pacing
  void start_frame_source() {
    if (!frame_source) return;
    frame_source->stop();
    if (visibility() != WindowVisibility::Visible || closed->load()) return;
    std::shared_ptr<LinuxDisplay> on = display();
    if (!on) return;
    frame_source->start(on->id().value, on->info().refresh_hz);
  }

  // A tick arrived: ask for a frame, then count ticks without a wake.
  void step() {
    if (!request_frame) return;
    frame_since_tick = false;
    FrameRequest request;
    if (frame_source)
      if (auto pending = frame_source->signal().take()) {
        request.target = pending->first;
        request.signal_flag = pending->second;
      }
    auto keep = shared_from_this();
    call_void_slot(request_frame, request);
    if (std::exchange(frame_activity, false)) {
      idle_frame_count = 0;
    } else if (++idle_frame_count > 2 && frame_source && frame_source->is_running()) {
      frame_source->stop();
      idle_stopped = true;
    }
  }

  // Something asked for a frame. When the window was idle (the last tick came with no wake
  // since the one before, or the ticks had stopped) and nothing was presented since that tick,
  // no frame is under way: it is asked for now rather than at the next tick, and the ticks go on
  // from this frame. Otherwise the next tick serves it, so a window that keeps waking itself
  // (an animation, a throttled frame) keeps the pace of the ticks and never draws twice in one
  // refresh.
  void wake_frames() {
    bool was_stopped = std::exchange(idle_stopped, false);
    bool was_idle = was_stopped || idle_frame_count > 0;
    frame_activity = true;
    idle_frame_count = 0;
    if (was_stopped) start_frame_source();
    if (!was_idle || frame_since_tick || !request_frame || !frame_source || !frame_source->is_running()) return;
    frame_since_tick = true;
    zoda::Instant now = zoda::time::monotonic_now();
    if (!was_stopped) frame_source->realign(now);
    auto keep = shared_from_this();
    FrameRequest request;
    request.target = now;
    call_void_slot(request_frame, request);
  }

  // The renderer started in the background is ready: what the window shows so far (its quads)
  // gives way to a whole frame.
  void renderer_ready() {
    // Starting GL compiled the shaders on the starting thread: what the compiler let go of goes
    // back to the system once the window is quiet, as after a storm of resizes.
    if (system->trim_after_resizes) system->trim_after_resizes->noted();
    if (closed->load() || !request_frame) return;
    auto keep = shared_from_this();
    FrameRequest request;
    request.force_render = true;
    request.target = zoda::time::monotonic_now();
    call_void_slot(request_frame, request);
  }

  // The window was asked to show: what its first draw made goes on screen now, rather than once
  // the server reported it mapped and the frame clock ticked (under load, a fair part of a
  // second). Without a window manager the window is mapped by then; a window manager that maps
  // it later exposes it, which draws it again.
  void present_shown() {
    if (closed->load() || !request_frame) return;
    auto keep = shared_from_this();
    FrameRequest request;
    request.require_presentation = true;
    request.target = zoda::time::monotonic_now();
    call_void_slot(request_frame, request);
  }

  // A frame drawn now, inside a resize: finished before the window manager shows the new size.
  void synchronous_frame() {
    if (!request_frame) return;
    auto keep = shared_from_this();
    renderer->set_presents_with_transaction(true);
    if (frame_source) frame_source->stop();
    FrameRequest request;
    request.target = zoda::time::monotonic_now();
    call_void_slot(request_frame, request);
    renderer->set_presents_with_transaction(false);
    start_frame_source();
  }

  void report_visibility() {
    if (!last_visibility) return;
    WindowVisibility now = visibility();
    if (now == *last_visibility) return;
    last_visibility = now;
    auto keep = shared_from_this();
    call_void_slot(visibility_change, now);
  }

  void visibility_may_have_changed() {
    if (visibility() == WindowVisibility::Visible) {
      if (!frame_source || !frame_source->is_running()) start_frame_source();
    } else if (frame_source) {
      frame_source->stop();
    }
    report_visibility();
  }

  void close_window() {
    if (closed->exchange(true, std::memory_order_acq_rel)) return;
    pointer->closed->store(true);
    if (frame_source) frame_source->stop();
    Callback<void() &&> callback = std::exchange(close, nullptr);
    xcb_unmap_window(xcb(), xid);
    connection().flush();
    if (callback) std::move(callback)();
  }

  void read_net_wm_state() {
    const x11::Atoms& atoms = connection().atoms();
    std::vector<uint32_t> states = connection().get_cardinals(xid, atoms._NET_WM_STATE);
    bool vert = false, horz = false;
    hidden = fullscreen = false;
    for (uint32_t s : states) {
      if (s == atoms._NET_WM_STATE_HIDDEN) hidden = true;
      if (s == atoms._NET_WM_STATE_FULLSCREEN) fullscreen = true;
      if (s == atoms._NET_WM_STATE_MAXIMIZED_VERT) vert = true;
      if (s == atoms._NET_WM_STATE_MAXIMIZED_HORZ) horz = true;
    }
    maximized = vert && horz;
  }

  void configured(int32_t new_x, int32_t new_y, int32_t new_width, int32_t new_height) {
    bool moved_now = new_x != x || new_y != y;
    bool resized_now = new_width != width || new_height != height;
    uint32_t old_display = display() ? display()->id().value : 0;
    x = new_x;
    y = new_y;
    width = std::max(1, new_width);
    height = std::max(1, new_height);
    auto keep = shared_from_this();
    if (resized_now) {
      if (system->trim_after_resizes) system->trim_after_resizes->noted();
      renderer->update_drawable_size(width, height);
      call_void_slot(resize, content_size(), scale);
      if (!closed->load()) synchronous_frame();
    }
    if (moved_now) {
      call_void_slot(moved);
      std::shared_ptr<LinuxDisplay> now_on = display();
      if (now_on && now_on->id().value != old_display && frame_source && frame_source->is_running())
        start_frame_source();  // the subscription moves to the new display's clock
    }
  }

  // Where the window's content is on the X screen (a reparenting window manager moves it); the
  // place known so far when the server does not say.
  std::pair<int32_t, int32_t> screen_position() {
    std::pair<int32_t, int32_t> at{x, y};
    auto cookie = xcb_translate_coordinates(xcb(), xid, connection().root(), 0, 0);
    if (xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(xcb(), cookie, nullptr)) {
      at = {reply->dst_x, reply->dst_y};
      free(reply);
    }
    return at;
  }
  void query_position() { std::tie(x, y) = screen_position(); }
};

std::shared_ptr<LinuxDisplay> WindowSystem::display_by_id(zoda::DisplayId id) const {
  for (const auto& d : displays)
    if (d->id() == id) return d;
  return nullptr;
}

std::shared_ptr<LinuxDisplay> WindowSystem::display_at(int32_t x, int32_t y) const {
  for (const auto& d : displays)
    if (d->info().screen.contains(x, y)) return d;
  return displays.empty() ? nullptr : displays.front();
}

WindowAppearance WindowSystem::appearance() const {
  if (forced_appearance) return *forced_appearance;
  if (!connection) return WindowAppearance::Light;
  return connection->theme_is_dark() ? WindowAppearance::Dark : WindowAppearance::Light;
}

zoda::Result<std::unique_ptr<X11Window>> X11Window::open(std::shared_ptr<WindowSystem> system,
                                                         zoda::AnyWindowHandle handle,
                                                         zoda::platform::WindowParams params) {
  using zoda::platform::WindowKind;
  if (params.kind == WindowKind::Popup)
    return zoda::err(zoda::Errc::platform, std::string(zoda::platform::POPUP_NOT_SUPPORTED));
  if (!system->connection) return zoda::err(zoda::Errc::window_open, "no X display (DISPLAY is not set)");
  x11::Connection& connection = *system->connection;
  if (connection.has_error()) return zoda::err(zoda::Errc::window_open, "the X connection is broken");
  xcb_connection_t* c = connection.xcb();
  const x11::Atoms& atoms = connection.atoms();

  auto state = std::make_shared<WindowState>();
  state->system = system;
  state->handle = handle;
  state->kind = params.kind;
  state->scale = connection.scale_factor();
  state->appearance_seen = system->appearance();
  state->background = params.background;

  // Placement: relative to the chosen display (an unknown id: the primary one).
  std::shared_ptr<LinuxDisplay> on = params.display_id ? system->display_by_id(*params.display_id) : nullptr;
  if (!on && !system->displays.empty()) on = system->displays.front();
  int32_t origin_x = on ? on->info().screen.x : 0, origin_y = on ? on->info().screen.y : 0;
  float scale = state->scale;
  state->x = origin_x + int32_t(std::lround(params.bounds.origin.x.value * scale));
  state->y = origin_y + int32_t(std::lround(params.bounds.origin.y.value * scale));
  state->width = std::clamp(int32_t(std::lround(params.bounds.size.width.value * scale)), 1, 32767);
  state->height = std::clamp(int32_t(std::lround(params.bounds.size.height.value * scale)), 1, 32767);

  // A transparent window needs the ARGB visual from the start: a visual cannot change later.
  state->argb = params.background != WindowBackgroundAppearance::Opaque && connection.argb_visual().has_value();
  state->visual = state->argb ? *connection.argb_visual() : connection.root_visual();
  uint8_t depth = state->argb ? 32 : XCB_COPY_FROM_PARENT;

  state->xid = xcb_generate_id(c);
  uint32_t event_mask = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_VISIBILITY_CHANGE |
                        XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_ENTER_WINDOW |
                        XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_BUTTON_PRESS |
                        XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
  // Value order follows the mask bits: background pixel, border pixel, event mask, colormap. The
  // server fills the window with the background from the moment it is mapped, so that it never
  // shows unpainted before the first frame (a true-colour pixel is 0xRRGGBB, with alpha on top
  // in the ARGB visual).
  uint32_t background = 0;
  if (params.background_rgb && params.background == WindowBackgroundAppearance::Opaque)
    background = (*params.background_rgb & 0xffffffu) | (state->argb ? 0xff000000u : 0u);
  uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK;
  std::vector<uint32_t> values = {background, 0, event_mask};
  if (state->argb) {
    mask |= XCB_CW_COLORMAP;
    values.push_back(connection.argb_colormap());
  }
  xcb_void_cookie_t made =
      xcb_create_window_checked(c, depth, state->xid, connection.root(), int16_t(state->x), int16_t(state->y),
                                uint16_t(state->width), uint16_t(state->height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                                state->visual, mask, values.data());
  if (xcb_generic_error_t* error = xcb_request_check(c, made)) {
    std::string why = "the X server refused the window (error " + std::to_string(error->error_code) + ")";
    free(error);
    return zoda::err(zoda::Errc::window_open, why);
  }

  if (!system->pointer) system->pointer = std::make_shared<pointer::PointerSystem>(system->connection);
  state->pointer = std::make_shared<pointer::WindowPointer>(system->pointer, state->xid, system->foreground);
  state->pointer->scale = state->scale;
  pointer::announce_drop_target(*state->pointer);
  if (system->pointer->touch_opcode) touch::select_touch_events(connection, state->xid);
  state->pointer->set_cursor_style(zoda::style::CursorStyle{});  // the default arrow, not the root's cross

  // ICCCM and EWMH: class, name, protocols, pid, type, state, decorations, size hints.
  auto set_property = [&](uint32_t property, uint32_t type, uint8_t format, const void* data, size_t count) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, state->xid, property, type, format, uint32_t(count), data);
  };
  std::string app_id = params.app_id.value_or("zoda");
  std::string wm_class = app_id + '\0' + app_id + '\0';
  set_property(XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, wm_class.data(), wm_class.size());
  uint32_t protocols[] = {atoms.WM_DELETE_WINDOW, atoms._NET_WM_PING, atoms._NET_WM_SYNC_REQUEST};
  set_property(atoms.WM_PROTOCOLS, XCB_ATOM_ATOM, 32, protocols, 3);
  uint32_t pid = uint32_t(getpid());
  set_property(atoms._NET_WM_PID, XCB_ATOM_CARDINAL, 32, &pid, 1);
  uint32_t type = params.kind == WindowKind::Normal   ? atoms._NET_WM_WINDOW_TYPE_NORMAL
                  : params.kind == WindowKind::Dialog ? atoms._NET_WM_WINDOW_TYPE_DIALOG
                                                      : atoms._NET_WM_WINDOW_TYPE_UTILITY;
  set_property(atoms._NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM, 32, &type, 1);
  std::vector<uint32_t> net_state;
  if (params.kind == WindowKind::Floating || params.kind == WindowKind::Overlay)
    net_state.push_back(atoms._NET_WM_STATE_ABOVE);
  if (params.kind == WindowKind::Overlay) net_state.push_back(atoms._NET_WM_STATE_STICKY);  // on every desktop
  if (system->skip_taskbar) net_state.push_back(atoms._NET_WM_STATE_SKIP_TASKBAR);
  if (!net_state.empty()) set_property(atoms._NET_WM_STATE, XCB_ATOM_ATOM, 32, net_state.data(), net_state.size());
  if (params.kind == WindowKind::Dialog && system->focused)
    set_property(XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, &*system->focused, 1);
  if (!params.titlebar || params.titlebar->transparent) {
    uint32_t motif[5] = {2, 0, 0, 0, 0};  // flags: decorations given; decorations: none
    set_property(atoms._MOTIF_WM_HINTS, atoms._MOTIF_WM_HINTS, 32, motif, 5);
  }
  // WM_NORMAL_HINTS: position chosen by the program, minimum size, fixed size when not resizable.
  uint32_t hints[18] = {};
  hints[0] = 4 | 8;  // PPosition | PSize
  hints[1] = uint32_t(state->x);
  hints[2] = uint32_t(state->y);
  hints[3] = uint32_t(state->width);
  hints[4] = uint32_t(state->height);
  if (params.window_min_size) {
    hints[0] |= 16;  // PMinSize
    hints[5] = uint32_t(std::lround(params.window_min_size->width.value * scale));
    hints[6] = uint32_t(std::lround(params.window_min_size->height.value * scale));
  }
  if (!params.resizable) {
    hints[0] |= 16 | 32;  // PMinSize | PMaxSize
    hints[5] = hints[7] = uint32_t(state->width);
    hints[6] = hints[8] = uint32_t(state->height);
  }
  set_property(XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, hints, 18);
  state->set_wm_hints(false);

  // Shown at once, in its background: the renderer (a GL context, its shaders) takes a while to
  // make, and the window's first frame follows it.
  if (params.show) {
    xcb_map_window(c, state->xid);
    connection.flush();
  }

  // The renderer: a refusal takes the window back down.
  std::weak_ptr<WindowState> weak = state;
  state->renderer_wake = system->main_loop->make_wake([weak] {
    if (auto s = weak.lock()) s->renderer_ready();
  });
  RenderTarget target{connection.xlib(), state->xid, state->visual, state->width, state->height, state->argb};
  target.xcb = c;
  target.background_pixel = background;
  // The renderer ends its starting thread before it goes, and the window outlives its renderer.
  target.ready = std::make_shared<zoda::Callback<void()>>([wake = state->renderer_wake.get()] { wake->raise(); });
  zoda::Result<std::unique_ptr<WindowRenderer>> renderer = (*system->renderer_factory)(target);
  if (!renderer) {
    xcb_destroy_window(c, state->xid);
    connection.flush();
    return zoda::err(zoda::Errc::window_open, renderer.error().to_string());
  }
  state->renderer = std::move(*renderer);

  state->tick_wake = system->main_loop->make_wake([weak] {
    if (auto s = weak.lock()) s->step();
  });
  state->waker_wake = system->main_loop->make_wake([weak] {
    if (auto s = weak.lock()) s->wake_frames();
  });
  state->frame_source = std::make_unique<WindowFrameSource>(system->clocks, state->tick_wake);
  system->windows[state->xid] = state;
  if (system->input_method && system->input_method->alive())
    state->input_context = system->input_method->create_context(state->xid, state->composition);

  std::unique_ptr<X11Window> window(new X11Window(state));
  state->platform_window = window.get();
  if (params.title) window->set_title(*params.title);
  if (params.show) {
    // The window manager may place it elsewhere: ask for the chosen place once more.
    uint32_t place[2] = {uint32_t(state->x), uint32_t(state->y)};
    xcb_configure_window(c, state->xid, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
    if (params.focus) state->activate();
    // The framework draws the window right after this returns; the loop presents that draw.
    state->shown_wake = system->main_loop->make_wake([weak] {
      if (auto s = weak.lock()) s->present_shown();
    });
    state->shown_wake->raise();
  }
  connection.flush();
  return window;
}

X11Window::~X11Window() {
  WindowState& s = *state_;
  s.platform_window = nullptr;
  s.a11y.reset();
  s.input_context.reset();
  s.visibility_change = nullptr;
  if (s.frame_source) s.frame_source->stop();
  s.closed->store(true, std::memory_order_release);
  s.pointer->closed->store(true);
  s.system->windows.erase(s.xid);
  if (s.system->focused == s.xid) s.system->focused.reset();
  // The renderer goes before its window.
  s.renderer.reset();
  if (s.system->connection && !s.connection().has_error()) {
    xcb_destroy_window(s.xcb(), s.xid);
    s.connection().flush();
  }
}

uint32_t X11Window::xid() const { return state_->xid; }
zoda::AnyWindowHandle X11Window::handle() const { return state_->handle; }
WindowRenderer& X11Window::renderer() { return *state_->renderer; }
bool X11Window::is_closed() const { return state_->closed->load(); }
bool X11Window::frame_source_running() const { return state_->frame_source && state_->frame_source->is_running(); }

Bounds<Pixels> X11Window::bounds() const {
  const WindowState& s = *state_;
  std::shared_ptr<LinuxDisplay> on = s.display();
  int32_t ox = on ? on->info().screen.x : 0, oy = on ? on->info().screen.y : 0;
  return {{zoda::px(float(s.x - ox) / s.scale), zoda::px(float(s.y - oy) / s.scale)}, s.content_size()};
}

WindowBounds X11Window::window_bounds() const {
  // Full screen answers the bounds it returns to; a maximised window counts as windowed, and so
  // does simple full screen, with the frame it returns to.
  if (state_->simple_fullscreen) return WindowBounds::windowed(state_->simple_fullscreen->bounds);
  if (state_->fullscreen && state_->restore_bounds) return WindowBounds::fullscreen(*state_->restore_bounds);
  return WindowBounds::windowed(bounds());
}

Size<Pixels> X11Window::content_size() const { return state_->content_size(); }
float X11Window::scale_factor() const { return state_->scale; }
WindowAppearance X11Window::appearance() const { return state_->system->appearance(); }
std::shared_ptr<zoda::PlatformDisplay> X11Window::display() const { return state_->display(); }

Point<Pixels> X11Window::mouse_position() const {
  WindowState& s = *state_;
  Point<Pixels> position;
  if (s.connection().has_error()) return position;
  auto cookie = xcb_query_pointer(s.xcb(), s.xid);
  if (xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(s.xcb(), cookie, nullptr)) {
    position = {zoda::px(float(reply->win_x) / s.scale), zoda::px(float(reply->win_y) / s.scale)};
    free(reply);
  }
  return position;
}

bool X11Window::is_active() const { return state_->focused; }
bool X11Window::is_hovered() const { return state_->pointer->hovered; }
WindowVisibility X11Window::visibility() const { return state_->visibility(); }

void X11Window::activate() {
  state_->defer([s = std::weak_ptr(state_)] {
    if (auto state = s.lock()) activate_window(*state->system, state->xid);
  });
}

std::optional<zoda::AnyWindowHandle> normal_window_handle(const WindowSystem& system, uint32_t xid) {
  auto it = system.windows.find(xid);
  if (it == system.windows.end()) return std::nullopt;
  std::shared_ptr<WindowState> s = it->second.lock();
  if (!s || s->closed->load() || s->kind != zoda::platform::WindowKind::Normal) return std::nullopt;
  return s->handle;
}

void raise_overlays(WindowSystem& system) {
  bool raised = false;
  for (auto& [xid, weak] : system.windows) {
    std::shared_ptr<WindowState> s = weak.lock();
    if (!s || s->closed->load() || !s->is_overlay() || !s->mapped) continue;
    s->raise();
    raised = true;
  }
  if (raised) system.connection->flush();
}

void activate_window(WindowSystem& system, uint32_t xid) {
  auto it = system.windows.find(xid);
  if (it == system.windows.end()) return;
  std::shared_ptr<WindowState> s = it->second.lock();
  if (!s || s->closed->load()) return;
  s->activate();
}

void X11Window::set_title(const std::string& title) {
  WindowState& s = *state_;
  s.title = title;
  const x11::Atoms& atoms = s.connection().atoms();
  xcb_change_property(s.xcb(), XCB_PROP_MODE_REPLACE, s.xid, atoms._NET_WM_NAME, atoms.UTF8_STRING, 8,
                      uint32_t(title.size()), title.data());
  xcb_change_property(s.xcb(), XCB_PROP_MODE_REPLACE, s.xid, XCB_ATOM_WM_NAME, atoms.UTF8_STRING, 8,
                      uint32_t(title.size()), title.data());
  s.connection().flush();
}

std::string X11Window::get_title() const { return state_->title; }

void X11Window::titlebar_double_click(bool zoom_allowed, bool /*minimize_allowed*/) {
  // No desktop preference is read: the double click maximises or restores, when allowed.
  if (zoom_allowed && !state_->simple_fullscreen) zoom();
}

std::shared_ptr<zoda::platform::PlatformAtlas> X11Window::sprite_atlas() { return state_->renderer->sprite_atlas(); }

void X11Window::draw(const zoda::Scene& scene) {
  WindowState& s = *state_;
  // A closed window, or one whose X connection is gone, shows nothing more.
  if (s.closed->load() || !s.system->connection || s.connection().has_error()) return;
  // The scene the window shows already is kept, not drawn (a present during an input burst):
  // no frame went out.
  if (scene.revision() == 0 || scene.revision() != s.presented_revision) s.frame_since_tick = true;
  s.presented_revision = scene.revision();
  s.renderer->draw(scene);
}

zoda::Result<zoda::RgbaImage> X11Window::render_to_image(const zoda::Scene& scene) {
  return state_->renderer->render_to_image(scene);
}

zoda::Result<zoda::RgbaImage> X11Window::screen_pixels() const {
  const WindowState& s = *state_;
  if (!s.system->connection || s.connection().has_error())
    return zoda::err(zoda::Errc::platform, "the X connection is broken");
  xcb_get_image_cookie_t cookie = xcb_get_image(s.xcb(), XCB_IMAGE_FORMAT_Z_PIXMAP, s.xid, 0, 0, uint16_t(s.width),
                                                uint16_t(s.height), ~uint32_t{0});
  xcb_get_image_reply_t* reply = xcb_get_image_reply(s.xcb(), cookie, nullptr);
  if (!reply) return zoda::err(zoda::Errc::platform, "the window's pixels cannot be read: it is not viewable");
  std::unique_ptr<xcb_get_image_reply_t, decltype(&free)> owned(reply, &free);
  size_t count = size_t(s.width) * size_t(s.height);
  if ((reply->depth != 24 && reply->depth != 32) || size_t(xcb_get_image_data_length(reply)) != count * 4)
    return zoda::err(zoda::Errc::platform, "the window's pixel format is not 32 bits a pixel");
  bool lsb_first = xcb_get_setup(s.xcb())->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
  const uint8_t* in = xcb_get_image_data(reply);
  zoda::RgbaImage image;
  image.width = uint32_t(s.width);
  image.height = uint32_t(s.height);
  image.pixels.resize(count * 4);
  for (size_t i = 0; i < count; ++i, in += 4) {
    uint32_t v = lsb_first ? uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24
                           : uint32_t(in[3]) | uint32_t(in[2]) << 8 | uint32_t(in[1]) << 16 | uint32_t(in[0]) << 24;
    uint8_t* out = &image.pixels[i * 4];
    out[0] = uint8_t(v >> 16);
    out[1] = uint8_t(v >> 8);
    out[2] = uint8_t(v);
    out[3] = reply->depth == 32 ? uint8_t(v >> 24) : 255;
  }
  return image;
}

void X11Window::on_request_frame(Callback<void(FrameRequest)> callback) { state_->request_frame = std::move(callback); }
void X11Window::on_active_status_change(Callback<void(bool)> callback) {
  state_->active_status_change = std::move(callback);
}
void X11Window::on_hover_status_change(Callback<void(bool)> callback) {
  state_->pointer->hover_status_change = std::move(callback);
}
void X11Window::on_visibility_change(Callback<void(WindowVisibility)> callback) {
  state_->visibility_change = std::move(callback);
  state_->last_visibility = state_->visibility();
}
void X11Window::on_resize(Callback<void(Size<Pixels>, float)> callback) { state_->resize = std::move(callback); }
void X11Window::on_moved(Callback<void()> callback) { state_->moved = std::move(callback); }
void X11Window::on_should_close(Callback<bool()> callback) { state_->should_close = std::move(callback); }
void X11Window::on_close(Callback<void() &&> callback) { state_->close = std::move(callback); }
void X11Window::on_appearance_changed(Callback<void()> callback) { state_->appearance_changed = std::move(callback); }
void X11Window::on_input(Callback<zoda::DispatchEventResult(zoda::PlatformInput)> callback) {
  state_->pointer->input = std::move(callback);
}
void X11Window::on_hit_test_window_control(Callback<std::optional<zoda::WindowControlArea>()> callback) {
  state_->pointer->hit_test_window_control = std::move(callback);
}
bool X11Window::start_external_drag(zoda::FileDragPaths paths) {
  return pointer::start_external_drag(*state_->pointer, std::move(paths));
}
// System window tabs have no X11 counterpart: these callbacks are dropped.
void X11Window::on_move_tab_to_new_window(Callback<void()>) {}
void X11Window::on_merge_all_windows(Callback<void()>) {}
void X11Window::on_select_previous_tab(Callback<void()>) {}
void X11Window::on_select_next_tab(Callback<void()>) {}
void X11Window::on_toggle_tab_bar(Callback<void()>) {}

bool X11Window::is_maximized() const { return state_->maximized; }
bool X11Window::is_fullscreen() const { return state_->fullscreen && !state_->simple_fullscreen; }
bool X11Window::is_simple_fullscreen() const { return state_->simple_fullscreen.has_value(); }
WindowBackgroundAppearance X11Window::background_appearance() const { return state_->background; }

void X11Window::set_background_appearance(WindowBackgroundAppearance appearance) {
  WindowState& s = *state_;
  s.background = appearance;
  bool transparent = appearance != WindowBackgroundAppearance::Opaque;
  if (transparent && !s.argb) {
    // The visual was chosen when the window was made; it stays opaque.
    if (!std::exchange(s.transparency_refusal_logged, true))
      MIRVO_DEBUG("zoda::platform", "window 0x{:x} was made opaque: its background stays opaque", s.xid);
    transparent = false;
  }
  // Blur has no X11 counterpart: a blurred window is transparent.
  s.renderer->update_transparency(transparent);
}

void X11Window::minimize() {
  WindowState& s = *state_;
  s.send_to_root(s.connection().atoms().WM_CHANGE_STATE, {ICCCM_ICONIC_STATE, 0, 0, 0, 0});
}

void X11Window::zoom() {
  state_->defer([s = std::weak_ptr(state_)] {
    if (auto state = s.lock()) {
      const x11::Atoms& atoms = state->connection().atoms();
      state->change_net_wm_state(NET_WM_STATE_TOGGLE, atoms._NET_WM_STATE_MAXIMIZED_VERT,
                                 atoms._NET_WM_STATE_MAXIMIZED_HORZ);
    }
  });
}

void X11Window::resize(Size<Pixels> content_size) {
  state_->defer([s = std::weak_ptr(state_), content_size] {
    if (auto state = s.lock()) {
      uint32_t size[2] = {uint32_t(std::max(1l, std::lround(content_size.width.value * state->scale))),
                          uint32_t(std::max(1l, std::lround(content_size.height.value * state->scale)))};
      xcb_configure_window(state->xcb(), state->xid, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
      state->connection().flush();
    }
  });
}

void X11Window::toggle_fullscreen() {
  WindowState& s = *state_;
  if (s.simple_fullscreen) return;
  if (!s.fullscreen) s.restore_bounds = bounds();
  s.change_net_wm_state(NET_WM_STATE_TOGGLE, s.connection().atoms()._NET_WM_STATE_FULLSCREEN);
}

namespace {

// A display's UUID in hexadecimal, the form the window state keeps.
std::optional<std::string> uuid_text(const LinuxDisplay& display) {
  zoda::Result<std::array<uint8_t, 16>> uuid = display.uuid();
  if (!uuid) return std::nullopt;
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  for (uint8_t byte : *uuid) (hex += digits[byte >> 4]) += digits[byte & 15];
  return hex;
}

}  // namespace

void X11Window::toggle_simple_fullscreen() {
  state_->defer([s = std::weak_ptr(state_), bounds = bounds()] {
    std::shared_ptr<WindowState> state = s.lock();
    if (!state) return;
    uint32_t fullscreen = state->connection().atoms()._NET_WM_STATE_FULLSCREEN;
    if (std::optional<WindowState::SavedFrame> saved = std::exchange(state->simple_fullscreen, std::nullopt)) {
      state->change_net_wm_state(NET_WM_STATE_REMOVE, fullscreen);
      uint32_t frame[4] = {uint32_t(saved->x), uint32_t(saved->y), uint32_t(saved->width), uint32_t(saved->height)};
      xcb_configure_window(state->xcb(), state->xid,
                           XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                           frame);
    } else {
      // Refused in full screen, and without a monitor to cover.
      std::shared_ptr<LinuxDisplay> on = state->display();
      if (state->fullscreen || !on) return;
      state->simple_fullscreen = WindowState::SavedFrame{state->x, state->y, state->width, state->height, bounds};
      state->change_net_wm_state(NET_WM_STATE_ADD, fullscreen);
      const display::ScreenRect& monitor = on->info().screen;
      uint32_t frame[4] = {uint32_t(monitor.x), uint32_t(monitor.y), uint32_t(monitor.width), uint32_t(monitor.height)};
      xcb_configure_window(state->xcb(), state->xid,
                           XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                           frame);
    }
    state->connection().flush();
  });
}

void X11Window::start_window_move() {
  if (state_->simple_fullscreen) return;
  if (pointer::start_window_move(*state_->pointer)) state_->connection().flush();
}

std::optional<std::vector<uint8_t>> X11Window::native_window_state() const {
  const WindowState& s = *state_;
  if (s.fullscreen || s.simple_fullscreen) return std::nullopt;
  zoda::platform::window_state::Placement placement;
  placement.bounds = bounds();
  placement.maximized = s.maximized;
  if (std::shared_ptr<LinuxDisplay> on = s.display()) placement.display = uuid_text(*on);
  return zoda::platform::window_state::encode(placement);
}

void X11Window::restore_native_window_state(const std::vector<uint8_t>& state) {
  if (state.empty()) return;
  WindowState& s = *state_;
  zoda::Result<zoda::platform::window_state::Placement> placement = zoda::platform::window_state::decode(state);
  if (!placement) {
    MIRVO_WARN("zoda::window", "failed to restore the native window state: {}", placement.error().detail());
    return;
  }
  // The display it was on, else the one it is on now; the bounds are kept on that monitor.
  std::shared_ptr<LinuxDisplay> on;
  if (placement->display)
    for (const std::shared_ptr<LinuxDisplay>& d : s.system->displays)
      if (uuid_text(*d) == placement->display) on = d;
  if (!on) on = s.display();
  if (!on) {
    MIRVO_WARN("zoda::window", "failed to restore the native window state: no display is connected");
    return;
  }
  Bounds<Pixels> bounds = zoda::platform::window_state::clamp_onto(placement->bounds, on->visible_bounds());
  const display::ScreenRect& screen = on->info().screen;
  uint32_t frame[4] = {uint32_t(screen.x + int32_t(std::lround(bounds.origin.x.value * s.scale))),
                       uint32_t(screen.y + int32_t(std::lround(bounds.origin.y.value * s.scale))),
                       uint32_t(std::max(1l, std::lround(bounds.size.width.value * s.scale))),
                       uint32_t(std::max(1l, std::lround(bounds.size.height.value * s.scale)))};
  xcb_configure_window(s.xcb(), s.xid,
                       XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, frame);
  if (placement->maximized != s.maximized) {
    const x11::Atoms& atoms = s.connection().atoms();
    s.change_net_wm_state(placement->maximized ? NET_WM_STATE_ADD : NET_WM_STATE_REMOVE,
                          atoms._NET_WM_STATE_MAXIMIZED_VERT, atoms._NET_WM_STATE_MAXIMIZED_HORZ);
  }
  s.connection().flush();
}

void X11Window::request_attention() {
  if (state_->focused) return;
  // Like every deferred command, skipped once the window has closed.
  state_->defer([s = std::weak_ptr(state_)] {
    if (auto state = s.lock()) {
      state->set_wm_hints(true);
      state->change_net_wm_state(NET_WM_STATE_ADD, state->connection().atoms()._NET_WM_STATE_DEMANDS_ATTENTION);
    }
  });
}

void X11Window::set_app_id(const std::string& app_id) {
  WindowState& s = *state_;
  std::string wm_class = app_id + '\0' + app_id + '\0';
  xcb_change_property(s.xcb(), XCB_PROP_MODE_REPLACE, s.xid, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                      uint32_t(wm_class.size()), wm_class.data());
  s.connection().flush();
}

void X11Window::play_system_bell() {
  xcb_bell(state_->xcb(), 0);
  state_->connection().flush();
}

namespace {
struct WakeTarget final : zoda::FrameWaker::Target {
  explicit WakeTarget(std::shared_ptr<MainWake> w) : main_wake(std::move(w)) {}
  std::shared_ptr<MainWake> main_wake;
  void wake() override { main_wake->raise(); }
};
}  // namespace

zoda::FrameWaker X11Window::frame_waker() {
  return zoda::FrameWaker(std::make_shared<WakeTarget>(state_->waker_wake));
}

void X11Window::a11y_init(std::unique_ptr<zoda::platform::AccessibilityAdapter> adapter) {
  state_->a11y = std::move(adapter);
}

zoda::Modifiers X11Window::modifiers() const { return state_->system->modifiers; }
bool X11Window::capslock() const { return state_->system->capslock; }

void X11Window::a11y_tree_update(zoda::Box update) {
  if (state_->a11y && state_->a11y->is_active()) state_->a11y->apply(std::move(update));
}

void X11Window::a11y_set_handlers(zoda::platform::AccessibilityHandlers handlers) {
  if (state_->a11y) state_->a11y->set_handlers(std::move(handlers));
}

namespace {

// Runs `f` with the window's input handler taken out of it, then puts it back unless the
// window has a newer one by then; none when there is no handler (or no window any more).
template <class F, class R = std::invoke_result_t<F&, zoda::PlatformInputHandler&>>
auto with_input_handler(WindowState& s, F&& f) -> std::optional<std::conditional_t<std::is_void_v<R>, std::monostate, R>> {
  if (!s.platform_window) return std::nullopt;
  zoda::PlatformWindow::InputHandlerBox handler = s.platform_window->take_input_handler();
  if (!handler) return std::nullopt;
  auto put_back = [&] {
    if (s.platform_window && !s.platform_window->has_input_handler()) s.platform_window->set_input_handler(std::move(handler));
  };
  if constexpr (std::is_void_v<R>) {
    f(*handler);
    put_back();
    return std::optional<std::monostate>{};
  } else {
    R result = f(*handler);
    put_back();
    return result;
  }
}

// Text typed or composed, into the focused text element.
void commit_text(WindowState& s, std::string text) {
  with_input_handler(s, [&](zoda::PlatformInputHandler& handler) {
    handler.replace_text_in_range(std::nullopt, std::move(text));
    return true;
  });
}

// Over-the-spot input methods draw their composition under the focused text's selection.
void place_input_method_spot(WindowState& s) {
  if (!s.input_context || s.input_context->on_the_spot()) return;
  std::optional<Bounds<Pixels>> at =
      with_input_handler(s, [](zoda::PlatformInputHandler& h) -> std::optional<Bounds<Pixels>> {
        std::optional<zoda::SelectedRangeUtf16> selected = h.selected_text_range(false);
        if (!selected) return std::nullopt;
        return h.bounds_for_range(selected->range);
      }).value_or(std::nullopt);
  if (!at) return;
  s.input_context->set_spot(int16_t(std::lround(at->origin.x.value * s.scale)),
                            int16_t(std::lround((at->origin.y.value + at->size.height.value) * s.scale)));
}

// Dispatches a key press; answers whether a binding or listener handled it.
bool dispatch_key_down(WindowState& s, const zoda::KeyDownEvent& event) {
  std::optional<zoda::DispatchEventResult> result = s.pointer->send(event);
  return result && !result->propagate;
}

// One press of a key of the window, through the steps in the order `press_key` decides.
struct WindowKeyPress final : key_route::KeyPressSteps {
  WindowSystem& system;
  WindowState& s;
  const xcb_key_press_event_t& native;
  uint32_t keysym;
  zoda::KeyDownEvent event;
  bool dispatched = false;

  WindowKeyPress(WindowSystem& system, WindowState& s, const xcb_key_press_event_t& native, uint32_t keysym,
                 zoda::KeyDownEvent event)
      : system(system), s(s), native(native), keysym(keysym), event(std::move(event)) {}

  bool composing() override {
    if (system.composer && system.composer->composing()) return true;
    if (s.input_context && s.input_context->composing()) return true;
    return with_input_handler(s, [](zoda::PlatformInputHandler& h) { return h.marked_text_range().has_value(); })
        .value_or(false);
  }
  bool input_method_active() override { return s.input_context != nullptr; }
  bool prefers_input_method() override {
    return with_input_handler(s, [](zoda::PlatformInputHandler& h) { return h.query_prefers_ime_for_printable_keys(); })
        .value_or(false);
  }
  bool dispatch() override {
    dispatched = true;
    return dispatch_key_down(s, event);
  }
  // A held key types once per repeat where the text element turns the accent popup off; X11 has
  // no such popup, so otherwise the input method types it as any press.
  bool insert_held() override {
    return with_input_handler(s, [&](zoda::PlatformInputHandler& h) {
             if (h.apple_press_and_hold_enabled()) return false;
             h.replace_text_in_range(std::nullopt, *event.keystroke.key_char);
             return true;
           })
        .value_or(false);
  }
  bool input_method() override {
    // The server sees the key first; one it takes may come back later, then it goes on from
    // here (`input_method_returned`).
    if (s.input_context) {
      place_input_method_spot(s);
      if (s.input_context->filter_key(true, native.detail, native.state, native.time, native.root, native.root_x,
                                      native.root_y, native.event_x, native.event_y)) {
        s.keys_at_input_method.push_back({native.detail, event, dispatched});
        return true;
      }
    }
    if (system.composer) {
      switch (system.composer->feed(keysym)) {
        case compose::Composer::Step::Composing:
        case compose::Composer::Step::Cancelled: return true;
        case compose::Composer::Step::Composed: {
          std::string text = system.composer->take_text();
          if (!text.empty()) commit_text(s, std::move(text));
          return true;
        }
        case compose::Composer::Step::Unused: break;
      }
    }
    if (!event.keystroke.key_char) return false;
    commit_text(s, *event.keystroke.key_char);
    return true;
  }
};

// A key of the window went down or up. Modifier keys report through the keyboard's state.
void handle_key_event(WindowSystem& system, WindowState& s, const xcb_key_press_event_t& native, bool pressed) {
  uint32_t keycode = native.detail;
  if (!system.keyboard || system.keyboard->is_modifier_key(keycode)) return;
  zoda::Keystroke keystroke = system.keyboard->keystroke(keycode);
  if (!pressed) {
    system.held_keys.erase(keycode);
    (void)s.pointer->send(zoda::KeyUpEvent{std::move(keystroke)});
    return;
  }
  // With detectable auto-repeat a held key sends presses only: a press of a key already down is
  // the key repeating.
  bool held = !system.held_keys.insert(keycode).second;
  if (!system.composer_tried) {
    system.composer_tried = true;
    system.composer = compose::Composer::for_locale(compose::compose_locale());
  }
  auto keep = s.shared_from_this();
  WindowKeyPress press(system, s, native, system.keyboard->keysym(keycode), zoda::KeyDownEvent{keystroke, held, false});
  key_route::press_key(keystroke, held, press);
}

}  // namespace

void WindowState::Composition::mark(const std::string& text, std::optional<zoda::Utf16Range> selected) {
  with_input_handler(window, [&](zoda::PlatformInputHandler& h) { h.replace_and_mark_text_in_range(std::nullopt, text, selected); });
}
void WindowState::Composition::commit(const std::string& text) { commit_text(window, text); }
void WindowState::Composition::unmark() {
  with_input_handler(window, [](zoda::PlatformInputHandler& h) { h.unmark_text(); });
}

void X11Window::update_ime_position() { place_input_method_spot(*state_); }

void WindowSystem::input_method_returned(const xim::ReturnedKey& key) {
  auto it = windows.find(key.window);
  if (it == windows.end()) return;
  std::shared_ptr<WindowState> s = it->second.lock();
  if (!s || s->closed->load()) return;
  // Keys come back in the order they went; one the server dropped is skipped.
  while (!s->keys_at_input_method.empty() && s->keys_at_input_method.front().keycode != key.keycode)
    s->keys_at_input_method.pop_front();
  if (s->keys_at_input_method.empty()) return;
  WindowState::KeyAtInputMethod press = std::move(s->keys_at_input_method.front());
  s->keys_at_input_method.pop_front();
  if (!press.dispatched && dispatch_key_down(*s, press.event)) return;
  if (press.event.keystroke.key_char) commit_text(*s, *press.event.keystroke.key_char);
}

void WindowSystem::keyboard_state_changed() {
  if (!keyboard) return;
  zoda::Modifiers now = keyboard->modifiers();
  bool caps = keyboard->capslock();
  if (now == modifiers && caps == capslock) return;
  modifiers = now;
  capslock = caps;
  if (!focused) return;
  auto it = windows.find(*focused);
  if (it == windows.end()) return;
  if (std::shared_ptr<WindowState> s = it->second.lock(); s && !s->closed->load())
    (void)s->pointer->send(zoda::ModifiersChangedEvent{now, caps});
}

bool handle_window_event(WindowSystem& system, const x11::EventBytes& event) {
  using x11::event_as;
  uint8_t type = event.type();
  uint32_t xid = 0;
  std::optional<touch::Xi2Touch> touched;
  switch (type) {
    case XCB_GE_GENERIC:
      if (!system.pointer || !system.pointer->touch_opcode) return false;
      touched = touch::decode_touch_event(event, *system.pointer->touch_opcode);
      if (!touched) return false;
      xid = touched->window;
      break;
    case XCB_CONFIGURE_NOTIFY: xid = event_as<xcb_configure_notify_event_t>(event).window; break;
    case XCB_MAP_NOTIFY: xid = event_as<xcb_map_notify_event_t>(event).window; break;
    case XCB_UNMAP_NOTIFY: xid = event_as<xcb_unmap_notify_event_t>(event).window; break;
    case XCB_VISIBILITY_NOTIFY: xid = event_as<xcb_visibility_notify_event_t>(event).window; break;
    case XCB_EXPOSE: xid = event_as<xcb_expose_event_t>(event).window; break;
    case XCB_FOCUS_IN:
    case XCB_FOCUS_OUT: xid = event_as<xcb_focus_in_event_t>(event).event; break;
    case XCB_ENTER_NOTIFY:
    case XCB_LEAVE_NOTIFY: xid = event_as<xcb_enter_notify_event_t>(event).event; break;
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE: xid = event_as<xcb_button_press_event_t>(event).event; break;
    case XCB_MOTION_NOTIFY: xid = event_as<xcb_motion_notify_event_t>(event).event; break;
    case XCB_SELECTION_REQUEST: xid = event_as<xcb_selection_request_event_t>(event).owner; break;
    case XCB_SELECTION_NOTIFY: xid = event_as<xcb_selection_notify_event_t>(event).requestor; break;
    case XCB_PROPERTY_NOTIFY: xid = event_as<xcb_property_notify_event_t>(event).window; break;
    case XCB_CLIENT_MESSAGE: xid = event_as<xcb_client_message_event_t>(event).window; break;
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE: xid = event_as<xcb_key_press_event_t>(event).event; break;
    default: return false;
  }
  auto it = system.windows.find(xid);
  if (it == system.windows.end()) return false;
  std::shared_ptr<WindowState> s = it->second.lock();
  if (!s) return false;
  if (s->closed->load() && type != XCB_UNMAP_NOTIFY) return true;
  const x11::Atoms& atoms = s->connection().atoms();
  s->pointer->scale = s->scale;
  if (touched) {
    if (std::optional<zoda::TouchEvent> point = touch::touch_point(touched->fields, s->scale)) s->pointer->send(*point);
    return true;
  }
  if (pointer::handle_event(s->pointer, event)) return true;

  switch (type) {
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE:
      handle_key_event(system, *s, event_as<xcb_key_press_event_t>(event), type == XCB_KEY_PRESS);
      break;
    case XCB_CONFIGURE_NOTIFY: {
      auto e = event_as<xcb_configure_notify_event_t>(event);
      // A notify of a reparented window names its place in the frame; a synthetic one (sent by
      // the window manager) its place on the screen. The place is compared with the one known
      // before, so a move is reported.
      const auto [x, y] = event.bytes[0] & 0x80 ? std::pair<int32_t, int32_t>{e.x, e.y} : s->screen_position();
      s->configured(x, y, e.width, e.height);
      break;
    }
    case XCB_MAP_NOTIFY:
      s->mapped = true;
      // The window manager is asked again: it may not have managed the window when first asked.
      if (s->activation_pending) s->activate();
      // A window mapped over the overlays: they go back on top (a window manager keeps them
      // above by their state; without one, nobody else does).
      if (!s->is_overlay()) raise_overlays(system);
      s->query_position();
      s->visibility_may_have_changed();
      break;
    case XCB_UNMAP_NOTIFY:
      s->mapped = false;
      s->visibility_may_have_changed();
      break;
    case XCB_VISIBILITY_NOTIFY:
      s->fully_obscured = event_as<xcb_visibility_notify_event_t>(event).state == XCB_VISIBILITY_FULLY_OBSCURED;
      s->visibility_may_have_changed();
      break;
    case XCB_EXPOSE:
      // A resize exposes the window after its own frame was drawn at the new size: an exposure
      // that frame already painted over costs nothing. Any other loses the window's pixels, and
      // the last exposure of the series asks for a whole frame.
      if (!s->renderer || !s->renderer->painted_after(event.sequence)) {
        if (s->renderer) s->renderer->contents_lost();
        s->exposed = true;
      }
      if (event_as<xcb_expose_event_t>(event).count == 0 && std::exchange(s->exposed, false) && s->request_frame) {
        // Drawn pixels were lost: the next frame must draw even when nothing changed.
        FrameRequest request;
        request.force_render = true;
        request.target = zoda::time::monotonic_now();
        call_void_slot(s->request_frame, request);
      }
      break;
    case XCB_FOCUS_IN:
    case XCB_FOCUS_OUT: {
      auto e = event_as<xcb_focus_in_event_t>(event);
      if (e.mode == XCB_NOTIFY_MODE_GRAB || e.mode == XCB_NOTIFY_MODE_UNGRAB) break;
      bool focused = type == XCB_FOCUS_IN;
      if (focused == s->focused) break;
      s->focused = focused;
      if (system.composer) system.composer->reset();
      if (s->input_context) s->input_context->set_focus(focused);
      if (focused) system.focused = s->xid;
      else if (system.focused == s->xid) system.focused.reset();
      call_void_slot(s->active_status_change, focused);
      break;
    }
    case XCB_PROPERTY_NOTIFY:
      if (event_as<xcb_property_notify_event_t>(event).atom == atoms._NET_WM_STATE) {
        s->read_net_wm_state();
        s->visibility_may_have_changed();
      }
      break;
    case XCB_CLIENT_MESSAGE: {
      auto e = event_as<xcb_client_message_event_t>(event);
      if (e.type != atoms.WM_PROTOCOLS) break;
      uint32_t protocol = e.data.data32[0];
      if (protocol == atoms.WM_DELETE_WINDOW) {
        bool close = call_slot(s->should_close).value_or(true);
        if (close) s->close_window();
      } else if (protocol == atoms._NET_WM_PING) {
        e.window = s->connection().root();
        xcb_send_event(s->xcb(), 0, e.window, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       x11::event_bytes(e).data());
        s->connection().flush();
      }
      // _NET_WM_SYNC_REQUEST: frames are drawn synchronously on every size change, so the
      // window manager's resize waits on nothing more.
      break;
    }
  }
  return true;
}

void set_cursor_style(WindowSystem& system, zoda::style::CursorStyle style) {
  std::shared_ptr<WindowState> target;
  for (auto& [xid, weak] : system.windows) {
    std::shared_ptr<WindowState> s = weak.lock();
    if (!s || s->closed->load()) continue;
    if (s->pointer->hovered) {
      target = std::move(s);
      break;
    }
    if (system.focused == xid) target = std::move(s);
  }
  if (target) target->pointer->set_cursor_style(style);
}

void settings_changed(WindowSystem& system) {
  std::vector<std::shared_ptr<WindowState>> windows;
  for (auto& [xid, weak] : system.windows)
    if (auto s = weak.lock()) windows.push_back(std::move(s));
  if (windows.empty()) return;
  float scale = system.connection->scale_factor();
  WindowAppearance appearance = system.appearance();
  for (const std::shared_ptr<WindowState>& s : windows) {
    if (s->closed->load()) continue;
    if (scale != s->scale) {
      s->scale = scale;
      call_void_slot(s->resize, s->content_size(), scale);
    }
    if (s->appearance_seen != appearance) {
      bool first = !s->appearance_seen;
      s->appearance_seen = appearance;
      if (!first) call_void_slot(s->appearance_changed);
    }
  }
}

}  // namespace zoda_linux::window
