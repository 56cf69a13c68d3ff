// The overlay scrollbar in a headless window over a fake scroll source, on the virtual clock:
// when the bars show and hide, where the thumb sits, what presses, drags, hovers and touches do,
// the drag notification throttle and input the source should never have given.
//
// The page's viewport is the whole 400 x 300 window; the vertical track is x 384..400, and with
// 3000 px of content the thumb is 48 px long (40 painted between 4 px insets) and travels 252 px
// for 2700 px of scrolling.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "scrollbar_page.h"

namespace kit_scrollbar_test {
namespace {

using zoda::Duration;
using zoda::MouseButton;
using zoda::TouchPhase;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The fixture is itself a page, so tests call show(), move() and the rest directly. Tests that
// loop over cases build a fresh ScrollbarPage in each round instead, to keep scroll position,
// hover and timers from leaking between cases.
struct ScrollbarTest : testing::Test, ScrollbarPage {};

TEST_F(ScrollbarTest, HiddenUntilTheContentScrollsAndHiddenAgainAfterTheIdleDelay) {
  show();
  EXPECT_FALSE(thumb()) << "nothing scrolled yet";

  scroll_to(-225);
  std::optional<Painted> shown = thumb();
  ASSERT_TRUE(shown);
  // 225 / 2700 * 252 = 21 px of travel, plus the 4 px inset, gives y 25. Across the track, 400 - 4
  // - 6 = 390.
  EXPECT_EQ(shown->bounds, rect(390, 25, 6, 40));
  EXPECT_FLOAT_EQ(shown->color.a, 0.35f);

  // The two steps add up to 2000 ms, so the delay is pinned to the millisecond from both sides.
  EXPECT_FALSE(after(Duration::milliseconds(1999))) << "nothing to draw before the idle delay ends";
  EXPECT_TRUE(thumb());
  EXPECT_TRUE(after(Duration::milliseconds(1))) << "the hide timer re-renders without any input";
  EXPECT_FALSE(thumb());
}

TEST_F(ScrollbarTest, TheBarLiesOverContentDrawnBeforeIt) {
  // Changes the order in which the page draws its content and the bar. The expected bounds are the
  // same as with the usual order, so the bar must not take up layout space.
  content_first = true;
  show();
  scroll_to(-225);
  ASSERT_TRUE(thumb());
  EXPECT_EQ(thumb()->bounds, rect(390, 25, 6, 40)) << "over the content, not after it";
}

TEST_F(ScrollbarTest, EachModeDecidesWhatShowsTheBar) {
  struct Case {
    ScrollbarMode mode;
    bool on_first_frame;
    bool while_pointer_on_track;
  };
  for (const Case& c : {Case{ScrollbarMode::Scrolling, false, false}, Case{ScrollbarMode::Hover, false, true},
                        Case{ScrollbarMode::Always, true, true}}) {
    ScrollbarPage page;
    page.mode = c.mode;
    page.show();
    SCOPED_TRACE(static_cast<int>(c.mode));
    EXPECT_EQ(page.thumb().has_value(), c.on_first_frame);
    // y 200 lies on the track but below the thumb, which covers 0 to 48 at offset 0. The pointer
    // is on the track alone, and nothing has scrolled, so the Scrolling mode stays hidden.
    page.move(at(392, 200));
    (void)page.frame();
    EXPECT_EQ(page.thumb().has_value(), c.while_pointer_on_track);
  }
}

TEST_F(ScrollbarTest, AlwaysHasNoFadeButTheThicknessStillAnimates) {
  // The 300 ms fades are set so that a fade wrongly applied in this mode would show as a lower
  // alpha on the first frame. The shorter thickness duration is the one expected to have an
  // effect.
  theme([](dedo_rive::theme::Theme& th) {
    th.scrollbar.show_duration = Duration::milliseconds(300);
    th.scrollbar.hide_duration = Duration::milliseconds(300);
    th.scrollbar.thickness_duration = Duration::milliseconds(100);
  });
  mode = ScrollbarMode::Always;
  show();
  ASSERT_TRUE(thumb());
  EXPECT_FLOAT_EQ(thumb()->color.a, 0.35f) << "fully shown on the first frame";

  // The middle of the thumb, which spans 0 to 48 before its insets.
  move(at(392, 24));
  ASSERT_TRUE(frame());
  EXPECT_FLOAT_EQ(thumb()->bounds.size.width.value, 6) << "the widening starts from the current width";
  // The alpha takes the hovered value in the very frame in which the width still reads 6: the
  // colour is not part of the thickness transition.
  EXPECT_FLOAT_EQ(thumb()->color.a, 0.55f);
  ASSERT_TRUE(after(Duration::milliseconds(10)));
  const float midway = thumb()->bounds.size.width.value;
  EXPECT_GT(midway, 6);
  EXPECT_LT(midway, 8);
  // 10 + 90 ms completes the 100 ms. The right edge stays at 396, so two more pixels of width move
  // x from 390 to 388.
  ASSERT_TRUE(after(Duration::milliseconds(90)));
  EXPECT_EQ(thumb()->bounds, rect(388, 4, 8, 40));
  EXPECT_FALSE(after(Duration::milliseconds(16))) << "no frames once the transition ended";
}

TEST_F(ScrollbarTest, ReduceMotionMakesEveryChangeInstant) {
  for (bool reduce : {false, true}) {
    SCOPED_TRACE(reduce ? "reduce motion" : "full motion");
    ScrollbarPage page;
    page.theme([](dedo_rive::theme::Theme& th) {
      th.scrollbar.show_duration = Duration::milliseconds(200);
      th.scrollbar.hide_duration = Duration::milliseconds(200);
      th.scrollbar.thickness_duration = Duration::milliseconds(100);
    });
    // Set before the first frame, with the theme's durations left in place, so the setting itself
    // has to override them.
    page.set_reduce_motion(reduce);
    page.show();
    page.scroll_to(-225);
    if (reduce) {
      ASSERT_TRUE(page.thumb());
      EXPECT_FLOAT_EQ(page.thumb()->color.a, 0.35f);
    } else {
      EXPECT_FALSE(page.thumb()) << "the fade starts at 0";
      ASSERT_TRUE(page.after(Duration::milliseconds(100)));
      ASSERT_TRUE(page.thumb());
      EXPECT_NEAR(page.thumb()->color.a, 0.35f * 0.5f, 1e-4) << "half way, linearly";
    }
    (void)page.after(Duration::milliseconds(200));
    // At offset -225 the thumb covers 21 to 69 of the track, so y 50 is on it. The 200 ms passed
    // just before let the fade-in end, which keeps it out of the width check.
    page.move(at(392, 50));
    ASSERT_TRUE(page.frame());
    const float width = page.thumb()->bounds.size.width.value;
    if (reduce) EXPECT_FLOAT_EQ(width, 8);
    else EXPECT_FLOAT_EQ(width, 6) << "widening over 100 ms";

    // Leaving the bar lets the idle delay run out. Two seconds is exactly that delay, so with full
    // motion the 200 ms fade-out is just beginning and the thumb is still painted.
    page.move(at(100, 100));
    (void)page.after(Duration::seconds(2));
    if (reduce) EXPECT_FALSE(page.thumb()) << "hidden in the frame the idle delay ends";
    else EXPECT_TRUE(page.thumb()) << "fading out over 200 ms";
  }
}

TEST_F(ScrollbarTest, ThumbLengthAndPosition) {
  struct Case {
    std::string name;
    float viewport_height;
    float content_height;
    float offset;
    Bounds<Pixels> thumb;
  };
  // Length is viewport / content * track, raised to 48 and then cut to the track: 300 / 600 * 300
  // = 150, painted 142; for the 30 px viewport 3 becomes 48, then 30, painted 22. Half of the 252
  // px travel plus the inset puts the fourth row at 130; an offset out of range is clamped to 0 or
  // 252.
  const std::vector<Case> cases = {
      {"long content: the 48 px minimum, 40 painted", 300, 3000, 0, rect(390, 4, 6, 40)},
      {"proportional", 300, 600, 0, rect(390, 4, 6, 142)},
      {"a track shorter than the minimum", 30, 300, 0, rect(390, 4, 6, 22)},
      {"half way", 300, 3000, -1350, rect(390, 130, 6, 40)},
      {"before the start: pinned at the top", 300, 3000, 50, rect(390, 4, 6, 40)},
      {"beyond the end: pinned at the bottom", 300, 3000, -5000, rect(390, 256, 6, 40)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScrollbarPage page;
    page.mode = ScrollbarMode::Always;
    page.source->viewport = rect(0, 0, 400, c.viewport_height);
    page.source->content = {px(400), px(c.content_height)};
    page.source->position = at(0, c.offset);
    page.show();
    ASSERT_TRUE(page.thumb());
    EXPECT_EQ(page.thumb()->bounds, c.thumb);
  }
}

TEST_F(ScrollbarTest, BothAxesLeaveTheCornerToTheVerticalBar) {
  mode = ScrollbarMode::Always;
  axis = ScrollbarAxis::Both;
  source->content = {px(4000), px(3000)};
  // Both offsets are the furthest the content can go: 400 - 4000 and 300 - 3000.
  source->position = at(-3600, -2700);
  show();
  std::vector<Painted> both = thumbs();
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].bounds, rect(390, 256, 6, 40)) << "vertical: to the bottom edge, less the inset";
  // The horizontal track is 400 - 16 = 384 px long and its thumb has the 48 px minimum, so it
  // travels 336 px; the inset makes that 340. y is 300 - 4 - 6 = 290.
  EXPECT_EQ(both[1].bounds, rect(340, 290, 40, 6)) << "horizontal: ends 16 px (and the inset) before the right edge";
}

TEST_F(ScrollbarTest, ContentNoLargerThanTheViewportDrawsNoBar) {
  mode = ScrollbarMode::Always;
  axis = ScrollbarAxis::Both;
  // Exactly the size of the viewport, the boundary case: the scroll range is 0, which must count
  // as nothing to scroll and must not become a divisor.
  source->content = {px(400), px(300)};
  show();
  EXPECT_TRUE(thumbs().empty());
  // Where the vertical track would be if there were one. Counting the writes to the source catches
  // even a press that writes back an unchanged offset.
  down(at(392, 150));
  up(at(392, 150));
  EXPECT_EQ(source->sets, 0) << "no track to press";
}

TEST_F(ScrollbarTest, ATrackPressCentresTheThumbUnderThePointer) {
  mode = ScrollbarMode::Always;
  show();
  down(at(392, 130));
  // Centring a 48 px thumb under y 130 puts its top at 130 - 24 = 106, and 106 of 252 px of travel
  // maps to about -1135.7. Painted with the inset, the thumb then starts at 110.
  EXPECT_NEAR(source->position.y.value, -106.0f / 252 * 2700, 1e-2);
  up(at(392, 130));
  ASSERT_TRUE(redraw());
  EXPECT_EQ(thumb()->bounds, rect(390, 110, 6, 40));
  // A press on the bare track moves the content without telling the source that a drag began.
  EXPECT_EQ(source->drag_starts, 0);
}

TEST_F(ScrollbarTest, APressOnTheThumbGrabsItAndADragFollowsThePointer) {
  mode = ScrollbarMode::Always;
  // Half way, so the thumb covers 126 to 174 and y 150 is its centre.
  source->position = at(0, -1350);
  show();
  down(at(392, 150));
  up(at(392, 150));
  EXPECT_EQ(source->position, at(0, -1350)) << "a press and release without moving changes nothing";
  EXPECT_EQ(source->drag_starts, 1);
  EXPECT_EQ(source->drag_ends, 1);

  down(at(392, 150));
  // 63 px of pointer travel is a quarter of 252, so the content moves 675 px further, from -1350
  // to -2025.
  move(at(392, 213), MouseButton::Left);
  EXPECT_EQ(source->position, at(0, -2025));
  move(at(392, 400), MouseButton::Left);
  EXPECT_EQ(source->position, at(0, -2700)) << "held at the end";
  move(at(392, 213));
  EXPECT_EQ(source->position, at(0, -2700)) << "a move without the button does not drag";
  // The offset is worked out from where the thumb was grabbed, not added to the last one. Back at
  // y 213 the result is -2025 again, although the content had been held at -2700 in between.
  up(at(392, 213));
  EXPECT_EQ(source->position, at(0, -2025)) << "the release applies the drag rule once more";
  EXPECT_EQ(source->drag_ends, 2);
  move(at(392, 100), MouseButton::Left);
  EXPECT_EQ(source->position, at(0, -2025)) << "released";
}

TEST_F(ScrollbarTest, HoveringTheThumbWidensItAndRaisesItsAlpha) {
  mode = ScrollbarMode::Always;
  show();
  move(at(392, 24));
  ASSERT_TRUE(frame());
  // With no thickness duration set by the test, the width reaches 8 in a single frame. Hover and
  // leave are both checked so that a state which sticks would be noticed.
  EXPECT_EQ(thumb()->bounds, rect(388, 4, 8, 40));
  EXPECT_FLOAT_EQ(thumb()->color.a, 0.55f);
  move(at(200, 150));
  ASSERT_TRUE(frame());
  EXPECT_EQ(thumb()->bounds, rect(390, 4, 6, 40));
  EXPECT_FLOAT_EQ(thumb()->color.a, 0.35f);
}

TEST_F(ScrollbarTest, ThumbCornersFollowTheStyleTheWidthAndTheThemeRadius) {
  struct Case {
    float md;
    std::optional<float> radius;
    float painted;
  };
  // A radius of 10 on a 6 px wide thumb is cut to half the width, 3. A theme radius of 0 squares
  // the corners even when the style asks for 2, and with no style the built-in 0 applies.
  for (const Case& c : {Case{6, std::nullopt, 0}, Case{6, 2, 2}, Case{6, 10, 3}, Case{0, 2, 0}}) {
    SCOPED_TRACE(testing::Message() << "md " << c.md << ", radius " << c.radius.value_or(-1));
    ScrollbarPage page;
    page.mode = ScrollbarMode::Always;
    page.theme([&](dedo_rive::theme::Theme& th) { th.tokens.radius.md = px(c.md); });
    // Left alone when the case has no radius; setting one of 0 would test the element's value and
    // not the built-in.
    if (c.radius) {
      page.adjust = [&](Scrollbar bar) {
        dedo_rive::theme::ThumbStyle style;
        style.radius = px(*c.radius);
        return std::move(bar).thumb_style(style);
      };
    }
    page.show();
    ASSERT_TRUE(page.thumb());
    EXPECT_FLOAT_EQ(page.thumb()->radius, c.painted);
  }
}

TEST_F(ScrollbarTest, ElementStylesPaintTheTrackAndTheThumb) {
  const zoda::Hsla red = zoda::hsla(0, 1, 0.5f, 1);
  const zoda::Hsla blue = zoda::hsla(0.66f, 1, 0.5f, 1);
  mode = ScrollbarMode::Always;
  adjust = [&](Scrollbar bar) {
    dedo_rive::theme::TrackStyle track;
    track.background = blue;
    track.border = red;  // resolved, but the track has no border to show it
    track.size = px(20);
    dedo_rive::theme::ThumbStyle thumb;
    thumb.background = zoda::Background::from(red);
    thumb.thickness = px(10);
    return std::move(bar).track_style(track).thumb_style(thumb);
  };
  show();
  // Quads are picked out by colour, so the two hues must differ from each other and from whatever
  // else the page paints.
  std::vector<Painted> tracks = quads_of(blue);
  ASSERT_EQ(tracks.size(), 1u);
  // A 20 px track starts at 400 - 20 = 380 and runs the full height. The 10 px thumb keeps its 4
  // px inset from the edge: 400 - 4 - 10 = 386.
  EXPECT_EQ(tracks[0].bounds, rect(380, 0, 20, 300));
  in_window([&](Window& window, App&) {
    for (const zoda::scene::Quad& q : window.rendered_frame().scene.quads())
      EXPECT_EQ(q.border_widths, zoda::Edges<zoda::ScaledPixels>{}) << "no borders on the bar";
  });
  std::vector<Painted> thumbs = quads_of(red);
  ASSERT_EQ(thumbs.size(), 1u);
  EXPECT_EQ(thumbs[0].bounds, rect(386, 4, 10, 40));
}

// Notifications of the page's view while the thumb is dragged for a second, one pointer move per
// millisecond.
int notifications_of_a_drag(ScrollbarPage& page) {
  page.down(at(392, 24));
  // Reset after the press so that the press's own notification is not counted.
  page.notifications = 0;
  for (int i = 1; i <= 1000; ++i) {
    // Time moves before the pointer does, and parked work is run to the end, so a delayed
    // notification that falls due fires before the next move arrives.
    page.t.advance_clock(Duration::milliseconds(1));
    page.t.run_until_parked();
    // The modulo sweeps the pointer over 24 to 223 again and again. At most 199 of the 252 px of
    // travel are used, so the thumb never sticks at the end and every move changes the offset.
    page.move(at(392, 24 + static_cast<float>(i % 200)), MouseButton::Left);
  }
  // Read before the button goes up, because the release notifies once more.
  const int during = page.notifications;
  page.up(at(392, 24));
  return during;
}

TEST_F(ScrollbarTest, ADragNotifiesTheViewAtMostRateTimesASecond) {
  struct Case {
    std::optional<uint64_t> rate;
    int at_least;
    int at_most;
  };
  // With moves each millisecond an unthrottled drag would send about 1000. The lower bounds leave
  // room for intervals that end on whole milliseconds: 1000 / 30 = 33.3, and one every 34 ms makes
  // 29. A rate of 0 stands for a single notification in the whole drag, not for no limit.
  for (const Case& c : {Case{std::nullopt, 100, 120}, Case{30, 25, 30}, Case{0, 1, 1}}) {
    SCOPED_TRACE(testing::Message() << "rate " << (c.rate ? static_cast<int>(*c.rate) : -1));
    ScrollbarPage page;
    page.mode = ScrollbarMode::Always;
    if (c.rate) page.adjust = [&](Scrollbar bar) { return std::move(bar).drag_notify_rate(*c.rate); };
    page.show();
    const int sent = notifications_of_a_drag(page);
    EXPECT_GE(sent, c.at_least);
    EXPECT_LE(sent, c.at_most);
  }
}

TEST_F(ScrollbarTest, ANotificationStillPendingWhenTheDragEndsNeverFires) {
  mode = ScrollbarMode::Always;
  show();
  down(at(392, 24));
  move(at(392, 60), MouseButton::Left);  // within the interval of the press: delayed
  notifications = 0;
  up(at(392, 60));
  EXPECT_EQ(notifications, 1) << "the release itself";
  // Longer than the throttle interval, so a delayed notification that was still alive would have
  // fired by now.
  t.advance_clock(Duration::milliseconds(20));
  t.run_until_parked();
  EXPECT_EQ(notifications, 1) << "the delayed one was retired";

  // The thumb has moved, and the next press has to land on it, so its place is read from a fresh
  // frame rather than computed.
  ASSERT_TRUE(redraw());
  const Bounds<Pixels> moved = thumb()->bounds;
  const float y = moved.origin.y.value + 20;
  down(at(392, y));
  move(at(392, y + 10), MouseButton::Left);
  // Cleared after the move, so the one notification counted below can only be the delayed one.
  notifications = 0;
  t.advance_clock(Duration::milliseconds(20));
  t.run_until_parked();
  EXPECT_EQ(notifications, 1) << "while the drag goes on it fires";
  up(at(392, y + 10));
}

TEST_F(ScrollbarTest, TouchDragsTheThumb) {
  mode = ScrollbarMode::Always;
  show();
  // The first point is where the touch began and the second where it is now. The drag distance is
  // the difference between them.
  touch(TouchPhase::Started, at(392, 24), at(392, 24));
  EXPECT_EQ(source->drag_starts, 1);
  // 126 px down is half the travel, hence -1350. The end at 213 is 189 px from the start, and 189
  // / 252 * 2700 = 2025, so the final position is applied as well.
  touch(TouchPhase::Moved, at(392, 24), at(392, 150));
  EXPECT_EQ(source->position, at(0, -1350));
  touch(TouchPhase::Ended, at(392, 24), at(392, 213));
  EXPECT_EQ(source->position, at(0, -2025));
  EXPECT_EQ(source->drag_ends, 1);
  touch(TouchPhase::Moved, at(392, 24), at(392, 24));
  EXPECT_EQ(source->position, at(0, -2025)) << "ended";

  ASSERT_TRUE(redraw());
  // At offset -2025 the thumb covers 189 to 237, which y 214 hits. The redraw before this is what
  // puts it there on screen.
  touch(TouchPhase::Started, at(392, 214), at(392, 214));
  touch(TouchPhase::Moved, at(392, 214), at(392, 150));
  const Point<Pixels> moved = source->position;
  // The position sent along with the cancel is far from the last one, so a cancel that applied it
  // would be seen. The source still hears that the drag ended.
  touch(TouchPhase::Cancelled, at(392, 214), at(392, 24));
  EXPECT_EQ(source->position, moved) << "a cancel does not move";
  EXPECT_EQ(source->drag_ends, 2);

  touch(TouchPhase::Started, at(392, 290), at(392, 290));
  EXPECT_EQ(source->drag_starts, 2) << "a touch off the thumb is not taken";
}

TEST_F(ScrollbarTest, ATouchAlreadyClaimedIsLeftAlone) {
  mode = ScrollbarMode::Always;
  // Must be set before the page is shown. The touch then starts in the middle of the thumb, where
  // it would otherwise begin a drag.
  claim_touches = true;
  show();
  touch(TouchPhase::Started, at(392, 24), at(392, 24));
  touch(TouchPhase::Moved, at(392, 24), at(392, 150));
  EXPECT_EQ(source->drag_starts, 0);
  EXPECT_EQ(source->position, at(0, 0));
}

TEST_F(ScrollbarTest, SourceValuesThatAreNotNumbersAreIgnored) {
  struct Case {
    std::string name;
    Point<Pixels> offset;
    Size<Pixels> content;
    bool bar;
  };
  const std::vector<Case> cases = {
      {"offset NaN", at(kNaN, kNaN), {px(400), px(3000)}, true},
      {"offset -inf", at(0, -kInf), {px(400), px(3000)}, true},
      {"content inf", at(0, 0), {px(400), px(kInf)}, false},
      {"content NaN", at(0, 0), {px(400), px(kNaN)}, false},
      {"content negative", at(0, 0), {px(400), px(-50)}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same bad values go through both modes: one has to decide whether the offset changed, the
    // other has to compute a thumb from it.
    for (ScrollbarMode m : {ScrollbarMode::Scrolling, ScrollbarMode::Always}) {
      ScrollbarPage page;
      page.mode = m;
      page.source->position = c.offset;
      page.source->content = c.content;
      page.show();
      // NaN is unequal to itself, so a plain comparison with the previous offset would see a
      // scroll in each frame and keep the bar up.
      if (m == ScrollbarMode::Scrolling) {
        EXPECT_FALSE(page.thumb()) << "not counted as scrolling";
        continue;
      }
      EXPECT_EQ(page.thumb().has_value(), c.bar);
      if (c.bar) EXPECT_EQ(page.thumb()->bounds, rect(390, 4, 6, 40)) << "where the last good offset puts it";
      // Pressed in every case, with or without a bar. With one, the new offset comes from the
      // track geometry: the thumb's top goes to 200 - 24 = 176, about -1886, so a bad starting
      // offset must not leak into the result.
      page.down(at(392, 200));
      page.up(at(392, 200));
      if (c.bar) {
        EXPECT_TRUE(std::isfinite(page.source->position.y.value));
        EXPECT_LE(page.source->position.y.value, 0);
        EXPECT_GE(page.source->position.y.value, -2700);
      }
    }
  }
}

}  // namespace
}  // namespace kit_scrollbar_test
