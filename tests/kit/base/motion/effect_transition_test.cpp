// Enter and exit effects in a headless window: the box they move and fade as the one-shot
// animation runs with the default easing, a later effect of a kind winning over an earlier one,
// and reduced motion showing the end in the first frame.
#include <gtest/gtest.h>

#include <optional>

#include "kit/base/motion/animation.h"
#include "kit/base/motion/effect_transition.h"
#include "motion_window.h"
#include "zoda/base/color.h"
#include "zoda/elements/div_element.h"
#include "zoda/scene/scene.h"
#include "zoda/window/frame/frame.h"

namespace kit_motion_effect_test {
namespace {

using dedo_rive::animation::EffectTransition;
using kit_motion_test::MotionWindow;
using zoda::App;
using zoda::Duration;
using zoda::Window;

Duration ms(int64_t n) { return Duration::milliseconds(n); }

const zoda::Hsla kRed = zoda::color::rgb(0xff0000).to_hsla();

struct EffectScene : MotionWindow {
  // The red box's quad in the rendered frame: its left edge and its alpha.
  struct Shown {
    float x = 0;
    float y = 0;
    float alpha = 0;
  };

  void show() {
    open([](Window&, App&) {
      zoda::Div box = zoda::div();
      box.style().size.width = zoda::px(20);
      box.style().size.height = zoda::px(20);
      box.style().background = zoda::style::Fill{zoda::Background::from(kRed)};
      // Insets move a box inside its parent.
      return zoda::element::into_any(zoda::div().child(EffectTransition(ms(200))
                                                           .slide_x(0, 50)
                                                           .fade(0.2f, 1)
                                                           .slide_x(10, 100)  // the later slide wins
                                                           .slide_y(30, 0)
                                                           .apply(std::move(box), "effect")));
    });
  }
  std::optional<Shown> shown() {
    std::optional<Shown> found;
    in_window([&](Window& window, App&) {
      for (const zoda::scene::Quad& quad : window.rendered_frame().scene.quads())
        if (quad.background.solid.h == kRed.h && quad.background.solid.s == kRed.s && quad.background.solid.l == kRed.l)
          found = Shown{quad.bounds.origin.x.value, quad.bounds.origin.y.value, quad.background.solid.a};
    });
    return found;
  }
};

// The box stands at (x, y) with alpha `alpha` (snapped to whole pixels when `near`).
void expect_shown(const std::optional<EffectScene::Shown>& shown, float x, float y, float alpha, float near = 0) {
  ASSERT_TRUE(shown);
  EXPECT_NEAR(shown->x, x, near);
  EXPECT_NEAR(shown->y, y, near);
  EXPECT_NEAR(shown->alpha, alpha, 1e-5f);
}

TEST(MotionEffect, PlaysOnceWithTheDefaultEasingAndTheLaterEffectOfAKindWins) {
  EffectScene s;
  s.show();
  expect_shown(s.shown(), 10, 30, 0.2f);

  ASSERT_TRUE(s.after(ms(100)));
  const float eased = dedo_rive::animation::ease_out_cubic(0.5f);
  expect_shown(s.shown(), 10 + 90 * eased, 30 - 30 * eased, 0.2f + 0.8f * eased, 0.5f);  // layout snaps to pixels

  ASSERT_TRUE(s.after(ms(100)));
  ASSERT_TRUE(s.after(ms(16)));  // the frame after the end
  expect_shown(s.shown(), 100, 0, 1);
  EXPECT_FALSE(s.after(ms(16))) << "a one-shot effect stops asking for frames";
}

TEST(MotionEffect, ReducedMotionLandsOnTheEndInTheFirstFrame) {
  EffectScene s;
  s.set_reduce_motion(true);
  s.show();
  expect_shown(s.shown(), 100, 0, 1);
  EXPECT_FALSE(s.frame()) << "no frame asked for";
}

}  // namespace
}  // namespace kit_motion_effect_test
