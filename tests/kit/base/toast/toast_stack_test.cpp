// Toast stacks in a headless window on the virtual clock: the pile's height and every card's
// place, narrowing and hiding for piles that grow down and up, collapsed and expanded; a toast
// not measured yet; the pointer's zone with its half-open edges; focus inside the stack; frames
// that stop once the springs settle; toasts as alerts; and the pile closing, its timers running
// again, when the pointer leaves the window or the window stops being active.
#include "kit/base/toast/toast_stack.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../motion/motion_window.h"
#include "kit/base/element_ext.h"
#include "kit/base/toast/toast_manager.h"
#include "zoda/accessibility/tree.h"
#include "zoda/base/color.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/platform/input.h"
#include "zoda/scene/scene.h"
#include "zoda/window/frame/frame.h"
#include "zoda_test/platform.h"

namespace kit_toast_stack_test {
namespace {

using dedo_rive::Toast;
using dedo_rive::ToastManager;
using dedo_rive::ToastStack;
using dedo_rive::ToastStackCells;
using zoda::App;
using zoda::Bounds;
using zoda::Duration;
using zoda::ElementId;
using zoda::Pixels;
using zoda::px;
using zoda::Window;

Duration ms(int64_t n) { return Duration::milliseconds(n); }

// The stack's box in the window.
constexpr float kLeft = 50;
constexpr float kTop = 20;
constexpr float kWidth = 300;
constexpr float kHidden = -1;  // a card that is not drawn

// Each card has a colour of its own, so the rendered frame tells where each one is.
zoda::Hsla colour_of(char key) {
  static const uint32_t kColours[] = {0xff0000, 0x00ff00, 0x0000ff, 0xffff00, 0x00ffff, 0xff00ff};
  return zoda::color::rgb(kColours[(key - 'a') % 6]).to_hsla();
}

// A card as drawn: its place from the stack's corner, its size and its alpha.
struct Card {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  float alpha = 0;
};

struct ToastScene : kit_motion_test::MotionWindow {
  ToastStackCells cells;
  std::vector<std::pair<char, float>> toasts;  // key and card height, oldest first
  uint8_t placement = 1;
  std::optional<zoda::FocusHandle> focus;
  std::vector<Bounds<Pixels>> stack_bounds;  // the stack's box at every prepaint
  bool drawn = true;                         // false: the window shows no stack

  void show() {
    open([this](Window&, App&) {
      if (!drawn) return zoda::element::into_any_element(zoda::div().size_full());
      ToastStack stack = focus ? ToastStack(ElementId("toasts"), cells).focus_handle(*focus)
                               : ToastStack(ElementId("toasts"), cells);
      stack.placement = placement;
      for (const auto& [key, height] : toasts) {
        Toast card(ElementId("card"));
        card.w_full();
        card.style().size.height = px(height);
        card.style().background = zoda::style::Fill{zoda::Background::from(colour_of(key))};
        stack.add_item(ElementId(std::string(1, key)), std::move(card));
      }
      // The stack's box takes the stack's height: its probe reads the pile's drawn height.
      zoda::Div box = zoda::div();
      box.style().position = zoda::style::Position::Absolute;
      box.style().inset.left = px(kLeft);
      box.style().inset.top = px(kTop);
      box.style().size.width = px(kWidth);
      std::vector<Bounds<Pixels>>* out = &stack_bounds;
      zoda::Div measured = dedo_rive::on_prepaint(
          std::move(box).child(std::move(stack)),
          [out](Bounds<Pixels> bounds, Window&, App&) { out->push_back(bounds); });
      return zoda::element::into_any_element(zoda::div().size_full().child(std::move(measured)));
    });
    t.platform_window(*handle).simulate_resize({px(400), px(400)}, 1.0f);
    t.run_until_parked();
    draw();
    settle();
  }

  // Frames `step` apart until the window asks for none; answers how many were drawn.
  size_t settle(Duration step = ms(16)) {
    size_t frames = 0;
    while (after(step)) {
      if (++frames > 500) {
        ADD_FAILURE() << "the stack never settled";
        break;
      }
    }
    return frames;
  }
  void move_to(float x, float y) {
    (void)t.platform_window(*handle).simulate_input(zoda::MouseMoveEvent{{px(x), px(y)}, std::nullopt, {}});
    t.run_until_parked();
  }
  float stack_height() const { return stack_bounds.empty() ? -1.0f : stack_bounds.back().size.height.value; }
  std::map<char, Card> cards() {
    std::map<char, Card> found;
    in_window([&](Window& window, App&) {
      for (const zoda::scene::Quad& q : window.rendered_frame().scene.quads()) {
        for (const auto& [key, height] : toasts) {
          const zoda::Hsla want = colour_of(key);
          const zoda::Hsla& got = q.background.solid;
          if (got.h == want.h && got.s == want.s && got.l == want.l)
            found[key] = Card{q.bounds.origin.x.value - kLeft, q.bounds.origin.y.value - kTop,
                              q.bounds.size.width.value, q.bounds.size.height.value, got.a};
        }
      }
    });
    return found;
  }
  // The cards' tops, oldest first (kHidden for one not drawn).
  std::vector<float> tops() {
    std::map<char, Card> drawn = cards();
    std::vector<float> out;
    for (const auto& [key, height] : toasts) out.push_back(drawn.contains(key) ? drawn[key].y : kHidden);
    return out;
  }
  void four_toasts() { toasts = {{'a', 60}, {'b', 60}, {'c', 60}, {'d', 60}}; }
};

struct PileCase {
  const char* name;
  size_t count;
  uint8_t placement;
  bool hovered;
  float height;
  std::vector<float> tops;    // oldest first
  std::vector<float> insets;  // on each side
};

TEST(ToastStack, PilesOfSixtyPixelToastsStandWhereTheyBelong) {
  const std::vector<PileCase> cases = {
      {"no toast", 0, 1, false, 0, {}, {}},
      {"one toast", 1, 1, false, 60, {0}, {0}},
      {"one toast, hovered", 1, 1, true, 60, {0}, {0}},
      // The oldest lies behind the third level: not drawn.
      {"four toasts", 4, 1, false, 102, {kHidden, 28, 14, 0}, {15, 15, 7.5f, 0}},
      {"four toasts, hovered", 4, 1, true, 282, {222, 148, 74, 0}, {0, 0, 0, 0}},
      {"four toasts growing up", 4, 3, false, 102, {kHidden, 14, 28, 42}, {15, 15, 7.5f, 0}},
      {"four toasts growing up, hovered", 4, 3, true, 282, {0, 74, 148, 222}, {0, 0, 0, 0}},
  };
  for (const PileCase& c : cases) {
    SCOPED_TRACE(c.name);
    ToastScene s;
    s.set_reduce_motion(true);  // every spring is on its target at once
    s.placement = c.placement;
    for (size_t i = 0; i < c.count; ++i) s.toasts.emplace_back(static_cast<char>('a' + i), 60.0f);
    s.show();
    if (c.hovered) {
      s.move_to(kLeft + 10, kTop + 10);
      s.settle();
    }
    EXPECT_EQ(*s.cells.hovered, c.hovered);
    EXPECT_EQ(s.stack_height(), c.height);
    EXPECT_EQ(s.tops(), c.tops);
    std::map<char, Card> drawn = s.cards();
    for (size_t i = 0; i < c.count; ++i) {
      const char key = static_cast<char>('a' + i);
      if (!drawn.contains(key)) continue;
      SCOPED_TRACE(std::string(1, key));
      // Layout snaps edges to whole pixels.
      EXPECT_NEAR(drawn[key].x, c.insets[i], 0.5f);
      EXPECT_NEAR(drawn[key].width, kWidth - 2 * c.insets[i], 1.0f);
      EXPECT_EQ(drawn[key].alpha, 1.0f);
    }
  }
}

TEST(ToastStack, AToastNotMeasuredYetCountsNothingUntilItsFirstMeasurement) {
  ToastScene s;
  s.set_reduce_motion(true);
  s.toasts = {{'a', 60}, {'b', 60}};
  s.show();
  s.move_to(kLeft + 10, kTop + 10);
  s.settle();
  ASSERT_EQ(s.tops(), (std::vector<float>{74, 0}));

  s.toasts.emplace_back('c', 60);
  ASSERT_TRUE(s.redraw());
  EXPECT_EQ(s.tops(), (std::vector<float>{88, 14, 0})) << "the new toast counts 0 px in its first frame";
  EXPECT_TRUE(s.frame()) << "its measurement asks for the next frame";
  EXPECT_EQ(s.tops(), (std::vector<float>{148, 74, 0}));
  EXPECT_FALSE(s.frame());
}

TEST(ToastStack, ThePointersZoneHasHalfOpenEdgesAndGrowsWithThePile) {
  ToastScene s;
  s.set_reduce_motion(true);
  s.four_toasts();
  s.show();
  struct Move {
    float x;
    float y;
    bool hovered;
    float height;
  } moves[] = {
      {kLeft - 1, kTop + 10, false, 102},
      {kLeft, kTop, true, 282},  // the left and top edges are inside
      {kLeft + kWidth, kTop + 10, false, 102},  // the right edge is outside
      {kLeft + 10, kTop + 102, false, 102},     // the collapsed pile's bottom edge is outside
      {kLeft + 10, kTop + 101.5f, true, 282},
      {kLeft + 10, kTop + 281.5f, true, 282},  // open, the whole stack keeps it open
      {kLeft + 10, kTop + 282, false, 102},
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(testing::Message() << "move to " << m.x << ", " << m.y);
    s.move_to(m.x, m.y);
    s.settle();
    EXPECT_EQ(*s.cells.hovered, m.hovered);
    EXPECT_EQ(s.stack_height(), m.height);
  }
}

// A toast pushed again becomes the newest: every card keeps its own springs and its own measured
// height through the new order, so each glides from where it stood. Frames drawn while the pile
// rests keep its springs too, though they need not ask them for the targets they rest on.
TEST(ToastStack, ReorderedToastsKeepTheirOwnSpringsAndHeights) {
  ToastScene s;
  s.toasts = {{'a', 40}, {'b', 60}, {'c', 50}};
  s.show();
  ASSERT_EQ(s.tops(), (std::vector<float>{28, 14, 0}));
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(s.redraw());
    EXPECT_FALSE(s.frame()) << "a resting pile drawn again asks no frame";
  }
  ASSERT_EQ(s.tops(), (std::vector<float>{28, 14, 0}));

  s.toasts = {{'b', 60}, {'c', 50}, {'a', 40}};
  ASSERT_TRUE(s.redraw());
  EXPECT_EQ(s.tops(), (std::vector<float>{14, 0, 28})) << "a new target moves a card from the next frame on";
  s.settle();
  EXPECT_EQ(s.tops(), (std::vector<float>{28, 14, 0}));

  s.move_to(kLeft + 10, kTop + 10);
  s.settle();
  EXPECT_EQ(s.tops(), (std::vector<float>{118, 54, 0})) << "expanded by each toast's own height";
  EXPECT_EQ(s.stack_height(), 178);
}

// A stack left out of a frame loses its springs; drawn again, it starts at rest where it stands
// and still glides to a new target.
TEST(ToastStack, AStackLeftOutOfAFrameStartsAgainAtRest) {
  ToastScene s;
  s.toasts = {{'a', 60}, {'b', 60}, {'c', 60}};
  s.show();
  ASSERT_EQ(s.tops(), (std::vector<float>{28, 14, 0}));
  s.drawn = false;
  ASSERT_TRUE(s.redraw());
  s.drawn = true;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(s.redraw());
  EXPECT_FALSE(s.frame());
  ASSERT_EQ(s.tops(), (std::vector<float>{28, 14, 0}));

  s.toasts = {{'b', 60}, {'c', 60}, {'a', 60}};
  ASSERT_TRUE(s.redraw());
  EXPECT_EQ(s.tops(), (std::vector<float>{14, 0, 28}));
  EXPECT_GT(s.settle(), 5u) << "the cards glide to their new places";
  EXPECT_EQ(s.tops(), (std::vector<float>{28, 14, 0}));
}

TEST(ToastStack, FocusInsideTheStackKeepsThePileOpen) {
  ToastScene s;
  s.set_reduce_motion(true);
  s.four_toasts();
  s.focus = s.t.update([](App& app) { return app.focus_handle(); });
  s.show();
  EXPECT_FALSE(s.cells.paused());

  s.in_window([&](Window& window, App&) { window.focus(*s.focus); });
  s.settle();
  EXPECT_TRUE(*s.cells.focused);
  EXPECT_TRUE(s.cells.paused());
  EXPECT_EQ(s.stack_height(), 282);

  s.in_window([](Window& window, App&) { window.blur(); });
  s.settle();
  EXPECT_FALSE(*s.cells.focused);
  EXPECT_EQ(s.stack_height(), 102);
}

TEST(ToastStack, ASettledStackAsksForNoFrames) {
  ToastScene s;
  s.four_toasts();
  s.show();  // the toasts glide to their places once measured, then rest
  EXPECT_EQ(s.tops(), (std::vector<float>{kHidden, 28, 14, 0}));
  EXPECT_FALSE(s.frame());
  EXPECT_FALSE(s.after(ms(1000)));

  s.move_to(kLeft + 10, kTop + 10);
  const size_t opening = s.settle();
  EXPECT_GT(opening, 5u) << "the pile opens over several frames";
  EXPECT_LT(opening, 100u);
  EXPECT_EQ(s.stack_height(), 282);
  EXPECT_EQ(s.tops(), (std::vector<float>{222, 148, 74, 0}));
  EXPECT_FALSE(s.after(ms(1000)));
  // Moving over the open pile changes nothing, and draws nothing.
  s.move_to(kLeft + 20, kTop + 200);
  EXPECT_FALSE(s.frame());
  s.in_window([](Window& window, App&) { EXPECT_FALSE(window.needs_frame()); });
}

TEST(ToastStack, EachToastIsAnAlertForAssistiveTechnology) {
  ToastScene s;
  s.toasts = {{'a', 60}, {'b', 60}};
  s.show();
  (void)s.t.platform_window(*s.handle).simulate_a11y_activation();
  s.t.run_until_parked();
  s.draw();
  const auto& updates = s.t.platform_window(*s.handle).a11y_updates();
  ASSERT_FALSE(updates.empty());
  const auto& update = updates.back().downcast<zoda::accessibility::TreeUpdate>();
  size_t alerts = 0;
  for (const auto& [id, node] : update.nodes) alerts += node.role == zoda::accessibility::Role::Alert;
  EXPECT_EQ(alerts, 2u);
}

// The pile's owner: toasts from a manager, ticked with the stack's pause.
struct OwnedPile : ToastScene {
  ToastManager<char, int> manager{Duration{}, ms(200)};

  void push_four() {
    four_toasts();
    t.update([&](App& app) {
      for (const auto& [key, height] : toasts) manager.push(app, key, 0, Duration::seconds(4));
    });
  }
  void tick() {
    t.update([&](App& app) { (void)manager.tick(app, cells.paused()); });
  }
  Duration remaining(char key) const {
    for (const auto& toast : manager.toasts)
      if (toast.key == key) return toast.remaining.value_or(Duration{});
    return Duration{};
  }
};

TEST(ToastStack, ThePileClosesAndItsTimersRunWhenThePointerLeavesTheWindowOrTheWindowGoesInactive) {
  struct Case {
    const char* name;
    std::function<void(zoda_test::TestPlatformWindow&)> leave;
  } cases[] = {
      {"the pointer leaves the window", [](zoda_test::TestPlatformWindow& w) { w.simulate_hover(false); }},
      {"the window goes inactive", [](zoda_test::TestPlatformWindow& w) { w.simulate_activation(false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedPile s;
    s.set_reduce_motion(true);
    s.push_four();
    s.show();
    s.tick();  // shown at once
    zoda_test::TestPlatformWindow& native = s.t.platform_window(*s.handle);
    native.simulate_activation(true);
    native.simulate_hover(true);
    s.move_to(kLeft + 10, kTop + 10);
    // From here the clock moves only where the test says.
    s.settle(Duration{});
    ASSERT_EQ(s.stack_height(), 282);
    s.t.advance_clock(Duration::seconds(1));
    s.tick();
    EXPECT_EQ(s.remaining('a'), Duration::seconds(4)) << "hovered, the timers stand still";

    // No pointer move tells the pile: the window does.
    c.leave(native);
    s.t.run_until_parked();
    s.settle(Duration{});
    EXPECT_FALSE(*s.cells.hovered);
    EXPECT_EQ(s.stack_height(), 102);
    s.t.advance_clock(Duration::seconds(1));
    s.tick();
    EXPECT_EQ(s.remaining('a'), Duration::seconds(3));
  }
}

}  // namespace
}  // namespace kit_toast_stack_test
