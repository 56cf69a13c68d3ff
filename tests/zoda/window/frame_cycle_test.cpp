// The frame cycle on the headless platform: a root view of hand-written elements is drawn into
// the next frame, swapped in and presented; deferred draws, the tooltip overlay, element-state
// carry-over, cursor resolution and the frame-request callback around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "../element/log_capture.h"
#include "zoda/app/app.h"
#include "zoda/element/any_element.h"
#include "zoda/profiler/journal.h"
#include "zoda/style/style.h"
#include "zoda/window/window.h"
#include "zoda/window/frame/frame.h"
#include "zoda/window/frame/frame_request.h"
#include "zoda_test/app.h"
#include "zoda_test/expect_fatal.h"
#include "test_box.h"
#include "window_test_support.h"

namespace zoda_window_test {
namespace {

using zoda::AnyElement;
using zoda::AnyView;
using zoda::Bounds;
using zoda::Pixels;
using zoda::Point;
using zoda::px;
using zoda::Size;
using zoda::element::NoState;
using zoda::inspector::InspectorElementId;
using zoda::layout_engine::LayoutId;
using zoda::window::DrawPhase;
using zoda::window::Frame;

// The root view: what it renders is set by the test.
struct Panel {
  // Borrowed from the fixture, which owns the log and outlives the drawing.
  Log* log = nullptr;
  // Called anew on each render, so whatever it captures by reference may change between two draws
  // and show in the next frame.
  zoda::Callback<AnyElement(Log&, Window&, App&)> build;
};

// The update returns a pointer to the Panel, so build runs after update_entity has finished. It
// can therefore use app itself, for instance to create entities, without doing so inside the
// panel's own update.
AnyElement render_panel(const AnyView& view, Window& window, App& app) {
  Panel& panel = *app.update_entity(*view.downcast<Panel>(), [](Panel& p, zoda::Context<Panel>&) { return &p; });
  ++panel.log->renders;
  return panel.build(*panel.log, window, app);
}

// The order of the members matters: the window is opened through t, so t comes before handle, and
// being destroyed in reverse order it also goes last.
struct FrameCycle : testing::Test {
  TestApp t;
  Log log;
  zoda::WindowHandle<Root> handle = open_root_window(t);

  // Puts the callback into a fresh Panel entity and makes it the window's root view. Each call
  // replaces the former root, which lets a test change its tree halfway.
  void set_root(zoda::Callback<AnyElement(Log&, Window&, App&)> build) {
    in_update([&](Window& window, App& app) {
      zoda::Entity<Panel> panel =
          app.new_entity<Panel>([&](zoda::Context<Panel>&) { return Panel{&log, std::move(build)}; });
      window.replace_root_view(AnyView(std::move(panel).into_any(), &render_panel));
    });
  }
  template <class F>
  void in_update(F&& f) {
    t.update([&](App& app) {
      zoda::Result<void> done =
          app.update_window(handle, [&](AnyView, Window& window, App& inner) { f(window, inner); });
      // Fails if the window could not be updated. This fatal assertion leaves the lambda and not
      // the test body, so the code after in_update still runs.
      ASSERT_TRUE(done);
    });
  }
  // Draws without presenting, and at once whether or not the window is dirty. What draw returns is
  // cleared with the app before the update ends. Tests that need a presented frame call present or
  // simulate a frame request.
  void draw() {
    in_update([](Window& window, App& app) { window.draw(app).clear(app); });
  }
  zoda_test::TestPlatformWindow& native() { return t.platform_window(handle); }
};

AnyElement two_boxes(Log& log, Window&, App&) {
  TestBox outer("outer", &log, 200, 100);
  outer.children.push_back(zoda::element::into_any(TestBox("inner", &log, 50, 50, Point<Pixels>{px(10), px(20)})));
  return zoda::element::into_any(std::move(outer));
}

// The tree is prepainted as a whole before anything is painted, parent before child in both
// passes. After the swap the hitboxes and quads are found in the rendered frame and the next frame
// is empty again. Nothing has reached the platform window until present is called, which then
// counts one frame of two primitives.
TEST_F(FrameCycle, DrawsTheRootIntoTheNextFrameSwapsAndPresents) {
  set_root(two_boxes);
  draw();
  EXPECT_EQ(log.renders, 1);
  EXPECT_EQ(log.events, (std::vector<std::string>{"prepaint outer", "prepaint inner", "paint outer", "paint inner"}));
  in_update([&](Window& window, App&) {
    Frame& rendered = window.rendered_frame();
    ASSERT_EQ(rendered.hitboxes.size(), 2u);
    // Hitboxes are listed in prepaint order, so index 1 is the inner box, at the (10, 20) it was
    // given.
    EXPECT_EQ(rendered.hitboxes[1].bounds, (Bounds<Pixels>{{px(10), px(20)}, {px(50), px(50)}}));
    EXPECT_EQ(rendered.scene.quads().size(), 2u);
    EXPECT_TRUE(window.next_frame().hitboxes.empty());
    EXPECT_TRUE(window.needs_frame());  // drawn, not yet presented
    window.present();
    EXPECT_FALSE(window.needs_frame());
    ASSERT_TRUE(window.rendered_geometry());
  });
  EXPECT_EQ(native().drawn_frames(), 1u);
  EXPECT_EQ(native().last_frame_primitives(), 2u);
}

// Compares the last hitbox of one frame with the first of the following one, so the numbering does
// not start over with a new frame.
TEST_F(FrameCycle, HitboxIdsGrowAcrossFrames) {
  set_root(two_boxes);
  draw();
  zoda::HitboxId first = 0;
  in_update([&](Window& window, App&) { first = window.rendered_frame().hitboxes.back().id; });
  draw();
  in_update([&](Window& window, App&) { EXPECT_GT(window.rendered_frame().hitboxes.front().id, first); });
}

// The priorities are a = 2, b = 1 and c = 2. The lower number runs first, so b's comes before the
// other two, and a's and c's, being equal, keep the order in which they were queued. All of them
// follow the whole tree, in prepaint as well as in paint.
TEST_F(FrameCycle, DeferredDrawsRunAfterTheTreeByPriorityThenQueueOrder) {
  set_root([](Log& log, Window&, App&) {
    TestBox root("root", &log, 300, 300);
    TestBox a("a", &log, 10, 10);
    a.deferred = zoda::element::into_any(TestBox("a-late", &log, 5, 5));
    a.deferred_priority = 2;
    TestBox b("b", &log, 10, 10);
    b.deferred = zoda::element::into_any(TestBox("b-early", &log, 5, 5));
    b.deferred_priority = 1;
    TestBox c("c", &log, 10, 10);
    c.deferred = zoda::element::into_any(TestBox("c-late", &log, 5, 5));
    c.deferred_priority = 2;
    root.children.push_back(zoda::element::into_any(std::move(a)));
    root.children.push_back(zoda::element::into_any(std::move(b)));
    root.children.push_back(zoda::element::into_any(std::move(c)));
    return zoda::element::into_any(std::move(root));
  });
  draw();
  EXPECT_EQ(log.events, (std::vector<std::string>{"prepaint root", "prepaint a", "prepaint b", "prepaint c",
                                                  "prepaint b-early", "prepaint a-late", "prepaint c-late",
                                                  "paint root", "paint a", "paint b", "paint c", "paint b-early",
                                                  "paint a-late", "paint c-late"}));
  in_update([](Window& window, App&) {
    ASSERT_EQ(window.rendered_frame().deferred_draws.size(), 3u);
    // The frame's own list stays in queue order a, b, c: index 1 is b with priority 1. Sorted by
    // priority, b would have been at index 0.
    EXPECT_EQ(window.rendered_frame().deferred_draws[1].priority, 1u);
  });
}

// Each level defers the next: ten passes are allowed, the eleventh is fatal.
AnyElement nested(Log& log, int depth) {
  // The name carries the remaining depth, so nested(log, 2) yields d2, which defers d1, which
  // defers d0; the last box defers nothing.
  TestBox box("d" + std::to_string(depth), &log, 5, 5);
  if (depth > 0) box.deferred = nested(log, depth - 1);
  return zoda::element::into_any(std::move(box));
}

TEST_F(FrameCycle, TenDeferredPassesDrawAnEleventhIsFatal) {
  set_root([](Log& log, Window&, App&) { return nested(log, 10); });
  draw();
  // d0 is the box deferred ten levels down, so its paint as the final event shows that all ten
  // passes ran.
  EXPECT_EQ(log.events.back(), "paint d0");
  set_root([](Log& log, Window&, App&) { return nested(log, 11); });
  t.update([&](App& app) {
    (void)app.update_window(handle, [&](AnyView, Window& window, App& inner) {
      // Calls window.draw directly, since the fatal text cuts the call short and there is no
      // result to clear as in the fixture's draw.
      EXPECT_FATAL((void)window.draw(inner), "Exceeded maximum (10) deferred depth");
    });
  });
}

TEST(TooltipOrigin, PlacedBelowRightFlippedAtTheEdgesPinnedAtZero) {
  struct Case {
    Point<Pixels> mouse;
    Size<Pixels> size;
    Point<Pixels> origin;
  };
  Size<Pixels> viewport{px(300), px(200)};
  // The origin is one pixel right of and below the pointer: 10 + 1 = 11. If that overruns, the
  // tooltip goes to the other side: 280 + 1 + 50 = 331 exceeds 300, so x is 280 - 50 - 1 = 229,
  // and likewise y is 190 - 20 - 1 = 169. 249 + 1 + 50 = 300 still fits. A width of 290 at x = 30
  // overruns to the right and would start at -261 on the left, so it is pinned at 0.
  const Case cases[] = {
      {{px(10), px(10)}, {px(50), px(20)}, {px(11), px(11)}},     // fits
      {{px(280), px(10)}, {px(50), px(20)}, {px(229), px(11)}},   // flips left of the pointer
      {{px(10), px(190)}, {px(50), px(20)}, {px(11), px(169)}},   // flips above
      {{px(249), px(10)}, {px(50), px(20)}, {px(250), px(11)}},   // ends exactly at the edge
      {{px(30), px(10)}, {px(290), px(20)}, {px(0), px(11)}},     // too wide either way: pinned at 0
  };
  for (const Case& c : cases) EXPECT_EQ(zoda::window::tooltip_origin(c.mouse, c.size, viewport), c.origin);
}

// Three requests are queued, and their visibility callbacks are asked from the last one backwards
// until one says yes. Id 3 declines, id 2 accepts and id 1 is not asked, which gives two checks
// and a single tooltip laid out.
TEST_F(FrameCycle, OnlyTheLastVisibleTooltipIsShown) {
  // The view's render function captures nothing, so the log travels to it inside this entity.
  struct Tip {
    Log* log;
  };
  int checks = 0;
  set_root([&](Log& log, Window& window, App& app) {
    for (uint64_t id : {1u, 2u, 3u}) {
      zoda::Entity<Tip> tip = app.new_entity<Tip>([&](zoda::Context<Tip>&) { return Tip{&log}; });
      AnyView view(std::move(tip).into_any(), [](const AnyView& v, Window&, App& a) {
        return zoda::element::into_any(TestBox("tip", v.downcast<Tip>()->read(a).log, 40, 10));
      });
      // Queued while the root renders, hence into the next frame, the one being built. All three
      // requests stay in that frame's list after the swap, although one tooltip is drawn.
      window.next_frame().tooltip_requests.push_back(zoda::window::TooltipRequest{
          id, view, Point<Pixels>{px(5), px(5)},
          [id, &checks](const Bounds<Pixels>&, Window&, App&) { ++checks; return id != 3; }});
    }
    return zoda::element::into_any(TestBox("root", &log, 100, 100));
  });
  draw();
  EXPECT_EQ(checks, 2);  // the last one hides, the one before shows
  EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "prepaint tip"), 1);
  in_update([](Window& window, App&) {
    // One quad from the root box and one from the tooltip.
    EXPECT_EQ(window.rendered_frame().scene.quads().size(), 2u);
    EXPECT_EQ(window.rendered_frame().tooltip_requests.size(), 3u);
  });
}

// Works on the frames directly instead of through with_element_state. In the first frame the state
// is created, in the second it is just listed as accessed, and in the third it is not mentioned,
// after which it is gone.
TEST_F(FrameCycle, ElementStateLivesOnOnlyWhereTheFrameAskedForIt) {
  zoda::window::ElementStateKey key{zoda::GlobalElementId(std::vector<zoda::ElementId>{zoda::ElementId::integer(7)}),
                                    zoda::type_id<int>()};
  bool touch = true;
  set_root([&](Log& log, Window& window, App&) {
    if (touch) {
      Frame& next = window.next_frame();
      // Listing the key is what asks for the state to be kept; the frame's map is not touched when
      // the rendered frame already has it.
      next.accessed_element_states.push_back(key);
      auto found = window.rendered_frame().element_states.find(key);
      // A new box is made just when the rendered frame has none. In the second draw one is found,
      // so the state seen after that draw can have come from the carry-over alone.
      if (found == window.rendered_frame().element_states.end()) next.element_states.emplace(key, zoda::Box::make<int>(1));
    }
    return zoda::element::into_any(TestBox("root", &log, 10, 10));
  });
  draw();
  in_update([&](Window& window, App&) { EXPECT_TRUE(window.rendered_frame().element_states.contains(key)); });
  in_update([](Window& window, App&) { window.refresh(); });
  draw();  // accessed again: carried over from the rendered frame
  in_update([&](Window& window, App&) { EXPECT_TRUE(window.rendered_frame().element_states.contains(key)); });
  touch = false;
  draw();
  in_update([&](Window& window, App&) { EXPECT_FALSE(window.rendered_frame().element_states.contains(key)); });
}

// Both draws have the pointer inside the box. The first takes the hitbox's Pointer style; in the
// second the window-wide Text style is set as well and wins over the hovered box.
TEST_F(FrameCycle, CursorFromTheWindowWideRequestElseTheHoveredHitboxElseTheArrow) {
  using zoda::style::CursorStyle;
  std::optional<CursorStyle> window_wide;
  set_root([&](Log& log, Window& window, App&) {
    TestBox box("box", &log, 100, 100);
    box.cursor = CursorStyle::Pointer;
    if (window_wide) window.set_window_cursor_style(*window_wide);
    return zoda::element::into_any(std::move(box));
  });
  native().simulate_activation(true);
  // Lets the simulated activation be handled before the draw whose cursor is checked.
  t.run_until_parked();
  draw();
  EXPECT_EQ(t.platform().cursor_style(), CursorStyle::Pointer);  // the pointer starts at (0, 0), inside
  window_wide = CursorStyle::Text;
  draw();
  EXPECT_EQ(t.platform().cursor_style(), CursorStyle::Text);
}

// One draw more than the history holds, so the length staying at 1000 means that an old entry made
// room for the new one. The total keeps counting, and is compared with at least so that frames
// drawn apart from this loop do no harm.
TEST_F(FrameCycle, FrameTimesKeepTheLastThousand) {
  set_root([](Log& log, Window&, App&) { return zoda::element::into_any(TestBox("root", &log, 1, 1)); });
  for (int i = 0; i < 1001; ++i) draw();
  in_update([](Window& window, App&) {
    EXPECT_EQ(window.frame_time_history().size(), 1000u);
    EXPECT_GE(window.frames_drawn(), 1001u);
  });
}

TEST_F(FrameCycle, AFocusListenerThatMovesFocusGetsOneMoreFrame) {
  set_root([](Log& log, Window&, App&) { return zoda::element::into_any(TestBox("root", &log, 1, 1)); });
  std::optional<zoda::FocusHandle> other;
  in_update([&](Window& window, App& app) {
    zoda::FocusHandle first = zoda::FocusHandle::make(app.focus_map());
    other = zoda::FocusHandle::make(app.focus_map());
    auto [subscription, activate] = window.new_focus_listener(
        [target = *other](const zoda::WindowFocusEvent&, Window& w, App&) { w.focus(target); return false; });
    // Creating a listener and switching it on are two steps. Nothing is expected of the listener
    // until activate has been called.
    activate();
    // The subscription is detached because the listener has to outlast this update, at whose end
    // the local handle would go.
    std::move(subscription).detach();
    window.draw(app).clear(app);
    // The last act of this update. The listener answers the change by focusing the other handle,
    // and the following update therefore finds the window dirty again.
    window.focus(first);
  });
  in_update([&](Window& window, App& app) {
    (void)app;
    EXPECT_TRUE(window.invalidator().is_dirty());
  });
}

// Declares a focus handle for its node while it prepaints.
struct Focusable : zoda::element::ElementDefaults {
  using RequestLayoutState = NoState;
  using PrepaintState = NoState;
  // Empty until the test assigns a handle; the element then takes part in layout but declares no
  // focus. The leading {} in Focusable{{}, a} initialises the base class, as aggregate
  // initialisation starts with it.
  std::optional<zoda::FocusHandle> handle;
  std::pair<LayoutId, NoState> request_layout(const zoda::GlobalElementId*, const InspectorElementId*, Window& w,
                                              App& a) {
    return {w.request_layout(zoda::style::Style{}, {}, a), NoState{}};
  }
  NoState prepaint(const zoda::GlobalElementId*, const InspectorElementId*, Bounds<Pixels>, NoState&, Window& w, App&) {
    if (handle) w.set_focus_handle(*handle);
    return {};
  }
  void paint(const zoda::GlobalElementId*, const InspectorElementId*, Bounds<Pixels>, NoState&, NoState&, Window&,
             App&) {}
};

// The listener is told the sizes of the previous and current focus path after a frame. With the
// window inactive both are empty even though the focus moves; on activation the path goes from 0
// to 1 entries; the blur then reports a lost path of one entry.
TEST_F(FrameCycle, FocusChangesAreReportedAfterEachFrame) {
  std::optional<zoda::FocusHandle> a, b;
  set_root([&](Log&, Window&, App&) {
    TestBox root("root", &log, 10, 10);
    root.children.push_back(zoda::element::into_any(Focusable{{}, a}));
    root.children.push_back(zoda::element::into_any(Focusable{{}, b}));
    return zoda::element::into_any(std::move(root));
  });
  in_update([&](Window& w, App& app) {
    std::vector<std::pair<size_t, size_t>> events;
    std::vector<size_t> lost;
    auto [listening, activate] = w.new_focus_listener([&](const zoda::WindowFocusEvent& e, Window&, App&) {
      events.emplace_back(e.previous_focus_path.size(), e.current_focus_path.size());
      return true;
    });
    activate();
    auto [losing, activate_lost] = w.new_focus_lost_listener([&](Window& w, App&) {
      lost.push_back(w.focus_lost_path().size());
      return true;
    });
    activate_lost();
    w.activation_changed(false, app);
    w.draw(app).clear(app);
    // Forgets the events of the activation change and the first draw, so that the exact comparison
    // below covers the two focus changes alone.
    events.clear();
    // The root's callback reads a and b by reference at each render, so the handles made here are
    // declared by the elements of the next draw.
    a = app.focus_handle();
    b = app.focus_handle();
    w.focus(*a);
    w.draw(app).clear(app);
    w.focus(*b);
    w.draw(app).clear(app);
    // The window is inactive: both paths are reported empty.
    EXPECT_EQ(events, (std::vector<std::pair<size_t, size_t>>{{0, 0}, {0, 0}}));
    w.activation_changed(true, app);
    w.draw(app).clear(app);
    EXPECT_EQ(events.back(), (std::pair<size_t, size_t>{0, 1}));
    EXPECT_TRUE(w.focus_contains(b->id(), b->id(), app));
    w.blur();
    w.draw(app).clear(app);
    EXPECT_EQ(lost, std::vector<size_t>{1});
    // The lost path has one entry while the listener runs and is empty again once the draw is
    // over.
    EXPECT_TRUE(w.focus_lost_path().empty());
  });
}

// Sets the draw phase by hand to imitate a notification from inside a paint. The view is marked
// dirty, yet the call returns false and the window is not marked, so no further frame is asked
// for. A refresh in this phase has no effect either.
TEST_F(FrameCycle, NotificationsDuringADrawOnlyMarkTheView) {
  in_update([](Window& window, App& app) {
    // Starts from a clean window so that a dirty flag below could stem from the view's
    // notification alone.
    window.invalidator().set_dirty(false);
    window.invalidator().set_draw_phase(DrawPhase::Paint);
    EXPECT_FALSE(window.invalidator().invalidate_view(zoda::EntityId{5, 1}, app));
    EXPECT_FALSE(window.invalidator().is_dirty());
    window.refresh();  // nothing during a draw
    EXPECT_FALSE(window.is_refreshing());
    // Ends the simulated draw before the update does, so that what follows it meets a window
    // outside any draw phase.
    window.invalidator().set_draw_phase(DrawPhase::None);
    EXPECT_TRUE(window.invalidator().is_view_dirty(zoda::EntityId{5, 1}));
  });
}

// ---- the frame-request callback

TEST_F(FrameCycle, AFrameRequestDrawsADirtyWindowAndPresents) {
  set_root(two_boxes);
  // Lets work left from opening the window and replacing the root finish, so that the counts below
  // belong to the simulated requests.
  t.run_until_parked();
  native().simulate_frame_request();
  EXPECT_EQ(log.renders, 1);
  EXPECT_EQ(native().drawn_frames(), 1u);
  // Clean, presented, no burst and no callbacks: nothing happens.
  native().simulate_frame_request();
  EXPECT_EQ(log.renders, 1);
  EXPECT_EQ(native().drawn_frames(), 1u);
}

// The first request draws the new root, leaving the window clean; the forced one draws again,
// hence two renders. Without force a clean window is left alone.
TEST_F(FrameCycle, AForcedRequestDrawsACleanWindow) {
  set_root(two_boxes);
  native().simulate_frame_request();
  zoda::platform::FrameRequest forced;
  forced.force_render = true;
  native().simulate_frame_request(forced);
  EXPECT_EQ(log.renders, 2);
}

// The callback logs into the same list as the elements, so being at the front places it before the
// first prepaint.
TEST_F(FrameCycle, NextFrameCallbacksRunBeforeTheDraw) {
  set_root(two_boxes);
  in_update([&](Window& window, App&) {
    window.on_next_frame([&](Window&, App&) { log.events.push_back("callback"); });
  });
  native().simulate_frame_request();
  ASSERT_FALSE(log.events.empty());
  EXPECT_EQ(log.events.front(), "callback");
}

// The first forced request draws. After 10 ms a second one is refused by the 100 ms interval, but
// its force is remembered, so at 110 ms a plain request draws the otherwise clean window. The last
// request follows with no time passed and draws nevertheless because of the input burst.
TEST_F(FrameCycle, AnInactiveWindowIsThrottledToItsMinimumIntervalUnlessInputBursts) {
  set_root(two_boxes);
  native().simulate_activation(false);
  t.run_until_parked();
  in_update([](Window& window, App&) { window.set_min_frame_interval(zoda::Duration::milliseconds(100)); });
  zoda::platform::FrameRequest forced;
  forced.force_render = true;
  native().simulate_frame_request(forced);
  EXPECT_EQ(log.renders, 1);
  t.advance_clock(zoda::Duration::milliseconds(10));
  native().simulate_frame_request(forced);
  EXPECT_EQ(log.renders, 1);  // too soon
  t.advance_clock(zoda::Duration::milliseconds(100));
  native().simulate_frame_request();  // the skipped force carries over
  EXPECT_EQ(log.renders, 2);
  // Six inputs within 100 ms lift the throttle for a second.
  in_update([&](Window& window, App& app) {
    // The six inputs carry the same reading of the simulated clock, so they surely fall within one
    // burst window.
    for (int i = 0; i < 6; ++i) window.record_input_burst(app.background_executor().now());
  });
  native().simulate_frame_request(forced);
  EXPECT_EQ(log.renders, 3);
}

// The unit is the largest that leaves a whole part of at least one, and trailing zeros are left
// off: 12 µs and 500 ns make 12.5µs, while 850 ns stays in nanoseconds.
TEST(FrameTiming, DurationsInTheDebugForm) {
  using zoda::window::frame_request::debug_duration;
  EXPECT_EQ(debug_duration(zoda::Duration::nanoseconds(850)), "850ns");
  EXPECT_EQ(debug_duration(zoda::Duration::microseconds(12) + zoda::Duration::nanoseconds(500)), "12.5µs");
  EXPECT_EQ(debug_duration(zoda::Duration::milliseconds(3) + zoda::Duration::microseconds(250)), "3.25ms");
  EXPECT_EQ(debug_duration(zoda::Duration::milliseconds(1500)), "1.5s");
}

}  // namespace
}  // namespace zoda_window_test

namespace zoda_window_test {
namespace {

// ---- replaying the rendered frame's ranges

// Draws `inner` once and records its ranges; once `replay` is set it replays them instead.
struct Ranges {
  // Both ranges hold positions in the lists of the frame that was drawn last. Each draw overwrites
  // them with the positions in the new frame, since the next replay will read from that one.
  zoda::window::PrepaintRange prepaint;
  zoda::window::PaintRange paint;
  bool replay = false;
};
struct Replayer : zoda::element::ElementDefaults {
  using RequestLayoutState = NoState;
  using PrepaintState = NoState;
  // Owned by the test. The element is rebuilt for each frame, so the ranges have to live outside
  // it.
  Ranges* ranges = nullptr;
  // Set while recording and empty while replaying; the branches on ranges->replay have to agree
  // with that, since the other branch dereferences it.
  std::optional<AnyElement> inner;

  std::pair<LayoutId, NoState> request_layout(const zoda::GlobalElementId*, const InspectorElementId*, Window& w,
                                              App& a) {
    // When replaying there is no child to measure, so a plain node of 50 by 50 takes its place.
    // That is the size of the recorded box, which leaves the layout around it unchanged.
    if (inner) return {inner->request_layout(w, a), NoState{}};
    zoda::style::Style style;
    style.size = {px(50), px(50)};
    return {w.request_layout(style, {}, a), NoState{}};
  }
  NoState prepaint(const zoda::GlobalElementId*, const InspectorElementId*, Bounds<Pixels>, NoState&, Window& w,
                   App& a) {
    // The position is read before and after. Both branches append to the frame's lists, so the two
    // readings enclose exactly what this element contributed, whether drawn or replayed. The old
    // range is used up by reuse_prepaint before the new one replaces it.
    zoda::window::PrepaintPosition start = w.prepaint_index();
    if (ranges->replay) w.reuse_prepaint(ranges->prepaint);
    else (void)inner->prepaint(w, a);
    ranges->prepaint = {start, w.prepaint_index()};
    return {};
  }
  void paint(const zoda::GlobalElementId*, const InspectorElementId*, Bounds<Pixels>, NoState&, NoState&, Window& w,
             App& a) {
    // The same bracketing for the paint lists, which have a position type of their own.
    zoda::window::PaintPosition start = w.paint_index();
    if (ranges->replay) w.reuse_paint(ranges->paint);
    else inner->paint(w, a);
    ranges->paint = {start, w.paint_index()};
  }
};

// The first frame draws a box with a focusable child and a deferred box and records their ranges.
// The second puts another box in front and replays them: no event of cached or late is logged, yet
// their hitboxes, quads, focus and deferred draw are in the new frame.
TEST_F(FrameCycle, AReplayedRangeCarriesHitboxesSceneFocusAndDeferredDrawsShifted) {
  Ranges ranges;
  std::optional<zoda::FocusHandle> focus;
  set_root([&](Log& log, Window&, App&) {
    TestBox root("root", &log, 300, 300);
    // Another node ahead of the replayed ones once they replay: their dispatch nodes move by one.
    if (ranges.replay) root.children.push_back(zoda::element::into_any(TestBox("extra", &log, 10, 10)));
    Replayer replayer{{}, &ranges, std::nullopt};
    if (!ranges.replay) {
      TestBox cached("cached", &log, 50, 50);
      cached.deferred = zoda::element::into_any(TestBox("late", &log, 5, 5));
      cached.children.push_back(zoda::element::into_any(Focusable{{}, focus}));
      replayer.inner = zoda::element::into_any(std::move(cached));
    }
    root.children.push_back(zoda::element::into_any(std::move(replayer)));
    return zoda::element::into_any(std::move(root));
  });
  size_t first_parent = 0;
  in_update([&](Window& window, App& app) {
    focus = app.focus_handle();
    window.focus(*focus);
    window.draw(app).clear(app);
    // Taken from the first frame, before the extra box pushes the nodes of the replayed range back
    // by one.
    first_parent = window.rendered_frame().deferred_draws.at(0).parent_node;
  });
  ranges.replay = true;
  log.events.clear();
  in_update([](Window& window, App&) { window.refresh(); });
  draw();
  EXPECT_EQ(log.events, (std::vector<std::string>{"prepaint root", "prepaint extra", "paint root", "paint extra"}));
  in_update([&](Window& window, App&) {
    Frame& rendered = window.rendered_frame();
    EXPECT_EQ(rendered.hitboxes.size(), 4u);       // root, extra, and the replayed cached and late
    EXPECT_EQ(rendered.scene.quads().size(), 4u);
    ASSERT_EQ(rendered.deferred_draws.size(), 1u);
    // The replayed entry has no element to draw. The quad of the late box comes from the recorded
    // paint, and the entry itself is kept with its parent node shifted.
    EXPECT_FALSE(rendered.deferred_draws[0].element);
    EXPECT_EQ(rendered.deferred_draws[0].parent_node, first_parent + 1);
    EXPECT_EQ(rendered.focus, focus->id());  // the focused node came with the replayed range
  });
}

// A range whose start equals its end leaves all positions as they were. The altered range ends at
// hitbox 99, while the rendered frame has two, and that is fatal instead of being cut to size.
TEST_F(FrameCycle, AnEmptyRangeReplaysNothing) {
  set_root(two_boxes);
  draw();
  in_update([](Window& window, App&) {
    zoda::window::PrepaintPosition before = window.prepaint_index();
    zoda::window::PaintPosition painted = window.paint_index();
    window.reuse_prepaint({before, before});
    window.reuse_paint({painted, painted});
    EXPECT_EQ(window.prepaint_index(), before);
    EXPECT_EQ(window.paint_index(), painted);
    zoda::window::PrepaintPosition beyond = before;
    beyond.hitboxes = 99;
    EXPECT_FATAL(window.reuse_prepaint({before, beyond}), "a replayed range lies outside the rendered frame");
  });
}

// ---- layout requests

TEST_F(FrameCycle, ElementOffsetsSnapToDevicePixelsHalvesTowardZero) {
  struct Case {
    float offset;
    float scale;
    float snapped;
  };
  // The offset is scaled, rounded to a whole device pixel with exact halves going toward zero, and
  // scaled back. 10.5 at scale 1 gives 10 and -10.5 gives -10. At scale 2, 10.25 becomes 20.5,
  // then 20, then 10, whereas 10.3 becomes 20.6, then 21, then 10.5.
  const Case cases[] = {{10.5f, 1, 10}, {10.6f, 1, 11}, {-10.5f, 1, -10}, {-10.6f, 1, -11},
                        {2.5f, 1, 2},   {10.25f, 2, 10}, {10.3f, 2, 10.5f}, {0, 1, 0}};
  for (const Case& c : cases) {
    // Sets the scale by way of a simulated resize, and waits until it has been handled, before the
    // node is laid out.
    native().simulate_resize({px(400), px(300)}, c.scale);
    t.run_until_parked();
    in_update([&](Window& window, App& app) {
      zoda::style::Style style;
      style.size = {px(20), px(10)};
      LayoutId node = window.request_layout(style, {}, app);
      window.compute_layout(node, {zoda::AvailableSpace::min_content(), zoda::AvailableSpace::min_content()}, app);
      Bounds<Pixels> bounds = window.with_absolute_element_offset(
          Point<Pixels>{px(c.offset), px(c.offset)}, [&](Window& w) { return w.layout_bounds(node); });
      EXPECT_EQ(bounds.origin, (Point<Pixels>{px(c.snapped), px(c.snapped)})) << c.offset << " at " << c.scale;
      // The offset moves the origin alone; the size stays as requested.
      EXPECT_EQ(bounds.size, (Size<Pixels>{px(20), px(10)}));
    });
  }
}

// ---- the frame-request callback

// Asks for a forced frame while it paints.
struct AsksForAFrame : zoda::element::ElementDefaults {
  using RequestLayoutState = NoState;
  using PrepaintState = NoState;
  zoda_test::TestPlatformWindow* native = nullptr;
  std::pair<LayoutId, NoState> request_layout(const zoda::GlobalElementId*, const InspectorElementId*, Window& w,
                                              App& a) {
    return {w.request_layout(zoda::style::Style{}, {}, a), NoState{}};
  }
  NoState prepaint(const zoda::GlobalElementId*, const InspectorElementId*, Bounds<Pixels>, NoState&, Window&, App&) {
    return {};
  }
  void paint(const zoda::GlobalElementId*, const InspectorElementId*, Bounds<Pixels>, NoState&, NoState&, Window&,
             App&) {
    zoda::platform::FrameRequest forced;
    forced.force_render = true;
    // Raises the request from inside paint, so the window's frame callback is entered while its
    // draw is still on the stack.
    native->simulate_frame_request(forced);
  }
};

// The request made during the paint does not draw at that point, so one render is counted, and the
// deferral is logged. Its force is kept, and a later plain request therefore draws a window that
// is clean and presented.
TEST_F(FrameCycle, ARequestDuringADrawIsDeferredAndItsForceCarriedToTheNextRequest) {
  bool ask = true;
  set_root([&](Log&, Window&, App&) {
    if (!ask) return zoda::element::into_any(TestBox("root", &log, 1, 1));
    return zoda::element::into_any(AsksForAFrame{{}, &native()});
  });
  zoda_element_test::LogCapture logs;
  draw();
  EXPECT_EQ(log.renders, 1);
  EXPECT_NE(std::find(logs.lines.begin(), logs.lines.end(), "zoda::window: deferring re-entrant window draw request"),
            logs.lines.end());
  // The next draw gets a plain box. Another AsksForAFrame would raise a further request from
  // within that draw.
  ask = false;
  // Presenting leaves the window with nothing outstanding, as the next line confirms, so the
  // second render can be due to the carried force alone.
  in_update([](Window& window, App&) { window.present(); });
  in_update([](Window& window, App&) { EXPECT_FALSE(window.needs_frame()); });
  native().simulate_frame_request();  // clean, but the deferred request was forced
  EXPECT_EQ(log.renders, 2);
}

// What the frame-request callback tells the UI thread's journal, read from a journal of the
// test's own that stands in for the application's while it runs.
struct FrameJournal : FrameCycle {
  using Entry = zoda::profiler::journal::JournalEntry;
  std::shared_ptr<zoda::profiler::journal::ForegroundJournal> journal;
  std::optional<zoda::profiler::journal::ForegroundJournalWriter> previous;
  // The number of the next entry to read. It only moves forward, so each call reports what was
  // journaled since the one before.
  size_t read_up_to = 0;

  FrameJournal() {
    // Creation gives two ends of one journal: the ring, from which the test reads, and the
    // publisher, which goes to the writer installed below.
    auto [ring, publisher] = zoda::profiler::journal::ForegroundJournal::create(1024, 64);
    journal = ring;
    previous = zoda::profiler::journal::replace_writer(zoda::profiler::journal::ForegroundJournalWriter(
        std::make_shared<std::atomic<uint64_t>>(0), std::move(publisher), [] { return std::optional<zoda::Duration>(); }));
  }
  // Puts the former writer back. This runs before the members of the base class are destroyed, so
  // anything journaled while the window is torn down goes to the restored writer.
  ~FrameJournal() override { (void)zoda::profiler::journal::replace_writer(std::move(previous)); }

  // The frame-request entries journaled since the last call, in order, as text.
  std::vector<std::string> requests_journaled() {
    using namespace zoda::profiler::journal;
    std::vector<std::string> out;
    // The end is read once, so the loop has a fixed bound and later entries are left to the next
    // call.
    uint64_t end = journal->published.load();
    for (; read_up_to < end; ++read_up_to) {
      std::optional<Entry> entry = journal->read(read_up_to);
      // A number below the end need not yield an entry; such a number is passed over and not read
      // again.
      if (!entry) continue;
      if (const auto* e = std::get_if<FrameRequested>(&*entry))
        out.push_back(describe("requested", e->at, e->window_id) + " target " +
                      (e->target ? std::to_string(e->target->nanos) : "none") + (e->from_frame_source ? " flag" : ""));
      if (const auto* e = std::get_if<ReentrantDrawRequest>(&*entry)) out.push_back(describe("reentrant", e->at, e->window_id));
      if (const auto* e = std::get_if<FrameNotDrawn>(&*entry))
        out.push_back(describe("not drawn", e->at, e->window_id) + " reason " + std::to_string(int(e->reason)));
    }
    return out;
  }
  static std::string describe(const char* what, zoda::Instant at, zoda::WindowId window) {
    return std::string(what) + " at " + std::to_string(at.nanos) + " window " + std::to_string(window.index);
  }
  void set_activity() {
    zoda::profiler::journal::with_writer([](auto& writer) { writer.set_activity_since_idle(); });
  }
  zoda::Instant now() {
    return t.update([](App& app) { return app.background_executor().now(); });
  }
};

// The steps share one window and build on each other, so their order matters. The forced draw of
// the fourth is what makes the fifth come too soon, since the clock stands still in between. A
// reason for not drawing is journaled once after activity: the third step repeats the second
// without new activity and gets the request entry alone.
TEST_F(FrameJournal, RequestsAreMarkedAndFramesNotDrawnAreToldOncePerActivity) {
  using namespace zoda::profiler::journal;
  set_root(two_boxes);
  zoda::WindowId id = handle.window_id();
  zoda::platform::FrameRequest plain, forced, ticked;
  forced.force_render = true;
  // A target and the signal flag both end up in the text, here as "target 123 flag"; the other
  // requests read "target none".
  ticked.target = zoda::Instant{123};
  ticked.signal_flag = true;

  struct Step {
    const char* what;
    zoda::Callback<void(FrameJournal&)> before;
    zoda::platform::FrameRequest request;
    std::optional<NotDrawnReason> not_drawn;
  };
  Step steps[] = {
      {"a dirty window draws", [](FrameJournal&) {}, ticked, std::nullopt},
      {"a clean window after activity", [](FrameJournal& f) { f.set_activity(); }, plain, NotDrawnReason::NothingToDraw},
      {"a clean window again: told once", [](FrameJournal&) {}, plain, std::nullopt},
      {"a forced frame draws", [](FrameJournal& f) { f.set_activity(); }, forced, std::nullopt},
      {"too soon for an inactive window",
       [](FrameJournal& f) {
         f.native().simulate_activation(false);
         f.t.run_until_parked();
         f.in_update([](Window& window, App&) { window.set_min_frame_interval(zoda::Duration::milliseconds(100)); });
         f.set_activity();
       },
       forced, NotDrawnReason::MinimumInterval},
      {"too soon under a serious thermal state",
       [](FrameJournal& f) {
         f.native().simulate_activation(true);
         f.t.platform().simulate_thermal_state(zoda::platform::ThermalState::Serious);
         f.t.run_until_parked();
         f.set_activity();
       },
       forced, NotDrawnReason::ThermalThrottle},
  };
  for (Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.before(*this);
    // Read after the step's preparation and before the request, so it is the instant both of the
    // entries must carry.
    zoda::Instant at = now();
    native().simulate_frame_request(step.request);
    std::vector<std::string> expected{describe("requested", at, id) + " target " +
                                      (step.request.target ? std::to_string(step.request.target->nanos) : "none") +
                                      (step.request.signal_flag ? " flag" : "")};
    if (step.not_drawn) expected.push_back(describe("not drawn", at, id) + " reason " + std::to_string(int(*step.not_drawn)));
    // Compares the whole list, so an additional entry of one of the three kinds would fail the
    // step as well.
    EXPECT_EQ(requests_journaled(), expected);
  }
  t.platform().simulate_thermal_state(zoda::platform::ThermalState::Nominal);
}

// The journal's pending frame starts at the first dirty mark after the last draw, which is the
// instant the draw reads: a mark that was cleared (set_dirty(false)) still counts.
TEST_F(FrameJournal, APendingFrameIsJournaledFromTheFirstDirtyMark) {
  using namespace zoda::profiler::journal;
  set_root(two_boxes);
  // The first draw consumes the marks made when the root was replaced, so the cases start without
  // an earlier one.
  draw();
  zoda::WindowId id = handle.window_id();
  struct Case {
    const char* what;
    void (*mark)(Window&, App&);
  } cases[] = {
      {"set_dirty", [](Window& window, App&) { window.invalidator().set_dirty(true); }},
      {"invalidate_view", [](Window& window, App& app) { (void)window.invalidator().invalidate_view(window.root()->entity_id(), app); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Marks the window and clears the mark again. The instant of this first mark is the one
    // expected later, although the window is clean in between.
    in_update([](Window& window, App&) {
      window.invalidator().set_dirty(true);
      window.invalidator().set_dirty(false);
    });
    // Forget that mark's journal entry, so that the next one is recorded.
    zoda::Instant later = zoda::time::monotonic_now() + zoda::Duration::milliseconds(5);
    while (zoda::time::monotonic_now() < later) std::this_thread::yield();
    // Showing and hiding the window resets what the writer holds for it, all at the instant later,
    // which lies after the cleared mark.
    with_writer([&](ForegroundJournalWriter& writer) {
      writer.set_visibility(id, true, later);
      writer.set_visibility(id, false, later);
    });
    // Entries from this number on are the ones caused by the mark under test; what came before is
    // not looked at.
    uint64_t before = journal->published.load();
    in_update([&](Window& window, App& app) { c.mark(window, app); });
    std::optional<zoda::Instant> dirty_since;
    in_update([&](Window& window, App&) { dirty_since = window.invalidator().take_dirty_marks().second; });
    ASSERT_TRUE(dirty_since);
    // The second mark was made after later had passed. An earlier instant therefore has to come
    // from the first, cleared mark.
    EXPECT_LT(*dirty_since, later);
    std::vector<zoda::Instant> pending;
    for (uint64_t seq = before; seq < journal->published.load(); ++seq) {
      std::optional<Entry> entry = journal->read(seq);
      const auto* event = entry ? std::get_if<WindowEvent>(&*entry) : nullptr;
      if (event && event->event == WindowEventKind::FramePending && event->window_id == id) pending.push_back(event->at);
    }
    // Exactly one entry, with the very instant the draw would read, for both ways of marking.
    EXPECT_EQ(pending, std::vector<zoda::Instant>{*dirty_since});
    // Ends the round with a real draw so that the next case again starts after a last draw.
    draw();
  }
}

// The request is journaled first and then marked as reentrant. Both carry the instant read before
// the draw, because the simulated clock does not move while drawing.
TEST_F(FrameJournal, ARequestDuringADrawIsMarkedReentrant) {
  using namespace zoda::profiler::journal;
  set_root([&](Log&, Window&, App&) { return zoda::element::into_any(AsksForAFrame{{}, &native()}); });
  zoda::Instant at = now();
  draw();
  zoda::WindowId id = handle.window_id();
  EXPECT_EQ(requests_journaled(),
            (std::vector<std::string>{describe("requested", at, id) + " target none", describe("reentrant", at, id)}));
}

}  // namespace
}  // namespace zoda_window_test

namespace zoda_window_test {
namespace {

// ---- dirty views

// A view of named nested views; each render logs whether the draw counts the view as dirty.
struct Named {
  std::string name;
  // Owned here and rendered through a ViewBox each, so a change to this list shows at the parent's
  // next render.
  std::vector<AnyView> children;
  Log* log = nullptr;
};

// A view drawn as an element: rendered when its layout is requested, its dispatch node the view's.
struct ViewBox : zoda::element::ElementDefaults {
  using RequestLayoutState = NoState;
  using PrepaintState = NoState;
  AnyView view;
  // Filled while the layout is requested and used by prepaint and paint, which therefore rely on
  // request_layout having run first in the same frame.
  std::optional<AnyElement> child;
  std::pair<LayoutId, NoState> request_layout(const zoda::GlobalElementId*, const InspectorElementId*, Window& w,
                                              App& a) {
    // The view is made the current one in all three phases, not just while it renders, since child
    // elements may ask for the current view in any of them.
    return w.with_rendered_view(view.entity_id(), [&](Window& inner) {
      child.emplace(view.render_fn()(view, inner, a));
      return std::pair{child->request_layout(inner, a), NoState{}};
    });
  }
  NoState prepaint(const zoda::GlobalElementId*, const InspectorElementId*, Bounds<Pixels>, NoState&, Window& w,
                   App& a) {
    // Ties the dispatch node to the view. The parent views of a notified view are found along
    // these nodes, so without it the path to the root could not be followed.
    w.next_frame_dispatch_tree().set_view_id(view.entity_id());
    w.with_rendered_view(view.entity_id(), [&](Window& inner) { (void)child->prepaint(inner, a); });
    return {};
  }
  void paint(const zoda::GlobalElementId*, const InspectorElementId*, Bounds<Pixels>, NoState&, NoState&, Window& w,
             App& a) {
    w.with_rendered_view(view.entity_id(), [&](Window& inner) { child->paint(inner, a); });
  }
};

// The entry is logged before the children are rendered, so parents precede their children in the
// log. The state is asked for during the draw, which is when the dirty set is in use.
AnyElement render_named(const AnyView& view, Window& window, App& app) {
  const Named& named = view.downcast<Named>()->read(app);
  named.log->events.push_back(named.name + (window.is_view_dirty(view.entity_id()) ? " dirty" : " clean"));
  TestBox box(named.name, named.log, 10, 10);
  for (const AnyView& child : named.children) box.children.push_back(zoda::element::into_any(ViewBox{{}, child, {}}));
  return zoda::element::into_any(std::move(box));
}

// The tree is a with children b and d, and b with child c. Notifying c has to dirty c, b and a,
// the way up to the root, and leave the sibling d clean. All four render because ViewBox has no
// cache; the log tells them apart by what is_view_dirty says.
TEST_F(FrameCycle, ANotifiedViewDirtiesItsPathToTheRootOnly) {
  std::vector<AnyView> views;  // a, b (in a), c (in b), d (in a)
  in_update([&](Window& window, App& app) {
    auto make = [&](std::string name, std::vector<AnyView> children) {
      zoda::Entity<Named> entity = app.new_entity<Named>(
          [&](zoda::Context<Named>&) { return Named{std::move(name), std::move(children), &log}; });
      return AnyView(std::move(entity).into_any(), &render_named);
    };
    // Built from the leaves up, because a parent takes its children's views when it is made.
    AnyView c = make("c", {});
    AnyView b = make("b", {c});
    AnyView d = make("d", {});
    AnyView a = make("a", {b, d});
    views = {a, b, c, d};
    window.replace_root_view(a);
    // This draw registers the views with their dispatch nodes. The path from c to the root is
    // known to the invalidation below because of it.
    window.draw(app).clear(app);
  });
  log.events.clear();
  in_update([&](Window& window, App& app) {
    (void)window.invalidator().invalidate_view(views[2].entity_id(), app);
    window.draw(app).clear(app);
  });
  std::vector<std::string> renders;
  // The log also has the boxes' prepaint and paint events, such as "paint a"; just the entries
  // written by render_named are kept.
  for (const std::string& event : log.events)
    if (event.find("dirty") != std::string::npos || event.find("clean") != std::string::npos) renders.push_back(event);
  // Depth first: b renders c while its own layout is requested, and d comes after both.
  EXPECT_EQ(renders, (std::vector<std::string>{"a dirty", "b dirty", "c dirty", "d clean"}));
}

}  // namespace
}  // namespace zoda_window_test
