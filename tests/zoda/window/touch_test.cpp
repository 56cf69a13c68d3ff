// Touch input through a headless window with the virtual clock: taps as clicks, pans as touch
// scrolls, the long-press timer and its claim, touch drags, and flings driven frame by frame.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "zoda/app/app.h"
#include "zoda/element/any_element.h"
#include "zoda/gestures/touch.h"
#include "zoda/style/style.h"
#include "zoda/window/window.h"
#include "window_test_support.h"

namespace zoda_touch_test {
namespace {

using zoda::AnyElement;
using zoda::AnyView;
using zoda::App;
using zoda::Bounds;
using zoda::DispatchPhase;
using zoda::Duration;
using zoda::Hitbox;
using zoda::Pixels;
using zoda::Point;
using zoda::px;
using zoda::TouchPhase;
using zoda::Window;
using zoda::element::NoState;
using zoda::inspector::InspectorElementId;
using zoda::layout_engine::LayoutId;

Point<Pixels> touch_at(float x, float y) { return {px(x), px(y)}; }

const char* touch_phase_name(TouchPhase phase) {
  switch (phase) {
    case TouchPhase::Started: return "started";
    case TouchPhase::Moved: return "moved";
    case TouchPhase::Ended: return "ended";
    default: return "cancelled";
  }
}

// What the page's listeners heard (bubble phase), and which touch gestures it claims.
struct TouchLog {
  std::vector<std::string> lines;
  std::vector<float> scrolled;  // the vertical pixels of every scroll event
  // The listeners read these two flags through the log pointer when an event arrives, so a test
  // can set them after the page was painted.
  bool claim_long_press = false;
  bool claim_drag = false;
};

// A 300x300 box at the window's origin that logs the mouse, scroll, long-press and touch-drag
// events it hears.
struct TouchPad : zoda::element::ElementDefaults {
  using RequestLayoutState = NoState;
  using PrepaintState = Hitbox;
  TouchLog* log = nullptr;

  std::pair<LayoutId, NoState> request_layout(const zoda::GlobalElementId*, const InspectorElementId*, Window& w, App& a) {
    zoda::style::Style style;
    style.size = {px(300), px(300)};
    return {w.request_layout(style, {}, a), NoState{}};
  }
  Hitbox prepaint(const zoda::GlobalElementId*, const InspectorElementId*, Bounds<Pixels> bounds, NoState&, Window& w,
                  App&) {
    return w.insert_hitbox(bounds, zoda::HitboxMode::Block);
  }
  void paint(const zoda::GlobalElementId*, const InspectorElementId*, Bounds<Pixels>, NoState&, Hitbox&, Window& w,
             App&) {
    // The listeners capture the log pointer and not the element, so they do not depend on how long
    // the TouchPad lives.
    TouchLog* l = log;
    // The listeners here record only the bubble phase, so an event that is also dispatched in
    // another phase still gives one line. The x position is cut to a whole number.
    w.on_mouse_event<zoda::MouseDownEvent>([l](const zoda::MouseDownEvent& e, DispatchPhase phase, Window&, App&) {
      if (phase == DispatchPhase::Bubble)
        l->lines.push_back("down " + std::to_string(e.click_count) + " " + std::to_string(int(e.position.x.value)));
    });
    w.on_mouse_event<zoda::MouseUpEvent>([l](const zoda::MouseUpEvent& e, DispatchPhase phase, Window&, App&) {
      if (phase == DispatchPhase::Bubble) l->lines.push_back("up " + std::to_string(e.click_count));
    });
    w.on_mouse_event<zoda::ScrollWheelEvent>([l](const zoda::ScrollWheelEvent& e, DispatchPhase phase, Window&, App&) {
      if (phase != DispatchPhase::Bubble) return;
      l->lines.push_back(std::string("scroll ") + touch_phase_name(e.touch_phase));
      l->scrolled.push_back(e.delta.y);
    });
    w.on_mouse_event<zoda::LongPressEvent>([l](const zoda::LongPressEvent& e, DispatchPhase phase, Window& window, App&) {
      if (phase != DispatchPhase::Bubble) return;
      l->lines.push_back(std::string("long-press ") + touch_phase_name(e.phase));
      // Preventing the default while the Started event is dispatched is what claims the gesture;
      // the later moves then arrive as long-press events.
      if (l->claim_long_press && e.phase == TouchPhase::Started) window.prevent_default();
    });
    w.on_mouse_event<zoda::TouchDragEvent>([l](const zoda::TouchDragEvent& e, DispatchPhase phase, Window& window, App&) {
      if (phase != DispatchPhase::Bubble) return;
      l->lines.push_back(std::string("drag ") + touch_phase_name(e.phase));
      if (l->claim_drag && e.phase == TouchPhase::Started) window.prevent_default();
    });
  }
};

struct TouchPage {
  TouchLog* log = nullptr;
};

AnyElement render_touch_page(const AnyView& view, Window&, App& app) {
  // The view must hold a TouchPage, as the downcast is dereferenced. Only the pointer is read out,
  // so each render writes to the fixture's log.
  TouchLog* log = app.update_entity(*view.downcast<TouchPage>(), [](TouchPage& p, zoda::Context<TouchPage>&) { return p.log; });
  TouchPad pad;
  pad.log = log;
  return zoda::element::into_any(std::move(pad));
}

struct TouchInput : zoda_window_test::WindowFixture {
  TouchLog log;

  void SetUp() override {
    in_update([&](Window& window, App& app) {
      zoda::Entity<TouchPage> page = app.new_entity<TouchPage>([&](zoda::Context<TouchPage>&) { return TouchPage{&log}; });
      window.replace_root_view(AnyView(std::move(page).into_any(), &render_touch_page));
      // Painting once registers the listeners; without it the first touch would find none.
      window.draw(app).clear(app);
    });
  }
  void touch(TouchPhase phase, Point<Pixels> position, uint64_t id = 1) {
    in_update([&](Window& window, App& app) { window.dispatch_event(zoda::TouchEvent{id, position, std::nullopt, phase}, app); });
  }
  // Moving the clock makes timers due and running until parked lets them act, so their effects are
  // in the log on return.
  void wait(int64_t milliseconds) {
    t.advance_clock(Duration::milliseconds(milliseconds));
    t.run_until_parked();
  }
  // Empties the lines, so each expectation covers just what came since the last take. log.scrolled
  // keeps its values.
  std::vector<std::string> take() { return std::exchange(log.lines, {}); }
};

using Lines = std::vector<std::string>;

// Each contact is offered as a drag first; when nobody claims it, the lift delivers the mouse down
// and up together. The second tap, 300 ms later and 5 px away, raises the count to 2.
TEST_F(TouchInput, TapsAreClicksThatCountUp) {
  touch(TouchPhase::Started, touch_at(100, 100));
  wait(50);
  touch(TouchPhase::Ended, touch_at(100, 100));
  EXPECT_EQ(take(), (Lines{"drag started", "down 1 100", "up 1"}));
  in_update([](Window& window, App&) { EXPECT_EQ(window.input_modality(), zoda::window::InputModality::Touch); });
  wait(300);
  touch(TouchPhase::Started, touch_at(105, 100));
  touch(TouchPhase::Ended, touch_at(105, 100));
  EXPECT_EQ(take(), (Lines{"drag started", "down 2 105", "up 2"}));
  // The timer of a finished contact never fires.
  wait(1000);
  EXPECT_TRUE(take().empty());
}

TEST_F(TouchInput, AnUnclaimedLongPressLeavesTheTouchFreeToPanOrTap) {
  touch(TouchPhase::Started, touch_at(100, 100));
  // The long press is due at exactly 500 ms: 499 stays silent and one more millisecond fires it.
  wait(499);
  EXPECT_EQ(take(), (Lines{"drag started"}));
  wait(1);
  EXPECT_EQ(take(), (Lines{"long-press started"}));
  touch(TouchPhase::Moved, touch_at(100, 130));
  // The finger rests before it lifts, so the scroll ends at once with a delta of 0 and no fling
  // follows.
  wait(100);
  touch(TouchPhase::Ended, touch_at(100, 130));
  EXPECT_EQ(take(), (Lines{"scroll started", "scroll ended"}));
  EXPECT_EQ(log.scrolled, (std::vector<float>{30, 0}));

  // Held past the long press but not moved, this contact still ends as a click. Its count is 1, as
  // the contact before it was a pan.
  touch(TouchPhase::Started, touch_at(100, 100));
  wait(600);
  touch(TouchPhase::Ended, touch_at(100, 100));
  EXPECT_EQ(take(), (Lines{"drag started", "long-press started", "down 1 100", "up 1"}));
}

TEST_F(TouchInput, AClaimedLongPressFollowsTheFinger) {
  log.claim_long_press = true;
  touch(TouchPhase::Started, touch_at(100, 100));
  // The claim is made during this wait. The 60 px move then goes to the long press instead of
  // scrolling, and the lift gives no click.
  wait(500);
  touch(TouchPhase::Moved, touch_at(100, 160));
  touch(TouchPhase::Ended, touch_at(100, 160));
  EXPECT_EQ(take(), (Lines{"drag started", "long-press started", "long-press moved", "long-press ended"}));
}

TEST_F(TouchInput, AClaimedDragFollowsTheFingerAndNeverLongPresses) {
  log.claim_drag = true;
  touch(TouchPhase::Started, touch_at(100, 100));
  touch(TouchPhase::Moved, touch_at(100, 101));
  wait(1000);
  touch(TouchPhase::Moved, touch_at(150, 101));
  touch(TouchPhase::Cancelled, touch_at(150, 101));
  EXPECT_EQ(take(), (Lines{"drag started", "drag moved", "drag moved", "drag cancelled"}));
}

TEST_F(TouchInput, ALongPressTimerOfAnEarlierContactDoesNothing) {
  touch(TouchPhase::Started, touch_at(100, 100));
  wait(300);
  touch(TouchPhase::Ended, touch_at(100, 100));
  wait(100);
  touch(TouchPhase::Started, touch_at(100, 100));
  take();
  // The contacts start at 0 and 400 ms. This wait reaches 650, beyond the first deadline of 500;
  // the next one reaches 900, the second contact's own deadline.
  wait(250);  // the first contact's deadline passed
  EXPECT_TRUE(take().empty());
  wait(250);
  EXPECT_EQ(take(), (Lines{"long-press started"}));
}

TEST_F(TouchInput, AFlingScrollsOnFrameByFrameUntilItStops) {
  // A pan down at 1000 px/s, sampled every 10 ms.
  touch(TouchPhase::Started, touch_at(100, 0));
  for (int i = 1; i <= 20; ++i) {
    wait(10);
    touch(TouchPhase::Moved, touch_at(100, static_cast<float>(10 * i)));
  }
  // There is no wait before the lift, so the finger still has its speed and the pan turns into a
  // fling.
  touch(TouchPhase::Ended, touch_at(100, 200));
  ASSERT_TRUE(t.update([&](App& app) {
    return *app.update_window(handle, [](AnyView, Window& window, App&) { return window.gesture_recognizer().momentum.has_value(); });
  }));
  take();
  // take leaves the scroll amounts, so the pan's own must be dropped here or travelled would count
  // them.
  log.scrolled.clear();
  size_t frames_before = native().scheduled_frames();
  EXPECT_GT(frames_before, 0u);

  int frames = 0;
  // The cap turns a fling that never ends into a failed count instead of a hang. The lines are
  // empty at first, so back() needs the guard.
  while (frames < 1000 && (log.lines.empty() || log.lines.back() != "scroll ended")) {
    // The clock moves before the frame runs, so each step has 16 ms to cover. In integer division
    // 2300 / 16 is 143, so 141 to 145 frames pass.
    wait(16);
    native().simulate_frame_request();
    ++frames;
  }
  // About 2.3 s of frames, then one final event.
  EXPECT_NEAR(frames, 2300 / 16, 2);
  double travelled = 0;
  for (float dy : log.scrolled) {
    EXPECT_GE(dy, 0);
    travelled += dy;
  }
  // The expected distance comes from default physics at the pan's 1000 px/s, so the many small
  // steps must add up to the closed result within a pixel.
  zoda::ScrollPhysics decay;
  EXPECT_NEAR(travelled, decay.fling_distance(1000, decay.fling_duration(1000)), 1.0);
  // The first step is the largest: the content slows down.
  EXPECT_GT(log.scrolled.front(), log.scrolled[log.scrolled.size() / 2]);
  // Once over, frames stop being asked for.
  size_t frames_after = native().scheduled_frames();
  wait(16);
  native().simulate_frame_request();
  EXPECT_EQ(native().scheduled_frames(), frames_after);
}

TEST_F(TouchInput, AFingerCatchesAFling) {
  touch(TouchPhase::Started, touch_at(100, 0));
  for (int i = 1; i <= 20; ++i) {
    wait(10);
    touch(TouchPhase::Moved, touch_at(100, static_cast<float>(10 * i)));
  }
  touch(TouchPhase::Ended, touch_at(100, 200));
  wait(16);
  native().simulate_frame_request();
  take();
  // This one touch ends the fling and starts a new scroll at once, without the drag offer that a
  // touch on resting content gets.
  touch(TouchPhase::Started, touch_at(100, 100));
  EXPECT_EQ(take(), (Lines{"scroll ended", "scroll started"}));
  // Later frames scroll nothing more.
  wait(16);
  // A frame that runs after the catch finds no momentum left, so it logs nothing.
  native().simulate_frame_request();
  EXPECT_TRUE(take().empty());
}

}  // namespace
}  // namespace zoda_touch_test
