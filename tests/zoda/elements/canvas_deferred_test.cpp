// Canvas and deferred elements in a headless window: the canvas's bounds and prepaint value reach
// its paint callback, which draws between its background and its border; deferred children draw
// after everything, by priority, where they were laid out and without their ancestors' clip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "../element/div_fixture.h"
#include "zoda/elements/animation.h"
#include "zoda/elements/canvas.h"
#include "zoda/elements/deferred.h"

namespace zoda_div_test {
namespace {

using zoda::element::canvas;
using zoda::element::deferred;
using zoda::scene::DrawOrder;

// A copy of the parts of a painted quad that the tests compare, taken so that it can be used after
// the window update ends. A greater `order` is painted later and lies on top.
struct Seen {
  Bounds<Pixels> bounds;
  DrawOrder order = 0;
  Bounds<Pixels> mask;
};

struct CanvasDeferredTest : DivFixture {
  // Every quad whose background or border is `color`.
  std::vector<Seen> quads_of(Hsla color) {
    std::vector<Seen> found;
    in_update([&](Window& window, App&) {
      for (const zoda::scene::Quad& q : window.rendered_frame().scene.quads()) {
        // The width test matters for the border: a quad can carry a border colour without drawing
        // a border, and it must not count as a match. Only the top width is looked at, so a border
        // without a top edge would not be found this way.
        if (q.background.solid != color && !(q.border_color == color && q.border_widths.top.value > 0)) continue;
        const auto& m = q.content_mask.bounds;
        found.push_back({box(q.bounds.origin.x.value, q.bounds.origin.y.value, q.bounds.size.width.value,
                             q.bounds.size.height.value),
                         q.order, box(m.origin.x.value, m.origin.y.value, m.size.width.value, m.size.height.value)});
      }
    });
    return found;
  }
};

void fill(Window& window, Bounds<Pixels> bounds, Hsla color) {
  window.paint_quad(zoda::QuadParams{bounds, {}, zoda::Background::from(color), {}, Hsla{}});
}

TEST_F(CanvasDeferredTest, PrepaintValueAndBoundsReachPaintBetweenBackgroundAndBorder) {
  std::vector<Bounds<Pixels>> prepainted, painted;
  std::vector<int> values;
  open([&](Window&, App&) {
    // The two callbacks are linked by type: what the first returns, here an int, arrives as the
    // `value` parameter of the second.
    auto c = canvas(
        [&](Bounds<Pixels> bounds, Window&, App&) {
          prepainted.push_back(bounds);
          return 42;
        },
        [&](Bounds<Pixels> bounds, int value, Window& window, App&) {
          painted.push_back(bounds);
          values.push_back(value);
          fill(window, box(bounds.origin.x.value + 10, bounds.origin.y.value + 10, 20, 20), kBlue);
        });
    zoda::StyleRefinement& s = c.style();
    // The canvas fills its parent, a box of 200 by 100 at 40, 30, so those are the bounds both
    // callbacks must get. The 2 px border set below does not shrink them.
    s.size.width = zoda::Length::fraction(1.0f);
    s.size.height = zoda::Length::fraction(1.0f);
    s.background = zoda::style::Fill{zoda::Background::from(kGray)};
    s.border_color = kRed;
    s.border_widths = zoda::style::EdgesRefinement<zoda::AbsoluteLength>{px(2), px(2), px(2), px(2)};
    return zoda::element::into_any(placed(div(), 0, 0, 400, 300).child(placed(div(), 40, 30, 200, 100).child(std::move(c))));
  });
  ASSERT_FALSE(prepainted.empty());
  EXPECT_EQ(prepainted.back(), box(40, 30, 200, 100)) << "the parent's content box, not what it draws";
  EXPECT_EQ(painted, prepainted);
  // The lists are compared with each other and not with a fixed count, so the test holds however
  // often open() draws. Each prepaint must be matched by one paint that received 42.
  EXPECT_EQ(values, std::vector<int>(prepainted.size(), 42));

  std::vector<Seen> background = quads_of(kGray), content = quads_of(kBlue), border = quads_of(kRed);
  ASSERT_EQ(background.size(), 1u);
  ASSERT_EQ(content.size(), 1u);
  ASSERT_FALSE(border.empty());  // drawn as strips around its hole
  EXPECT_LT(background[0].order, content[0].order);
  for (const Seen& strip : border) EXPECT_LT(content[0].order, strip.order);

  // Every frame builds a new canvas whose callbacks run once.
  size_t frames = prepainted.size();
  // One refresh is one draw, so each list grows by exactly one; a callback that ran twice in a
  // draw would show here.
  refresh();
  EXPECT_EQ(prepainted.size(), frames + 1);
  EXPECT_EQ(values.size(), frames + 1);
}

TEST_F(CanvasDeferredTest, CanvasWithoutAValueMeasuresBoundsOnly) {
  std::optional<Bounds<Pixels>> measured;
  bool painted = false;
  open([&](Window&, App&) {
    // The first callback returns nothing, so the paint callback has no value parameter.
    auto c = canvas([&](Bounds<Pixels> bounds, Window&, App&) { measured = bounds; },
                    [&](Bounds<Pixels>, Window&, App&) { painted = true; });
    c.style().size.width = px(30);
    c.style().size.height = px(12);
    return zoda::element::into_any(placed(div(), 0, 0, 400, 300).child(placed(div(), 5, 6, 100, 100).child(std::move(c))));
  });
  // The parent sits at 5, 6 and is larger than the canvas, so the canvas keeps its own 30 by 12
  // and takes the parent's origin.
  EXPECT_EQ(measured, box(5, 6, 30, 12));
  EXPECT_TRUE(painted);
}

TEST_F(CanvasDeferredTest, DeferredChildrenDrawLastByPriorityAndUnclipped) {
  // The blue box is queued before the red one but has priority 1 against the default 0, and the
  // gray box comes after both in the tree. The expected order gray, red, blue thus follows from
  // neither tree order nor queue order alone.
  open([&](Window&, App&) {
    auto clipped = placed(div(), 0, 0, 50, 50);
    clipped.style().overflow = zoda::style::PointRefinement<zoda::style::Overflow>{Overflow::Hidden, Overflow::Hidden};
    return zoda::element::into_any(
        placed(div(), 0, 0, 400, 300)
            .child(std::move(clipped)
                       .child(deferred(placed(div(), 10, 10, 100, 100, kBlue)).with_priority(1))
                       .child(deferred(placed(div(), 20, 20, 100, 100, kRed))))
            .child(placed(div(), 0, 0, 300, 200, kGray)));
  });
  std::vector<Seen> low = quads_of(kRed), high = quads_of(kBlue), normal = quads_of(kGray);
  ASSERT_EQ(low.size(), 1u);
  ASSERT_EQ(high.size(), 1u);
  ASSERT_EQ(normal.size(), 1u);
  EXPECT_LT(normal[0].order, low[0].order) << "after the tree that was painted later";
  EXPECT_LT(low[0].order, high[0].order) << "priority 0 first, 1 on top";
  EXPECT_EQ(high[0].bounds, box(10, 10, 100, 100)) << "laid out in place";
  // The ancestor is 50 by 50 and hides its overflow. A mask that included it could be at most 50
  // px wide, so anything above 50 shows that the clip was left behind.
  EXPECT_GT(high[0].mask.size.width.value, 50) << "not clipped by the 50 px ancestor";
  EXPECT_GT(low[0].mask.size.height.value, 50);
}

// Few draws are ordered in place and many by a general sort: both keep queue order within a
// priority.
TEST_F(CanvasDeferredTest, DeferredDrawsPaintByPriorityThenInQueueOrder) {
  // In the first case draws 1 and 3 have priority 0, draws 2 and 5 priority 1, and draws 0 and 4
  // priority 2, so the paint order must be 1, 3, 2, 5, 0, 4. With {5, 5, 5} nothing but queue
  // order decides.
  const std::vector<std::vector<uint64_t>> cases = {
      {2, 0, 1, 0, 2, 1},
      {5, 5, 5},
      {3, 2, 1, 0},
      {1, 0, 3, 0, 2, 1, 0, 3, 2, 1, 0, 0, 3, 1, 2, 0, 1, 3, 0, 2},  // more than a handful
  };
  for (const std::vector<uint64_t>& priorities : cases) {
    // The hue identifies a draw when quads_of looks for it later. The same index gives an equal
    // colour each time, and the longest case has 20 draws, so the hues stay distinct and below a
    // full turn; a case of more than 32 would need a larger divisor.
    auto colour = [](size_t i) { return zoda::hsla(static_cast<float>(i) / 32.0f, 1.0f, 0.5f, 1.0f); };
    // `priorities` refers into `cases`, which lives for the whole test, so the view function can
    // still run after this iteration. `colour` is a local of the loop body and is therefore
    // captured by copy.
    open([&priorities, colour](Window&, App&) {
      auto root = placed(div(), 0, 0, 400, 300);
      // All in one place, so that each draws over the ones before it.
      for (size_t i = 0; i < priorities.size(); ++i)
        root = std::move(root).child(
            deferred(placed(div(), 0, 0, 10, 10, colour(i))).with_priority(priorities[i]));
      return zoda::element::into_any(std::move(root));
    });
    // Lowest priority first, each priority in queue order.
    std::vector<size_t> expected;
    // One pass over the draws for each priority gives a stable order without a sort, so the
    // expectation does not lean on the kind of code it checks.
    for (uint64_t priority = 0; priority <= *std::max_element(priorities.begin(), priorities.end()); ++priority)
      for (size_t i = 0; i < priorities.size(); ++i)
        if (priorities[i] == priority) expected.push_back(i);
    std::vector<std::pair<DrawOrder, size_t>> painted;
    for (size_t i = 0; i < priorities.size(); ++i) {
      std::vector<Seen> seen = quads_of(colour(i));
      ASSERT_EQ(seen.size(), 1u) << "draw " << i << " of " << priorities.size();
      painted.emplace_back(seen[0].order, i);
    }
    // Pairs compare by draw order first, so the indices come out in the order they were painted.
    std::sort(painted.begin(), painted.end());
    std::vector<size_t> order;
    for (const auto& [draw_order, index] : painted) order.push_back(index);
    EXPECT_EQ(order, expected) << priorities.size() << " draws";
  }
}

TEST_F(CanvasDeferredTest, DeferredKeepsTheScrolledPosition) {
  ScrollHandle scroll;
  // A negative y moves the content up. The 400 px child overfills the 100 px scroller, so 30 px is
  // within the scroll range. The blue box, laid out at y 80, must then show at 80 - 30 = 50.
  scroll.set_offset(at(0, -30));
  open([&](Window&, App&) {
    auto scroller = placed(div().id("scroller"), 0, 0, 200, 100);
    scroller.style().overflow = zoda::style::PointRefinement<zoda::style::Overflow>{Overflow::Hidden, Overflow::Scroll};
    return zoda::element::into_any(placed(div(), 0, 0, 400, 300)
                                       .child(std::move(scroller)
                                                  .track_scroll(scroll)
                                                  .child(placed(div(), 0, 0, 200, 400))
                                                  .child(deferred(placed(div(), 0, 80, 150, 60, kBlue)))));
  });
  std::vector<Seen> shown = quads_of(kBlue);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].bounds, box(0, 50, 150, 60)) << "scrolled by 30 px";
  // The scroller is 100 px high and the box reaches down to 110, so a mask higher than 100 shows
  // that the scroller's clip does not apply although its offset does.
  EXPECT_GT(shown[0].mask.size.height.value, 100) << "not clipped by the scroller";
}

TEST(AnimationDescriptionTest, NewPlaysOnceLinearlyFromItsOwnStart) {
  zoda::Animation a(zoda::Duration::milliseconds(300));
  EXPECT_EQ(a.duration, zoda::Duration::milliseconds(300));
  EXPECT_TRUE(a.oneshot);
  EXPECT_FALSE(a.shared_clock);
  EXPECT_FALSE(a.frame_rate_cap.has_value());
  // Linear easing returns its input unchanged, so exact comparison is right. The 0.25 is the
  // telling value, as a curved easing can also start at 0 and end at 1.
  for (float t : {0.0f, 0.25f, 1.0f}) EXPECT_EQ((*a.easing)(t), t);
}

}  // namespace
}  // namespace zoda_div_test
