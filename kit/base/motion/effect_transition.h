// Enter and exit effects of a box: up to two changes (a fade, a horizontal or a vertical slide)
// played once over a duration, through the framework's one-shot animation of the box. Under
// reduced motion the animation shows its end at once, so the effects land on their `to` values.
//
//   EffectTransition(Duration::milliseconds(150)).fade(0, 1).slide_y(4, 0).apply(div()..., "tip")
//
// UI thread only.
#pragma once

#include <cstdint>
#include <span>

#include "kit/base/motion/easing.h"
#include "zoda/async/time.h"
#include "zoda/base/small_vec.h"
#include "zoda/elements/animation.h"
#include "zoda/elements/div_element.h"

namespace dedo_rive::animation {

enum class EffectKind : uint8_t { SlideY, SlideX, Fade };

struct Effect {
  EffectKind kind = EffectKind::Fade;
  float from = 0;
  float to = 0;
};

// Sets what the effects give at eased progress `p`, in list order: a later effect of a kind wins.
// A fade sets the opacity, a slide the left or top inset in pixels.
void apply_effects(std::span<const Effect> effects, float p, zoda::StyleRefinement& style);

struct EffectTransition {
  zoda::SmallVec<Effect, 2> effects;
  motion::EasingFunction easing;  // `ease_out_cubic` unless replaced
  zoda::Duration duration;

  explicit EffectTransition(zoda::Duration duration);

  EffectTransition fade(float from, float to) &&;
  EffectTransition slide_x(float from, float to) &&;
  EffectTransition slide_y(float from, float to) &&;
  // The box animated under `id`.
  zoda::AnimationElement<zoda::Div> apply(zoda::Div element, zoda::ElementId id) &&;
};

}  // namespace dedo_rive::animation
