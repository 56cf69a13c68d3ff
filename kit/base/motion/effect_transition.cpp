/*
 * Collects fades and slides through chained calls, then plays them on a div. The apply method
 * moves the collected list into the animation's callback, where apply_effects turns each progress
 * into style fields.
 */
#include "kit/base/motion/effect_transition.h"

#include <utility>

#include "kit/base/motion/animation.h"

namespace dedo_rive::animation {

namespace {

EffectTransition with_effect(EffectTransition transition, EffectKind kind, float from, float to) {
  transition.effects.push_back(Effect{kind, from, to});
  return transition;
}

}  // namespace

void apply_effects(std::span<const Effect> effects, float p, zoda::StyleRefinement& style) {
  for (const Effect& effect : effects) {
    // A slide from 4 to 0 gives 3 at p = 0.25. Since p is not clamped here, an easing that
    // overshoots carries the value past its end.
    const float value = effect.from + (effect.to - effect.from) * p;
    switch (effect.kind) {
      case EffectKind::Fade:
        style.opacity = value;
        break;
      case EffectKind::SlideX:
        style.inset.left = zoda::px(value);
        break;
      case EffectKind::SlideY:
        style.inset.top = zoda::px(value);
        break;
    }
  }
}

EffectTransition::EffectTransition(zoda::Duration length) : easing(shared_ease_out_cubic()), duration(length) {}

EffectTransition EffectTransition::fade(float from, float to) && {
  return with_effect(std::move(*this), EffectKind::Fade, from, to);
}
EffectTransition EffectTransition::slide_x(float from, float to) && {
  return with_effect(std::move(*this), EffectKind::SlideX, from, to);
}
EffectTransition EffectTransition::slide_y(float from, float to) && {
  return with_effect(std::move(*this), EffectKind::SlideY, from, to);
}

zoda::AnimationElement<zoda::Div> EffectTransition::apply(zoda::Div element, zoda::ElementId id) && {
  zoda::Animation animation(duration);
  animation.easing = easing;
  // The callback takes over the list, so it does not refer back to this transition, which may be
  // gone when a frame is drawn. The easing handle is copied, which shares the function.
  return zoda::with_animation(std::move(element), std::move(id), std::move(animation),
                              [effects = std::move(effects)](zoda::Div div, float p) {
                                apply_effects(effects, p, div.style());
                                return div;
                              });
}

}  // namespace dedo_rive::animation
