// The X11 platform against a private Xvfb: windows, their properties and events, displays
// through RandR, frame clocks, and the platform's lifecycle. Renderers here draw nothing; they
// record what the window told them.
#include <dirent.h>
#include <gtest/gtest.h>
#include <systemd/sd-bus.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <functional>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "tests/zoda_linux/loop_wait.h"
#include "tests/zoda_linux/servers.h"
#include "tests/zoda_linux/suite_xvfb.h"
#include "tests/zoda_linux/xsettings_daemon.h"
#include "tests/zoda_linux/xtest_input.h"
#include "zoda/platform/window_state.h"
#include "zoda/scene/scene.h"
#include "zoda/window/handle.h"
#include "zoda_linux/display.h"
#include "zoda_linux/platform.h"
#include "zoda_linux/window.h"
#include "zoda_linux/x11/connection.h"
#include "zoda_test/app.h"

namespace zoda_linux_x11_test {

using zoda::Bounds;
using zoda::Pixels;
using zoda::px;
using zoda::Size;
using zoda::platform::FrameRequest;
using zoda::platform::WindowKind;
using zoda::platform::WindowParams;
using zoda::platform::WindowVisibility;
using zoda_linux::LinuxPlatform;
using zoda_linux::PlatformOptions;
using zoda_linux::X11Window;
using zoda_linux_test::EnvScope;
using zoda_linux_test::PrivateBus;
using zoda_linux_test::SuiteXvfb;
using zoda_linux_test::Xvfb;

// What a window told its renderer.
struct RendererLog {
  std::vector<zoda_linux::RenderTarget> targets;
  int32_t width = 0, height = 0;
  int presents_with_transaction = 0;
  int frames = 0;
  int contents_lost = 0;
  bool painted_after = false;  // what the renderer answers of an exposure
  std::vector<uint32_t> asked_after;  // the exposures' sequence numbers it was asked of
  bool refuse_next = false;
  uint64_t refused_window = 0;  // the window whose renderer was refused
};

class RecordingRenderer final : public zoda_linux::WindowRenderer {
 public:
  explicit RecordingRenderer(std::shared_ptr<RendererLog> log) : log_(std::move(log)) {}
  void update_drawable_size(int32_t width, int32_t height) override {
    log_->width = width;
    log_->height = height;
  }
  void update_transparency(bool) override {}
  void set_presents_with_transaction(bool on) override { log_->presents_with_transaction += on ? 1 : 0; }
  std::shared_ptr<zoda::platform::PlatformAtlas> sprite_atlas() override { return nullptr; }
  void draw(const zoda::Scene&) override { ++log_->frames; }
  void contents_lost() override { ++log_->contents_lost; }
  bool painted_after(uint32_t sequence) const override {
    log_->asked_after.push_back(sequence);
    return log_->painted_after;
  }
  zoda::Result<zoda::RgbaImage> render_to_image(const zoda::Scene&) override { return zoda::RgbaImage{}; }

 private:
  std::shared_ptr<RendererLog> log_;
};

zoda_linux::RendererFactory recording_factory(std::shared_ptr<RendererLog> log) {
  return [log](const zoda_linux::RenderTarget& target) -> zoda::Result<std::unique_ptr<zoda_linux::WindowRenderer>> {
    if (std::exchange(log->refuse_next, false)) {
      log->refused_window = target.window;
      return zoda::err(zoda::Errc::platform, "no EGL surface");
    }
    log->targets.push_back(target);
    log->width = target.width;
    log->height = target.height;
    return std::make_unique<RecordingRenderer>(log);
  };
}

zoda::AnyWindowHandle handle(uint32_t n) { return zoda::AnyWindowHandle(zoda::WindowId{n, 1}, {}); }

Bounds<Pixels> rect(float x, float y, float w, float h) { return {{px(x), px(y)}, {px(w), px(h)}}; }

class X11Test : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { suite_.start(); }
  static void TearDownTestSuite() { suite_.stop(); }

  void SetUp() override {
    ASSERT_NE(suite_.server, nullptr) << "Xvfb did not start";
    display_env_.emplace("DISPLAY", suite_.server->name());
    observer_ = xcb_connect(suite_.server->name().c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(observer_), 0);
  }
  void TearDown() override {
    windows_.clear();
    platform_.reset();
    if (observer_) xcb_disconnect(observer_);
    display_env_.reset();
  }

  LinuxPlatform& platform() {
    if (!platform_) {
      PlatformOptions options;
      options.system_bus = false;
      options.renderer_factory = recording_factory(log_);
      platform_ = std::make_unique<LinuxPlatform>(std::move(options));
    }
    return *platform_;
  }

  X11Window& open(WindowParams params) {
    auto window = platform().open_window(handle(++next_id_), std::move(params));
    EXPECT_TRUE(window.has_value()) << (window ? "" : window.error().to_string());
    windows_.push_back(std::move(*window));
    return static_cast<X11Window&>(*windows_.back());
  }

  // Runs the main loop until `done` or ten seconds: a loaded machine can take seconds to map a
  // window, and a passing wait returns as soon as `done` holds.
  template <class F>
  bool run_until(F done, int ms = 10000) {
    return zoda_linux_test::run_loop_until(platform().dispatcher().main_loop(), done, ms);
  }
  void run_for(int ms) { zoda_linux_test::run_loop_for(platform().dispatcher().main_loop(), ms); }
  // A barrier for checks that something did not happen: the window's deferred work runs, the
  // server carries out what the window and the observer asked, and each hears of the events that
  // made (the window handles them, the observer has them to read).
  void settle() {
    auto& loop = platform().dispatcher().main_loop();
    zoda_linux_test::run_loop_turn(loop);
    free(xcb_get_input_focus_reply(observer_, xcb_get_input_focus(observer_), nullptr));
    zoda_linux_test::sync_with_server(platform().xlib_display());
    free(xcb_get_input_focus_reply(observer_, xcb_get_input_focus(observer_), nullptr));
    zoda_linux_test::run_loop_turn(loop);
  }

  uint32_t atom(const char* name) {
    auto reply = xcb_intern_atom_reply(observer_, xcb_intern_atom(observer_, 0, uint16_t(strlen(name)), name), nullptr);
    uint32_t a = reply ? reply->atom : 0;
    free(reply);
    return a;
  }
  std::string property_bytes(uint32_t window, uint32_t property) {
    auto reply = xcb_get_property_reply(
        observer_, xcb_get_property(observer_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
    std::string bytes;
    if (reply) {
      int length = xcb_get_property_value_length(reply);
      bytes.assign(static_cast<const char*>(xcb_get_property_value(reply)), size_t(length));
      free(reply);
    }
    return bytes;
  }
  std::vector<uint32_t> property_words(uint32_t window, uint32_t property) {
    std::string bytes = property_bytes(window, property);
    std::vector<uint32_t> words(bytes.size() / 4);
    if (!words.empty()) std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
  }
  void send_protocol(uint32_t window, const char* protocol) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom(protocol);
    xcb_send_event(observer_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(observer_);
  }
  // Makes the observer the window manager: map requests and messages to the root come to it.
  // False when another client holds that role. The server gives the role up when the observer
  // disconnects at tear-down.
  bool play_window_manager() {
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(observer_)).data->root;
    uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_generic_error_t* taken =
        xcb_request_check(observer_, xcb_change_window_attributes_checked(observer_, root, XCB_CW_EVENT_MASK, &redirect));
    free(taken);
    return taken == nullptr;
  }
  int xrandr(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"xrandr", "-display", suite_.server->name()};
    argv.insert(argv.end(), args.begin(), args.end());
    auto out = support::process::run(argv, {});
    return out && out->exit.success() ? 0 : 1;
  }

  zoda_test::UiThreadScope ui_thread_;
  static inline SuiteXvfb suite_;
  std::optional<EnvScope> display_env_;
  xcb_connection_t* observer_ = nullptr;
  std::shared_ptr<RendererLog> log_ = std::make_shared<RendererLog>();
  std::unique_ptr<LinuxPlatform> platform_;
  std::vector<std::unique_ptr<zoda::PlatformWindow>> windows_;
  uint32_t next_id_ = 0;
};

TEST_F(X11Test, AWindowOpensMapsAndDescribesItselfToTheWindowManager) {
  WindowParams params;
  params.bounds = rect(30, 40, 400, 300);
  params.title = "Probe — ✓";
  params.app_id = "dev.mirvo.test";
  X11Window& window = open(params);
  ASSERT_TRUE(run_until([&] { return window.visibility() == WindowVisibility::Visible; }));
  EXPECT_EQ(window.content_size(), (Size<Pixels>{px(400), px(300)}));
  EXPECT_EQ(window.bounds(), rect(30, 40, 400, 300));
  EXPECT_EQ(window.scale_factor(), 1.0f);
  EXPECT_EQ(window.get_title(), "Probe — ✓");
  ASSERT_EQ(log_->targets.size(), 1u);
  EXPECT_EQ(log_->targets[0].window, window.xid());
  EXPECT_EQ(log_->targets[0].width, 400);

  uint32_t xid = window.xid();
  EXPECT_EQ(property_bytes(xid, XCB_ATOM_WM_CLASS), std::string("dev.mirvo.test\0dev.mirvo.test\0", 30));
  EXPECT_EQ(property_bytes(xid, atom("_NET_WM_NAME")), "Probe — ✓");
  std::vector<uint32_t> protocols = property_words(xid, atom("WM_PROTOCOLS"));
  EXPECT_EQ(protocols, (std::vector<uint32_t>{atom("WM_DELETE_WINDOW"), atom("_NET_WM_PING"), atom("_NET_WM_SYNC_REQUEST")}));
  EXPECT_EQ(property_words(xid, atom("_NET_WM_PID")), std::vector<uint32_t>{uint32_t(getpid())});
  EXPECT_EQ(property_words(xid, atom("_NET_WM_WINDOW_TYPE")), std::vector<uint32_t>{atom("_NET_WM_WINDOW_TYPE_NORMAL")});
  EXPECT_TRUE(property_bytes(xid, atom("_MOTIF_WM_HINTS")).empty()) << "a window with a title bar keeps its decorations";
}

// Until its first frame (this renderer presents none) the server fills a window with the colour
// it was opened with, so that it never shows unpainted.
TEST_F(X11Test, AWindowShowsItsBackgroundColourBeforeItsFirstFrame) {
  struct Case {
    std::optional<uint32_t> background;
    uint8_t r, g, b;
  };
  const Case cases[] = {{0x336699, 0x33, 0x66, 0x99}, {std::nullopt, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.background.value_or(0));
    X11Window& window = open(WindowParams{.bounds = rect(0, 0, 64, 48), .background_rgb = c.background});
    ASSERT_TRUE(run_until([&] { return window.visibility() == WindowVisibility::Visible; }));
    auto pixels = window.screen_pixels();
    ASSERT_TRUE(pixels) << pixels.error().to_string();
    ASSERT_EQ(pixels->pixels.size(), size_t(64 * 48 * 4));
    const size_t middle = (size_t(24) * 64 + 32) * 4;
    EXPECT_EQ(std::vector<uint8_t>(pixels->pixels.begin() + long(middle), pixels->pixels.begin() + long(middle) + 3),
              (std::vector<uint8_t>{c.r, c.g, c.b}));
  }
}

TEST_F(X11Test, KindsAndTitleBarsBecomeWindowTypesStatesAndDecorations) {
  struct Case {
    WindowKind kind;
    bool titlebar;
    const char* type;
    bool above;
    bool undecorated;
  };
  const Case cases[] = {
      {WindowKind::Normal, false, "_NET_WM_WINDOW_TYPE_NORMAL", false, true},
      {WindowKind::Overlay, true, "_NET_WM_WINDOW_TYPE_UTILITY", true, false},
      {WindowKind::Floating, true, "_NET_WM_WINDOW_TYPE_UTILITY", true, false},
      {WindowKind::Dialog, true, "_NET_WM_WINDOW_TYPE_DIALOG", false, false},
  };
  for (const Case& c : cases) {
    WindowParams params;
    params.bounds = rect(0, 0, 100, 100);
    params.kind = c.kind;
    if (!c.titlebar) params.titlebar.reset();
    uint32_t xid = open(params).xid();
    SCOPED_TRACE(c.type);
    // The platform's requests reach the server on its own connection: read until they have
    // been applied (or two seconds passed), then check.
    std::vector<uint32_t> type, state, motif;
    auto is_above = [&] { return std::find(state.begin(), state.end(), atom("_NET_WM_STATE_ABOVE")) != state.end(); };
    run_until([&] {
      type = property_words(xid, atom("_NET_WM_WINDOW_TYPE"));
      state = property_words(xid, atom("_NET_WM_STATE"));
      motif = property_words(xid, atom("_MOTIF_WM_HINTS"));
      return type == std::vector<uint32_t>{atom(c.type)} && is_above() == c.above && !motif.empty() == c.undecorated;
    });
    EXPECT_EQ(type, std::vector<uint32_t>{atom(c.type)});
    EXPECT_EQ(is_above(), c.above);
    EXPECT_EQ(!motif.empty(), c.undecorated);
    if (!motif.empty()) {
      EXPECT_EQ(motif, (std::vector<uint32_t>{2, 0, 0, 0, 0}));
    }
  }
  WindowParams transparent_titlebar;
  transparent_titlebar.titlebar = zoda::platform::TitlebarOptions{.transparent = true};
  EXPECT_FALSE(property_bytes(open(transparent_titlebar).xid(), atom("_MOTIF_WM_HINTS")).empty());

  WindowParams popup;
  popup.kind = WindowKind::Popup;
  auto refused = platform().open_window(handle(99), popup);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().detail(), "popups are not supported on this platform");
}

TEST_F(X11Test, ARefusedRendererAnswersAnErrorAndLeavesNoWindowBehind) {
  log_->refuse_next = true;
  auto refused = platform().open_window(handle(1), WindowParams{});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().to_string(), "could not open window: platform error: no EGL surface");
  // The window made before the refusal goes (its destruction travels on the platform's own
  // connection, so the observer may see it a moment later).
  ASSERT_NE(log_->refused_window, 0u);
  auto exists = [&] {
    xcb_generic_error_t* error = nullptr;
    auto attributes = xcb_get_window_attributes_reply(
        observer_, xcb_get_window_attributes(observer_, uint32_t(log_->refused_window)), &error);
    free(attributes);
    free(error);
    return attributes != nullptr;
  };
  EXPECT_TRUE(run_until([&] { return !exists(); })) << "the refused window is still there";
}

TEST_F(X11Test, AResizeReachesTheCallbackTheRendererAndASynchronousFrame) {
  X11Window& window = open(WindowParams{.bounds = rect(0, 0, 200, 150)});
  ASSERT_TRUE(run_until([&] { return window.visibility() == WindowVisibility::Visible; }));
  std::vector<Size<Pixels>> sizes;
  std::vector<FrameRequest> frames;
  window.on_resize([&](Size<Pixels> size, float scale) {
    EXPECT_EQ(scale, 1.0f);
    sizes.push_back(size);
  });
  window.on_request_frame([&](FrameRequest request) { frames.push_back(request); });
  window.resize({px(320), px(240)});
  ASSERT_TRUE(run_until([&] { return !sizes.empty(); }));
  EXPECT_EQ(sizes.back(), (Size<Pixels>{px(320), px(240)}));
  EXPECT_EQ(window.content_size(), (Size<Pixels>{px(320), px(240)}));
  EXPECT_EQ(log_->width, 320);
  EXPECT_EQ(log_->height, 240);
  EXPECT_GE(log_->presents_with_transaction, 1) << "the frame of a resize is drawn synchronously";
  EXPECT_FALSE(frames.empty());
}

// Configure requests of another client, as a window manager or `xdotool windowsize` sends them.
void configure_size(xcb_connection_t* c, uint32_t window, uint32_t width, uint32_t height) {
  const uint32_t size[] = {width, height};
  xcb_configure_window(c, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
}

// Every request sent before has been carried out by the server, and its events sent.
void server_sync(xcb_connection_t* c) { free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

TEST_F(X11Test, AStormOfResizesIsLaidOutAtItsLastSizeWithQueuedWorkRunningBetweenTurns) {
  X11Window& window = open(WindowParams{.bounds = rect(0, 0, 200, 150)});
  ASSERT_TRUE(run_until([&] { return window.visibility() == WindowVisibility::Visible; }));
  std::atomic<int> resizes{0};
  std::vector<Size<Pixels>> sizes;
  window.on_resize([&](Size<Pixels> size, float) {
    sizes.push_back(size);
    ++resizes;
    // What a real window spends laying out and drawing each size.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });

  window.on_request_frame([](FrameRequest) {});
  const int synchronous_before = log_->presents_with_transaction;

  // A storm that is over before the window reads it: a size laid out and drawn for each turn it
  // takes the window to read the events (the server sends them in a few writes), the last one
  // the storm's.
  for (uint32_t i = 0; i < 200; ++i) configure_size(observer_, window.xid(), 300 + i, 200 + i);
  server_sync(observer_);
  const Size<Pixels> last{px(499), px(399)};
  ASSERT_TRUE(run_until([&] { return window.content_size() == last; }));
  EXPECT_LT(sizes.size(), 10u) << "the storm's sizes were not coalesced";
  EXPECT_EQ(sizes.back(), last);
  EXPECT_EQ(log_->width, 499);
  EXPECT_EQ(log_->presents_with_transaction - synchronous_before, int(sizes.size())) << "a frame for each size laid out";

  // A storm that goes on while the window works: another burst follows each size the window
  // takes in. Work queued on the main loop runs between turns, not once the storm is over.
  std::atomic<bool> stop{false}, storm_ended{false};
  std::atomic<int> sent{0};
  const uint32_t xid = window.xid();
  std::thread storm([&] {
    xcb_connection_t* c = xcb_connect(suite_.server->name().c_str(), nullptr);
    for (int burst = 0; burst < 100 && !stop; ++burst) {
      const int seen = resizes;
      for (uint32_t i = 0; i < 64; ++i) configure_size(c, xid, 300 + (i % 2) * 100, 200 + uint32_t(burst % 2) * 50);
      sent += 64;
      server_sync(c);
      while (resizes == seen && !stop) std::this_thread::yield();
    }
    xcb_disconnect(c);
    storm_ended = true;
  });
  ASSERT_TRUE(run_until([&] { return sent > 0 && resizes > 1; }));
  bool ran = false, storm_on_when_ran = false;
  platform().foreground_executor().spawn([&]() -> zoda::Async<void> {
    ran = true;
    storm_on_when_ran = !storm_ended;
    co_return;
  }).detach();
  EXPECT_TRUE(run_until([&] { return ran; }, 60'000));
  stop = true;
  storm.join();
  EXPECT_TRUE(storm_on_when_ran) << "queued work waited for the storm to end";
  EXPECT_LT(resizes * 8, sent) << "the storm's sizes were not coalesced";

  // The last size of the storm is the window's.
  configure_size(observer_, xid, 640, 480);
  server_sync(observer_);
  EXPECT_TRUE(run_until([&] { return window.content_size() == Size<Pixels>{px(640), px(480)}; }));
  EXPECT_EQ(sizes.back(), (Size<Pixels>{px(640), px(480)}));
  EXPECT_EQ(log_->width, 640);
}

TEST_F(X11Test, DeleteWindowAsksShouldCloseThenClosesOnceAndLaterCommandsDoNothing) {
  X11Window& window = open(WindowParams{.bounds = rect(0, 0, 200, 150)});
  ASSERT_TRUE(run_until([&] { return window.visibility() == WindowVisibility::Visible; }));
  int asked = 0, closed = 0;
  bool allow = false;
  window.on_should_close([&] {
    ++asked;
    // Deferred to a later turn, which comes after the close that follows this answer.
    if (allow) {
      window.resize({px(500), px(500)});
      window.request_attention();
    }
    return allow;
  });
  window.on_close([&] { ++closed; });
  send_protocol(window.xid(), "WM_DELETE_WINDOW");
  ASSERT_TRUE(run_until([&] { return asked == 1; }));
  EXPECT_EQ(closed, 0);
  EXPECT_FALSE(window.is_closed());

  allow = true;
  send_protocol(window.xid(), "WM_DELETE_WINDOW");
  send_protocol(window.xid(), "WM_DELETE_WINDOW");
  ASSERT_TRUE(run_until([&] { return closed == 1; }));
  settle();
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(window.is_closed());
  auto geometry = xcb_get_geometry_reply(observer_, xcb_get_geometry(observer_, window.xid()), nullptr);
  ASSERT_NE(geometry, nullptr);
  EXPECT_EQ(geometry->width, 200) << "the resize deferred before the close did nothing";
  free(geometry);
  std::vector<uint32_t> hints = property_words(window.xid(), XCB_ATOM_WM_HINTS);
  EXPECT_TRUE(hints.empty() || !(hints[0] & 1u << 8)) << "nor did the attention request";
}

TEST_F(X11Test, VisibilityFollowsMappingAndCoveringWindowsAndIsReportedOnlyOnChange) {
  X11Window& window = open(WindowParams{.bounds = rect(0, 0, 100, 100)});
  ASSERT_TRUE(run_until([&] { return window.visibility() == WindowVisibility::Visible; }));
  std::vector<WindowVisibility> reported;
  window.on_visibility_change([&](WindowVisibility v) { reported.push_back(v); });
  // Another client's window covers ours completely, then goes.
  xcb_window_t cover = xcb_generate_id(observer_);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(observer_)).data;
  xcb_create_window(observer_, XCB_COPY_FROM_PARENT, cover, screen->root, 0, 0, 300, 300, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
  xcb_map_window(observer_, cover);
  xcb_flush(observer_);
  ASSERT_TRUE(run_until([&] { return reported.size() == 1; }));
  EXPECT_EQ(reported.back(), WindowVisibility::Occluded);
  EXPECT_FALSE(window.frame_source_running()) << "hidden windows get no ticks";
  xcb_destroy_window(observer_, cover);
  xcb_flush(observer_);
  ASSERT_TRUE(run_until([&] { return reported.size() == 2; }));
  EXPECT_EQ(reported.back(), WindowVisibility::Visible);
  EXPECT_TRUE(window.frame_source_running());
  xcb_unmap_window(observer_, window.xid());
  xcb_flush(observer_);
  ASSERT_TRUE(run_until([&] { return reported.size() == 3; }));
  EXPECT_EQ(reported.back(), WindowVisibility::Occluded);
  settle();
  EXPECT_EQ(reported.size(), 3u);
}

TEST_F(X11Test, XSettingsGiveTheAppearanceTheScaleTheScrollBarsAndReducedMotionAndTheirChanges) {
  // A settings daemon of our own with a dark theme, 144 dpi, overlay scroll bars and no animations.
  auto settings = [](const std::string& theme, int32_t dpi, int32_t overlay_scrolling, int32_t animations) {
    return zoda_linux_test::XSettingsBlob()
        .integer("Xft/DPI", dpi * 1024)
        .text("Net/ThemeName", theme)
        .integer("Gtk/OverlayScrolling", overlay_scrolling)
        .integer("Gtk/EnableAnimations", animations);
  };
  zoda_linux_test::XSettingsDaemon daemon(observer_, settings("Adwaita-dark", 144, 1, 0));

  EXPECT_EQ(platform().window_appearance(), zoda::WindowAppearance::Dark);
  EXPECT_TRUE(platform().should_auto_hide_scrollbars());
  EXPECT_EQ(platform().should_reduce_motion(), true) << "animations off: reduce motion";
  X11Window& window = open(WindowParams{.bounds = rect(0, 0, 200, 100)});
  EXPECT_EQ(window.scale_factor(), 1.5f);
  EXPECT_EQ(window.content_size(), (Size<Pixels>{px(200), px(100)}));
  EXPECT_EQ(log_->targets.back().width, 300) << "the drawable is in device pixels";
  int appearance_changes = 0;
  std::vector<float> scales;
  window.on_appearance_changed([&] { ++appearance_changes; });
  window.on_resize([&](Size<Pixels>, float scale) { scales.push_back(scale); });
  daemon.publish(settings("Adwaita", 96, 0, 1));
  ASSERT_TRUE(run_until([&] { return appearance_changes == 1 && !scales.empty(); }));
  EXPECT_FALSE(platform().should_auto_hide_scrollbars());
  EXPECT_EQ(platform().should_reduce_motion(), false);
  EXPECT_EQ(window.appearance(), zoda::WindowAppearance::Light);
  EXPECT_EQ(scales.back(), 1.0f);
  platform().set_window_appearance(zoda::WindowAppearance::Dark);
  EXPECT_EQ(window.appearance(), zoda::WindowAppearance::Dark);
  EXPECT_EQ(appearance_changes, 2);
  // Without the setting (as without a settings daemon) the system does not say; a text is no answer.
  auto without_animations = [] {
    return zoda_linux_test::XSettingsBlob().integer("Xft/DPI", 96 * 1024).text("Net/ThemeName", "Adwaita");
  };
  daemon.publish(without_animations());
  EXPECT_EQ(platform().should_reduce_motion(), std::nullopt);
  daemon.publish(without_animations().text("Gtk/EnableAnimations", "0"));
  EXPECT_EQ(platform().should_reduce_motion(), std::nullopt);
}

// A settings daemon that starts after the window: the window follows it from its announcement,
// through its changes, to its end, when the settings are those of no daemon again.
TEST_F(X11Test, ASettingsDaemonStartedAfterTheWindowIsFollowedToItsEnd) {
  X11Window& window = open(WindowParams{.bounds = rect(0, 0, 200, 100)});
  int appearance_changes = 0;
  std::vector<float> scales;
  window.on_appearance_changed([&] { ++appearance_changes; });
  window.on_resize([&](Size<Pixels>, float scale) { scales.push_back(scale); });
  settle();
  const float unset_scale = window.scale_factor();
  auto settings = [](const std::string& theme) {
    return zoda_linux_test::XSettingsBlob().integer("Xft/DPI", 192 * 1024).text("Net/ThemeName", theme);
  };
  {
    zoda_linux_test::XSettingsDaemon daemon(observer_, settings("Adwaita-dark"));
    ASSERT_TRUE(run_until([&] { return appearance_changes == 1 && !scales.empty() && scales.back() == 2.0f; }));
    EXPECT_EQ(window.appearance(), zoda::WindowAppearance::Dark);
    daemon.publish(settings("Adwaita"));
    ASSERT_TRUE(run_until([&] { return appearance_changes == 2; }));
    EXPECT_EQ(window.appearance(), zoda::WindowAppearance::Light);
    daemon.publish(settings("Adwaita-dark"));
    ASSERT_TRUE(run_until([&] { return appearance_changes == 3; }));
  }
  ASSERT_TRUE(run_until([&] { return appearance_changes == 4 && scales.back() == unset_scale; }));
  EXPECT_EQ(window.appearance(), zoda::WindowAppearance::Light);
}

TEST_F(X11Test, TheAccessibilityBridgeAppliesUpdatesOnlyWhileActive) {
  struct Bridge final : zoda::platform::AccessibilityAdapter {
    bool active = false;
    int* applied;
    explicit Bridge(int* a) : applied(a) {}
    bool is_active() const override { return active; }
    void apply(zoda::Box) override { ++*applied; }
  };
  X11Window& window = open(WindowParams{});
  int applied = 0;
  window.a11y_tree_update(zoda::Box::make<int>(1));  // before a bridge: dropped
  auto bridge = std::make_unique<Bridge>(&applied);
  Bridge* raw = bridge.get();
  window.a11y_init(std::move(bridge));
  window.a11y_tree_update(zoda::Box::make<int>(2));
  EXPECT_EQ(applied, 0);
  raw->active = true;
  window.a11y_tree_update(zoda::Box::make<int>(3));
  EXPECT_EQ(applied, 1);
}

TEST_F(X11Test, AttentionIsTheUrgencyHintAndDemandsAttention) {
  X11Window& window = open(WindowParams{.bounds = rect(0, 0, 100, 100)});
  window.request_attention();
  ASSERT_TRUE(run_until([&] {
    std::vector<uint32_t> hints = property_words(window.xid(), XCB_ATOM_WM_HINTS);
    return !hints.empty() && hints[0] & 1u << 8;
  }));
  // The urgency keeps the input hint: the window still takes the keyboard.
  EXPECT_EQ(property_words(window.xid(), XCB_ATOM_WM_HINTS)[0], 1u << 8 | 1u);
  EXPECT_EQ(property_words(window.xid(), XCB_ATOM_WM_HINTS)[1], 1u);
}

// Floating, overlay and dialog windows are panels: a focused one is not the application's
// active window (menu actions do not go to it), and the window stack lists normal windows only.
TEST_F(X11Test, PanelsAreNeverTheActiveWindowNorInTheWindowStack) {
  X11Window& main = open(WindowParams{.bounds = rect(0, 0, 200, 200)});
  ASSERT_TRUE(run_until([&] { return main.is_active(); }));
  EXPECT_EQ(platform().active_window(), handle(1));
  for (WindowKind kind : {WindowKind::Floating, WindowKind::Dialog}) {
    SCOPED_TRACE(int(kind));
    X11Window& panel = open(WindowParams{.bounds = rect(50, 50, 100, 100), .kind = kind});
    ASSERT_TRUE(run_until([&] { return panel.is_active(); }));
    EXPECT_EQ(platform().active_window(), std::nullopt);
    EXPECT_EQ(platform().window_stack(), (std::vector<zoda::AnyWindowHandle>{handle(1)}));
    windows_.pop_back();
  }
  X11Window& second = open(WindowParams{.bounds = rect(100, 100, 100, 100)});
  ASSERT_TRUE(run_until([&] { return second.is_active(); }));
  EXPECT_EQ(platform().active_window(), handle(next_id_));
  EXPECT_EQ(platform().window_stack(), (std::vector<zoda::AnyWindowHandle>{handle(next_id_), handle(1)}));
}

// Without a window manager nobody keeps an overlay above or away from the keyboard: the
// platform does. It maps on top without the focus it was opened with, an activation only
// raises it, and a window mapped later goes under it.
TEST_F(X11Test, AnOverlayStaysAboveTheOtherWindowsAndNeverTakesTheFocus) {
  X11Window& main = open(WindowParams{.bounds = rect(0, 0, 200, 200)});
  ASSERT_TRUE(run_until([&] { return main.is_active(); }));
  X11Window& overlay = open(WindowParams{.bounds = rect(50, 50, 100, 100), .focus = true, .kind = WindowKind::Overlay});
  bool overlay_focused = false;
  overlay.on_active_status_change([&](bool active) { overlay_focused |= active; });
  ASSERT_TRUE(run_until([&] { return overlay.visibility() == WindowVisibility::Visible; }));
  std::vector<uint32_t> hints = property_words(overlay.xid(), XCB_ATOM_WM_HINTS);
  ASSERT_GE(hints.size(), 2u);
  EXPECT_TRUE(hints[0] & 1) << "the input hint is given";
  EXPECT_EQ(hints[1], 0u) << "and says: no keyboard";
  std::vector<uint32_t> state = property_words(overlay.xid(), atom("_NET_WM_STATE"));
  EXPECT_NE(std::find(state.begin(), state.end(), atom("_NET_WM_STATE_ABOVE")), state.end());

  auto stack = [&] {  // our windows on the root, bottom to top
    std::vector<uint32_t> ours;
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(observer_)).data->root;
    if (xcb_query_tree_reply_t* tree = xcb_query_tree_reply(observer_, xcb_query_tree(observer_, root), nullptr)) {
      xcb_window_t* children = xcb_query_tree_children(tree);
      for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
        for (const auto& w : windows_)
          if (static_cast<X11Window&>(*w).xid() == children[i]) ours.push_back(children[i]);
      free(tree);
    }
    return ours;
  };
  X11Window& later = open(WindowParams{.bounds = rect(100, 100, 200, 200), .focus = false});
  ASSERT_TRUE(run_until([&] { return later.visibility() == WindowVisibility::Visible; }));
  EXPECT_TRUE(run_until([&] { return stack() == std::vector<uint32_t>{main.xid(), later.xid(), overlay.xid()}; }))
      << "the overlay went under a window mapped after it";

  // Activations run in turn: by the time the later window has the focus, the overlay's
  // activation has been served, and it took no focus.
  overlay.activate();
  later.activate();
  ASSERT_TRUE(run_until([&] { return later.is_active(); }));
  EXPECT_FALSE(overlay_focused);
  EXPECT_FALSE(overlay.is_active());
  EXPECT_EQ(platform().active_window(), handle(next_id_));
  EXPECT_EQ(stack().back(), overlay.xid());
}

TEST_F(X11Test, CommandsReachTheWindowManagerAsEwmhAndIcccmMessages) {
  // The observer plays the window manager: it is sent the requests and maps what asks for it.
  ASSERT_TRUE(play_window_manager()) << "another window manager runs";
  // Opened without the focus: the only activation sent is the one asked for below.
  X11Window& window = open(WindowParams{.bounds = rect(0, 0, 100, 100), .focus = false});
  std::vector<std::pair<uint32_t, std::vector<uint32_t>>> messages;  // (type, data) sent to the root
  auto serve = [&] {
    while (xcb_generic_event_t* e = xcb_poll_for_event(observer_)) {
      uint8_t type = e->response_type & 0x7f;
      if (type == XCB_MAP_REQUEST) {
        xcb_map_request_event_t request;
        std::memcpy(&request, e, sizeof request);
        xcb_map_window(observer_, request.window);
        xcb_flush(observer_);
      } else if (type == XCB_CLIENT_MESSAGE) {
        xcb_client_message_event_t message;
        std::memcpy(&message, e, sizeof message);
        if (message.window == window.xid())
          messages.push_back({message.type, {message.data.data32, message.data.data32 + 5}});
      }
      free(e);
    }
  };
  ASSERT_TRUE(run_until([&] {
    serve();
    return window.visibility() == WindowVisibility::Visible;
  }));
  messages.clear();
  window.zoom();
  window.minimize();
  window.toggle_fullscreen();
  window.activate();
  ASSERT_TRUE(run_until([&] {
    serve();
    return messages.size() >= 4;
  }));
  auto has = [&](const char* type, std::vector<uint32_t> prefix) {
    for (auto& [t, data] : messages)
      if (t == atom(type) && std::equal(prefix.begin(), prefix.end(), data.begin())) return true;
    return false;
  };
  EXPECT_TRUE(has("_NET_WM_STATE", {2, atom("_NET_WM_STATE_MAXIMIZED_VERT"), atom("_NET_WM_STATE_MAXIMIZED_HORZ")}));
  EXPECT_TRUE(has("WM_CHANGE_STATE", {3}));
  EXPECT_TRUE(has("_NET_WM_STATE", {2, atom("_NET_WM_STATE_FULLSCREEN")}));
  EXPECT_TRUE(has("_NET_ACTIVE_WINDOW", {1}));
}

TEST_F(X11Test, AnActivationAskedForBeforeTheMapTakesTheKeyboardOnceTheWindowIsMapped) {
  // The observer plays a window manager that holds each map request until the test lets it
  // through, so whatever the window does before its MapNotify happens while it is unmapped.
  ASSERT_TRUE(play_window_manager()) << "another window manager runs";
  auto focus_of_server = [&] {
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(observer_, xcb_get_input_focus(observer_), nullptr);
    std::pair<uint32_t, uint8_t> focus = reply ? std::pair<uint32_t, uint8_t>{reply->focus, reply->revert_to}
                                               : std::pair<uint32_t, uint8_t>{XCB_NONE, XCB_INPUT_FOCUS_NONE};
    free(reply);
    return focus;
  };
  // The server's input focus outlives the observer: it is put back.
  struct Undo {
    xcb_connection_t* c;
    std::pair<uint32_t, uint8_t> focus;
    ~Undo() {
      xcb_set_input_focus(c, focus.second, focus.first, XCB_CURRENT_TIME);
      xcb_flush(c);
    }
  } undo{observer_, focus_of_server()};

  struct Case {
    const char* name;
    bool show, focus, activate;
    bool takes_keyboard;
  };
  const Case cases[] = {
      {"opened with the focus, its map held", true, true, false, true},
      {"activated while its map is held", true, false, true, true},
      {"opened hidden and activated, then mapped by another client", false, false, true, true},
      {"opened without the focus and never activated", true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    xcb_set_input_focus(observer_, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_CURRENT_TIME);
    X11Window& window = open(WindowParams{.bounds = rect(0, 0, 100, 100), .focus = c.focus, .show = c.show});
    bool map_requested = false, activation_sent = false;
    auto serve = [&] {
      while (xcb_generic_event_t* e = xcb_poll_for_event(observer_)) {
        uint8_t type = e->response_type & 0x7f;
        if (type == XCB_MAP_REQUEST) {
          xcb_map_request_event_t request;
          std::memcpy(&request, e, sizeof request);
          map_requested |= request.window == window.xid();
        } else if (type == XCB_CLIENT_MESSAGE) {
          xcb_client_message_event_t message;
          std::memcpy(&message, e, sizeof message);
          activation_sent |= message.window == window.xid() && message.type == atom("_NET_ACTIVE_WINDOW");
        }
        free(e);
      }
    };
    if (c.activate) window.activate();
    // The window manager hears of the activation at once: it would restore a minimised window.
    ASSERT_TRUE(run_until([&] {
      serve();
      return map_requested == c.show && activation_sent == (c.focus || c.activate);
    })) << "map requested " << map_requested << ", activation sent " << activation_sent;

    xcb_map_window(observer_, window.xid());
    xcb_flush(observer_);
    ASSERT_TRUE(run_until([&] {
      serve();
      return window.visibility() == WindowVisibility::Visible;
    }));
    if (c.takes_keyboard) {
      EXPECT_TRUE(run_until([&] { return focus_of_server().first == window.xid(); }))
          << "the focus is on " << focus_of_server().first << ", not on the window " << window.xid();
    } else {
      (void)window.mouse_position();  // a round trip: the window's requests so far have been handled
      EXPECT_NE(focus_of_server().first, window.xid());
    }
    windows_.pop_back();
  }
}

TEST_F(X11Test, WithoutShouldCloseTheWindowCloses) {
  X11Window& window = open(WindowParams{.bounds = rect(0, 0, 100, 100)});
  bool closed = false;
  window.on_close([&] { closed = true; });
  send_protocol(window.xid(), "WM_DELETE_WINDOW");
  ASSERT_TRUE(run_until([&] { return closed; }));
}

TEST_F(X11Test, RandrMonitorsAreDisplaysAndTheWorkAreaShapesVisibleBounds) {
  ASSERT_EQ(xrandr({"--setmonitor", "left", "640/169x800/211+0+0", "none"}), 0);
  ASSERT_EQ(xrandr({"--setmonitor", "right", "640/169x800/211+640+0", "none"}), 0);
  uint32_t workarea[4] = {0, 30, 1280, 770};
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(observer_)).data->root;
  xcb_change_property(observer_, XCB_PROP_MODE_REPLACE, root, atom("_NET_WORKAREA"), XCB_ATOM_CARDINAL, 32, 4, workarea);
  xcb_flush(observer_);
  free(xcb_get_input_focus_reply(observer_, xcb_get_input_focus(observer_), nullptr));

  auto displays = platform().displays();
  // Xvfb's own output monitor plus the two defined here: the two new ones are listed too.
  std::vector<std::string> names;
  std::shared_ptr<zoda_linux::LinuxDisplay> right;
  for (auto& d : displays) {
    auto* linux_display = static_cast<zoda_linux::LinuxDisplay*>(d.get());
    names.push_back(linux_display->info().name);
    if (linux_display->info().name == "right") right = std::static_pointer_cast<zoda_linux::LinuxDisplay>(d);
  }
  EXPECT_NE(std::find(names.begin(), names.end(), "left"), names.end());
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(right->bounds(), rect(0, 0, 640, 800)) << "bounds are relative to the display";
  EXPECT_EQ(right->visible_bounds(), rect(0, 30, 640, 770));
  EXPECT_EQ(right->default_bounds(), rect(0, 0, 640, 800));
  EXPECT_FALSE(right->uuid()) << "a monitor without an EDID has no UUID";

  // A window on the right display opens there; an unknown display id means the primary one.
  X11Window& on_right = open(WindowParams{.bounds = rect(10, 20, 100, 100), .display_id = right->id()});
  ASSERT_TRUE(run_until([&] { return on_right.visibility() == WindowVisibility::Visible; }));
  EXPECT_EQ(on_right.display()->id(), right->id());
  EXPECT_EQ(on_right.bounds(), rect(10, 20, 100, 100));
  X11Window& nowhere = open(WindowParams{.bounds = rect(10, 20, 100, 100), .display_id = zoda::DisplayId{0xdead}});
  ASSERT_TRUE(run_until([&] { return nowhere.visibility() == WindowVisibility::Visible; }));
  EXPECT_EQ(nowhere.display()->id(), platform().primary_display()->id());

  xrandr({"--delmonitor", "left"});
  xrandr({"--delmonitor", "right"});
  xcb_delete_property(observer_, root, atom("_NET_WORKAREA"));
  xcb_flush(observer_);
}

// A display's UUID is the name-based UUID of its output's EDID; an output without a readable EDID
// (none, or an empty one, as Xvfb's) has none.
TEST_F(X11Test, DisplayUuidsComeFromTheEdidAndAreNoneWithoutOne) {
  constexpr std::array<uint8_t, 16> of_edid = {0x6b, 0x41, 0x5b, 0x7f, 0xad, 0x51, 0x8c, 0x53,
                                               0xab, 0xb8, 0x4d, 0x38, 0x3a, 0x95, 0x33, 0x61};
  const std::string edid("\x00\xff\xff\xff\xff\xff\xff\x00zoda-edid", 17);
  auto primary_uuid = [&]() -> std::optional<std::array<uint8_t, 16>> {
    platform_.reset();  // a new platform reads the displays again
    auto uuid = platform().primary_display()->uuid();
    if (!uuid) return std::nullopt;
    return *uuid;
  };
  EXPECT_EQ(primary_uuid(), std::nullopt) << "Xvfb's output has no EDID";
  auto output = xcb_randr_output_t(platform().primary_display()->id().value);
  auto set_edid = [&](const std::string& bytes) {
    xcb_randr_change_output_property(observer_, output, atom("EDID"), XCB_ATOM_INTEGER, 8, XCB_PROP_MODE_REPLACE,
                                     uint32_t(bytes.size()), bytes.data());
    free(xcb_get_input_focus_reply(observer_, xcb_get_input_focus(observer_), nullptr));
  };
  set_edid(edid);
  EXPECT_EQ(primary_uuid(), of_edid);
  EXPECT_EQ(zoda_linux::display::uuid_of(edid)[6] >> 4, 8) << "version 8: name-based over SHA-256";
  set_edid("");
  EXPECT_EQ(primary_uuid(), std::nullopt) << "an empty EDID";
  xcb_randr_delete_output_property(observer_, output, atom("EDID"));
  free(xcb_get_input_focus_reply(observer_, xcb_get_input_focus(observer_), nullptr));
}

TEST_F(X11Test, TheFrameClockTicksNearSixtyHertzAndStopsWhenIdle) {
  X11Window& window = open(WindowParams{.bounds = rect(0, 0, 100, 100)});
  ASSERT_TRUE(run_until([&] { return window.visibility() == WindowVisibility::Visible; }));
  std::vector<zoda::Instant> targets;
  zoda::FrameWaker waker = window.frame_waker();
  bool keep_awake = true;
  window.on_request_frame([&](FrameRequest request) {
    if (request.target) targets.push_back(*request.target);
    if (keep_awake) waker();
  });
  waker();
  ASSERT_TRUE(run_until([&] { return targets.size() >= 12; }, 30'000));
  // Ticks are stamped with the refresh they are for, on a 60 Hz grid (Xvfb reports 0 Hz); a
  // busy machine may skip some, so the typical spacing is what is checked.
  std::vector<int64_t> spacing;
  for (size_t i = 1; i < targets.size(); ++i) spacing.push_back((targets[i] - targets[i - 1]).nanos);
  std::nth_element(spacing.begin(), spacing.begin() + spacing.size() / 2, spacing.end());
  EXPECT_NEAR(double(spacing[spacing.size() / 2]) / 1e6, 1000.0 / 60, 1.0);

  // Three ticks without a wake end the subscription; a wake from another thread restarts it.
  keep_awake = false;
  ASSERT_TRUE(run_until([&] { return !window.frame_source_running(); }, 30'000));
  size_t stopped_at = targets.size();
  // The clock is a thread on real time with no clock of the test's: ticks it went on giving
  // would come within these few periods.
  run_for(100);
  EXPECT_EQ(targets.size(), stopped_at);
  std::thread([waker] { waker(); }).join();
  ASSERT_TRUE(run_until([&] { return targets.size() > stopped_at; }, 30'000));
}

// A wake that finds the window idle is served at once, not at the next tick: in the same turn
// of the main loop. One that follows a tick it woke for waits for the next tick.
TEST_F(X11Test, AWakeAfterIdleTicksAsksForAFrameAtOnce) {
  X11Window& window = open(WindowParams{.bounds = rect(0, 0, 100, 100)});
  ASSERT_TRUE(run_until([&] { return window.frame_source_running(); }));
  zoda::FrameWaker waker = window.frame_waker();
  // An Expose asks for a frame as well, but only a tick with no wake leaves the window idle.
  size_t requests = 0, ticks = 0;
  window.on_request_frame([&](FrameRequest request) {
    ++requests;
    if (!request.force_render) ++ticks;
  });
  // The window's first Expose may be read after its clock started: one is queued to come then.
  xcb_expose_event_t expose{.response_type = XCB_EXPOSE, .window = window.xid(), .width = 100, .height = 100};
  xcb_send_event(observer_, 0, window.xid(), XCB_EVENT_MASK_EXPOSURE, reinterpret_cast<const char*>(&expose));
  free(xcb_get_input_focus_reply(observer_, xcb_get_input_focus(observer_), nullptr));
  for (const char* idle : {"a tick without a wake", "the ticks stopped"}) {
    SCOPED_TRACE(idle);
    size_t ticked = ticks;
    if (std::string_view(idle) == "the ticks stopped") ASSERT_TRUE(run_until([&] { return !window.frame_source_running(); }, 30'000));
    else ASSERT_TRUE(run_until([&] { return ticks > ticked; }, 30'000));
    size_t before = requests;
    waker();
    platform().dispatcher().main_loop().run_pending();
    // The clock runs on its own thread, so a tick may land in the same turn and ask once more.
    EXPECT_GE(requests, before + 1);
    EXPECT_LE(requests, before + 2);
    EXPECT_TRUE(window.frame_source_running());
  }
  // Woken again in the same refresh: the next tick serves it.
  size_t before = requests;
  waker();
  platform().dispatcher().main_loop().run_pending();
  EXPECT_LE(requests, before + 1) << "at most a tick";
}

// Frames reach the window only where they changed: pixels the server lost (an Expose) must
// reach it whole again with the frame the Expose asks for, unless a whole frame was put after
// the server sent the Expose (the one a resize draws at once), which painted them over already.
TEST_F(X11Test, AnExposeTellsTheRendererTheWindowsPixelsAreLost) {
  X11Window& window = open(WindowParams{.bounds = rect(0, 0, 100, 100)});
  std::vector<FrameRequest> requests;
  window.on_request_frame([&](FrameRequest request) { requests.push_back(request); });
  ASSERT_TRUE(run_until([&] { return window.visibility() == WindowVisibility::Visible; }));
  auto forced = [&] {
    return std::any_of(requests.begin(), requests.end(), [](const FrameRequest& r) { return r.force_render; });
  };
  auto expose = [&] {
    xcb_expose_event_t expose{.response_type = XCB_EXPOSE, .window = window.xid(), .width = 100, .height = 100};
    xcb_send_event(observer_, 0, window.xid(), XCB_EVENT_MASK_EXPOSURE, reinterpret_cast<const char*>(&expose));
    xcb_flush(observer_);
  };

  log_->painted_after = true;
  log_->asked_after.clear();
  const int lost = log_->contents_lost;
  requests.clear();
  expose();
  ASSERT_TRUE(run_until([&] { return !log_->asked_after.empty(); }));
  platform().dispatcher().main_loop().run_pending();
  EXPECT_EQ(log_->contents_lost, lost) << "painted over already";
  EXPECT_FALSE(forced());

  log_->painted_after = false;
  expose();
  ASSERT_TRUE(run_until([&] { return log_->contents_lost > lost; }));
  ASSERT_TRUE(run_until(forced));
}

TEST_F(X11Test, WindowsOnOneDisplayShareOneClockWhichStopsWithTheLastOne) {
  X11Window& a = open(WindowParams{.bounds = rect(0, 0, 100, 100)});
  X11Window& b = open(WindowParams{.bounds = rect(200, 0, 100, 100)});
  ASSERT_TRUE(run_until([&] {
    return a.visibility() == WindowVisibility::Visible && b.visibility() == WindowVisibility::Visible;
  }));
  uint32_t display = platform().primary_display()->id().value;
  EXPECT_EQ(platform().frame_clocks().clocks(), 1u);
  EXPECT_EQ(platform().frame_clocks().subscribers(display), 2u);
  EXPECT_TRUE(platform().frame_clocks().running(display));
  windows_.erase(windows_.begin());
  EXPECT_TRUE(platform().frame_clocks().running(display));
  windows_.clear();
  EXPECT_FALSE(platform().frame_clocks().running(display));
}

TEST_F(X11Test, TicksThatPileUpGiveOneFrameWithTheEarliestTarget) {
  X11Window& window = open(WindowParams{.bounds = rect(0, 0, 100, 100)});
  ASSERT_TRUE(run_until([&] { return window.frame_source_running(); }));
  std::vector<FrameRequest> frames;
  window.on_request_frame([&](FrameRequest request) { frames.push_back(request); });
  // A tick already waiting is served first; the ticks after it pile up. Each carries its time on
  // the clock's grid, at most one period (60 Hz here) before the clock signalled it.
  const zoda::Instant served = zoda::time::monotonic_now();
  platform().dispatcher().main_loop().run_pending();
  frames.clear();
  // The clock ticks on real time and takes no clock of the test's: ticks pile up while nobody serves.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));  // about nine ticks
  platform().dispatcher().main_loop().run_pending();
  ASSERT_EQ(frames.size(), 1u);
  ASSERT_TRUE(frames[0].target);
  // Which of the ticks wins is the frame signal's rule (tested with it); here: one of them.
  EXPECT_GE(*frames[0].target, served - zoda::Duration::milliseconds(17));
  EXPECT_LE(*frames[0].target, zoda::time::monotonic_now());
}

TEST_F(X11Test, WithoutDisplayThePlatformIsHeadless) {
  EnvScope no_display("DISPLAY", std::nullopt);
  PlatformOptions options;
  options.system_bus = false;
  LinuxPlatform headless(std::move(options));
  EXPECT_TRUE(headless.is_headless());
  EXPECT_FALSE(headless.graphical_environment());
  EXPECT_TRUE(headless.displays().empty());
  EXPECT_EQ(headless.primary_display(), nullptr);
  // Its windows are offscreen: built, never shown.
  WindowParams params;
  params.bounds = {{px(0), px(0)}, {px(320), px(240)}};
  auto offscreen = headless.open_window(handle(1), params);
  ASSERT_TRUE(offscreen);
  EXPECT_EQ((*offscreen)->content_size(), (zoda::Size<zoda::Pixels>{px(320), px(240)}));
  EXPECT_EQ((*offscreen)->display(), nullptr);
  auto windowing = headless.request_windowing(true);
  ASSERT_FALSE(windowing);
  EXPECT_EQ(windowing.error().detail(), "a platform created headless has no application to switch windowing modes");
}

TEST_F(X11Test, WindowingRequestsAndThePolicy) {
  EXPECT_TRUE(platform().graphical_environment());
  auto again = platform().request_windowing(true);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().detail(), "already windowed");
  ASSERT_TRUE(platform().request_windowing(false));
  EXPECT_FALSE(platform().graphical_environment());
  auto twice = platform().request_windowing(false);
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().detail(), "already headless");
  // An accessory application's windows stay out of the task bar.
  // The observer's connection may be served before the platform's requests are read: wait.
  uint32_t xid = open(WindowParams{}).xid();
  EXPECT_TRUE(run_until([&] {
    std::vector<uint32_t> state = property_words(xid, atom("_NET_WM_STATE"));
    return std::find(state.begin(), state.end(), atom("_NET_WM_STATE_SKIP_TASKBAR")) != state.end();
  }));
}

TEST_F(X11Test, RunCallsLaunchOnceAndQuitRunsTheNewestQuitCallback) {
  int launched = 0;
  std::vector<std::string> quits;
  platform().on_quit([&] {
    quits.push_back("first");
    platform().on_quit([&] {
      quits.push_back("second");
      return true;
    });
    return true;
  });
  platform().run([&] {
    ++launched;
    platform().quit();
  });
  EXPECT_EQ(launched, 1);
  EXPECT_EQ(quits, std::vector<std::string>{"first"});
  platform().quit();
  platform().run([] {});
  EXPECT_EQ(quits, (std::vector<std::string>{"first", "second"})) << "the callback registered while quitting is kept";
}

TEST_F(X11Test, ADeclinedQuitKeepsTheRunLoopGoingUntilAQuitIsAccepted) {
  int asked = 0;
  platform().on_quit([&] {
    ++asked;
    if (asked == 1) {
      platform().quit();  // asked again on a later turn, which only a running loop reaches
      return false;
    }
    return true;
  });
  platform().run([&] { platform().quit(); });
  EXPECT_EQ(asked, 2);
}

TEST_F(X11Test, AppPathsAreTheExecutableAndItsNeighbours) {
  auto path = platform().app_path();
  ASSERT_TRUE(path);
  EXPECT_TRUE(path->ends_with("/zoda_linux_x11_tests"));
  auto missing = platform().path_for_auxiliary_executable("no-such-helper");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().detail(), "resource not found");
  EXPECT_FALSE(platform().path_for_auxiliary_executable("../zoda_linux_x11_tests"));
  auto self = platform().path_for_auxiliary_executable("zoda_linux_x11_tests");
  ASSERT_TRUE(self);
  EXPECT_EQ(*self, *path);
}

// The observer as a window manager: maps what asks, applies configure requests, and keeps each
// window's _NET_WM_STATE as the client messages ask.
class WindowManagerStandIn {
 public:
  WindowManagerStandIn(xcb_connection_t* c, std::function<uint32_t(const char*)> atom) : c_(c), atom_(std::move(atom)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_generic_error_t* taken =
        xcb_request_check(c_, xcb_change_window_attributes_checked(c_, root_, XCB_CW_EVENT_MASK, &redirect));
    ok_ = taken == nullptr;
    free(taken);
  }
  ~WindowManagerStandIn() {
    uint32_t none = 0;
    xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &none);
    xcb_flush(c_);
  }
  bool ok() const { return ok_; }
  std::vector<uint32_t> moves;  // root x, y and direction of each _NET_WM_MOVERESIZE

  void serve() {
    while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
      uint8_t type = e->response_type & 0x7f;
      if (type == XCB_MAP_REQUEST) {
        xcb_map_request_event_t request;
        std::memcpy(&request, e, sizeof request);
        xcb_map_window(c_, request.window);
      } else if (type == XCB_CONFIGURE_REQUEST) {
        xcb_configure_request_event_t request;
        std::memcpy(&request, e, sizeof request);
        uint32_t values[4] = {uint32_t(request.x), uint32_t(request.y), request.width, request.height};
        xcb_configure_window(c_, request.window,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                             values);
      } else if (type == XCB_CLIENT_MESSAGE) {
        xcb_client_message_event_t message;
        std::memcpy(&message, e, sizeof message);
        if (message.type == atom_("_NET_WM_STATE")) apply_state(message);
        if (message.type == atom_("_NET_WM_MOVERESIZE"))
          moves.insert(moves.end(), {message.data.data32[0], message.data.data32[1], message.data.data32[2]});
      }
      free(e);
    }
    xcb_flush(c_);
  }

  std::vector<uint32_t> state_of(uint32_t window) {
    auto reply = xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, window, atom_("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64), nullptr);
    std::vector<uint32_t> states;
    if (reply) {
      states.resize(size_t(xcb_get_property_value_length(reply)) / 4);
      if (!states.empty()) std::memcpy(states.data(), xcb_get_property_value(reply), states.size() * 4);
      free(reply);
    }
    return states;
  }
  bool has_state(uint32_t window, const char* name) {
    std::vector<uint32_t> states = state_of(window);
    return std::find(states.begin(), states.end(), atom_(name)) != states.end();
  }

 private:
  void apply_state(const xcb_client_message_event_t& message) {
    std::vector<uint32_t> states = state_of(message.window);
    for (uint32_t property : {message.data.data32[1], message.data.data32[2]}) {
      if (!property) continue;
      auto at = std::find(states.begin(), states.end(), property);
      bool present = at != states.end();
      uint32_t action = message.data.data32[0];
      bool want = action == 1 || (action == 2 && !present);
      if (want && !present) states.push_back(property);
      if (!want && present) states.erase(at);
    }
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, message.window, atom_("_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
                        uint32_t(states.size()), states.data());
  }

  xcb_connection_t* c_;
  std::function<uint32_t(const char*)> atom_;
  uint32_t root_ = 0;
  bool ok_ = false;
};

TEST_F(X11Test, FullScreenSimpleFullScreenAndTheDoubleClickGoThroughNetWmState) {
  WindowManagerStandIn manager(observer_, [this](const char* name) { return atom(name); });
  ASSERT_TRUE(manager.ok()) << "another window manager runs";
  X11Window& window = open(WindowParams{.bounds = rect(50, 60, 300, 200)});
  auto serve_until = [&](auto done) {
    return run_until([&] {
      manager.serve();
      return done();
    });
  };
  ASSERT_TRUE(serve_until([&] { return window.visibility() == WindowVisibility::Visible; }));
  uint32_t xid = window.xid();

  window.toggle_fullscreen();
  ASSERT_TRUE(serve_until([&] { return window.is_fullscreen(); }));
  EXPECT_TRUE(manager.has_state(xid, "_NET_WM_STATE_FULLSCREEN"));
  EXPECT_EQ(window.window_bounds(), zoda::WindowBounds::fullscreen(rect(50, 60, 300, 200)));
  EXPECT_EQ(window.native_window_state(), std::nullopt) << "nothing in full screen";
  window.toggle_simple_fullscreen();  // refused in full screen
  settle();
  EXPECT_FALSE(window.is_simple_fullscreen());
  window.toggle_fullscreen();
  ASSERT_TRUE(serve_until([&] { return !window.is_fullscreen(); }));
  EXPECT_FALSE(manager.has_state(xid, "_NET_WM_STATE_FULLSCREEN"));

  // Simple full screen: the same state, the whole monitor, and the frame again afterwards.
  window.toggle_simple_fullscreen();
  ASSERT_TRUE(serve_until([&] { return window.content_size().width.value == 1280; }));
  EXPECT_TRUE(manager.has_state(xid, "_NET_WM_STATE_FULLSCREEN"));
  EXPECT_TRUE(window.is_simple_fullscreen());
  EXPECT_FALSE(window.is_fullscreen());
  EXPECT_EQ(window.window_bounds(), zoda::WindowBounds::windowed(rect(50, 60, 300, 200)));
  EXPECT_EQ(window.native_window_state(), std::nullopt);
  window.toggle_fullscreen();
  window.titlebar_double_click(true, true);
  settle();
  manager.serve();
  EXPECT_FALSE(manager.has_state(xid, "_NET_WM_STATE_MAXIMIZED_VERT")) << "ignored in simple full screen";
  window.toggle_simple_fullscreen();
  ASSERT_TRUE(serve_until([&] { return window.bounds() == rect(50, 60, 300, 200); }));
  EXPECT_FALSE(window.is_simple_fullscreen());
  EXPECT_FALSE(manager.has_state(xid, "_NET_WM_STATE_FULLSCREEN"));

  // The title bar's double click maximises when zooming is allowed, and only then.
  window.titlebar_double_click(false, true);
  settle();
  manager.serve();
  EXPECT_FALSE(manager.has_state(xid, "_NET_WM_STATE_MAXIMIZED_VERT"));
  window.titlebar_double_click(true, true);
  ASSERT_TRUE(serve_until([&] { return window.is_maximized(); }));
  window.titlebar_double_click(true, false);
  ASSERT_TRUE(serve_until([&] { return !window.is_maximized(); }));
}

TEST_F(X11Test, WindowStateBytesRestoreAPlacementKeptOnTheMonitor) {
  X11Window& first = open(WindowParams{.bounds = rect(40, 50, 320, 240)});
  X11Window& second = open(WindowParams{.bounds = rect(0, 0, 100, 100)});
  ASSERT_TRUE(run_until([&] {
    return first.visibility() == WindowVisibility::Visible && second.visibility() == WindowVisibility::Visible;
  }));
  std::optional<std::vector<uint8_t>> state = first.native_window_state();
  ASSERT_TRUE(state);
  second.restore_native_window_state(*state);
  ASSERT_TRUE(run_until([&] { return second.bounds() == rect(40, 50, 320, 240); }));

  // Empty bytes and bytes that are no state leave the window where it is.
  second.restore_native_window_state({});
  second.restore_native_window_state({'{', 'x'});
  settle();
  EXPECT_EQ(second.bounds(), rect(40, 50, 320, 240));

  // Bounds beyond the monitor come back onto it.
  second.restore_native_window_state(zoda::platform::window_state::encode({rect(5000, 5000, 400, 300), "nowhere", false}));
  ASSERT_TRUE(run_until([&] { return second.bounds() == rect(880, 500, 400, 300); }));
}

TEST(ConnectionLoss, TheRunLoopEndsCleanlyAndQueriesAnswerNeutralValues) {
  zoda_test::UiThreadScope ui_thread;
  Xvfb server;
  ASSERT_TRUE(server.start());
  PlatformOptions options;
  options.system_bus = false;
  options.display_name = server.name();
  auto log = std::make_shared<RendererLog>();
  options.renderer_factory = recording_factory(log);
  LinuxPlatform platform(std::move(options));
  auto window = platform.open_window(handle(1), WindowParams{.bounds = rect(0, 0, 100, 100)});
  ASSERT_TRUE(window);
  server.stop();
  platform.run([] {});  // returns: the loss ends the run loop
  EXPECT_EQ((*window)->mouse_position(), (zoda::Point<Pixels>{}));
  (*window)->set_title("after");
  (*window)->resize({px(10), px(10)});
  (*window)->draw(zoda::Scene{});
  EXPECT_EQ(log->frames, 0) << "nothing is drawn for a lost connection";
  auto refused = platform.open_window(handle(2), WindowParams{});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().to_string(), "could not open window: the X connection is broken");
  window->reset();
}

TEST(Displays, WithoutRandrOneDisplayCoversTheScreenAndWindowsOpenOnIt) {
  zoda_test::UiThreadScope ui_thread;
  Xvfb server;
  ASSERT_TRUE(server.start("1024x768x24", {"-extension", "RANDR"}));
  PlatformOptions options;
  options.system_bus = false;
  options.display_name = server.name();
  options.renderer_factory = recording_factory(std::make_shared<RendererLog>());
  LinuxPlatform platform(std::move(options));
  auto displays = platform.displays();
  ASSERT_EQ(displays.size(), 1u);
  EXPECT_EQ(displays[0]->bounds(), rect(0, 0, 1024, 768));
  EXPECT_EQ(displays[0]->visible_bounds(), rect(0, 0, 1024, 768));
  EXPECT_EQ(platform.primary_display()->id(), displays[0]->id());
  EXPECT_FALSE(displays[0]->uuid()) << "without RandR monitors there is no EDID to know it by";
  auto window = platform.open_window(handle(1), WindowParams{.bounds = rect(10, 10, 100, 100), .display_id = zoda::DisplayId{7}});
  ASSERT_TRUE(window) << window.error().to_string();
  EXPECT_EQ((*window)->display()->id(), displays[0]->id());
  window->reset();
}

// Watches a bus as a monitor: sees a copy of each method call to the bus and each signal on it
// that `rules` match, once the bus has routed it.
class BusMonitor {
 public:
  bool start(const std::string& address, const std::vector<std::string>& rules) {
    if (sd_bus_new(&bus_) < 0 || sd_bus_set_address(bus_, address.c_str()) < 0 || sd_bus_set_bus_client(bus_, 1) < 0 ||
        sd_bus_set_monitor(bus_, 1) < 0 || sd_bus_start(bus_) < 0)
      return false;
    sd_bus_message* call = nullptr;
    if (sd_bus_message_new_method_call(bus_, &call, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                       "org.freedesktop.DBus.Monitoring", "BecomeMonitor") < 0)
      return false;
    sd_bus_message_open_container(call, 'a', "s");
    for (const std::string& rule : rules) sd_bus_message_append(call, "s", rule.c_str());
    sd_bus_message_close_container(call);
    sd_bus_message_append(call, "u", 0u);
    int called = sd_bus_call(bus_, call, 0, nullptr, nullptr);
    sd_bus_message_unref(call);
    // A monitor answers nothing: every message stops at the filter.
    return called >= 0 && sd_bus_add_filter(bus_, nullptr, seen, this) >= 0;
  }
  ~BusMonitor() { sd_bus_flush_close_unref(bus_); }
  // The members (with their first text argument) seen so far, read now.
  const std::vector<std::string>& messages() {
    while (sd_bus_process(bus_, nullptr) > 0) {
    }
    return messages_;
  }
  bool saw(const std::string& member, const std::string& argument = "") {
    const std::vector<std::string>& all = messages();
    return std::any_of(all.begin(), all.end(), [&](const std::string& m) {
      return m.starts_with(member + " ") && m.find(argument) != std::string::npos;
    });
  }

 private:
  static int seen(sd_bus_message* m, void* self, sd_bus_error*) {
    std::string text = sd_bus_message_get_member(m) ? sd_bus_message_get_member(m) : "";
    const char* argument = nullptr;
    text += " ";
    if (sd_bus_message_read_basic(m, 's', &argument) > 0 && argument) text += argument;
    static_cast<BusMonitor*>(self)->messages_.push_back(std::move(text));
    return 1;
  }
  sd_bus* bus_ = nullptr;
  std::vector<std::string> messages_;
};

TEST(SystemSleep, PrepareForSleepFromLogindCallsSleepAndWakeAndNobodyElseDoes) {
  zoda_test::UiThreadScope ui_thread;
  PrivateBus bus;
  ASSERT_TRUE(bus.start());
  EnvScope system_bus("DBUS_SYSTEM_BUS_ADDRESS", bus.address());
  EnvScope no_display("DISPLAY", std::nullopt);
  // Tells when the platform's match reached the bus and when a signal went past it.
  BusMonitor monitor;
  ASSERT_TRUE(monitor.start(bus.address(), {"type='method_call',interface='org.freedesktop.DBus',member='AddMatch'",
                                            "type='signal',member='PrepareForSleep'"}));
  LinuxPlatform platform;
  std::vector<std::string> events;
  platform.on_system_sleep([&] { events.push_back("sleep"); });
  platform.on_system_wake([&] { events.push_back("wake"); });
  auto& loop = platform.dispatcher().main_loop();
  ASSERT_TRUE(zoda_linux_test::run_loop_until(loop, [&] { return monitor.saw("AddMatch", "PrepareForSleep"); }, 30'000))
      << "the match never reached the bus";

  int emitted = 0;
  auto emit = [&](bool as_logind, int going_to_sleep) {
    sd_bus* peer = nullptr;
    ASSERT_GE(sd_bus_new(&peer), 0);
    sd_bus_set_address(peer, bus.address().c_str());
    sd_bus_set_bus_client(peer, 1);
    ASSERT_GE(sd_bus_start(peer), 0);
    if (as_logind) {
      ASSERT_GE(sd_bus_request_name(peer, "org.freedesktop.login1", 0), 0);
    }
    ASSERT_GE(sd_bus_emit_signal(peer, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", "b",
                                 going_to_sleep),
              0);
    sd_bus_flush_close_unref(peer);
    ++emitted;
  };
  auto routed = [&] {
    const std::vector<std::string>& all = monitor.messages();
    return std::count_if(all.begin(), all.end(), [](const std::string& m) { return m.starts_with("PrepareForSleep "); }) ==
           emitted;
  };
  emit(false, 1);  // not logind: ignored
  ASSERT_TRUE(zoda_linux_test::run_loop_until(loop, routed, 30'000));
  zoda_linux_test::run_loop_turn(loop);
  EXPECT_TRUE(events.empty());
  emit(true, 1);
  ASSERT_TRUE(zoda_linux_test::run_loop_until(loop, [&] { return events.size() == 1; }, 30'000));
  emit(true, 0);
  ASSERT_TRUE(zoda_linux_test::run_loop_until(loop, [&] { return events.size() == 2; }, 30'000));
  EXPECT_EQ(events, (std::vector<std::string>{"sleep", "wake"}));
}

// Whether a process of that name has `parent` for its parent (read from /proc).
bool has_child_named(pid_t parent, const std::string& name) {
  DIR* proc = opendir("/proc");
  if (!proc) return false;
  bool found = false;
  while (dirent* entry = readdir(proc)) {
    if (found || entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    FILE* f = fopen(("/proc/" + std::string(entry->d_name) + "/stat").c_str(), "r");
    if (!f) continue;
    char text[512];
    size_t n = fread(text, 1, sizeof text - 1, f);
    fclose(f);
    text[n] = 0;
    // "pid (comm) state ppid ...": the name may hold spaces and parentheses, so from the last ')'.
    const char* open = std::strchr(text, '(');
    const char* close = std::strrchr(text, ')');
    if (!open || !close) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(close + 1, " %c %d", &state, &ppid) != 2) continue;
    found = ppid == parent && std::string(open + 1, close) == name;
  }
  closedir(proc);
  return found;
}

TEST(Restart, TheScriptWaitsForTheOldProcessThenRunsTheProgramWithItsArgumentsIntact) {
  char folder[] = "/tmp/zoda-restart-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::string out = std::string(folder) + "/args";
  // The old process lives until the test ends it (reaped: a zombie still answers kill -0).
  auto old = support::process::spawn({"sleep", "60"}, {});
  ASSERT_TRUE(old);
  // The "program" writes its arguments, one a line; they must arrive untouched by any shell.
  std::vector<std::string> arguments = {"-c", "printf '%s\\n' \"$@\" > \"$0\"", out, "a b", "it's \"quoted\"", "--dash", "$(touch nope)"};
  auto restart = support::process::spawn(zoda_linux::platform::restart_command(old->pid, "/bin/sh", arguments), {});
  ASSERT_TRUE(restart);
  // Once the script sleeps between its looks at the old process, it has found it running.
  EXPECT_TRUE(zoda_linux_test::within_seconds(60, [&] { return has_child_named(restart->pid, "sleep"); }))
      << "the script does not wait for the old process";
  EXPECT_NE(access(out.c_str(), F_OK), 0) << "ran before the old process ended";
  support::process::kill_and_reap(old->pid);
  EXPECT_TRUE(support::process::wait(restart->pid).success());
  std::string written;
  if (FILE* f = fopen(out.c_str(), "r")) {
    char buffer[256];
    size_t n = fread(buffer, 1, sizeof buffer, f);
    written.assign(buffer, n);
    fclose(f);
  }
  EXPECT_EQ(written, "a b\nit's \"quoted\"\n--dash\n$(touch nope)\n");
  EXPECT_NE(access("nope", F_OK), 0);
  std::system(("rm -rf " + std::string(folder)).c_str());
}

}  // namespace zoda_linux_x11_test
