// The div element over real frames on the headless platform: interaction styles from the pointer,
// clicks and the drag threshold, listener order, the wheel and the scroll clamp at the next
// prepaint, the content extent, the hitbox rule, which elements keep state, scroll-to-child; and
// the clamp arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "div_fixture.h"

namespace zoda_div_test {
namespace {

TEST_F(DivFixture, HoverAndActiveStylesFollowThePointer) {
  open([](Window&, App&) {
    return zoda::element::into_any(placed(div(), 0, 0, 400, 300).child(
        placed(div().id("box"), 20, 20, 120, 40, kGray)
            .hover([](StyleRefinement s) { return with_bg(std::move(s), kBlue); })
            .active([](StyleRefinement s) { return with_bg(std::move(s), kRed); })));
  });
  const Bounds<Pixels> target = box(20, 20, 120, 40);
  EXPECT_EQ(color_at(target), kGray);
  move(30, 30);
  EXPECT_EQ(color_at(target), kBlue);
  press(30, 30);
  EXPECT_EQ(color_at(target), kRed) << "active lies over hover";
  release(30, 30);
  EXPECT_EQ(color_at(target), kBlue);
  move(300, 200);
  EXPECT_EQ(color_at(target), kGray);

  // After a key press the hover style hides until the pointer moves again.
  move(30, 30);
  send(zoda::KeyDownEvent{*zoda::platform::keystroke::Keystroke::parse("a"), false, false});
  EXPECT_EQ(color_at(target), kGray);
  move(31, 30);
  EXPECT_EQ(color_at(target), kBlue);
}

TEST_F(DivFixture, ClicksDragsAndPressesElsewhere) {
  std::vector<std::string> log;
  bool aux = false;
  open([&log, &aux](Window&, App&) {
    auto target = placed(div().id("box"), 20, 80, 120, 40, kGray)
                      .on_click([&log](const ClickEvent& click, Window&, App&) {
                        log.push_back("click " + std::to_string(click.click_count()));
                      })
                      .on_drag(7, [&log](const int& value, Point<Pixels> offset, Window&, App& app) {
                        log.push_back("drag " + std::to_string(value) + " at " + std::to_string(std::lround(offset.x.value)));
                        return app.new_entity<Preview>([](Context<Preview>&) { return Preview{}; });
                      });
    if (aux) (void)std::move(target).on_aux_click([&log](const ClickEvent&, Window&, App&) { log.push_back("aux"); });
    return zoda::element::into_any(placed(div(), 0, 0, 400, 300).child(std::move(target)));
  });

  // 2.0 px of travel is still a click; 2.01 px starts a drag and no click follows.
  move(30, 90);
  press(30, 90);
  move(32, 90);
  release(32, 90);
  press(30, 90);
  move(32.01f, 90);
  bool dragging = false;
  in_update([&](Window&, App& app) { dragging = app.active_drag().has_value(); });
  EXPECT_TRUE(dragging);
  release(32.01f, 90);
  in_update([&](Window&, App& app) { dragging = app.active_drag().has_value(); });
  EXPECT_FALSE(dragging) << "a release nobody takes ends the drag";
  // A press elsewhere released over the element, and a press released elsewhere: no click.
  press(300, 200);
  release(30, 90);
  press(30, 90);
  release(300, 200);
  // Without aux-click listeners a right press is not recorded; with one it is an aux click.
  press(30, 90, MouseButton::Right);
  release(30, 90, MouseButton::Right);
  aux = true;
  in_update([](Window& window, App&) { window.refresh(); });
  draw();
  press(30, 90, MouseButton::Right);
  release(30, 90, MouseButton::Left);
  // A primary press released with another button is still a click.
  press(30, 90);
  release(30, 90, MouseButton::Right);
  EXPECT_EQ(log, (std::vector<std::string>{"click 1", "drag 7 at 12", "aux", "click 1"}));
}

TEST_F(DivFixture, ListenersOfOneElementBubbleNewestFirstAndStopPropagation) {
  std::vector<std::string> log;
  bool stop_b = false;
  open([&](Window&, App&) {
    auto listener = [&log, &stop_b](std::string name) {
      return [&log, &stop_b, name](const zoda::MouseDownEvent&, Window&, App& app) {
        log.push_back(name);
        if (name == "b" && stop_b) app.stop_propagation();
      };
    };
    return zoda::element::into_any(placed(div(), 0, 0, 400, 300)
                                       .on_any_mouse_down(listener("outer"))
                                       .child(placed(div(), 10, 10, 100, 100)
                                                  .on_any_mouse_down(listener("a"))
                                                  .on_any_mouse_down(listener("b"))
                                                  .on_any_mouse_down(listener("c"))));
  });
  press(20, 20);
  release(20, 20);
  EXPECT_EQ(log, (std::vector<std::string>{"c", "b", "a", "outer"}));
  log.clear();
  stop_b = true;
  in_update([](Window& window, App&) { window.refresh(); });
  draw();
  press(20, 20);
  EXPECT_EQ(log, (std::vector<std::string>{"c", "b"}));
}

// 100 rows of 20 px in a 200 px tall list whose text lines are 20 px.
AnyElement scrolling_list(const ScrollHandle& handle) {
  auto list = placed(div().id("list").track_scroll(handle), 200, 20, 150, 200);
  list.style().overflow.y = Overflow::Scroll;
  list.style().text.line_height = px(20);
  for (int row = 0; row < 100; ++row) {
    Div item = div();
    item.style().size.height = px(20);
    item.style().background = zoda::style::Fill{zoda::Background::from(row % 2 ? kWhite : kGray)};
    (void)std::move(list).child(std::move(item));  // chained builders change the element in place
  }
  return zoda::element::into_any(placed(div(), 0, 0, 400, 300).child(std::move(list)));
}

TEST_F(DivFixture, WheelMovesTheOffsetAndTheNextPrepaintClampsIt) {
  ScrollHandle handle;
  open([handle](Window&, App&) { return scrolling_list(handle); });
  EXPECT_EQ(handle.max_offset().height.value, 1800.0f);

  move(250, 100);
  send(zoda::ScrollWheelEvent{at(250, 100), zoda::ScrollDelta::lines(0, -3), {}});
  EXPECT_EQ(handle.offset().y.value, -60.0f) << "three lines of 20 px";
  EXPECT_EQ(color_at(box(200, 20, 150, 20)), kWhite) << "row 3 is now at the top";

  // A diagonal pixel delta moves the scrolling axis only.
  send(zoda::ScrollWheelEvent{at(250, 100), zoda::ScrollDelta::pixels(3, -5), {}});
  EXPECT_EQ(handle.offset(), (Point<Pixels>{px(0), px(-65)}));
  // Deltas that are no number leave the offset alone.
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    send(zoda::ScrollWheelEvent{at(250, 100), zoda::ScrollDelta::pixels(0, bad), {}});
  EXPECT_EQ(handle.offset(), (Point<Pixels>{px(0), px(-65)}));

  // Past the end: the listener does not clamp, the next prepaint does.
  send(zoda::ScrollWheelEvent{at(250, 100), zoda::ScrollDelta::lines(0, -1000), {}});
  EXPECT_EQ(handle.offset().y.value, -1800.0f);
  // Outside the list nothing moves.
  send(zoda::ScrollWheelEvent{at(20, 280), zoda::ScrollDelta::lines(0, 5), {}});
  EXPECT_EQ(handle.offset().y.value, -1800.0f);

  // Scroll to child: Top puts row 10 at the top; Nearest on a visible child changes nothing;
  // an index past the children waits.
  handle.scroll_to_child(10, ScrollPlacement::Top);
  in_update([](Window& window, App&) { window.refresh(); });
  draw();
  EXPECT_EQ(handle.offset().y.value, -200.0f);
  handle.scroll_to_child(12, ScrollPlacement::Nearest);
  in_update([](Window& window, App&) { window.refresh(); });
  draw();
  EXPECT_EQ(handle.offset().y.value, -200.0f);
  handle.scroll_to_child(50, ScrollPlacement::Nearest);
  in_update([](Window& window, App&) { window.refresh(); });
  draw();
  EXPECT_EQ(handle.offset().y.value, -(50 * 20 + 20 - 200.0f)) << "bottom aligned";
  handle.scroll_to_child(500, ScrollPlacement::Top);
  in_update([](Window& window, App&) { window.refresh(); });
  draw();
  EXPECT_TRUE(handle.state()->borrow()->scroll_to_child.has_value());
}

TEST_F(DivFixture, AnAxisRestrictedElementKeepsATrackpadGestureOnItsFirstAxis) {
  ScrollHandle handle;
  open([handle](Window&, App&) {
    auto pane = placed(div().id("pane").track_scroll(handle), 0, 0, 200, 200);
    pane.style().overflow.x = Overflow::Scroll;
    pane.style().overflow.y = Overflow::Scroll;
    pane.style().restrict_scroll_to_axis = true;
    pane.style().allow_concurrent_scroll = true;
    Div content = div();
    content.style().size.width = px(1000);
    content.style().size.height = px(1000);
    (void)std::move(pane).child(std::move(content));
    return zoda::element::into_any(placed(div(), 0, 0, 400, 300).child(std::move(pane)));
  });
  move(100, 100);
  using zoda::TouchPhase;
  send(zoda::ScrollWheelEvent{at(100, 100), zoda::ScrollDelta::pixels(-1, -10), {}, TouchPhase::Started});
  send(zoda::ScrollWheelEvent{at(100, 100), zoda::ScrollDelta::pixels(-6, -10), {}, TouchPhase::Moved});
  EXPECT_EQ(handle.offset(), (Point<Pixels>{px(0), px(-20)})) << "the sideways drift of a vertical gesture is dropped";
  send(zoda::ScrollWheelEvent{at(100, 100), zoda::ScrollDelta::pixels(0, 0), {}, TouchPhase::Ended});
  // A wheel's lines are no gesture: with concurrent scrolling both axes move.
  send(zoda::ScrollWheelEvent{at(100, 100), zoda::ScrollDelta::lines(-1, -1), {}});
  EXPECT_LT(handle.offset().x.value, 0.0f);
  EXPECT_LT(handle.offset().y.value, -20.0f);
}

TEST_F(DivFixture, ContentSizeIsTheChildrenUnionAndOnlyListenersMakeHitboxes) {
  ScrollHandle handle;
  int variant = 0;
  open([handle, &variant](Window&, App&) {
    Div outer = placed(div().track_scroll(handle), 50, 50, 100, 100);
    outer.style().overflow.x = Overflow::Scroll;
    outer.style().overflow.y = Overflow::Scroll;
    // A child starts left of the others: the extent is 140 x 150, not the far corner.
    (void)std::move(outer).child(placed(div(), -10, 0, 50, 150)).child(placed(div(), 30, 20, 100, 10));
    auto leaf = placed(div().id("leaf"), 0, 0, 10, 10);
    auto style = [](StyleRefinement s) { return with_bg(std::move(s), kRed); };
    if (variant == 1) (void)std::move(leaf).active(style);
    if (variant == 2) (void)std::move(leaf).hover(style);
    if (variant == 3) (void)std::move(leaf).on_key_down([](const zoda::KeyDownEvent&, Window&, App&) {});
    if (variant == 4) (void)std::move(leaf).on_mouse_move([](const zoda::MouseMoveEvent&, Window&, App&) {});
    return zoda::element::into_any(std::move(outer).child(std::move(leaf)));
  });
  EXPECT_EQ(handle.max_offset(), (Size<Pixels>{px(40), px(50)}));
  // The scrolled element has one; the leaf only with a hover style or a pointer listener.
  const size_t expected[] = {1, 1, 2, 1, 2};
  for (variant = 0; variant < 5; ++variant) {
    in_update([](Window& window, App&) { window.refresh(); });
    draw();
    EXPECT_EQ(hitbox_count(), expected[variant]) << "variant " << variant;
  }
}

// An element keeps interaction state under its id only for what lasts between frames: an id
// alone (a name for tests or a scope for the ids below) costs no state.
TEST_F(DivFixture, OnlyWhatLastsBetweenFramesKeepsStateUnderAnId) {
  int variant = 0;
  open([&variant](Window&, App&) {
    auto leaf = placed(div().id("leaf"), 0, 0, 10, 10);
    auto style = [](StyleRefinement s) { return with_bg(std::move(s), kRed); };
    if (variant == 1) (void)std::move(leaf).on_mouse_move([](const zoda::MouseMoveEvent&, Window&, App&) {});
    if (variant == 2) (void)std::move(leaf).hover(style);
    if (variant == 3) (void)std::move(leaf).active(style);
    if (variant == 4) (void)std::move(leaf).on_click([](const ClickEvent&, Window&, App&) {});
    if (variant == 5) leaf.style().overflow.y = Overflow::Scroll;
    return zoda::element::into_any(placed(div(), 0, 0, 400, 300).child(std::move(leaf)));
  });
  const bool keeps[] = {false, false, true, true, true, true};
  for (variant = 0; variant < 6; ++variant) {
    in_update([](Window& window, App&) { window.refresh(); });
    draw();
    size_t states = 0;
    in_update([&](Window& window, App&) {
      for (const auto& [key, cell] : window.rendered_frame().element_states)
        states += key.type == zoda::type_id<zoda::element::interactivity::InteractiveElementState>();
    });
    EXPECT_EQ(states, keeps[variant] ? 1u : 0u) << "variant " << variant;
  }
}

// Without a scroll handle the offset lives in the element's state, and the clamp still needs the
// children's extent: a wheel far past the end stops with the last 20 px strip at the bottom.
TEST_F(DivFixture, AScrollingElementWithoutAHandleClampsToItsChildren) {
  open([](Window&, App&) {
    auto pane = placed(div().id("pane"), 0, 0, 100, 100);
    pane.style().overflow.y = Overflow::Scroll;
    Div content = placed(div(), 0, 0, 100, 300, kWhite);
    (void)std::move(content).child(placed(div(), 0, 280, 100, 20, kRed));
    return zoda::element::into_any(std::move(pane).child(std::move(content)));
  });
  EXPECT_EQ(color_at(box(0, 0, 100, 300)), kWhite) << "unscrolled";
  EXPECT_EQ(color_at(box(0, 280, 100, 20)), std::nullopt) << "the strip lies outside the pane";
  move(50, 50);
  send(zoda::ScrollWheelEvent{at(50, 50), zoda::ScrollDelta::lines(0, -1000), {}});
  refresh();
  EXPECT_EQ(color_at(box(0, 80, 100, 20)), kRed) << "clamped to 300 - 100";
  EXPECT_EQ(color_at(box(0, -200, 100, 300)), kWhite);
}

TEST_F(DivFixture, AGroupActiveStyleFollowsPressesOnTheGroupAndTheElementsOwnLiesOverIt) {
  // Press styles alone make no hitbox: each element listens to presses as well.
  auto listening = [](auto element) {
    return std::move(element).on_any_mouse_down([](const zoda::MouseDownEvent&, Window&, App&) {});
  };
  open([listening](Window&, App&) {
    return zoda::element::into_any(
        placed(div(), 0, 0, 400, 300)
            .child(placed(div().id("card").group("card"), 0, 0, 200, 200)
                       .child(placed(listening(div().id("with-both")), 10, 10, 50, 50, kGray)
                                  .group_active("card", [](StyleRefinement s) { return with_bg(std::move(s), kBlue); })
                                  .active([](StyleRefinement s) { return with_bg(std::move(s), kRed); }))
                       .child(placed(listening(div().id("inside")), 100, 10, 50, 50, kGray)
                                  .group_active("card", [](StyleRefinement s) { return with_bg(std::move(s), kGreen); })))
            .child(placed(listening(div().id("outside")), 300, 10, 50, 50, kGray)
                       .group_active("card", [](StyleRefinement s) { return with_bg(std::move(s), kWhite); })));
  });
  const Bounds<Pixels> both = box(10, 10, 50, 50), inside = box(100, 10, 50, 50), outside = box(300, 10, 50, 50);
  struct Case {
    float x, y;
    std::optional<Hsla> both, inside, outside;
  };
  const Case cases[] = {
      {150, 150, kBlue, kGreen, kGray},  // on the group, on neither element
      {20, 20, kRed, kGreen, kGray},     // on the element: its own active style wins
      {250, 250, kGray, kGray, kGray},   // off the group; the element outside the group has no group to follow
      {310, 20, kGray, kGray, kGray},
  };
  for (const Case& c : cases) {
    press(c.x, c.y);
    EXPECT_EQ(color_at(both), c.both) << c.x << "," << c.y;
    EXPECT_EQ(color_at(inside), c.inside) << c.x << "," << c.y;
    EXPECT_EQ(color_at(outside), c.outside) << c.x << "," << c.y;
    release(c.x, c.y);
    EXPECT_EQ(color_at(both), kGray);
    EXPECT_EQ(color_at(inside), kGray);
  }
}

// Records the innermost image cache the window offers in each phase.
struct CacheProbe : zoda::element::ElementDefaults {
  using RequestLayoutState = zoda::element::NoState;
  using PrepaintState = zoda::element::NoState;
  std::vector<std::string>* seen = nullptr;

  void note(const char* phase, const Window& w) {
    const zoda::element::img::AnyImageCache* cache = w.image_cache();
    seen->push_back(std::string(phase) + (cache ? " " + std::to_string(cache->entity.entity_id().index) : " none"));
  }
  std::pair<zoda::layout_engine::LayoutId, zoda::element::NoState> request_layout(
      const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, Window& w, App& a) {
    note("layout", w);
    return {w.request_layout(zoda::style::Style{}, {}, a), {}};
  }
  zoda::element::NoState prepaint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*,
                                  Bounds<Pixels>, zoda::element::NoState&, Window& w, App&) {
    note("prepaint", w);
    return {};
  }
  void paint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, Bounds<Pixels>,
             zoda::element::NoState&, zoda::element::NoState&, Window& w, App&) {
    note("paint", w);
  }
};

struct FakeImageCache {};

TEST_F(DivFixture, ADivsImageCacheServesItsChildrenInEveryPhaseAndOnlyThem) {
  std::vector<std::string> seen;
  std::optional<zoda::Entity<FakeImageCache>> cache;
  int asked = 0;
  open([&](Window&, App& app) {
    if (!cache) cache = app.new_entity<FakeImageCache>([](Context<FakeImageCache>&) { return FakeImageCache{}; });
    return zoda::element::into_any(
        placed(div(), 0, 0, 400, 300)
            .child(placed(div(), 0, 0, 100, 100)
                       .image_cache([&](Window&, App&) {
                         ++asked;
                         using Cache = zoda::element::img::AnyImageCache;
                         auto nothing = [](const zoda::Resource&, Window&, App&) {
                           return std::optional<zoda::element::img::ImageResult>();
                         };
                         return Cache{cache->any(), zoda::make_rc<Cache::Load>(nothing)};
                       })
                       .child(zoda::element::into_any(CacheProbe{{}, &seen})))
            .child(zoda::element::into_any(CacheProbe{{}, &seen})));
  });
  seen.clear();
  asked = 0;
  refresh();  // one frame
  std::string id = std::to_string(cache->entity_id().index);
  EXPECT_EQ(seen, (std::vector<std::string>{"layout " + id, "layout none", "prepaint " + id, "prepaint none",
                                            "paint " + id, "paint none"}));
  EXPECT_EQ(asked, 3);
}

TEST(DivScrollClamp, LargestOffsetRoundsAndSnapsPadding) {
  using zoda::element::scroll_handle::max_scroll_offset;
  struct Case {
    float content_height;
    float padding;  // top and bottom
    float scale;
    float expected;
  };
  const Case cases[] = {
      {50, 0, 1, 0},          // content smaller than the element
      {100.004f, 0, 1, 0},    // rounded to two decimals
      {100.3f, 0, 1, 0.3f},
      {100, 10.3f, 2, 21},    // 20.6 device pixels snap to 21: 10.5 px per edge
      {100, 10.25f, 2, 20},   // 20.5 device pixels snap toward zero: 10 px per edge
  };
  for (const Case& c : cases) {
    Size<Pixels> max = max_scroll_offset({px(100), px(c.content_height)},
                                         zoda::Edges<Pixels>{px(c.padding), px(0), px(c.padding), px(0)},
                                         {px(100), px(100)}, c.scale);
    EXPECT_NEAR(max.height.value, c.expected, 1e-4) << c.content_height << " " << c.padding;
    EXPECT_EQ(max.width.value, 0.0f);
  }
}

}  // namespace
}  // namespace zoda_div_test
