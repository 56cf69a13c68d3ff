// The tooltip overlay on the virtual clock: the show delay (the request's, the application's,
// else 500 ms) and the hide delay, a pending show cancelled by a hide, the direct switch while a
// tooltip shows or waits to hide, a zero delay, the latest of overlapping requests, the drawing
// beside the anchor kept 4 px inside the window without blocking the pointer, what the presenter
// is given, timers whose window or overlay went away, and a move straight onto an adjacent square
// that keeps the new tooltip.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../overlay/overlay_window.h"
#include "kit/base/motion/effect_transition.h"
#include "kit/base/tooltip/tooltip.h"
#include "kit/base/tooltip/tooltip_overlay.h"
#include "zoda/app/context.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/platform/input.h"

namespace kit_tooltip_test {
namespace {

using dedo_rive::Tooltip;
using dedo_rive::animation::EffectTransition;
using dedo_rive::tooltip::PresenterFn;
using dedo_rive::tooltip::Side;
using dedo_rive::tooltip::TooltipContentFn;
using dedo_rive::tooltip::TooltipDelays;
using dedo_rive::tooltip::TooltipOverlay;
using dedo_rive::tooltip::TooltipRequest;
using kit_overlay_test::measured;
using kit_overlay_test::rect;
using zoda::AnyElement;
using zoda::App;
using zoda::Bounds;
using zoda::Duration;
using zoda::Pixels;
using zoda::px;
using zoda::Window;

Duration ms(int64_t n) { return Duration::milliseconds(n); }

// A box of a fixed size in its parent's flow.
zoda::Div sized(float w, float h) {
  zoda::Div d = zoda::div();
  d.style().size.width = px(w);
  d.style().size.height = px(h);
  return d;
}

// What the presenter was handed for one drawing.
struct Presented {
  // Holds a value only when the tooltip replaced another one directly. A fresh show, after a delay
  // or with a zero delay, hands over nullopt.
  std::optional<Bounds<Pixels>> previous_anchor;
  // Goes up by one for each tooltip that comes to be shown, fresh or by a switch. A request
  // cancelled before its timer fires does not count.
  uint64_t version = 0;
  Bounds<Pixels> anchor;
};

// Tests drive the overlay in two ways: directly through show, leave and hide_now, or with pointer
// moves over the hover squares. Both record into `shown` and `presented` while a frame is drawn,
// so after a request a frame has to be drawn before the last entry of either says anything about
// it.
struct TooltipWindow : kit_overlay_test::OverlayWindow {
  // Empty until open_overlay runs, and emptied again by the test that drops the overlay. The root
  // builder and the hover callback check for that; with_overlay and read dereference it unchecked,
  // so they need a live overlay.
  std::optional<zoda::Entity<TooltipOverlay>> overlay;
  // The window bounds of every drawn tooltip content, and what the presenter was handed each time.
  std::vector<Bounds<Pixels>> shown;
  // One entry for each drawing, not for each tooltip, so tests that draw several frames look at
  // back() rather than at an index.
  std::vector<Presented> presented;
  // The page under the overlay counts left presses.
  bool page = false;
  int page_presses = 0;
  // Two squares whose hover asks for their tooltips, as a window's root wires them; with
  // `adjacent`, the second touches the first.
  bool squares = false;
  bool adjacent = false;

  void open_overlay() {
    // The entity is made before the window opens, because the root builder places it in the tree
    // as soon as there is a frame to build.
    overlay = t.update([this](App& app) {
      return app.new_entity<TooltipOverlay>([this](TooltipOverlay::Context&) {
        // The default presenter's plain box, recording what it was handed.
        return TooltipOverlay(zoda::make_rc<PresenterFn>(
            [this](AnyElement content, std::optional<Bounds<Pixels>> previous, uint64_t version,
                   Bounds<Pixels> anchor, Window&, App&) {
              presented.push_back({previous, version, anchor});
              return zoda::element::into_any_element(zoda::div().child(std::move(content)));
            }));
      });
    });
    open_sized([this](Window&, App&) {
      zoda::Div root = zoda::div().size_full();
      // The flags are read each time the root is built, so a test sets them before open_overlay to
      // have them in the first frame.
      if (page)
        (void)std::move(root).child(kit_overlay_test::box(kWidth, kHeight).on_mouse_down(
            zoda::MouseButton::Left, [this](const zoda::MouseDownEvent&, Window&, App&) { ++page_presses; }));
      if (squares) {
        (void)std::move(root).child(hover_square("a", kSquareA));
        (void)std::move(root).child(hover_square("b", adjacent ? kSquareBesideA : kSquareB));
      }
      // Added last, so the overlay lies over the page and the squares. Once `overlay` is reset,
      // the next frame is built without it and the window stops holding it.
      if (overlay) (void)std::move(root).child(*overlay);
      return zoda::element::into_any_element(std::move(root));
    });
  }

  // The square covers x from 40 to 80. The second one starts at 100, which leaves a 20 px gap
  // where x = 90 is over neither; the adjacent one starts at 80, so the same x = 90 is already
  // inside it.
  static constexpr Bounds<Pixels> kSquareA{{px(40), px(100)}, {px(40), px(40)}};
  static constexpr Bounds<Pixels> kSquareB{{px(100), px(100)}, {px(40), px(40)}};
  static constexpr Bounds<Pixels> kSquareBesideA{{px(80), px(100)}, {px(40), px(40)}};

  // A square whose tooltip is asked for while the pointer is over it.
  AnyElement hover_square(const char* id, Bounds<Pixels> at) {
    return zoda::element::into_any_element(
        kit_overlay_test::box(at.size.width.value, at.size.height.value, at.origin.x.value, at.origin.y.value)
            .id(id)
            .on_hover([this, at](bool hovered, Window& window, App& app) {
              // The callback can still belong to a frame drawn before the overlay was reset.
              if (!overlay) return;
              overlay->update(app, [&](TooltipOverlay& o, TooltipOverlay::Context& cx) {
                // The square's own bounds become the anchor, which lets tests compare
                // current_anchor with the square's constant. Leaving uses the delayed request_hide
                // rather than hide, so a square entered within the hide delay finds a tooltip to
                // switch from.
                if (hovered) o.request_show(request(at), window, cx);
                else o.request_hide(window, cx);
              });
            }));
  }
  void move_to(float x, float y) {
    (void)t.platform_window(*handle).simulate_input(zoda::MouseMoveEvent{{px(x), px(y)}, std::nullopt, {}});
    t.run_until_parked();
    // Drawing here puts a switch caused by the move into `shown` and `presented` without moving
    // the clock.
    draw();
  }

  // A request for a 60 x 20 tooltip beside `anchor`.
  TooltipRequest request(Bounds<Pixels> anchor, std::optional<Duration> delay = std::nullopt,
                         std::optional<Side> side = std::nullopt) {
    TooltipRequest r;
    // Left empty, the delay comes from the application's TooltipDelays if they are set, else from
    // the 500 ms default.
    r.delay = delay;
    // The content is a function that the overlay calls to draw, so an empty `shown` proves that no
    // tooltip was ever drawn, not just that none is current.
    r.content = zoda::make_rc<TooltipContentFn>([this](Window&, App&) {
      return zoda::element::into_any_element(measured(sized(60, 20), shown));
    });
    r.anchor = anchor;
    r.side = side;
    return r;
  }

  // Runs `f` inside an update of both the window and the overlay, since showing and hiding by
  // request need the window as well as the entity's context. The clock does not move, so a test
  // counts a delay from the moment this returns.
  template <class F>
  void with_overlay(F f) {
    in_window([&](Window& window, App& app) {
      overlay->update(app, [&](TooltipOverlay& o, TooltipOverlay::Context& cx) { f(o, window, cx); });
    });
    // The timers' tasks start waiting.
    t.run_until_parked();
  }
  void show(TooltipRequest r) {
    with_overlay([&](TooltipOverlay& o, Window& w, TooltipOverlay::Context& cx) { o.request_show(std::move(r), w, cx); });
  }
  void leave() {
    with_overlay([](TooltipOverlay& o, Window& w, TooltipOverlay::Context& cx) { o.request_hide(w, cx); });
  }
  void hide_now() {
    with_overlay([](TooltipOverlay& o, Window&, TooltipOverlay::Context& cx) { o.hide(cx); });
  }

  // The window goes away; then the clock passes every timer.
  void close_and_wait() {
    in_window([](Window& window, App&) { window.remove_window(); });
    t.run_until_parked();
    // One second is longer than both default delays, 500 ms to show and 300 ms to hide, so a timer
    // still waiting would have fired by now.
    t.advance_clock(ms(1'000));
    t.run_until_parked();
  }

  template <class F>
  auto read(F f) {
    // Goes through the app and not through the window, so the overlay's state can still be read
    // after close_and_wait has removed the window.
    return t.update([&](App& app) { return f(overlay->read(app)); });
  }
  bool showing() {
    return read([](const TooltipOverlay& o) { return o.current().has_value(); });
  }
  std::optional<Bounds<Pixels>> current_anchor() {
    return read([](const TooltipOverlay& o) {
      // Answering nullopt when nothing is shown lets a comparison with an expected anchor fail as
      // a plain mismatch instead of reading an absent tooltip.
      return o.current() ? std::optional<Bounds<Pixels>>(o.current()->anchor) : std::nullopt;
    });
  }
};

const Bounds<Pixels> kFirst = rect(40, 100, 30, 20);
const Bounds<Pixels> kSecond = rect(200, 100, 30, 20);

TEST_F(TooltipWindow, ShowsAfterTheDelayAndLeavingEarlierShowsNothing) {
  open_overlay();
  show(request(kFirst));
  EXPECT_TRUE(read([](const TooltipOverlay& o) { return o.show_pending(); }));
  (void)after(ms(499));
  EXPECT_FALSE(showing());
  leave();  // before 500 ms: the pending show is cancelled
  // Nothing was showing yet, so leaving only drops the pending show and starts no hide timer of
  // its own.
  EXPECT_FALSE(read([](const TooltipOverlay& o) { return o.show_pending() || o.hiding(); }));
  EXPECT_FALSE(after(ms(10'000))) << "nothing to draw";
  EXPECT_FALSE(showing());
  EXPECT_TRUE(shown.empty());

  show(request(kSecond));
  (void)after(ms(499));
  EXPECT_TRUE(shown.empty());
  // The steps of 499 ms and 1 ms pin the delay from both sides: nothing one millisecond early,
  // shown exactly at 500 ms.
  ASSERT_TRUE(after(ms(1))) << "the overlay redraws when the timer fires";
  EXPECT_EQ(current_anchor(), kSecond);
  ASSERT_EQ(shown.size(), 1u);
  ASSERT_EQ(presented.size(), 1u);
  EXPECT_FALSE(presented[0].previous_anchor.has_value()) << "a fresh show";
  EXPECT_EQ(presented[0].anchor, kSecond);
  // The first request was cancelled, so the second one is version 1 and not 2.
  EXPECT_EQ(read([](const TooltipOverlay& o) { return o.version(); }), 1u);
  EXPECT_FALSE(read([](const TooltipOverlay& o) { return o.show_pending(); })) << "the finished timer is let go";

  leave();
  EXPECT_TRUE(read([](const TooltipOverlay& o) { return o.hiding(); }));
  (void)after(ms(299));
  EXPECT_TRUE(showing()) << "the hide waits 300 ms";
  // Counted before the hide, to show that the frame it causes does not draw the content one last
  // time.
  const size_t drawn = shown.size();
  ASSERT_TRUE(after(ms(1)));
  EXPECT_FALSE(showing());
  EXPECT_FALSE(read([](const TooltipOverlay& o) { return o.hiding(); }));
  EXPECT_EQ(shown.size(), drawn) << "the frame after the hide has no tooltip";

  // Once hidden, the next tooltip waits its whole delay again.
  show(request(kFirst));
  EXPECT_FALSE(showing());
  (void)after(ms(500));
  EXPECT_EQ(current_anchor(), kFirst);
}

TEST_F(TooltipWindow, TheRequestsDelayOrElseTheApplicationsReplacesTheDefaults) {
  struct Case {
    std::string name;
    std::optional<TooltipDelays> app_delays;
    std::optional<Duration> request_delay;
    Duration show_after;
    Duration hide_after;
  };
  const std::vector<Case> cases = {
      {"defaults", std::nullopt, std::nullopt, ms(500), ms(300)},
      {"the request's own show delay", std::nullopt, ms(120), ms(120), ms(300)},
      {"the application's delays", TooltipDelays{ms(80), ms(40)}, std::nullopt, ms(80), ms(40)},
      {"the request's delay before the application's", TooltipDelays{ms(80), ms(40)}, ms(250), ms(250), ms(40)},
  };
  open_overlay();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The global is never removed, so it also holds for the cases that follow. The cases that
    // expect the defaults therefore have to stand first in the table.
    if (c.app_delays) t.update([&](App& app) { app.set_global(*c.app_delays); });
    show(request(kFirst, c.request_delay));
    (void)after(c.show_after - ms(1));
    EXPECT_FALSE(showing());
    (void)after(ms(1));
    EXPECT_TRUE(showing());
    // The request's delay replaces only the show delay: in the last case the tooltip shows after
    // 250 ms but still hides after the application's 40 ms. Each case has to end hidden, or the
    // next show would switch at once instead of waiting.
    leave();
    (void)after(c.hide_after - ms(1));
    EXPECT_TRUE(showing());
    (void)after(ms(1));
    EXPECT_FALSE(showing());
  }
}

TEST_F(TooltipWindow, ASecondTooltipWithinTheHideDelaySwitchesAtOnceWithTheFirstAnchorAsPrevious) {
  open_overlay();
  show(request(kFirst));
  (void)after(ms(500));
  ASSERT_TRUE(showing());
  leave();
  (void)after(ms(200));
  ASSERT_TRUE(showing()) << "waiting to hide";

  show(request(kSecond));
  EXPECT_EQ(current_anchor(), kSecond) << "no new wait";
  // The switch ends the running hide and needs no show timer, so neither is left waiting.
  EXPECT_TRUE(read([](const TooltipOverlay& o) { return o.switched() && !o.hiding() && !o.show_pending(); }));
  EXPECT_EQ(read([](const TooltipOverlay& o) { return o.previous_anchor(); }), kFirst);
  ASSERT_TRUE(frame());
  EXPECT_EQ(presented.back().previous_anchor, kFirst);
  EXPECT_EQ(presented.back().anchor, kSecond);
  EXPECT_EQ(presented.back().version, 2u);

  (void)after(ms(10'000));
  // With 200 of its 300 ms gone, the first tooltip's hide was due 100 ms after the switch. Waiting
  // far past that shows it no longer acts.
  EXPECT_EQ(current_anchor(), kSecond) << "the first tooltip's hide was cancelled";

  // Straight from one to the next while shown: the same switch.
  const Bounds<Pixels> third = rect(300, 200, 10, 10);
  // The 700 ms would be plainly visible if it counted: the anchor checked next would still be the
  // second one.
  show(request(third, ms(700)));
  EXPECT_EQ(current_anchor(), third) << "a switch ignores the request's delay";
  ASSERT_TRUE(frame());
  EXPECT_EQ(presented.back().previous_anchor, kSecond);
  EXPECT_EQ(presented.back().version, 3u);

  // Once the hide timer has run, the next tooltip waits and comes with no previous anchor.
  leave();
  (void)after(ms(300));
  ASSERT_FALSE(showing());
  show(request(kFirst));
  (void)after(ms(499));
  ASSERT_FALSE(showing());
  (void)after(ms(1));
  // Hiding forgets the last anchor, so a presenter cannot take this show for a move from the third
  // tooltip.
  EXPECT_FALSE(presented.back().previous_anchor.has_value());
  EXPECT_FALSE(read([](const TooltipOverlay& o) { return o.switched(); }));
}

TEST_F(TooltipWindow, HoverWaitsTheDelayThenMovingToTheNextSquareSwitchesAtOnce) {
  squares = true;
  open_overlay();
  move_to(60, 120);
  (void)after(ms(499));
  EXPECT_FALSE(showing());
  (void)after(ms(1));
  EXPECT_EQ(current_anchor(), kSquareA);
  ASSERT_FALSE(shown.empty());
  // The square's centre is at x = 60, so a 60 px wide tooltip starts at 60 - 30 = 30. Its 20 px
  // height puts its top at 100 - 20 = 80.
  EXPECT_EQ(shown.back(), rect(30, 80, 60, 20)) << "centred above the square";

  move_to(90, 120);  // between the squares: the hide waits
  (void)after(ms(100));
  EXPECT_TRUE(showing());
  // Only 100 of the 300 ms before the hide have passed, so the first tooltip is still there to
  // switch from.
  move_to(120, 120);
  EXPECT_EQ(current_anchor(), kSquareB) << "at once";
  EXPECT_EQ(presented.back().previous_anchor, kSquareA);
  EXPECT_EQ(shown.back(), rect(90, 80, 60, 20));

  move_to(200, 250);
  (void)after(ms(300));
  EXPECT_FALSE(showing());
}

// From one square straight onto the one beside it: the first one's hide comes before the
// second one's show, so the second tooltip stays.
TEST_F(TooltipWindow, MovingOntoTheAdjacentSquareKeepsItsTooltip) {
  squares = adjacent = true;
  open_overlay();
  move_to(60, 120);
  (void)after(ms(500));
  EXPECT_EQ(current_anchor(), kSquareA);
  // One pointer move both leaves the first square and enters the second. If the show were handled
  // before the hide, the hide would start its timer against the new tooltip, which would be gone
  // 300 ms later.
  move_to(90, 120);
  EXPECT_EQ(current_anchor(), kSquareBesideA) << "at once";
  (void)after(ms(1'000));
  EXPECT_EQ(current_anchor(), kSquareBesideA) << "still shown";
  EXPECT_FALSE(read([](const TooltipOverlay& o) { return o.hiding(); }));
}

TEST_F(TooltipWindow, AnEnterEffectKeyedByTheVersionPlaysOnceForEachTooltip) {
  open_overlay();
  with_overlay([](TooltipOverlay& o, Window&, TooltipOverlay::Context&) {
    // This replaces the recording presenter, so `presented` stays empty in this test and only the
    // positions in `shown` tell what happened.
    o.set_presenter(zoda::make_rc<PresenterFn>([](AnyElement content, std::optional<Bounds<Pixels>>, uint64_t version,
                                                  Bounds<Pixels>, Window&, App&) {
      return zoda::element::into_any_element(
          EffectTransition(ms(150))
              .slide_y(4, 0)
              .apply(zoda::div().child(std::move(content)),
                     zoda::ElementId::named_integer(zoda::SharedString::from_static("tooltip-enter"), version)));
    }));
  });
  show(request(kFirst));
  (void)after(ms(500));
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().origin.y, px(84)) << "slides in from 4 px lower";
  (void)after(ms(150));
  EXPECT_EQ(shown.back().origin.y, px(80));
  (void)after(ms(150));  // the animation's last frame asks for one more
  EXPECT_FALSE(after(ms(150))) << "then none: it played once";

  // This anchor is at y = 100 like the first, so the slide again runs from 84 to 80.
  show(request(kSecond));  // a switch: a new version, so the effect plays again
  ASSERT_TRUE(frame());
  EXPECT_EQ(shown.back().origin.y, px(84));
  (void)after(ms(150));
  EXPECT_EQ(shown.back().origin.y, px(80));
}

TEST_F(TooltipWindow, AZeroDelayShowsInTheSameFrame) {
  open_overlay();
  show(request(kFirst, ms(0)));
  // Checked before any frame is drawn: the request itself makes the tooltip current, and the frame
  // after it only draws it.
  EXPECT_TRUE(showing()) << "without a timer";
  ASSERT_TRUE(frame());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_FALSE(presented.back().previous_anchor.has_value());
  EXPECT_FALSE(read([](const TooltipOverlay& o) { return o.switched(); }));
}

TEST_F(TooltipWindow, HideForgetsAPendingShowAndRedrawsOnlyWhenSomethingChanged) {
  open_overlay();
  show(request(kFirst));
  (void)after(ms(100));
  hide_now();
  EXPECT_FALSE(read([](const TooltipOverlay& o) { return o.show_pending(); }));
  (void)after(ms(10'000));
  EXPECT_FALSE(showing());
  EXPECT_TRUE(shown.empty());

  hide_now();
  EXPECT_FALSE(frame()) << "nothing was shown or pending: no redraw";

  show(request(kFirst, ms(0)));
  ASSERT_TRUE(frame());
  leave();
  // The tooltip is waiting to hide at this point. An immediate hide has to remove it and also end
  // that timer, which the long wait at the end confirms by drawing nothing.
  hide_now();
  EXPECT_FALSE(read([](const TooltipOverlay& o) { return o.hiding(); }));
  ASSERT_TRUE(frame()) << "gone at once";
  EXPECT_FALSE(showing());
  EXPECT_FALSE(after(ms(10'000))) << "and the hide timer is gone too";
}

TEST_F(TooltipWindow, OfTwoOverlappingRequestsOnlyTheLaterTimerActs) {
  struct Case {
    std::string name;
    Duration first_delay;
    Duration gap;  // before the second request
    Duration second_delay;
  };
  const std::vector<Case> cases = {
      {"same delays, the second 100 ms later", ms(500), ms(100), ms(500)},
      {"the first would fire sooner", ms(200), ms(0), ms(500)},
      {"the second fires sooner", ms(500), ms(0), ms(100)},
  };
  open_overlay();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the tooltip left by the case before; while it showed, the first request would switch
    // at once and no timers would overlap.
    hide_now();
    // The version keeps counting across the cases, so each one measures its own increase.
    const uint64_t version = read([](const TooltipOverlay& o) { return o.version(); });
    show(request(kFirst, c.first_delay));
    (void)after(c.gap);
    show(request(kSecond, c.second_delay));
    (void)after(c.second_delay - ms(1));
    // In the second case the first timer was due at 200 ms, and still nothing shows at 499 ms. In
    // the third, the second request shows at 100 ms and the first timer's 500 ms falls inside the
    // long wait below.
    EXPECT_FALSE(showing());
    (void)after(ms(1));
    EXPECT_EQ(current_anchor(), kSecond);
    (void)after(ms(10'000));
    EXPECT_EQ(current_anchor(), kSecond) << "the first timer never replaced it";
    // An increase of exactly one means that the first request never showed, not even for a moment
    // between the checks.
    EXPECT_EQ(read([](const TooltipOverlay& o) { return o.version(); }), version + 1);
  }
}

TEST_F(TooltipWindow, NearTheWindowsEdgesTheTooltipStaysFourPixelsInside) {
  struct Case {
    std::string name;
    Bounds<Pixels> anchor;
    std::optional<Side> side;
    Bounds<Pixels> want;
  };
  // The window is 400 x 300 and the tooltip 60 x 20.
  const std::vector<Case> cases = {
      {"centred above by default", rect(100, 100, 40, 10), std::nullopt, rect(90, 80, 60, 20)},
      {"at the right edge", rect(390, 100, 8, 8), std::nullopt, rect(336, 80, 60, 20)},
      {"at the left edge, below", rect(2, 100, 8, 8), Side::Bottom, rect(4, 108, 60, 20)},
      {"at the top edge: below instead", rect(100, 2, 20, 8), Side::Top, rect(80, 10, 60, 20)},
      {"in the bottom-right corner, on the left", rect(396, 296, 4, 4), Side::Right, rect(336, 276, 60, 20)},
  };
  open_overlay();
  // Centring at the right edge gives 394 - 30 = 364, held back to 400 - 4 - 60 = 336; at the left
  // edge it gives 6 - 30 = -24, raised to 4. Above the top anchor the tooltip would start at 2 -
  // 20 = -18, so it goes below, at 2 + 8 = 10. In the corner there is no room on the right, so it
  // stands at 396 - 60 = 336, and its centred top of 288 is held back to 300 - 4 - 20 = 276.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    show(request(c.anchor, ms(0), c.side));
    ASSERT_TRUE(frame());
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), c.want);
    hide_now();
  }
}

TEST_F(TooltipWindow, TheTooltipLetsThePointerThroughToThePageBelow) {
  page = true;
  open_overlay();
  show(request(rect(100, 100, 40, 10), ms(0)));
  ASSERT_TRUE(frame());
  ASSERT_EQ(shown.back(), rect(90, 80, 60, 20));
  // The tooltip covers x from 90 to 150 and y from 80 to 100, so the press lands on it, with the
  // page's box underneath.
  press(100, 90);  // over the tooltip
  EXPECT_EQ(page_presses, 1);
}

TEST_F(TooltipWindow, DisabledOverlayIgnoresRequestsToShow) {
  open_overlay();
  with_overlay([](TooltipOverlay& o, Window&, TooltipOverlay::Context&) { o.set_enabled(false); });
  // Both ways to show are tried, at once and by timer. The generation still at 0 tells that
  // neither request was taken up at all, rather than started and dropped later.
  show(request(kFirst, ms(0)));
  show(request(kFirst));
  (void)after(ms(1'000));
  EXPECT_FALSE(showing());
  EXPECT_EQ(read([](const TooltipOverlay& o) { return o.generation(); }), 0u);
}

TEST_F(TooltipWindow, AShowTimerWhoseWindowIsGoneEndsQuietly) {
  open_overlay();
  show(request(kFirst));
  close_and_wait();
  EXPECT_FALSE(showing()) << "the show never happened";
}

TEST_F(TooltipWindow, AHideTimerWhoseWindowIsGoneEndsQuietly) {
  open_overlay();
  show(request(kFirst, ms(0)));
  leave();
  close_and_wait();
  // The fixture's handle keeps the overlay alive after its window. The hide was due after 300 ms,
  // but without a window the timer leaves the state as it was.
  EXPECT_TRUE(showing()) << "nothing changed";
}

TEST_F(TooltipWindow, TimersWhoseOverlayIsGoneEndQuietly) {
  open_overlay();
  // Show, leave and show again leave one cancelled timer and one pending one behind, so both kinds
  // outlive the overlay.
  show(request(kFirst));
  leave();
  show(request(kSecond));
  const zoda::WeakEntity<TooltipOverlay> weak = overlay->downgrade();
  // Dropping this handle is not enough, as the last frame was built with the overlay in it. The
  // redraw replaces that frame, and only then can the weak handle come up empty.
  overlay.reset();
  ASSERT_TRUE(redraw());
  t.run_until_parked();
  ASSERT_FALSE(weak.upgrade().has_value()) << "released with its window's frame";
  t.advance_clock(ms(1'000));
  t.run_until_parked();
  EXPECT_TRUE(shown.empty());
}

TEST_F(TooltipWindow, TheTooltipBoxLaysOutAsItsBox) {
  open_overlay();
  TooltipRequest r = request(rect(100, 100, 40, 10), ms(0));
  r.content = zoda::make_rc<TooltipContentFn>([this](Window&, App&) {
    Tooltip tip;
    tip.style().padding.top = px(4);
    tip.style().padding.bottom = px(4);
    tip.style().padding.left = px(6);
    tip.style().padding.right = px(6);
    // The measuring wraps the tooltip box itself and not its child, so the recorded bounds include
    // the padding.
    return zoda::element::into_any_element(measured(std::move(tip).id("shell-tooltip").child(sized(40, 10)), shown));
  });
  show(std::move(r));
  ASSERT_TRUE(frame());
  ASSERT_EQ(shown.size(), 1u);
  // The width is 6 + 40 + 6 = 52 and the height 4 + 10 + 4 = 18. The anchor's centre at x = 120
  // puts the left edge at 120 - 26 = 94, and the top is 100 - 18 = 82.
  EXPECT_EQ(shown.back(), rect(94, 82, 52, 18)) << "its padding around its child, centred above the anchor";
}

}  // namespace
}  // namespace kit_tooltip_test
