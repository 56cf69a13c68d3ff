/*
 * Runs the application on Linux: the constructor connects to the X server, asks for keyboard,
 * RandR and settings events, and hooks a pump into the main loop that offers each X event to the
 * clipboards, then to the windows, then to the platform's own handlers. Without a connection the
 * same calls fall back to values kept in the process or to offscreen windows. Application
 * callbacks sit in slots of State and are taken out while they run, so a handler may replace
 * itself. The destructor undoes this in a fixed order and lets go of the X connection last.
 */
#include "zoda_linux/platform.h"

#include <limits.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>
#include <xcb/randr.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xcb/xcb.h>

#include <pthread.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "support/log.h"
#include "zoda/async/oneshot.h"
#include "zoda_linux/a11y/bridge.h"
#include "zoda_linux/display.h"
#include "zoda_linux/frame_clock.h"
#include "zoda_linux/gl_renderer.h"
#include "zoda_linux/offscreen_window.h"
#include "zoda_linux/services/credentials.h"
#include "zoda_linux/services/idle_inhibit.h"
#include "zoda_linux/services/opener.h"
#include "zoda_linux/services/services.h"
#include "zoda_linux/text/text_system.h"
#include "zoda_linux/window.h"
#include "zoda_linux/x11/clipboard.h"
#include "zoda_linux/x11/recent_documents.h"
#include "zoda_linux/x11/connection.h"
#include "zoda_linux/x11/event_batch.h"

// The XKB protocol header names a structure field `explicit`.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

// Handed to posix_spawn in restart(), so that the relaunched program gets this process's
// environment.
extern char** environ;

namespace zoda_linux::platform {

namespace {

constexpr const char* LOG_TARGET = "zoda::platform";
// X events handled in one turn of the main loop: enough for any burst a person makes, few enough
// that queued work never waits long behind a flood.
constexpr size_t events_per_turn = 1024;
// How long resizes must have stopped before the memory they freed goes back to the system.
constexpr int64_t resize_quiet_ms = 1000;

// Answers keyboard_layout() while no XKB keyboard is loaded: when headless, when the server lacks
// the extension, or when the first keymap could not be read. Its id has no "xkb:" prefix, unlike
// those of loaded layouts.
class FixedKeyboardLayout final : public zoda::platform::PlatformKeyboardLayout {
 public:
  std::string id() const override { return "us"; }
  std::string name() const override { return "English (US)"; }
};

// Runs the stored callback with it taken out; puts it back unless another was stored while it
// ran (that newer one wins).
template <class R>
std::optional<R> call_platform_slot(Callback<R()>& slot) {
  // An empty slot gives nullopt, which the caller can tell from a callback's own answer; the quit
  // wake reads it as consent to quit.
  if (!slot) return std::nullopt;
  // With the slot emptied first, a nested delivery of the same event finds nothing to call, and
  // the callback can assign the slot without destroying the closure it is running in.
  Callback<R()> taken = std::exchange(slot, nullptr);
  std::optional<R> result;
  if constexpr (std::is_void_v<R>) taken();
  else result = taken();
  if (!slot) slot = std::move(taken);
  return result;
}

// The same taking out and putting back for callbacks that answer nothing; an empty slot is
// skipped.
void call_platform_void_slot(Callback<void()>& slot) {
  if (!slot) return;
  Callback<void()> taken = std::exchange(slot, nullptr);
  taken();
  if (!slot) slot = std::move(taken);
}

// The platform that listens to logind (one per process, on the main thread).
LinuxPlatform* g_sleep_listener = nullptr;

// The window a file chooser belongs to, as the portal names it: the focused one.
std::string chooser_parent(const WindowSystem& system) {
  // Without a focused window the result is empty and the dialog has no parent. Window 0x3a00007
  // gives "x11:3a00007": lower-case hex without a prefix, at most 12 characters and the
  // terminator, which fits the buffer.
  if (!system.focused) return {};
  char name[24];
  std::snprintf(name, sizeof name, "x11:%x", *system.focused);
  return name;
}

std::string executable_path() {
  char buffer[PATH_MAX];
  // readlink writes no terminator, so the returned length is what bounds the string. A failure
  // gives an empty string, which the callers test for.
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  return std::string(buffer, size_t(n));
}

}  // namespace

// What the platform keeps between calls. `system` is the part shared with the windows; the rest
// serves the platform's own methods and the event pump.
struct LinuxPlatform::State {
  PlatformOptions options;
  zoda::BackgroundExecutor background;
  zoda::ForegroundExecutor foreground;
  RendererFactory renderer_factory;
  std::unique_ptr<GlRenderers> gl;  // the renderers of the display, unless the options bring a factory
  std::shared_ptr<WindowSystem> system;
  std::shared_ptr<FrameClocks> clocks = std::make_shared<FrameClocks>();
  std::shared_ptr<zoda_linux::text::LinuxTextSystem> text_system = std::make_shared<zoda_linux::text::LinuxTextSystem>();
  bool randr_failure_logged = false;
  bool connection_loss_logged = false;
  // The X events of the turn under way, in order; a loop run inside a handler goes on with them.
  std::deque<x11::EventBytes> turn;
  // The server hands out extension event codes at run time. 0 means that the extension is absent,
  // and the pump tests for that before it compares codes.
  uint8_t randr_event_base = 0;
  uint8_t xkb_event_base = 0;
  // The settings daemon's window whose settings are followed; none without a daemon.
  uint32_t xsettings_owner = 0;
  // The core keyboard's device id, -1 until the XKB extension is set up.
  int32_t xkb_device = -1;

  // Raised by quit(), so that the application is asked from the main loop and not from inside
  // whatever called quit().
  std::shared_ptr<MainWake> quit_wake;
  Callback<void() &&> launch;
  Callback<bool()> quit;
  Callback<void()> sleep;
  Callback<void()> wake;
  Callback<void()> reopen;
  Callback<void(std::vector<std::string>)> open_urls;
  Callback<void()> thermal_state_change;
  Callback<void()> keyboard_layout_change;
  std::unique_ptr<x11::clipboard::Clipboard> clipboard;  // none when headless
  std::optional<zoda::ClipboardItem> headless_clipboard;
  // The primary selection, alike.
  std::unique_ptr<x11::clipboard::Clipboard> primary;
  std::optional<zoda::ClipboardItem> headless_primary;
  std::optional<zoda::ClipboardItem> find_buffer;  // X11 has no shared find buffer
  zoda::platform::menu_bar::MenuBar menus;
  ActivationPolicy policy = ActivationPolicy::Regular;
  bool running = false;

  // Null when the system bus was not asked for, could not be opened or did not take the sleep
  // match; the destructor relies on this to know whether there is anything to close.
  sd_bus* bus = nullptr;
  sd_bus_slot* sleep_match = nullptr;
  // Started with the first window; gone before the main loop.
  std::shared_ptr<a11y::AtspiBridge> accessibility;
  std::unique_ptr<services::Services> services;

  // `system` is built from `foreground`. Members are initialised in the order of their
  // declaration, so `foreground` must stay declared above `system`.
  State(std::shared_ptr<LinuxDispatcher> dispatcher)
      : background(dispatcher), foreground(dispatcher), system(std::make_shared<WindowSystem>(foreground)) {}
};

LinuxPlatform::LinuxPlatform(PlatformOptions options) {
  // On Linux the main thread's id equals the process id, while other threads have ids of their
  // own.
  if (gettid() != getpid()) zoda::fatal("Linux platform not created on main thread");
  dispatcher_ = std::make_shared<LinuxDispatcher>(options.dispatcher);
  state_ = std::make_unique<State>(dispatcher_);
  State& s = *state_;
  if (options.renderer_factory) {
    s.renderer_factory = std::move(options.renderer_factory);
  } else {
    s.gl = std::make_unique<GlRenderers>(options.start_renderer_in_background);
    // The factory holds a plain pointer to the GL renderers, which live in the same State. A copy
    // of the factory must therefore not be used after State is gone.
    s.renderer_factory = [gl = s.gl.get()](const RenderTarget& target) { return gl->make(target); };
  }
  // The dispatcher options, the factory and the renderer flag were read above, because from here
  // `options` is moved from and later code must read `s.options`.
  s.options = std::move(options);
  MainLoop& loop = dispatcher_->main_loop();
  s.services = std::make_unique<services::Services>(loop, s.foreground, s.background);
  s.system->clocks = s.clocks;
  // The window system gets plain pointers to the loop and to State's factory, so neither may be
  // moved or replaced while windows can still use them.
  s.system->main_loop = &loop;
  s.system->renderer_factory = &s.renderer_factory;
  s.system->trim_after_resizes =
      std::make_unique<memory_trim::TrimAfterBursts>(s.background, zoda::Duration::milliseconds(resize_quiet_ms));
  // The main loop keeps only a weak reference to a wake, so `quit_wake` is what keeps this one
  // alive. Several raises before the loop gets to it lead to one question to the application.
  s.quit_wake = loop.make_wake([this] {
    State& st = *state_;
    // The application may decline (it is busy in an update): then it keeps running.
    if (call_platform_slot(st.quit).value_or(true)) dispatcher_->main_loop().quit();
  });

  if (!s.options.headless) {
    // A server that cannot be reached is not fatal. The platform goes on without a connection, and
    // is_headless() then answers true although `options.headless` is false.
    zoda::Result<std::shared_ptr<x11::Connection>> connection = x11::Connection::open(s.options.display_name);
    if (!connection) {
      MIRVO_INFO(LOG_TARGET, "running headless: {}", connection.error().detail());
    } else {
      s.system->connection = std::move(*connection);
      x11::Connection& c = *s.system->connection;
      // The root's properties (work area, resources) and RandR changes come to the pump.
      uint32_t root_events = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
      // The request sets this client's whole event mask on the root. A later call with another
      // mask would end these notifications unless it names them again.
      xcb_change_window_attributes(c.xcb(), c.root(), XCB_CW_EVENT_MASK, &root_events);
      if (const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c.xcb(), &xcb_randr_id);
          randr && randr->present) {
        // The pump adds RandR's own offsets to this base: with a base of 89, a screen change
        // arrives as 89 (offset 0) and the general notification as 90 (offset 1).
        s.randr_event_base = randr->first_event;
        xcb_randr_select_input(c.xcb(), c.root(),
                               XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                   XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
      }
      // The keyboard through xkbcommon: the server's keymap, its state kept current by the
      // server's notifications, and held keys repeating as presses without releases.
      if (xkb_x11_setup_xkb_extension(c.xcb(), XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                      XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &s.xkb_event_base,
                                      nullptr)) {
        s.xkb_device = xkb_x11_get_core_keyboard_device_id(c.xcb());
        uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY |
                          XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
        uint16_t map_parts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP |
                             XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS | XCB_XKB_MAP_PART_KEY_ACTIONS |
                             XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
        // `events` is passed twice, as the kinds to change and as the kinds to select in full,
        // with 0 for those to clear. Map notifications are chosen by `map_parts`.
        xcb_xkb_select_events(c.xcb(), uint16_t(s.xkb_device), events, 0, events, map_parts, map_parts, nullptr);
        // Read after asking for the changes, so that none falls between the state read and the
        // notifications (one that comes twice is harmless: each carries the whole state).
        reload_keyboard();
        uint32_t repeat = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
        // This request has a reply that nobody reads. Discarding it by its sequence number keeps
        // xcb from storing it for a caller that never comes.
        xcb_discard_reply(c.xcb(),
                          xcb_xkb_per_client_flags(c.xcb(), uint16_t(s.xkb_device), repeat, repeat, 0, 0, 0).sequence);
      } else {
        MIRVO_INFO(LOG_TARGET, "the X server has no XKB extension: no key input");
      }
      s.clipboard = std::make_unique<x11::clipboard::Clipboard>(s.system->connection);
      s.primary = std::make_unique<x11::clipboard::Clipboard>(s.system->connection, "PRIMARY");
      c.flush();
      // The settings daemon's window now, and whichever window a daemon announces later (the
      // root's structure events bring the announcement; the owner's, its end).
      s.xsettings_owner = c.watch_xsettings_owner();
      refresh_displays();
      // Handles the events already read or readable now, one turn's worth (the rest wait for
      // the next turn, after the main loop's queued work); answers whether there was one.
      auto pump = [this] {
        State& st = *state_;
        if (!st.system->connection) return false;
        x11::Connection& conn = *st.system->connection;
        // Events left here mean that an outer pump is still in the loop below and one of its
        // handlers runs the main loop again. The inner pump goes on with them before reading newer
        // ones, which keeps the server's order.
        if (st.turn.empty()) {
          st.turn = x11::take_events(conn, events_per_turn);
          x11::drop_superseded_configures(st.turn);
        }
        // Noted before the loop drains the turn, since afterwards the deque is empty either way.
        bool handled = !st.turn.empty();
        while (!st.turn.empty()) {
          // The event is moved out and popped before it is handled, because a nested pump may
          // empty or refill the deque while the handler runs. A reference to the front would not
          // survive that.
          const x11::EventBytes event = std::move(st.turn.front());
          st.turn.pop_front();
          uint8_t type = event.type();
          // The selections come first. A handler that answers true has consumed the event, and the
          // windows and the branches below do not see it.
          if (st.clipboard && st.clipboard->handle_event(event)) continue;
          if (st.primary && st.primary->handle_event(event)) continue;
          if (!window::handle_window_event(*st.system, event)) {
            // XKB sends its events under a single code and puts the kind in the second byte, so
            // equality is enough here and keyboard_event() sorts out the rest. RandR needs two
            // codes.
            if (st.xkb_event_base && type == st.xkb_event_base) {
              keyboard_event(event);
            } else if (st.randr_event_base && (type == st.randr_event_base + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                                        type == st.randr_event_base + XCB_RANDR_NOTIFY)) {
              refresh_displays();
            } else if (type == XCB_PROPERTY_NOTIFY) {
              uint32_t atom = x11::event_as<xcb_property_notify_event_t>(event).atom;
              if (atom == conn.atoms()._NET_WORKAREA) refresh_displays();
              if (atom == conn.atoms().RESOURCE_MANAGER || atom == conn.atoms()._XSETTINGS_SETTINGS) {
                refresh_displays();  // their logical sizes follow the scale
                window::settings_changed(*st.system);
              }
            } else if (conn.announces_xsettings_owner(event) ||
                       (type == XCB_DESTROY_NOTIFY && st.xsettings_owner &&
                        x11::event_as<xcb_destroy_notify_event_t>(event).window == st.xsettings_owner)) {
              // A settings daemon started, or the one followed ended: its settings (or none).
              st.xsettings_owner = conn.watch_xsettings_owner();
              refresh_displays();
              window::settings_changed(*st.system);
            }
          }
        }
        // The input method is served on every call, even without X events. What it did counts as
        // handled, so the loop looks at its conditions again before it waits.
        if (st.system->input_method)
          handled |= st.system->input_method->process(
              [&](const xim::ReturnedKey& key) { st.system->input_method_returned(key); });
        // A broken xcb connection does not recover. Unwatching its descriptor keeps poll from
        // reporting it over and over, and the flag limits the log line and the quit to one time
        // although the pump may be called again.
        if (conn.has_error() && !st.connection_loss_logged) {
          st.connection_loss_logged = true;
          MIRVO_ERROR(LOG_TARGET, "the connection to the X server was lost; ending the run loop");
          dispatcher_->main_loop().unwatch(conn.fd());
          // This ends the loop directly; the application's quit callback is not asked and cannot
          // decline, unlike with quit().
          dispatcher_->main_loop().quit();
        }
        return handled;
      };
      loop.watch(c.fd(), [pump] { pump(); });
      // An answer of true makes the loop serve its queue before it comes back here. With 3000
      // events waiting and none superseded, they are handled as 1024, 1024 and 952, with posted
      // work run in between.
      loop.before_wait(pump);
      // An input method server, when XMODIFIERS names one; its connection is pumped with ours.
      s.system->input_method = xim::InputMethod::open(c.xlib());
      if (s.system->input_method) loop.watch(s.system->input_method->fd(), [pump] { pump(); });
    }
  }

  if (s.options.system_bus && sd_bus_open_system(&s.bus) >= 0) {
    // The handler runs on the main thread, inside sd_bus_process: the listening platform is
    // the main thread's.
    g_sleep_listener = this;
    // sd-bus takes a plain function pointer. The lambda can therefore capture nothing and finds
    // the platform through the global.
    auto handler = [](sd_bus_message* message, void*, sd_bus_error*) -> int {
      // sd-bus stores a message's boolean in an int, so a C++ bool would be too small. logind
      // sends true before the machine sleeps and false after it has woken.
      int going_to_sleep = 0;
      if (sd_bus_message_read(message, "b", &going_to_sleep) < 0 || !g_sleep_listener) return 0;
      LinuxPlatform* platform = g_sleep_listener;
      zoda::fatal_boundary([&] { going_to_sleep ? platform->deliver_sleep() : platform->deliver_wake(); });
      return 0;
    };
    // The asynchronous form does not wait for the bus to confirm the match, so a slow bus does not
    // hold up the start.
    if (sd_bus_match_signal_async(s.bus, &s.sleep_match, "org.freedesktop.login1", "/org/freedesktop/login1",
                                  "org.freedesktop.login1.Manager", "PrepareForSleep", handler, nullptr, nullptr) >= 0) {
      int fd = sd_bus_get_fd(s.bus);
      // One wake-up may stand for several messages. The loop goes on until nothing is left (0) or
      // an error comes (negative); stopping after one could leave messages already read waiting
      // for the next input.
      loop.watch(fd, [bus = s.bus] {
        while (sd_bus_process(bus, nullptr) > 0) {
        }
      });
      // Start the connection's handshake now; a bus that is not there ends here.
      while (sd_bus_process(s.bus, nullptr) > 0) {
      }
    } else {
      // sd_bus_unref returns null, so the bus is released and the field cleared in one step.
      s.bus = sd_bus_unref(s.bus);
    }
  } else {
    s.bus = nullptr;
  }
}

// Users of the main loop and of the connection go first, then the dispatcher, the windows and the
// GL side, and the connection last. Moving a step can leave a later one working with something
// already gone.
LinuxPlatform::~LinuxPlatform() {
  State& s = *state_;
  // The bridge and the services were both given the main loop, so they go before the dispatcher
  // shuts down.
  s.accessibility.reset();
  s.services.reset();
  // Another platform may have registered itself since; its registration is left alone.
  if (g_sleep_listener == this) g_sleep_listener = nullptr;
  if (s.bus) {
    // The descriptor number is read from the bus, so it has to be unwatched before the bus is
    // closed and freed.
    dispatcher_->main_loop().unwatch(sd_bus_get_fd(s.bus));
    sd_bus_slot_unref(s.sleep_match);
    sd_bus_flush_close_unref(s.bus);
  }
  if (s.system->connection) dispatcher_->main_loop().unwatch(s.system->connection->fd());
  if (s.system->input_method) dispatcher_->main_loop().unwatch(s.system->input_method->fd());
  // The hook captures `this`. Left in place, a later wait would run the pump on a State that is
  // being taken apart.
  dispatcher_->main_loop().before_wait(nullptr);
  // This needs both the clipboard and a live connection, so it comes before either is released.
  // The primary selection is dropped without such a step.
  if (s.clipboard) s.clipboard->hand_over_to_manager();
  s.clipboard.reset();
  s.primary.reset();
  dispatcher_->shutdown();
  s.system->windows.clear();
  s.system->input_method.reset();
  s.system->pointer.reset();
  // The display's GL side ends while its X connection is still open.
  if (s.gl && s.system->connection) s.gl->release_display(s.system->connection->xlib());
  s.system->connection.reset();
}

// Null when headless; callers have to test for it.
_XDisplay* LinuxPlatform::xlib_display() const {
  return state_->system->connection ? state_->system->connection->xlib() : nullptr;
}
bool LinuxPlatform::is_headless() const { return !state_->system->connection; }
FrameClocks& LinuxPlatform::frame_clocks() { return *state_->clocks; }
services::Services& LinuxPlatform::desktop_services() { return *state_->services; }

zoda::BackgroundExecutor LinuxPlatform::background_executor() { return state_->background; }
zoda::ForegroundExecutor LinuxPlatform::foreground_executor() { return state_->foreground; }
std::shared_ptr<zoda::platform::PlatformTextSystem> LinuxPlatform::text_system() { return state_->text_system; }

void LinuxPlatform::run(Callback<void() &&> on_launch) {
  State& s = *state_;
  s.launch = std::move(on_launch);
  s.running = true;
  // The callback can be called once, so it is moved out of its slot first. A quit() made during
  // launch is not lost: it raises the wake, and the loop clears its own quit flag on entry before
  // it serves raised wakes.
  if (Callback<void() &&> launch = std::exchange(s.launch, nullptr)) std::move(launch)();
  dispatcher_->main_loop().run();
  s.running = false;
}

// Returns at once. The quit callback runs on a later turn of the loop and may decline, so callers
// must not count on the process ending.
void LinuxPlatform::quit() { state_->quit_wake->raise(); }

void LinuxPlatform::activate(bool) {
  WindowSystem& system = *state_->system;
  if (system.focused) return;
  // The application comes forward with its top normal window (else its top window).
  std::vector<uint32_t> order = stacking_order();
  // The order is front to back, so the first match is the topmost. With a popup P above the normal
  // windows A and B the order is {P, A, B} and A is activated; with P alone, P is.
  auto normal = std::ranges::find_if(order, [&](uint32_t xid) { return window::normal_window_handle(system, xid).has_value(); });
  if (normal != order.end()) window::activate_window(system, *normal);
  else if (!order.empty()) window::activate_window(system, order.front());
}

void LinuxPlatform::hide() {
  WindowSystem& system = *state_->system;
  if (!system.connection) return;
  const x11::Atoms& atoms = system.connection->atoms();
  // Iconifying is up to the window manager, so each window's request goes to the root as a
  // message; 3 is IconicState.
  for (auto& [xid, weak] : system.windows) system.connection->send_to_root(xid, atoms.WM_CHANGE_STATE, {3, 0, 0, 0, 0});
}

// Builds new display objects and swaps the whole list. A display handed out earlier stays alive
// through its shared pointer but keeps the geometry and scale of its time, so callers should ask
// again after a change.
void LinuxPlatform::refresh_displays() {
  State& s = *state_;
  if (!s.system->connection) return;
  bool randr_failed = false;
  std::vector<DisplayInfo> infos = display::query_displays(*s.system->connection, randr_failed);
  // Logged once, because this method runs again on each change of screens, work area or settings.
  if (randr_failed && !s.randr_failure_logged) {
    s.randr_failure_logged = true;
    MIRVO_WARN(LOG_TARGET, "RandR monitors are not available; one display covers the screen");
  }
  float scale = s.system->connection->scale_factor();
  std::vector<std::shared_ptr<LinuxDisplay>> displays;
  for (DisplayInfo& info : infos) displays.push_back(std::make_shared<LinuxDisplay>(std::move(info), scale));
  s.system->displays = std::move(displays);
}

std::vector<std::shared_ptr<zoda::PlatformDisplay>> LinuxPlatform::displays() {
  return {state_->system->displays.begin(), state_->system->displays.end()};
}

std::shared_ptr<zoda::PlatformDisplay> LinuxPlatform::primary_display() {
  // The list is empty without a connection. Otherwise the first display found by the query counts
  // as the primary one.
  if (state_->system->displays.empty()) return nullptr;
  return state_->system->displays.front();
}

std::optional<zoda::AnyWindowHandle> LinuxPlatform::active_window() {
  WindowSystem& system = *state_->system;
  // Nothing is answered in two cases: no window of ours has the focus, or the focused one is not a
  // normal window.
  if (!system.focused) return std::nullopt;
  return window::normal_window_handle(system, *system.focused);
}

std::optional<std::vector<zoda::AnyWindowHandle>> LinuxPlatform::window_stack() {
  // Without a connection the answer is an empty list, not nullopt, because stacking_order() then
  // finds no windows.
  std::vector<zoda::AnyWindowHandle> stack;
  for (uint32_t xid : stacking_order())
    if (std::optional<zoda::AnyWindowHandle> handle = window::normal_window_handle(*state_->system, xid)) stack.push_back(*handle);
  return stack;
}

// Asks the server anew on each call: one round trip for the root and one more for each top-level
// window that is not ours. The cost grows with the windows on the screen.
std::vector<uint32_t> LinuxPlatform::stacking_order() {
  WindowSystem& system = *state_->system;
  std::vector<uint32_t> order;
  if (!system.connection) return order;
  // The root's children come bottom to top; a reparenting window manager puts ours in frames,
  // so children of children count too.
  xcb_connection_t* c = system.connection->xcb();
  auto children = [&](uint32_t parent) {
    std::vector<uint32_t> ids;
    // A failed query, as for a window destroyed since the root was read, yields no children and
    // the walk goes on.
    if (xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr)) {
      xcb_window_t* list = xcb_query_tree_children(tree);
      // `list` points into the reply, so the ids are copied out before it is freed.
      ids.assign(list, list + xcb_query_tree_children_length(tree));
      free(tree);
    }
    return ids;
  };
  // With frame F1 holding A, then B unframed, then F2 holding C, the walk collects {A, B, C} from
  // bottom to top, and the reversal gives {C, B, A}. Windows nested deeper than one frame are not
  // found.
  for (uint32_t top : children(system.connection->root())) {
    if (system.windows.contains(top)) order.push_back(top);
    else
      for (uint32_t inner : children(top))
        if (system.windows.contains(inner)) order.push_back(inner);
  }
  std::reverse(order.begin(), order.end());  // front to back
  return order;
}

zoda::Result<std::unique_ptr<zoda::PlatformWindow>> LinuxPlatform::open_window(zoda::AnyWindowHandle handle,
                                                                               zoda::platform::WindowParams params) {
  // Started without a display, the windows are built and never shown.
  if (state_->options.headless || !state_->system->connection)
    return std::unique_ptr<zoda::PlatformWindow>(std::make_unique<OffscreenWindow>(std::move(params)));
  auto window = X11Window::open(state_->system, handle, std::move(params));
  if (!window) return std::unexpected(window.error());
  State& s = *state_;
  if (s.options.accessibility_bus && !s.options.headless && !s.accessibility)
    s.accessibility = a11y::AtspiBridge::start(dispatcher_->main_loop(), program_invocation_short_name);
  if (s.accessibility) {
    // Moving the unique_ptr on return does not move the window itself, so this pointer stays good
    // as long as the window lives. The callback reads origin and scale when it is called and so
    // gives their current values.
    X11Window* native = window->get();
    native->a11y_init(s.accessibility->add_window([native] { return std::pair{native->bounds().origin, native->scale_factor()}; }));
  }
  return std::unique_ptr<zoda::PlatformWindow>(std::move(*window));
}

WindowAppearance LinuxPlatform::window_appearance() { return state_->system->appearance(); }

void LinuxPlatform::set_window_appearance(std::optional<WindowAppearance> appearance) {
  // The choice is stored even without a connection; only telling the windows needs one.
  state_->system->forced_appearance = appearance;
  if (state_->system->connection) window::settings_changed(*state_->system);
}

void LinuxPlatform::set_cursor_style(zoda::style::CursorStyle style) {
  if (state_->system->connection) window::set_cursor_style(*state_->system, style);
}

void LinuxPlatform::hide_cursor_until_mouse_moves() {
  if (state_->system->pointer) state_->system->pointer->hide_until_moved();
}

// Without a pointer object nothing can have hidden the cursor, so it counts as visible.
bool LinuxPlatform::is_cursor_visible() { return !state_->system->pointer || state_->system->pointer->visible(); }

void LinuxPlatform::open_url(const std::string& url) { services::open_url(state_->background, url); }

zoda::oneshot::Receiver<zoda::platform::PathPromptResult> LinuxPlatform::prompt_for_paths(
    zoda::platform::PathPromptOptions options) {
  services::Services& services = *state_->services;
  return services.file_chooser.open(services.shared_session_bus().get(), chooser_parent(*state_->system), options);
}

std::optional<zoda::ClipboardItem> LinuxPlatform::read_from_clipboard() {
  State& s = *state_;
  return s.clipboard ? s.clipboard->read() : s.headless_clipboard;
}

std::optional<zoda::ClipboardItem> LinuxPlatform::read_from_clipboard_without_waiting() {
  State& s = *state_;
  // read_owned() answers for content this application put there. An empty answer may therefore
  // also mean that another application holds the clipboard.
  return s.clipboard ? s.clipboard->read_owned() : s.headless_clipboard;
}

// Headless content and our own are sent before the receiver is returned, so the caller finds the
// answer ready. Content of another application is read on a thread, because waiting for its owner
// must not stop the main thread.
zoda::oneshot::Receiver<zoda::platform::ClipboardRead> LinuxPlatform::read_from_clipboard_async() {
  State& s = *state_;
  auto [sender, receiver] = zoda::oneshot::channel<zoda::platform::ClipboardRead>();
  if (!s.clipboard) {
    std::move(sender).send(s.headless_clipboard);
    // `receiver` is a structured binding, which a return statement does not move by itself.
    return std::move(receiver);
  }
  if (std::optional<zoda::ClipboardItem> own = s.clipboard->read_owned()) {
    std::move(sender).send(std::move(own));
    return std::move(receiver);
  }
  // The UI thread's connection keeps serving our own selections meanwhile; the reader needs
  // nothing of it.
  std::thread([display = s.options.display_name, sender = std::move(sender)]() mutable {
    // Linux allows 15 characters in a thread name and this one has exactly 15; with a longer one
    // the call fails and the name is not set.
    pthread_setname_np(pthread_self(), "mirvo-clipboard");
    // The thread has its own copy of the display name and owns the sender. It never touches the
    // platform, so it may finish after the platform is gone.
    zoda::Result<std::shared_ptr<x11::Connection>> connection = x11::Connection::open(display);
    if (!connection) {
      std::move(sender).send(std::unexpected(std::move(connection.error())));
      return;
    }
    x11::clipboard::Clipboard reader(*connection);
    std::move(sender).send(reader.read_or_error());
  }).detach();
  return std::move(receiver);
}

void LinuxPlatform::write_to_clipboard(zoda::ClipboardItem item) {
  State& s = *state_;
  if (s.clipboard) s.clipboard->write(item);
  else s.headless_clipboard = std::move(item);
}

std::optional<zoda::ClipboardItem> LinuxPlatform::read_from_primary() {
  State& s = *state_;
  return s.primary ? s.primary->read() : s.headless_primary;
}

void LinuxPlatform::write_to_primary(zoda::ClipboardItem item) {
  State& s = *state_;
  if (s.primary) s.primary->write(item);
  else s.headless_primary = std::move(item);
}

std::optional<zoda::ClipboardItem> LinuxPlatform::read_from_find_pasteboard() { return state_->find_buffer; }
void LinuxPlatform::write_to_find_pasteboard(zoda::ClipboardItem item) { state_->find_buffer = std::move(item); }

std::unique_ptr<zoda::platform::PlatformKeyboardLayout> LinuxPlatform::keyboard_layout() {
  if (state_->system->keyboard)
    return std::make_unique<keyboard::XkbKeyboardLayout>(state_->system->keyboard->layout_name());
  return std::make_unique<FixedKeyboardLayout>();
}

void LinuxPlatform::reload_keyboard() {
  State& s = *state_;
  zoda::Result<std::unique_ptr<keyboard::Keyboard>> loaded =
      keyboard::Keyboard::from_x11(s.system->connection->xcb(), s.xkb_device);
  // On failure the keyboard in use stays, and keys go on working with the earlier keymap. If the
  // first load fails there is no keyboard at all, and state notifications are ignored.
  if (!loaded) {
    MIRVO_ERROR(LOG_TARGET, "{}", loaded.error().to_string());
    return;
  }
  // Events queued behind the change still need the state of their own time, which the
  // keyboard in use has; the server's is already past them. The first keyboard starts from the server's.
  if (s.system->keyboard) (*loaded)->keep_state_of(*s.system->keyboard);
  s.system->keyboard = std::move(*loaded);
  // The held keys were noted under the replaced keyboard, so the new one starts with none.
  s.system->held_keys.clear();
}

void LinuxPlatform::keyboard_event(const x11::EventBytes& event) {
  State& s = *state_;
  switch (event.bytes[1]) {  // the XKB event's own type
    case XCB_XKB_STATE_NOTIFY: {
      if (!s.system->keyboard) return;
      auto e = x11::event_as<xcb_xkb_state_notify_event_t>(event);
      // State notifications also come for each press of Shift or Control. Comparing the name
      // before and after the update keeps those from being reported as a change of layout.
      std::string layout_before = s.system->keyboard->layout_name();
      s.system->keyboard->update_mask(e.baseMods, e.latchedMods, e.lockedMods, uint32_t(e.baseGroup),
                                      uint32_t(e.latchedGroup), uint32_t(e.lockedGroup));
      s.system->keyboard_state_changed();
      if (s.system->keyboard->layout_name() != layout_before) call_platform_void_slot(s.keyboard_layout_change);
      return;
    }
    case XCB_XKB_NEW_KEYBOARD_NOTIFY:
      // A notice about another device is ignored; one about ours falls through and is handled like
      // a changed map.
      if (x11::event_as<xcb_xkb_new_keyboard_notify_event_t>(event).deviceID != s.xkb_device) return;
      [[fallthrough]];
    case XCB_XKB_MAP_NOTIFY:
      reload_keyboard();
      // Told without comparing names, since a new keymap can give keys other symbols under the
      // same layout name.
      call_platform_void_slot(s.keyboard_layout_change);
      return;
    default: return;
  }
}

std::shared_ptr<zoda::platform::PlatformKeyboardMapper> LinuxPlatform::keyboard_mapper() {
  // One mapper serves the whole process. It is made on the first call and takes nothing from this
  // platform, so it may outlive it.
  static auto mapper = std::make_shared<zoda::platform::PlatformKeyboardMapper>();
  return mapper;
}

// Each of these setters replaces what its slot held. A callback that sets its own slot while
// running is not put back afterwards.
void LinuxPlatform::on_quit(Callback<bool()> callback) { state_->quit = std::move(callback); }
void LinuxPlatform::on_system_sleep(Callback<void()> callback) { state_->sleep = std::move(callback); }
void LinuxPlatform::on_system_wake(Callback<void()> callback) { state_->wake = std::move(callback); }
void LinuxPlatform::on_thermal_state_change(Callback<void()> callback) {
  state_->thermal_state_change = std::move(callback);
}
void LinuxPlatform::on_keyboard_layout_change(Callback<void()> callback) {
  state_->keyboard_layout_change = std::move(callback);
}
void LinuxPlatform::on_open_urls(Callback<void(std::vector<std::string>)> callback) {
  state_->open_urls = std::move(callback);
}
void LinuxPlatform::on_reopen(Callback<void()> callback) { state_->reopen = std::move(callback); }

// URLs that arrive before a callback is set are dropped, not kept for later. The callback takes an
// argument, which the slot helpers do not pass, so the same taking out and putting back is spelled
// out here.
void LinuxPlatform::deliver_open_urls(std::vector<std::string> urls) {
  State& s = *state_;
  if (!s.open_urls) return;
  auto taken = std::exchange(s.open_urls, nullptr);
  taken(std::move(urls));
  if (!s.open_urls) s.open_urls = std::move(taken);
}
void LinuxPlatform::deliver_sleep() { call_platform_void_slot(state_->sleep); }
void LinuxPlatform::deliver_wake() { call_platform_void_slot(state_->wake); }

zoda::Result<void> LinuxPlatform::request_windowing(bool windowed) {
  State& s = *state_;
  if (!s.system->connection)
    return zoda::err(zoda::Errc::platform, "a platform created headless has no application to switch windowing modes");
  // Asking for the mode already in force is an error and changes nothing. Regular counts as
  // windowed and Accessory as headless.
  if (windowed && s.policy == ActivationPolicy::Regular) return zoda::err(zoda::Errc::platform, "already windowed");
  if (!windowed && s.policy == ActivationPolicy::Accessory) return zoda::err(zoda::Errc::platform, "already headless");
  set_initial_windowing(windowed);
  return {};
}

void LinuxPlatform::set_activation_policy(ActivationPolicy policy) {
  State& s = *state_;
  s.policy = policy;
  s.system->skip_taskbar = policy == ActivationPolicy::Accessory;
  if (!s.system->connection) return;
  // Windows already open leave or join the task bar.
  const x11::Atoms& atoms = s.system->connection->atoms();
  // The message holds an action (1 adds, 0 removes), the property, an empty second property and
  // the source 1, a normal application. A change to Accessory thus sends {1,
  // _NET_WM_STATE_SKIP_TASKBAR, 0, 1, 0} for each window.
  for (auto& [xid, weak] : s.system->windows)
    s.system->connection->send_to_root(xid, atoms._NET_WM_STATE,
                                       {s.system->skip_taskbar ? 1u : 0u, atoms._NET_WM_STATE_SKIP_TASKBAR, 0, 1, 0});
}

// The menu methods from here on go straight to `menus`. None of them asks for a connection, so
// they answer the same way when headless.
void LinuxPlatform::set_menus(std::vector<zoda::Menu> menus, const zoda::keymap::Keymap& keymap) {
  state_->menus.set_menus(std::move(menus), keymap);
}
std::optional<std::vector<zoda::OwnedMenu>> LinuxPlatform::get_menus() const { return state_->menus.menus(); }
void LinuxPlatform::set_dock_menu(std::vector<zoda::MenuItem> items, const zoda::keymap::Keymap& keymap) {
  state_->menus.set_dock_menu(std::move(items), keymap);
}
void LinuxPlatform::on_app_menu_action(Callback<void(const zoda::Action&)> callback) {
  state_->menus.on_action(std::move(callback));
}
void LinuxPlatform::on_validate_app_menu_command(Callback<bool(const zoda::Action&)> callback) {
  state_->menus.on_validate(std::move(callback));
}
void LinuxPlatform::on_will_open_app_menu(Callback<void()> callback) { state_->menus.on_will_open(std::move(callback)); }
std::vector<zoda::platform::menu_bar::ShownMenu> LinuxPlatform::shown_menus() const { return state_->menus.shown(); }
void LinuxPlatform::perform_menu_item(size_t index) { state_->menus.perform(index); }
bool LinuxPlatform::validate_menu_item(size_t index) { return state_->menus.validate(index); }
void LinuxPlatform::menu_will_open() { state_->menus.will_open(); }
const std::vector<zoda::platform::menu_bar::ShownItem>& LinuxPlatform::dock_menu() const {
  return state_->menus.dock_menu();
}

void LinuxPlatform::add_recent_document(const std::string& path) {
  std::optional<std::string> file = x11::recent_documents::default_file();
  if (!file) {
    MIRVO_WARN(LOG_TARGET, "no recent documents: neither XDG_DATA_HOME nor HOME is set");
    return;
  }
  std::string app = executable_path();
  // Keeps what follows the last slash: "/opt/app/bin/tool" gives "tool". Without a slash rfind
  // gives npos, and npos + 1 wraps to 0, so the whole string stays; an empty path stays empty and
  // the fallback name below is used.
  app = app.substr(app.rfind('/') + 1);
  if (zoda::Result<void> added = x11::recent_documents::add(*file, path, app.empty() ? "zoda" : app); !added)
    MIRVO_WARN(LOG_TARGET, "could not add a recent document: {}", added.error().to_string());
}

// Builds a shell command that waits for the old process to end and then becomes the new program.
// `kill -0` sends no signal and just tests whether the pid exists. Program and arguments travel as
// positional parameters, not inside the script text, so spaces and quotes survive. With pid 4321,
// "/opt/app" and {"-n", "a b"}, $0 is 4321 and $1 is "/opt/app"; after the shift, "$@" is the two
// arguments unchanged.
std::vector<std::string> restart_command(int pid, const std::string& program, const std::vector<std::string>& arguments) {
  // $0 is the old pid, $1 the program, the rest its arguments.
  std::vector<std::string> argv = {"/bin/sh", "-c",
                                   "while kill -0 \"$0\" 2>/dev/null; do sleep 0.1; done; "
                                   "program=\"$1\"; shift; exec \"$program\" \"$@\"",
                                   std::to_string(pid), program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

void LinuxPlatform::restart(std::optional<std::string> path, std::vector<std::string> arguments) {
  std::string program = path ? *path : executable_path();
  if (program.empty()) zoda::fatal("cannot determine the path of the running executable");
  std::vector<std::string> argv = restart_command(getpid(), program, arguments);
  // posix_spawn wants an array of writable strings that ends in null. The pointers lead into
  // `argv`, which must stay unchanged until the spawn is done.
  std::vector<char*> raw;
  for (std::string& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  pid_t child;
  // Its own session: the relaunched program does not share our terminal's fate.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  int rc = posix_spawn(&child, "/bin/sh", nullptr, &attributes, raw.data(), environ);
  posix_spawnattr_destroy(&attributes);
  // posix_spawn returns its error number and does not report through errno, hence strerror(rc). On
  // failure the application keeps running.
  if (rc != 0) {
    MIRVO_ERROR(LOG_TARGET, "failed to spawn restart script: {}", std::strerror(rc));
    return;
  }
  // The shell waits for this process, so quitting comes after the spawn. If the quit callback
  // declines, the shell keeps polling and the relaunch follows whenever this process does end.
  quit();
}

bool LinuxPlatform::graphical_environment() {
  // Both are needed: an Accessory application counts as not graphical even with a display.
  return state_->system->connection && state_->policy == ActivationPolicy::Regular;
}

zoda::Result<std::string> LinuxPlatform::app_path() {
  std::string path = executable_path();
  if (path.empty()) return zoda::err(zoda::Errc::platform, "cannot determine the path of the running executable");
  return path;
}

zoda::Result<std::string> LinuxPlatform::path_for_auxiliary_executable(const std::string& name) {
  // The name must be one path component, so the lookup stays in the executable's own directory.
  // "../tool" and "bin/tool" are refused for their slash, "." and ".." by name.
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
    return zoda::err(zoda::Errc::platform, "resource not found");
  std::string path = executable_path();
  if (path.empty()) return zoda::err(zoda::Errc::platform, "cannot determine the path of the running executable");
  // The directory keeps its final slash: "/opt/app/bin/main" with "helper" gives
  // "/opt/app/bin/helper".
  std::string beside = path.substr(0, path.rfind('/') + 1) + name;
  struct stat info{};
  // Directories usually carry the execute bit too, so access() alone would accept them. stat
  // follows links, so a link to an executable file passes.
  if (stat(beside.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || access(beside.c_str(), X_OK) != 0)
    return zoda::err(zoda::Errc::platform, "resource not found");
  return beside;
}

zoda::Result<void> LinuxPlatform::show_system_notification(zoda::SystemNotification notification) {
  // The result is success once the notification is handed over; it does not tell whether it was
  // shown.
  state_->services->notifications.show(std::move(notification));
  return {};
}
void LinuxPlatform::dismiss_system_notification(const zoda::SharedString& id) {
  state_->services->notifications.dismiss(id);
}
void LinuxPlatform::on_system_notification_response(Callback<void(zoda::SystemNotificationResponse)> callback) {
  state_->services->notifications.on_response(std::move(callback));
}

zoda::oneshot::Receiver<zoda::platform::NewPathPromptResult> LinuxPlatform::prompt_for_new_path(
    std::string directory, std::optional<std::string> suggested_name) {
  services::Services& services = *state_->services;
  return services.file_chooser.save(services.shared_session_bus().get(), chooser_parent(*state_->system), directory,
                                    suggested_name);
}
void LinuxPlatform::reveal_path(const std::string& path) {
  services::reveal_path(state_->background, state_->services->shared_session_bus().get(), path);
}
void LinuxPlatform::open_with_system(const std::string& path) { services::open_with_system(state_->background, path); }
zoda::Task<zoda::Result<void>> LinuxPlatform::register_url_scheme(std::string scheme) {
  return services::register_url_scheme(state_->background, std::move(scheme));
}
zoda::Task<zoda::Result<void>> LinuxPlatform::write_credentials(std::string url, std::string user,
                                                                std::vector<uint8_t> password) {
  return services::write_credentials(state_->background, std::move(url), std::move(user), std::move(password));
}
zoda::Task<zoda::Result<std::optional<zoda::Credentials>>> LinuxPlatform::read_credentials(std::string url) {
  return services::read_credentials(state_->background, std::move(url));
}
zoda::Task<zoda::Result<void>> LinuxPlatform::delete_credentials(std::string url) {
  return services::delete_credentials(state_->background, std::move(url));
}
bool LinuxPlatform::should_auto_hide_scrollbars() {
  if (!state_->system->connection) return false;
  std::optional<int32_t> overlay = x11::setting_integer(state_->system->connection->xsettings(), "Gtk/OverlayScrolling");
  // A missing setting counts as no, unlike in should_reduce_motion(), which passes on that the
  // system does not say.
  return overlay && *overlay != 0;
}
std::optional<bool> LinuxPlatform::should_reduce_motion() {
  // Without a settings daemon (or a display) the system does not say.
  if (!state_->system->connection) return std::nullopt;
  std::optional<int32_t> animations = x11::setting_integer(state_->system->connection->xsettings(), "Gtk/EnableAnimations");
  if (!animations) return std::nullopt;
  // The setting tells whether animations are on, so the answer is its reverse: 0 gives true
  // (reduce motion), 1 gives false.
  return *animations == 0;
}
zoda::Result<std::unique_ptr<zoda::IdleSleepGuard>> LinuxPlatform::prevent_idle_sleep(std::string reason) {
  // The returned guard can outlast this call, so the bus is passed as a shared object, where the
  // file chooser gets a plain pointer.
  return services::inhibit_idle_sleep(state_->services->shared_session_bus(), reason);
}

}  // namespace zoda_linux::platform
