// What decides whether a stored pointer listener runs: the button, phase and hover filters of
// an element's press listeners, the bounds test of a press outside (right and bottom edges lie
// outside) and its silence while a prompt shows, a move listener that gives up a pending press,
// the hover listener's report at paint time, and window listeners that see one event type.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "div_fixture.h"
#include "zoda/element/any_element.h"
#include "zoda/style/style.h"

namespace zoda_div_test {
namespace {

using zoda::DispatchPhase;
using zoda::MouseDownEvent;
using zoda::MouseMoveEvent;

struct Nothing : zoda_test::DrawsNothing<Nothing> {};

MouseDownEvent down_at(float x, float y, MouseButton button = MouseButton::Left) {
  return MouseDownEvent{button, at(x, y), {}, 1};
}

TEST_F(DivFixture, ARightButtonListenerTakesOnlyRightPressesOverItInTheBubblePhase) {
  std::vector<std::string> log;
  open([&log](Window&, App&) {
    return zoda::element::into_any(
        placed(div(), 0, 0, 400, 300)
            .child(placed(div().id("target"), 20, 20, 100, 40, kGray)
                       .on_mouse_down(MouseButton::Right, [&log](const MouseDownEvent& e, Window&, App&) {
                         log.push_back(std::to_string(int(e.position.x.value)));
                       })));
  });
  struct Case {
    MouseDownEvent press;
    bool fires;
  };
  const Case cases[] = {
      {down_at(30, 30, MouseButton::Right), true},
      {down_at(31, 30, MouseButton::Left), false},
      {down_at(32, 30, MouseButton::Middle), false},
      {down_at(200, 200, MouseButton::Right), false},  // not hovered
  };
  for (const Case& c : cases) {
    log.clear();
    dispatch(c.press);
    dispatch(zoda::MouseUpEvent{c.press.button, c.press.position, {}, 1});
    EXPECT_EQ(log.size(), c.fires ? 1u : 0u) << c.press.position.x.value;  // once: never in the capture phase
  }
}

TEST_F(DivFixture, APressOutsideCountsTheRightAndBottomEdgesOutsideAndIsSilentUnderAPrompt) {
  int outside = 0;
  open([&outside](Window&, App&) {
    return zoda::element::into_any(
        placed(div(), 0, 0, 400, 300)
            .child(placed(div().id("menu"), 20, 20, 100, 40, kGray).on_mouse_down_out([&outside](const MouseDownEvent&,
                                                                                                 Window&, App&) {
              ++outside;
            })));
  });
  struct Case {
    float x, y;
    bool fires;
  };
  const Case cases[] = {
      {20, 30, false},      // left edge
      {30, 20, false},      // top edge
      {119.5, 59.5, false}, // just inside the bottom right corner
      {120, 30, true},      // right edge
      {30, 60, true},       // bottom edge
      {19.9f, 30, true},
      {300, 200, true},
  };
  for (const Case& c : cases) {
    outside = 0;
    dispatch(down_at(c.x, c.y));
    dispatch(zoda::MouseUpEvent{MouseButton::Left, at(c.x, c.y), {}, 1});
    EXPECT_EQ(outside, c.fires ? 1 : 0) << c.x << "," << c.y;
  }

  // A prompt over the window takes presses outside to itself.
  in_update([](Window& window, App& app) {
    window.set_prompt(zoda::AnyView(app.new_entity<Nothing>([](Context<Nothing>&) { return Nothing{}; })));
  });
  draw();
  outside = 0;
  dispatch(down_at(300, 200));
  EXPECT_EQ(outside, 0);
  in_update([](Window& window, App&) { window.set_prompt(std::nullopt); });
  draw();
  dispatch(down_at(300, 200));
  EXPECT_EQ(outside, 1);
}

// A text field's pending press: given up once the pointer moved more than 4 px from it,
// horizontally plus vertically.
TEST_F(DivFixture, APendingPressSurvivesFourPixelsOfMovementAndNotMore) {
  auto pending = std::make_shared<std::optional<Point<Pixels>>>();
  open([pending](Window&, App&) {
    return zoda::element::into_any(
        placed(div(), 0, 0, 400, 300)
            .child(placed(div().id("field"), 20, 20, 200, 40, kGray)
                       .on_mouse_down(MouseButton::Left,
                                      [pending](const MouseDownEvent& e, Window&, App&) { *pending = e.position; })
                       .on_mouse_move([pending](const MouseMoveEvent& e, Window&, App&) {
                         if (!*pending) return;
                         float moved = std::fabs(e.position.x.value - (*pending)->x.value) +
                                       std::fabs(e.position.y.value - (*pending)->y.value);
                         if (moved > 4) pending->reset();
                       })));
  });
  struct Case {
    float dx, dy;
    bool survives;
  };
  const Case cases[] = {{4, 0, true}, {2, 2, true}, {0, -4, true}, {3, 1.5f, false}, {4.01f, 0, false}, {-5, 0, false}};
  for (const Case& c : cases) {
    dispatch(down_at(100, 40));
    ASSERT_TRUE(pending->has_value());
    dispatch(MouseMoveEvent{at(100 + c.dx, 40 + c.dy), MouseButton::Left, {}});
    EXPECT_EQ(pending->has_value(), c.survives) << c.dx << "," << c.dy;
    dispatch(zoda::MouseUpEvent{MouseButton::Left, at(100 + c.dx, 40 + c.dy), {}, 1});
    pending->reset();
  }
}

// The hover state seen at paint is reported in a deferred update only if it still differs from
// the reported one then: a move that reported it first leaves nothing to report.
TEST_F(DivFixture, TheHoverReportOfAPaintIsDroppedWhenAMoveReportedItFirst) {
  std::vector<std::string> log;
  open([&log](Window&, App&) {
    return zoda::element::into_any(placed(div(), 0, 0, 400, 300)
                                       .child(placed(div().id("hover"), 20, 20, 100, 40, kGray)
                                                  .on_hover([&log](bool hovered, Window&, App&) {
                                                    log.push_back(hovered ? "in" : "out");
                                                  })));
  });
  dispatch(MouseMoveEvent{at(300, 200), std::nullopt, {}});
  // Placed under the pointer without a move: the paint sees it hovered, and a move in the same
  // update reports it before the deferred report runs.
  in_update([](Window& window, App& app) {
    (void)window.dispatch_event(MouseMoveEvent{at(30, 30), std::nullopt, {}}, app);
    window.draw(app).clear(app);
    (void)window.dispatch_event(MouseMoveEvent{at(31, 30), std::nullopt, {}}, app);
  });
  EXPECT_EQ(log, std::vector<std::string>{"in"});
  draw();
  EXPECT_EQ(log, std::vector<std::string>{"in"});
}

// Between two adjacent elements the one the pointer left hears it before the one it entered, in
// either direction and whichever painted first, from a move and from a paint that slides them
// under a still pointer.
TEST_F(DivFixture, HoverLeavesComeBeforeHoverEnters) {
  std::vector<std::string> log;
  float shift = 0;
  open([&log, &shift](Window&, App&) {
    auto square = [&log](const char* name, float x) {
      return placed(div().id(name), x, 20, 50, 50, kGray).on_hover([&log, name](bool hovered, Window&, App&) {
        log.push_back(std::string(name) + (hovered ? " in" : " out"));
      });
    };
    return zoda::element::into_any(placed(div(), 0, 0, 400, 300).child(square("A", 20 + shift)).child(square("B", 70 + shift)));
  });
  dispatch(MouseMoveEvent{at(30, 30), std::nullopt, {}});
  EXPECT_EQ(log, std::vector<std::string>{"A in"});
  log.clear();
  dispatch(MouseMoveEvent{at(80, 30), std::nullopt, {}});  // into B, painted after A
  EXPECT_EQ(log, (std::vector<std::string>{"A out", "B in"}));
  log.clear();
  dispatch(MouseMoveEvent{at(60, 30), std::nullopt, {}});  // back into A
  EXPECT_EQ(log, (std::vector<std::string>{"B out", "A in"}));
  dispatch(MouseMoveEvent{at(80, 30), std::nullopt, {}});
  log.clear();
  shift = 50;  // A, painted first, slides under the pointer and pushes B on
  in_update([](Window& window, App&) { window.refresh(); });
  draw();
  EXPECT_EQ(log, (std::vector<std::string>{"B out", "A in"}));
}

// An element that keeps a shared flag of whether the pointer is inside its bounds, through a
// window listener of moves, and asks every window to redraw only when the flag changes (the
// toast stack's rule).
struct HoverArea : zoda::element::ElementDefaults {
  using RequestLayoutState = zoda::element::NoState;
  using PrepaintState = zoda::element::NoState;
  std::shared_ptr<bool> hovered;
  std::shared_ptr<int> calls;

  std::pair<zoda::layout_engine::LayoutId, zoda::element::NoState> request_layout(const zoda::GlobalElementId*,
                                                                                  const zoda::inspector::InspectorElementId*,
                                                                                  Window& w, App& a) {
    zoda::style::Style style;
    style.position = zoda::style::Position::Absolute;
    style.inset.left = px(200);
    style.inset.top = px(100);
    style.size = {px(100), px(100)};
    return {w.request_layout(style, {}, a), {}};
  }
  zoda::element::NoState prepaint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*,
                                  Bounds<Pixels>, zoda::element::NoState&, Window&, App&) {
    return {};
  }
  void paint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, Bounds<Pixels> bounds,
             zoda::element::NoState&, zoda::element::NoState&, Window& w, App&) {
    w.on_mouse_event<MouseMoveEvent>([flag = hovered, calls = calls, bounds](const MouseMoveEvent& e, DispatchPhase phase,
                                                                             Window&, App& app) {
      if (phase != DispatchPhase::Bubble) return;
      ++*calls;
      bool inside = bounds.contains(e.position);
      if (std::exchange(*flag, inside) != inside) app.refresh_windows();
    });
  }
};

TEST_F(DivFixture, AWindowListenerSeesOnlyItsEventTypeAndRedrawsOnlyWhenThePointerCrossesItsBounds) {
  auto hovered = std::make_shared<bool>(false);
  auto calls = std::make_shared<int>(0);
  open([hovered, calls](Window&, App&) {
    return zoda::element::into_any(placed(div(), 0, 0, 400, 300).child(zoda::element::into_any(HoverArea{{}, hovered, calls})));
  });
  auto refreshing = [&] {
    bool is = false;
    in_update([&](Window& window, App&) { is = window.is_refreshing(); });
    return is;
  };
  struct Step {
    zoda::PlatformInput input;
    int calls;
    bool redraws;
  };
  const Step steps[] = {
      {MouseMoveEvent{at(10, 10), std::nullopt, {}}, 1, false},
      {MouseMoveEvent{at(250, 150), std::nullopt, {}}, 1, true},   // in
      {MouseMoveEvent{at(260, 150), std::nullopt, {}}, 1, false},  // still in
      {down_at(260, 150), 0, false},                                // another event type
      {zoda::MouseUpEvent{MouseButton::Left, at(260, 150), {}, 1}, 0, false},
      {MouseMoveEvent{at(350, 150), std::nullopt, {}}, 1, true},   // out
      {MouseMoveEvent{at(360, 150), std::nullopt, {}}, 1, false},
  };
  for (const Step& step : steps) {
    *calls = 0;
    draw();
    dispatch(step.input);
    EXPECT_EQ(*calls, step.calls);
    EXPECT_EQ(refreshing(), step.redraws);
  }
}

}  // namespace
}  // namespace zoda_div_test
