#include "kit/base/motion/spring.h"

#include "kit/base/motion/transition_id.h"

#include <cfloat>
#include <cmath>

#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/async/executor.h"
#include "zoda/base/error.h"
#include "zoda/gestures/spring.h"
#include "zoda/window/frame/element_state.h"
#include "zoda/window/window.h"

namespace dedo_rive::motion {

namespace {

constexpr float kTwoPi = 6.2831855f;

// Zero settles only on the exact target; a positive normal tolerance settles within it; anything
// else never settles.
bool can_settle(float epsilon) { return epsilon == 0.0f || (std::isnormal(epsilon) && epsilon > 0.0f); }

}  // namespace

Spring Spring::with_damping(float ratio) const {
  if (!std::isfinite(ratio) || ratio < 0.0f) zoda::fatal("spring damping must be finite and non-negative");
  Spring s = *this;
  s.damping = ratio;
  return s;
}

Spring Spring::with_epsilon(float tolerance) const {
  if (!std::isfinite(tolerance) || !(tolerance > 0.0f)) zoda::fatal("spring epsilon must be finite and greater than zero");
  Spring s = *this;
  s.epsilon = tolerance < FLT_MIN ? FLT_MIN : tolerance;
  return s;
}

float spring(const TransitionId& key, const Spring& spring, zoda::Window& window, zoda::App& app, float target) {
  bool at_rest = false;
  return motion::spring(key, spring, window, app, target, at_rest);
}

float spring(const TransitionId& key, const Spring& spring, zoda::Window& window, zoda::App& app, float target,
             bool& at_rest) {
  at_rest = true;
  zoda::Entity<SpringTransition> entity = window.use_keyed_state<SpringTransition>(
      key.to_element_id(), app, [&](zoda::Window&, zoda::Context<SpringTransition>&) {
        SpringTransition fresh;
        fresh.rest(app.background_executor().now(), target);
        return fresh;
      });
  const SpringTransition state = entity.read(app);
  // At rest on the target: nothing to step, and no need to read the clock.
  if (state.velocity == 0.0f && state.position == target) return target;
  const zoda::Instant now = app.background_executor().now();

  auto rest_on_target = [&] {
    entity.update(app, [&](SpringTransition& s, zoda::Context<SpringTransition>&) { s.rest(now, target); });
    return target;
  };
  if (app.reduce_motion() || !spring.enabled || spring.response.nanos <= 0) return rest_on_target();

  const float dt = now > state.last_step ? zoda::gestures::spring_seconds(now - state.last_step) : 0.0f;
  const float response = zoda::gestures::spring_seconds(spring.response);
  const float omega = kTwoPi / response;
  const zoda::SpringConfig config{omega * omega, 2.0f * spring.damping * omega, 1.0f};
  const zoda::gestures::SpringState next = config.step(state.position, state.velocity, state.target, dt);

  // A step that leaves the finite numbers (a target that is not one, say) cannot move on from
  // there: it lands on the target instead of asking for frames for ever.
  if (!std::isfinite(next.position) || !std::isfinite(next.velocity)) return rest_on_target();
  if (can_settle(spring.epsilon) && std::fabs(next.position - target) <= spring.epsilon &&
      std::fabs(next.velocity) <= omega * spring.epsilon)
    return rest_on_target();

  entity.update(app, [&](SpringTransition& s, zoda::Context<SpringTransition>&) {
    s.restart(now, next.position, next.velocity, target);
  });
  at_rest = false;
  window.request_animation_frame();
  return next.position;
}

}  // namespace dedo_rive::motion
