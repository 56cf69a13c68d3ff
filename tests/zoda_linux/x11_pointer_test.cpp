// Pointer input of X11 windows against a private Xvfb, driven with XTest: buttons and click
// counts, the wheel, crossings, the held button's repeated drag, cursors (compared with XFixes
// cursor images), window moves from the window's own title bar, and files dragged in and out
// with XDND against test peers, hostile ones included.
#include <X11/cursorfont.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_cursor.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/zoda_linux/cursor_image.h"
#include "tests/zoda_linux/loop_wait.h"
#include "tests/zoda_linux/servers.h"
#include "tests/zoda_linux/xsettings_daemon.h"
#include "tests/zoda_linux/xtest_input.h"
#include "zoda/style/style.h"
#include "zoda/window/handle.h"
#include "zoda_linux/platform.h"
#include "zoda_linux/pointer.h"
#include "zoda_linux/touch.h"
#include "zoda_linux/window.h"
#include "zoda_test/app.h"

namespace zoda_linux_pointer_test {

using zoda::DispatchEventResult;
using zoda::FileDropEvent;
using zoda::MouseButton;
using zoda::MouseDownEvent;
using zoda::MouseExitEvent;
using zoda::MouseMoveEvent;
using zoda::MouseUpEvent;
using zoda::PlatformInput;
using zoda::px;
using zoda::ScrollDelta;
using zoda::ScrollWheelEvent;
using zoda::platform::WindowParams;
using zoda::platform::WindowVisibility;
using zoda::style::CursorStyle;
using zoda_linux::LinuxPlatform;
using zoda_linux::PlatformOptions;
using zoda_linux::X11Window;
using zoda_linux_test::CursorImage;
using zoda_linux_test::cursor_image;
using zoda_linux_test::EnvScope;
using zoda_linux_test::Xvfb;

using Clock = std::chrono::steady_clock;

// Drives an X11 window with injected input and records what reaches its input callback, stamped
// with the time of arrival. The platform, the XTest injector and a peer client share one server;
// the peer plays window manager, drag source, drop target and cursor reference. The peer has no
// thread of its own: run_until serves it between turns of the platform's main loop, so an exchange
// between the two has to be waited for through run_until, run_for or settle. DragInTest adds the
// source side of a file drag, and the last tests check click counting and button translation
// without a server.
struct Received {
  PlatformInput input;
  Clock::time_point at;
};

// Xvfb and the injector live for the whole suite, while the platform, window and peer are made
// anew for each test. The pointer's place and its pressed buttons belong to the server and would
// carry over, so SetUp and TearDown put them back.
class PointerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { zoda_linux_test::start_input_server(xvfb_, injector_); }
  static void TearDownTestSuite() { zoda_linux_test::stop_input_server(xvfb_, injector_); }

  void SetUp() override {
    ASSERT_NE(xvfb_, nullptr) << "Xvfb did not start";
    ASSERT_NE(injector_, nullptr);
    display_env_.emplace("DISPLAY", xvfb_->name());
    peer_ = xcb_connect(xvfb_->name().c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(peer_), 0);
    move_to(1000, 700);  // away from every window
  }
  void TearDown() override {
    // A test that failed between press and release leaves the button down on the shared server,
    // and the next test's moves would become drags.
    if (injector_) injector_->button(1, false);
    window_.reset();
    platform_.reset();
    if (peer_) xcb_disconnect(peer_);
    display_env_.reset();
  }

  // Created on first use, so a test can change the environment or start a settings daemon before
  // the platform exists.
  LinuxPlatform& platform() {
    if (!platform_) {
      PlatformOptions options;
      options.system_bus = false;
      platform_ = std::make_unique<LinuxPlatform>(std::move(options));
    }
    return *platform_;
  }

  // A 300 x 300 window at the screen's top-left corner whose input is recorded.
  X11Window& open_window() {
    WindowParams params;
    params.bounds = {{px(0), px(0)}, {px(300), px(300)}};
    auto opened = platform().open_window(zoda::AnyWindowHandle(zoda::WindowId{1, 1}, {}), params);
    EXPECT_TRUE(opened.has_value());
    window_ = std::move(*opened);
    auto& window = static_cast<X11Window&>(*window_);
    window.on_input([this](PlatformInput input) {
      received_.push_back({std::move(input), Clock::now()});
      return DispatchEventResult{};
    });
    // The server sends pointer input to the window it shows under the pointer, so the window must
    // be visible before a test moves there.
    EXPECT_TRUE(run_until([&] { return window.visibility() == WindowVisibility::Visible; }));
    return window;
  }

  template <class F>
  bool run_until(F done, int ms = 30'000) {
    return zoda_linux_test::run_loop_until(
        platform().dispatcher().main_loop(),
        [&] {
          // The peer's answers are due here; without this call a drag would wait for a list that
          // nobody sends. It comes before done(), which then sees the latest messages.
          serve_peer();
          return done();
        },
        ms);
  }
  void run_for(int ms) {
    run_until([] { return false; }, ms);
  }
  // A barrier for checks that something did not happen: for each of a few exchanges between the
  // window and the peer (a message, a selection request, its answer), the server carries out
  // what each asked and each handles what that made.
  void settle() {
    for (int exchange = 0; exchange < 3; ++exchange) {
      serve_peer();
      // A reply shows that the server has handled everything the peer sent before the question.
      // The focus itself is of no interest and is thrown away.
      free(xcb_get_input_focus_reply(peer_, xcb_get_input_focus(peer_), nullptr));
      // The same barrier on the platform's connection, so that the turn after it can handle what
      // the server has sent by then.
      zoda_linux_test::sync_with_server(platform().xlib_display());
      zoda_linux_test::run_loop_turn(platform().dispatcher().main_loop());
    }
    serve_peer();
  }

  static void move_to(int x, int y) { injector_->move_to(x, y); }
  static void button(unsigned number, bool down) { injector_->button(number, down); }
  static void click(unsigned number) {
    button(number, true);
    button(number, false);
  }

  template <class E>
  std::vector<E> all_of() const {
    // Copies in order of arrival, so the result stays valid while received_ grows.
    std::vector<E> out;
    for (const Received& r : received_)
      if (const E* e = std::get_if<E>(&r.input)) out.push_back(*e);
    return out;
  }
  template <class E>
  size_t count_of() const {
    return all_of<E>().size();
  }

  uint32_t atom(const char* name) {
    // Atoms are the same for every client of a server, so the peer's numbers can be compared with
    // those in the platform's messages.
    auto reply = xcb_intern_atom_reply(peer_, xcb_intern_atom(peer_, 0, uint16_t(strlen(name)), name), nullptr);
    uint32_t a = reply ? reply->atom : 0;
    free(reply);
    return a;
  }

  // ---- the test peer: a window of another client that drags files in or takes them

  uint32_t peer_window(int16_t x, int16_t y, bool mapped) {
    uint32_t window = xcb_generate_id(peer_);
    uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(peer_, XCB_COPY_FROM_PARENT, window, xcb_setup_roots_iterator(xcb_get_setup(peer_)).data->root,
                      x, y, 100, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &events);
    // A drag source can stay unmapped, since its id is all that matters; a drop target or cursor
    // reference must be mapped to lie under the pointer.
    if (mapped) xcb_map_window(peer_, window);
    xcb_flush(peer_);
    return window;
  }
  // With an empty event mask the message goes to the client that created the window, whatever
  // events it selected. The five 32-bit words fill the 20 data bytes, and another `format`
  // mislabels them for the receiver.
  void peer_message(uint32_t to, const char* type, std::array<uint32_t, 5> data, uint8_t format = 32) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = format;
    message.window = to;
    message.type = atom(type);
    std::memcpy(message.data.data32, data.data(), 20);
    xcb_send_event(peer_, 0, to, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(peer_);
  }
  // The peer's events: client messages are kept; selection requests for the offered list are
  // answered (unless the peer is told to stay silent).
  void serve_peer() {
    if (!peer_) return;
    while (xcb_generic_event_t* event = xcb_poll_for_event(peer_)) {
      uint8_t type = event->response_type & 0x7f;
      if (type == XCB_CLIENT_MESSAGE) {
        peer_messages_.push_back(*reinterpret_cast<xcb_client_message_event_t*>(event));
      } else if (type == XCB_SELECTION_REQUEST && !offered_) {
        // Kept so that a test can answer by hand later, as the one with the oversized list does.
        pending_request_ = *reinterpret_cast<xcb_selection_request_event_t*>(event);  // left unanswered
      } else if (type == XCB_SELECTION_REQUEST) {
        auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
        // The list must be in the property before answer() announces it, since the requestor may
        // read it as soon as it hears.
        xcb_change_property(peer_, XCB_PROP_MODE_REPLACE, request->requestor, request->property, atom("text/uri-list"),
                            8, uint32_t(offered_->size()), offered_->data());
        answer(*request);
        ++peer_answers_;
      } else if (type == XCB_SELECTION_NOTIFY) {
        peer_selection_ = *reinterpret_cast<xcb_selection_notify_event_t*>(event);
      }
      free(event);
    }
  }
  // Tells the requestor that the property it named holds the answer.
  void answer(const xcb_selection_request_event_t& request) {
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = request.property;
    char bytes[32] = {};  // events go out as 32 bytes
    std::memcpy(bytes, &notify, sizeof notify);
    xcb_send_event(peer_, 0, notify.requestor, 0, bytes);
    xcb_flush(peer_);
  }
  std::vector<xcb_client_message_event_t> peer_messages_of(const char* type) {
    std::vector<xcb_client_message_event_t> out;
    uint32_t a = atom(type);
    for (const auto& m : peer_messages_)
      if (m.type == a) out.push_back(m);
    return out;
  }

  zoda_test::UiThreadScope ui_thread_;
  static inline Xvfb* xvfb_ = nullptr;
  static inline zoda_linux_test::XTestPointer* injector_ = nullptr;
  std::optional<EnvScope> display_env_;
  xcb_connection_t* peer_ = nullptr;
  std::unique_ptr<LinuxPlatform> platform_;
  std::unique_ptr<zoda::PlatformWindow> window_;
  std::vector<Received> received_;
  std::vector<xcb_client_message_event_t> peer_messages_;
  // What the peer hands out as a drag source. While it is nullopt, requests go to pending_request_
  // and stay unanswered.
  std::optional<std::string> offered_;
  std::optional<xcb_selection_notify_event_t> peer_selection_;
  std::optional<xcb_selection_request_event_t> pending_request_;
  int peer_answers_ = 0;
};

TEST_F(PointerTest, ButtonsClickCountsAndMovesReachTheInputCallback) {
  // The server stamps each click when it handles it, and on a loaded machine quick clicks may be
  // stamped further apart than the platform's default double-click time. A settings daemon pins
  // a time only a broken run exceeds; the third press is held back past the default, so the
  // counts also show that the pinned time is the one read.
  const uint32_t default_time = zoda_linux::pointer::ClickSettings{}.time_ms;
  // Ten minutes in milliseconds, in place before the platform starts.
  zoda_linux_test::XSettingsDaemon daemon(peer_,
                                          zoda_linux_test::XSettingsBlob().integer("Net/DoubleClickTime", 600'000));
  open_window();
  move_to(120, 120);
  ASSERT_TRUE(run_until([&] { return count_of<MouseMoveEvent>() >= 1; }));
  EXPECT_EQ(all_of<MouseMoveEvent>().back(), (MouseMoveEvent{{px(120), px(120)}, std::nullopt, {}}));

  click(1);
  click(1);
  // Held back 200 ms past the default, so it would count as a new first click if the daemon's time
  // were not in use.
  injector_->button(1, true, default_time + 200);
  button(1, false);
  ASSERT_TRUE(run_until([&] { return count_of<MouseUpEvent>() == 3; }));
  std::vector<MouseDownEvent> downs = all_of<MouseDownEvent>();
  ASSERT_EQ(downs.size(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(downs[i].button, MouseButton::Left);
    EXPECT_EQ(downs[i].position, (zoda::Point<zoda::Pixels>{px(120), px(120)}));
    EXPECT_EQ(downs[i].click_count, i + 1) << "single, double, triple";
    EXPECT_EQ(all_of<MouseUpEvent>()[i].click_count, i + 1) << "a release carries its press's count";
  }

  // Far enough away, a press counts from one again; so does another button.
  move_to(200, 120);
  // 80 pixels from the last press. The four clicks after this one stay in place and differ from
  // their predecessor by button alone.
  click(1);
  click(3);
  click(2);
  click(8);
  click(9);
  ASSERT_TRUE(run_until([&] { return count_of<MouseUpEvent>() == 8; }));
  // The first three entries are the clicks from before the move, so the new ones start at index 3.
  downs = all_of<MouseDownEvent>();
  const MouseButton expected[] = {MouseButton::Left, MouseButton::Right, MouseButton::Middle, MouseButton::NavigateBack,
                                  MouseButton::NavigateForward};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(downs[3 + i].button, expected[i]);
    EXPECT_EQ(downs[3 + i].click_count, 1u);
  }
  EXPECT_EQ(count_of<ScrollWheelEvent>(), 0u);
}

TEST_F(PointerTest, WheelNotchesAreThreeLinesEach) {
  open_window();
  move_to(50, 60);
  ASSERT_TRUE(run_until([&] { return count_of<MouseMoveEvent>() >= 1; }));
  // A notch is a press and a release of the wheel's button. Four clicks must give four events, so
  // the releases add none.
  for (unsigned b : {4u, 5u, 6u, 7u}) click(b);
  ASSERT_TRUE(run_until([&] { return count_of<ScrollWheelEvent>() == 4; }));
  std::vector<ScrollWheelEvent> scrolls = all_of<ScrollWheelEvent>();
  // In the order of buttons 4 to 7: up and left are positive, down and right negative.
  const ScrollDelta deltas[] = {ScrollDelta::lines(0, 3), ScrollDelta::lines(0, -3), ScrollDelta::lines(3, 0),
                                ScrollDelta::lines(-3, 0)};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(scrolls[i].delta, deltas[i]) << "button " << 4 + i;
    EXPECT_EQ(scrolls[i].position, (zoda::Point<zoda::Pixels>{px(50), px(60)}));
  }
  EXPECT_EQ(count_of<MouseDownEvent>() + count_of<MouseUpEvent>(), 0u) << "wheel buttons are no clicks";
}

TEST_F(PointerTest, AHeldButtonThatStaysStillRepeatsItsDragEveryPeriodUntilReleased) {
  open_window();
  move_to(100, 100);
  button(1, true);
  move_to(130, 140);
  // The injected move gives this event once and the repeats are equal to it, so a count of five
  // means at least four repeats.
  MouseMoveEvent drag{{px(130), px(140)}, MouseButton::Left, {}};
  auto drags = [&] {
    size_t n = 0;
    for (const MouseMoveEvent& m : all_of<MouseMoveEvent>()) n += m == drag;
    return n;
  };
  ASSERT_TRUE(run_until([&] { return drags() >= 5; }));
  // Every repeat is the same event, at least one period after the one before.
  std::vector<Clock::time_point> times;
  for (const Received& r : received_)
    if (const auto* m = std::get_if<MouseMoveEvent>(&r.input); m && *m == drag) times.push_back(r.at);
  // Just the lower bound is checked, since a busy machine may stretch a period but must not
  // shorten it.
  for (size_t i = 1; i < times.size(); ++i)
    EXPECT_GE(times[i] - times[i - 1], std::chrono::milliseconds(15)) << "repeat " << i;

  button(1, false);
  ASSERT_TRUE(run_until([&] { return count_of<MouseUpEvent>() == 1; }));
  // Taken once the release was seen, so that the drags before it are not counted against the
  // window.
  size_t after_release = received_.size();
  // The repetition runs on a real-time timer the test has no clock of: repeats it went on giving
  // would come within these few periods.
  run_for(100);
  for (size_t i = after_release; i < received_.size(); ++i)
    EXPECT_FALSE(std::holds_alternative<MouseMoveEvent>(received_[i].input)) << "the release ends the repetition";
}

TEST_F(PointerTest, CrossingsDriveTheHoverStatusAndLeavingSendsAnExit) {
  X11Window& window = open_window();
  std::vector<bool> hover;
  window.on_hover_status_change([&](bool hovered) { hover.push_back(hovered); });
  // SetUp left the pointer outside at (1000, 700), so this move is a real entry.
  move_to(10, 20);
  ASSERT_TRUE(run_until([&] { return hover.size() == 1; }));
  EXPECT_TRUE(window.is_hovered());
  move_to(700, 500);
  ASSERT_TRUE(run_until([&] { return hover.size() == 2; }));
  EXPECT_EQ(hover, (std::vector<bool>{true, false}));
  EXPECT_FALSE(window.is_hovered());
  ASSERT_TRUE(run_until([&] { return count_of<MouseExitEvent>() == 1; }));
}

// The parameter says whether a cursor theme may be found.
class CursorTest : public PointerTest, public ::testing::WithParamInterface<bool> {};

// The cursor asked for is the one the server shows, the same as the cursor of that name loaded
// by another client: from the cursor theme, or (with no theme to be found) the core font's.
TEST_P(CursorTest, TheStyleAskedForIsTheCursorOfItsNameOnTheWindowUnderThePointer) {
  bool themed = GetParam();
  std::optional<EnvScope> no_theme;
  // Set before either side loads a cursor. Both live in this process, so the platform and the peer
  // lose the theme together and fall back to the core font.
  if (!themed) no_theme.emplace("XCURSOR_PATH", "/nonexistent");
  open_window();
  // Covers 400 to 499 on both axes, clear of the 300 x 300 window, so (450, 450) shows the peer's
  // cursor and (150, 150) the platform's.
  uint32_t reference = peer_window(400, 400, true);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(peer_)).data;
  xcb_cursor_context_t* context = nullptr;
  ASSERT_GE(xcb_cursor_context_new(peer_, screen, &context), 0);
  uint32_t font = xcb_generate_id(peer_);
  xcb_open_font(peer_, font, 6, "cursor");

  struct Case {
    CursorStyle style;
    const char* name;
    uint16_t core_glyph;
  };
  const Case cases[] = {{CursorStyle::Pointer, "pointer", XC_hand2},
                        {CursorStyle::Text, "text", XC_xterm},
                        {CursorStyle::EwResize, "ew-resize", XC_sb_h_double_arrow},
                        {CursorStyle::Default, "default", XC_left_ptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t expected = zoda_linux_test::named_cursor(peer_, context, font, c.name, c.core_glyph);
    xcb_change_window_attributes(peer_, reference, XCB_CW_CURSOR, &expected);
    xcb_flush(peer_);
    move_to(450, 450);
    // The injected move reaches the server on its own connection: wait until it was applied.
    ASSERT_TRUE(run_until([&] {
      auto reply = xcb_query_pointer_reply(peer_, xcb_query_pointer(peer_, reference), nullptr);
      bool there = reply && reply->root_x == 450 && reply->root_y == 450;
      free(reply);
      return there;
    }));
    CursorImage want = cursor_image(peer_);
    // Guards the comparison below: two empty images would be equal.
    ASSERT_GT(want.width, 0);

    move_to(150, 150);
    // The image read below is that of the window under the pointer, so the crossing must have
    // happened first.
    ASSERT_TRUE(run_until([&] { return static_cast<X11Window&>(*window_).is_hovered(); }));
    platform().set_cursor_style(c.style);
    CursorImage shown;
    // The new cursor travels on the platform's connection and may arrive after the peer asks,
    // hence the polling. The checks after it show where a wrong cursor differs.
    EXPECT_TRUE(run_until([&] {
      shown = cursor_image(peer_);
      return shown == want;
    }));
    EXPECT_EQ(shown.width, want.width);
    EXPECT_EQ(shown.xhot, want.xhot);
  }
  xcb_cursor_context_free(context);
}

INSTANTIATE_TEST_SUITE_P(ThemedOrCore, CursorTest, ::testing::Bool());

TEST_F(PointerTest, HidingThePointerLastsUntilItMoves) {
  open_window();
  EXPECT_TRUE(platform().is_cursor_visible());
  platform().hide_cursor_until_mouse_moves();
  // Hiding twice must not nest: the single move below has to bring the pointer back.
  platform().hide_cursor_until_mouse_moves();
  EXPECT_FALSE(platform().is_cursor_visible());
  move_to(40, 40);
  ASSERT_TRUE(run_until([&] { return platform().is_cursor_visible(); }));
}

TEST_F(PointerTest, APressOnTheWindowsOwnTitleBarAsksTheWindowManagerToMoveIt) {
  X11Window& window = open_window();
  bool asked = false;
  window.on_hit_test_window_control([&]() -> std::optional<zoda::WindowControlArea> {
    asked = true;
    return zoda::WindowControlArea::Drag;
  });
  // The peer listens on the root window as a window manager would.
  uint32_t root = xcb_setup_roots_iterator(xcb_get_setup(peer_)).data->root;
  // Requests to a window manager go to the root window, for clients that select its substructure
  // events. Several clients may select Notify, while Redirect can be held by one at a time.
  uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(peer_, root, XCB_CW_EVENT_MASK, &events);
  xcb_flush(peer_);
  move_to(60, 10);
  click(1);
  ASSERT_TRUE(run_until([&] { return !peer_messages_of("_NET_WM_MOVERESIZE").empty(); }));
  auto message = peer_messages_of("_NET_WM_MOVERESIZE").front();
  EXPECT_TRUE(asked);
  // The message is sent to the root, but its window field names the window to move.
  EXPECT_EQ(message.window, window.xid());
  // These are root coordinates; the window sits at the screen's corner, so they equal its own.
  EXPECT_EQ(message.data.data32[0], 60u);
  EXPECT_EQ(message.data.data32[1], 10u);
  EXPECT_EQ(message.data.data32[2], 8u) << "a move";
  EXPECT_EQ(message.data.data32[3], 1u) << "with the left button";
  settle();
  EXPECT_EQ(count_of<MouseDownEvent>() + count_of<MouseUpEvent>(), 0u) << "the window manager took the press";

  // Elsewhere the press is the framework's.
  window.on_hit_test_window_control([] { return std::optional<zoda::WindowControlArea>(); });
  click(1);
  ASSERT_TRUE(run_until([&] { return count_of<MouseUpEvent>() == 1; }));
  uint32_t no_events = 0;
  xcb_change_window_attributes(peer_, root, XCB_CW_EVENT_MASK, &no_events);
  xcb_flush(peer_);
}

TEST_F(PointerTest, AMoveStartedByTheApplicationTakesTheHeldPress) {
  X11Window& window = open_window();
  uint32_t root = xcb_setup_roots_iterator(xcb_get_setup(peer_)).data->root;
  uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(peer_, root, XCB_CW_EVENT_MASK, &events);
  xcb_flush(peer_);
  // Checked further down: had this call sent a message, there would be two when the messages are
  // counted.
  window.start_window_move();  // no press held: nothing
  move_to(70, 20);
  button(1, true);
  // The press has to reach the window first, since the move is started from the press it knows of.
  ASSERT_TRUE(run_until([&] { return count_of<MouseDownEvent>() == 1; }));
  window.start_window_move();
  ASSERT_TRUE(run_until([&] { return !peer_messages_of("_NET_WM_MOVERESIZE").empty(); }));
  auto messages = peer_messages_of("_NET_WM_MOVERESIZE");
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages.front().data.data32[0], 70u);
  EXPECT_EQ(messages.front().data.data32[1], 20u);
  EXPECT_EQ(messages.front().data.data32[2], 8u) << "a move";
  button(1, false);
  // An event that must not come cannot be waited for, so a stray release gets its chance to come
  // through before the count.
  settle();
  EXPECT_EQ(count_of<MouseUpEvent>(), 0u) << "the release is the window manager's";
  uint32_t no_events = 0;
  xcb_change_window_attributes(peer_, root, XCB_CW_EVENT_MASK, &no_events);
  xcb_flush(peer_);
}

// ---- files dragged in

class DragInTest : public PointerTest {
 protected:
  // The peer starts a drag of `list` over the window at (x, y) of the screen; without a list it
  // never answers the request for it.
  uint32_t start_drag(std::optional<std::string> list, int x, int y, uint32_t version = 5) {
    source_ = peer_window(0, 0, false);
    // Set before the messages go out, because the window may ask for the list as soon as it hears
    // of the drag. The selection is owned before them for the same reason; the server handles the
    // peer's requests in order.
    offered_ = std::move(list);
    xcb_set_selection_owner(peer_, source_, atom("XdndSelection"), XCB_CURRENT_TIME);
    // The protocol version sits in the top byte of the second word. The word's lowest bit is
    // clear, which means that the types are the three words after it, here one type and two
    // blanks.
    peer_message(xid(), "XdndEnter", {source_, version << 24, atom("text/uri-list"), 0, 0});
    position(x, y);
    return source_;
  }
  void position(int x, int y) {
    // Both coordinates share a word, x in the upper half: (30, 40) becomes 30 * 65536 + 40 =
    // 1966120.
    peer_message(xid(), "XdndPosition", {source_, 0, uint32_t(x << 16 | y), XCB_CURRENT_TIME, atom("XdndActionCopy")});
  }
  uint32_t xid() { return static_cast<X11Window&>(*window_).xid(); }
  std::vector<FileDropEvent> drops() { return all_of<FileDropEvent>(); }

  // The window of the latest drag; position() and the tests send their messages in its name.
  uint32_t source_ = 0;
};

TEST_F(DragInTest, AFileListFromAnotherClientBecomesEnteredMovedDroppedAndLeft) {
  open_window();
  start_drag("file:///home/u/a%20b.txt\r\n# a comment\r\nfile://localhost/tmp/c\r\nhttp://example.com/x\r\n", 30, 40);
  ASSERT_TRUE(run_until([&] { return drops().size() == 1 && peer_messages_of("XdndStatus").size() == 1; }));
  // Two of the four lines survive: the escaped path, with %20 as a space, and the one on
  // localhost. The comment and the web address are dropped without spoiling the rest.
  EXPECT_EQ(drops()[0], FileDropEvent::entered({px(30), px(40)}, zoda::ExternalPaths{{"/home/u/a b.txt", "/tmp/c"}}));
  auto status = peer_messages_of("XdndStatus")[0];
  EXPECT_EQ(status.data.data32[0], xid());
  EXPECT_EQ(status.data.data32[1] & 1, 1u) << "accepted";
  EXPECT_EQ(status.data.data32[4], atom("XdndActionCopy"));

  position(50, 60);
  ASSERT_TRUE(run_until([&] { return drops().size() == 2 && peer_messages_of("XdndStatus").size() == 2; }));
  EXPECT_EQ(drops()[1], FileDropEvent::moved({px(50), px(60)}));

  peer_message(xid(), "XdndDrop", {source_, 0, XCB_CURRENT_TIME, 0, 0});
  ASSERT_TRUE(run_until([&] { return !peer_messages_of("XdndFinished").empty(); }));
  // No further wait: by the time the source hears that it is finished, the callback must have had
  // both the drop and the leave that closes it.
  EXPECT_EQ(drops().size(), 4u);
  EXPECT_EQ(drops()[2], FileDropEvent::dropped({px(50), px(60)}));
  EXPECT_EQ(drops()[3], FileDropEvent::left());
  auto finished = peer_messages_of("XdndFinished")[0];
  EXPECT_EQ(finished.data.data32[0], xid());
  EXPECT_EQ(finished.data.data32[1] & 1, 1u);
  EXPECT_EQ(peer_answers_, 1) << "the list is asked for once";
}

TEST_F(DragInTest, LeavingEndsTheDragAndAWindowWithoutCallbackRefusesIt) {
  open_window();
  start_drag("file:///a\r\n", 10, 10);
  // The first drag's status must be in before the peer forgets its messages, or a late one
  // would be read as the second drag's answer.
  ASSERT_TRUE(run_until([&] { return drops().size() == 1 && peer_messages_of("XdndStatus").size() == 1; }));
  peer_message(xid(), "XdndLeave", {source_, 0, 0, 0, 0});
  ASSERT_TRUE(run_until([&] { return drops().size() == 2; }));
  EXPECT_EQ(drops()[1], FileDropEvent::left());

  window_->on_input(nullptr);
  peer_messages_.clear();
  start_drag("file:///a\r\n", 10, 10);
  ASSERT_TRUE(run_until([&] { return !peer_messages_of("XdndStatus").empty(); }));
  EXPECT_EQ(peer_messages_of("XdndStatus")[0].data.data32[1] & 1, 0u) << "nobody to take it";
}

TEST_F(DragInTest, HostilePeersCannotStallOrCrashTheWindow) {
  open_window();
  uint32_t stranger = peer_window(0, 0, false);
  // Garbage: messages out of order, from strangers, of the wrong format, of unknown versions.
  peer_message(xid(), "XdndPosition", {stranger, 0, 10 << 16 | 10, 0, 0});
  peer_message(xid(), "XdndDrop", {stranger, 0, 0, 0, 0});
  peer_message(xid(), "XdndLeave", {stranger, 0, 0, 0, 0});
  peer_message(xid(), "XdndEnter", {stranger, 1u << 24, atom("text/uri-list"), 0, 0});
  peer_message(xid(), "XdndPosition", {stranger, 0, 10 << 16 | 10, 0, 0});
  peer_message(xid(), "XdndEnter", {stranger, 5u << 24, 0xffffffff, 0xdeadbeef, 0}, 8);
  peer_message(xid(), "XdndEnter", {stranger, 5u << 24 | 1, 0, 0, 0});  // a type list it never set
  // All bits set puts the pointer at (65535, 65535), far off the screen.
  peer_message(xid(), "XdndPosition", {stranger, 0, 0xffffffff, 0, 0});
  // Status and Finished are answers meant for a drag source, and this window is dragging nothing
  // out.
  peer_message(xid(), "XdndStatus", {stranger, 1, 0, 0, 0});
  peer_message(xid(), "XdndFinished", {stranger, 1, 0, 0, 0});
  settle();
  EXPECT_TRUE(drops().empty());

  // Lists that are no local files, or too many of them, or too long.
  struct Case {
    std::string list;
    size_t paths;  // 0: refused
  };
  std::string many;
  for (int i = 0; i < 5000; ++i) many += "file:///f" + std::to_string(i) + "\r\n";
  // In order: a web address and a file on another host; an encoded zero byte and a broken escape;
  // bytes that are no URI; 5000 files, of which 4096 are kept; and a list of over 17 MiB, refused
  // whole although its first line is a good path.
  const Case cases[] = {
      {"http://example.com/a\r\nfile://elsewhere/b\r\n", 0},
      {"file:///a%00b\r\nfile:///%zz\r\n", 0},
      {std::string(1000, '\xff'), 0},
      {many, 4096},
      {"file:///ok\r\n" + std::string(17 << 20, '#'), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list.substr(0, 40));
    // Both records start empty, or a status from the case before would be taken for this one's
    // answer.
    received_.clear();
    peer_messages_.clear();
    if (c.list.size() > (1 << 20)) {
      // Written in pieces: more than one request holds.
      (void)xcb_get_maximum_request_length(peer_);  // big requests on
      // Forgets a request left from an earlier drag; the wait below must end with the one this
      // drag causes.
      pending_request_.reset();
      start_drag(std::nullopt, 10, 10);
      ASSERT_TRUE(run_until([&] { return pending_request_.has_value(); }));
      const xcb_selection_request_event_t* request = &*pending_request_;
      for (size_t at = 0; at < c.list.size(); at += 1 << 20) {
        // The oversized list takes 18 pieces, 17 of 1 MiB and a rest of 12 bytes. The first
        // replaces the property and the others are appended.
        size_t n = std::min(c.list.size() - at, size_t(1) << 20);
        xcb_change_property(peer_, at == 0 ? XCB_PROP_MODE_REPLACE : XCB_PROP_MODE_APPEND, request->requestor,
                            request->property, atom("text/uri-list"), 8, uint32_t(n), c.list.data() + at);
      }
      // Announced when the property is whole; earlier, the window could read a part of the list.
      answer(*request);
    } else {
      start_drag(c.list, 10, 10);
    }
    ASSERT_TRUE(run_until([&] { return !peer_messages_of("XdndStatus").empty(); }, 20000));
    EXPECT_EQ(peer_messages_of("XdndStatus")[0].data.data32[1] & 1, c.paths ? 1u : 0u);
    if (c.paths) {
      ASSERT_EQ(drops().size(), 1u);
      EXPECT_EQ(drops()[0].paths.paths.size(), c.paths);
    } else {
      EXPECT_TRUE(drops().empty());
    }
    peer_message(xid(), "XdndLeave", {source_, 0, 0, 0, 0});
    if (c.paths) {
      // An accepted drag still owes a left event, which must be in before the next case clears the
      // record. A refused one never entered and has none to wait for.
      ASSERT_TRUE(run_until([&] { return drops().size() == 2; }));
    }
  }

  // A source that never answers, and one that never drops: the window goes on, and a real
  // press ends the stale drag.
  received_.clear();
  start_drag(std::nullopt, 10, 10);
  settle();
  EXPECT_TRUE(drops().empty());
  // Starts while the request of the silent source is still open, which must not hold up the new
  // drag.
  start_drag("file:///a\r\n", 10, 10);
  ASSERT_TRUE(run_until([&] { return drops().size() == 1; }));
  move_to(100, 100);
  click(1);
  ASSERT_TRUE(run_until([&] { return count_of<MouseUpEvent>() == 1; }));
  EXPECT_EQ(drops().back(), FileDropEvent::left());
  button(1, true);
  move_to(110, 110);
  ASSERT_TRUE(run_until([&] {
    // One move is injected with the button held, so at least two of the three come from the
    // repetition.
    size_t moves = 0;
    for (const MouseMoveEvent& m : all_of<MouseMoveEvent>()) moves += m.pressed_button.has_value();
    return moves >= 3;
  })) << "drags repeat again: the stale drag no longer holds them back";
  button(1, false);
}

// ---- files dragged out

TEST_F(DragInTest, AnOutgoingDragOffersTheUriListToATargetAndEndsWithTheDrop) {
  X11Window& window = open_window();
  uint32_t target = peer_window(400, 400, true);
  uint32_t version = 5;
  // This property marks a window as a drop target and gives the version it speaks; a source passes
  // by windows without it.
  xcb_change_property(peer_, XCB_PROP_MODE_REPLACE, target, atom("XdndAware"), XCB_ATOM_ATOM, 32, 1, &version);
  xcb_flush(peer_);

  EXPECT_TRUE(window.can_start_external_drag());
  // The second path contains a zero byte, kept in the string by the explicit length. No file name
  // can hold one, so it is skipped and the other two are offered.
  zoda::FileDragPaths paths{{{"/tmp/a b", false}, {std::string("/x\0y", 4), false}, {"/dir/é", true}}};
  EXPECT_FALSE(window.start_external_drag(paths)) << "no press to start from";
  move_to(100, 100);
  button(1, true);
  // With the press known to the window, the two refusals that follow are due to the paths alone.
  ASSERT_TRUE(run_until([&] { return count_of<MouseDownEvent>() == 1; }));
  EXPECT_FALSE(window.start_external_drag({})) << "no paths";
  EXPECT_FALSE(window.start_external_drag({{{std::string("\0", 1), false}}})) << "every path skipped";
  ASSERT_TRUE(window.start_external_drag(paths));

  move_to(450, 450);
  ASSERT_TRUE(run_until([&] { return !peer_messages_of("XdndPosition").empty(); }));
  auto enter = peer_messages_of("XdndEnter");
  ASSERT_EQ(enter.size(), 1u);
  EXPECT_EQ(enter[0].window, target);
  EXPECT_EQ(enter[0].data.data32[0], window.xid());
  EXPECT_EQ(enter[0].data.data32[1] >> 24, 5u);
  EXPECT_EQ(enter[0].data.data32[2], atom("text/uri-list"));
  // 450 * 65536 + 450, x and y in one word as in position().
  EXPECT_EQ(peer_messages_of("XdndPosition")[0].data.data32[2], uint32_t(450 << 16 | 450));
  // The target's yes. Without it the release would end the drag with a leave instead of a drop.
  peer_message(window.xid(), "XdndStatus", {target, 1, 0, 0, atom("XdndActionCopy")});

  // The target asks for the list, as it would on the drop.
  xcb_convert_selection(peer_, target, atom("XdndSelection"), atom("text/uri-list"), atom("DROPPED"),
                        XCB_CURRENT_TIME);
  xcb_flush(peer_);
  ASSERT_TRUE(run_until([&] { return peer_selection_.has_value(); }));
  // The property that was asked for comes back when the conversion worked; none would mean a
  // refusal.
  ASSERT_EQ(peer_selection_->property, atom("DROPPED"));
  auto reply = xcb_get_property_reply(
      peer_, xcb_get_property(peer_, 1, target, atom("DROPPED"), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(reply->type, atom("text/uri-list"));
  // The path with the zero byte is missing. é is escaped as its two UTF-8 bytes, C3 and A9, while
  // the slashes stay.
  EXPECT_EQ(std::string(static_cast<const char*>(xcb_get_property_value(reply)),
                        size_t(xcb_get_property_value_length(reply))),
            "file:///tmp/a%20b\r\nfile:///dir/%C3%A9\r\n");
  free(reply);

  button(1, false);
  ASSERT_TRUE(run_until([&] { return !peer_messages_of("XdndDrop").empty(); }));
  ASSERT_TRUE(run_until([&] { return !drops().empty(); }));
  EXPECT_EQ(drops().back(), FileDropEvent::outgoing_drag_ended());
  EXPECT_EQ(count_of<MouseUpEvent>(), 0u) << "the drop ended the press";
  EXPECT_TRUE(peer_messages_of("XdndLeave").empty());
}

// Xvfb offers XInput 2.2 but no touch screen: windows select no touch events and keep their
// pointer events (the touch translation is tested on synthetic events in touch_test.cpp).
TEST_F(PointerTest, WithoutATouchScreenNoTouchEventsAreSelected) {
  auto connection = zoda_linux::x11::Connection::open(xvfb_->name());
  ASSERT_TRUE(connection.has_value());
  EXPECT_EQ(zoda_linux::touch::query_direct_touch(**connection), std::nullopt);
}

TEST_F(PointerTest, ModifierChangesArePassedOnOnlyWhenTheyDiffer) {
  auto connection = zoda_linux::x11::Connection::open(xvfb_->name());
  ASSERT_TRUE(connection.has_value());
  auto system = std::make_shared<zoda_linux::pointer::PointerSystem>(*connection);
  // Given window 0, since nothing here comes from the server: the test feeds the changes in
  // itself.
  zoda_linux::pointer::WindowPointer pointer(system, 0, platform().foreground_executor());
  std::vector<zoda::ModifiersChangedEvent> seen;
  pointer.input = [&](PlatformInput input) {
    seen.push_back(std::get<zoda::ModifiersChangedEvent>(input));
    return DispatchEventResult{};
  };
  zoda::ModifiersChangedEvent shift{{.shift = true}, false};
  zoda::ModifiersChangedEvent shift_capslock{{.shift = true}, true};
  // The second and fourth repeat the event before them and are dropped. The third differs by caps
  // lock alone and still counts. So does the last, which equals the first but is compared with its
  // predecessor.
  for (const auto& event : {shift, shift, shift_capslock, shift_capslock, shift}) pointer.modifiers_changed(event);
  EXPECT_EQ(seen, (std::vector<zoda::ModifiersChangedEvent>{shift, shift_capslock, shift}));
}

// ---- without a server

TEST(ClickCounter, PressesCountByButtonTimeAndDistance) {
  using zoda_linux::pointer::ClickCounter;
  using zoda_linux::pointer::ClickSettings;
  struct Press {
    MouseButton button;
    uint32_t time;
    int32_t x, y;
    uint32_t count;
  };
  // 400 ms and 5 pixels, both limits included: 1300 to 1700 is exactly 400 and makes the third
  // click, while 1700 to 2101 is 401 and starts over. The distance is taken per axis, as the third
  // press lies 3 and 5 pixels from the second and would be too far in a straight line.
  const ClickSettings settings{400, 5};
  // The left press at 2400 is 200 ms from the one at 2200 and in the same place, but the right
  // press between them broke the series. From 0xffffff00 to 0x00000050 the wrapped difference is
  // 0x150, or 336 ms, so the last press counts as a double.
  const Press presses[] = {
      {MouseButton::Left, 1000, 10, 10, 1},    {MouseButton::Left, 1300, 12, 8, 2},
      {MouseButton::Left, 1700, 15, 13, 3},    {MouseButton::Left, 2101, 15, 13, 1},  // too late
      {MouseButton::Left, 2200, 21, 13, 1},    // too far
      {MouseButton::Right, 2300, 21, 13, 1},   // another button
      {MouseButton::Left, 2400, 21, 13, 1},    {MouseButton::Left, 0xffffff00, 0, 0, 1},
      {MouseButton::Left, 0x00000050, 0, 0, 2},  // the server's clock wrapped around
  };
  // One counter takes the presses in turn, so an expected count depends on the rows above it.
  ClickCounter counter;
  for (const Press& p : presses)
    EXPECT_EQ(counter.press(p.button, p.time, p.x, p.y, settings), p.count) << "at " << p.time;
}

TEST(PointerValues, ButtonsAndModifiersOfX11) {
  using zoda_linux::pointer::button_from_x11;
  using zoda_linux::pointer::modifiers_from_x11;
  EXPECT_EQ(button_from_x11(1), MouseButton::Left);
  EXPECT_EQ(button_from_x11(2), MouseButton::Middle);
  EXPECT_EQ(button_from_x11(3), MouseButton::Right);
  EXPECT_EQ(button_from_x11(8), MouseButton::NavigateBack);
  EXPECT_EQ(button_from_x11(9), MouseButton::NavigateForward);
  // Buttons 4 to 7 are the wheel's and 10 is not mapped, so none of them may turn into a click.
  for (uint8_t wheel : {4, 5, 6, 7, 10}) EXPECT_EQ(button_from_x11(wheel), std::nullopt);
  // Mod1 is read as alt and Mod4 as the platform key. Caps lock and the held mouse button are in
  // the mask as well and must not show up as modifiers.
  zoda::Modifiers all = modifiers_from_x11(XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 |
                                           XCB_MOD_MASK_4 | XCB_MOD_MASK_LOCK | XCB_BUTTON_MASK_1);
  EXPECT_EQ(all, (zoda::Modifiers{.control = true, .alt = true, .shift = true, .platform = true}));
  EXPECT_EQ(modifiers_from_x11(0), zoda::Modifiers{});
}

}  // namespace zoda_linux_pointer_test
