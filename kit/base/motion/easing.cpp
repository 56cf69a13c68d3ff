/*
 * Shapes a progress value into an eased one. Easing::sample clamps its input once and then
 * dispatches on the curve held in the variant, so the helpers rely on a t already in [0, 1].
 * Bézier curves take two stages: solve_curve_x finds the parameter whose x equals t, then the y
 * axis is evaluated there. Curves without usable data, such as an empty point list, return the
 * clamped progress.
 */
#include "kit/base/motion/easing.h"

#include <algorithm>
#include <cmath>

namespace dedo_rive::motion::easing {

namespace {

constexpr float kSolveTolerance = 1e-6f;

// The named curves' coefficients, kept as written rather than derived at every sample. All four
// share one y axis apart from `Ease`.
constexpr BezierAxis kEaseX{1.0f, -0.75f, 0.75f};
constexpr BezierAxis kEaseY{-1.7f, 2.4f, 0.3f};
constexpr BezierAxis kEaseInX{-0.74f, 0.48f, 1.26f};
constexpr BezierAxis kEaseOutX{-0.74f, 1.74f, 0.0f};
constexpr BezierAxis kEaseInOutX{0.52f, -0.78f, 1.26f};
constexpr BezierAxis kUnitY{-2.0f, 3.0f, 0.0f};

// [0, 1], with a NaN taken as 0 so that no step count is ever made from it.
float clamp_unit(float t) {
  // Negated because every comparison with a NaN is false, which sends it down this branch.
  if (!(t > 0.0f)) return 0.0f;
  return t < 1.0f ? t : 1.0f;
}

// The named curves already keep y within [0, 1], so the clamp trims only rounding.
float clamped_bezier(const BezierAxis& x, const BezierAxis& y, float t) {
  return std::clamp(y.at(solve_curve_x(x, t)), 0.0f, 1.0f);
}

float sample_steps(const Easing::Steps& steps, float t) {
  // No step to take, and a curve without steps between its ends: both read as linear.
  if (steps.count == 0 || (steps.position == StepPosition::JumpNone && steps.count < 2)) return t;
  const float n = static_cast<float>(steps.count);
  // At t = 0.3 with four steps f is 1: JumpStart gives 2/4, JumpEnd 1/4, JumpNone 1/3 and JumpBoth
  // 2/5. The upper clamps matter at t = 1, where f is already 4.
  const float f = std::floor(t * n);
  switch (steps.position) {
    case StepPosition::JumpStart:
      return std::clamp(f + 1, 0.0f, n) / n;
    case StepPosition::JumpEnd:
      return std::clamp(f, 0.0f, n) / n;
    case StepPosition::JumpNone:
      return std::clamp(f, 0.0f, n - 1) / (n - 1);
    case StepPosition::JumpBoth:
      return std::clamp(f + 1, 0.0f, n + 1) / (n + 1);
  }
  return t;
}

float sample_piecewise(const std::vector<CurvePoint>& points, float t) {
  if (points.empty()) return t;
  // The number of leading points at or left of t.
  size_t c = static_cast<size_t>(
      std::upper_bound(points.begin(), points.end(), t, [](float v, const CurvePoint& p) { return v < p.x; }) -
      points.begin());
  // Outside the corners the end values hold. Corners sharing an x make a jump: at exactly that x
  // the search has passed them all, so the last one's y applies.
  if (c == 0) return points.front().y;
  if (c == points.size()) return points.back().y;
  const CurvePoint& p0 = points[c - 1];
  const CurvePoint& p1 = points[c];
  if (p0.x == p1.x) return p1.y;
  return p0.y + (p1.y - p0.y) * (t - p0.x) / (p1.x - p0.x);
}

}  // namespace

float solve_curve_x(const BezierAxis& x, float t) {
  float s = t;
  if (std::fabs(x.at(s) - t) < kSolveTolerance) return s;
  for (int i = 0; i < 7; ++i) {
    float d = x.slope(s);
    // On a nearly flat x the Newton step would be huge or divide by zero, so bisection takes over.
    if (std::fabs(d) < kSolveTolerance) break;
    s = std::clamp(s - (x.at(s) - t) / d, 0.0f, 1.0f);
    if (std::fabs(x.at(s) - t) < kSolveTolerance) return s;
  }
  float lo = 0.0f;
  float hi = 1.0f;
  // Bisection starts afresh from t, not from Newton's last point. It needs x to rise with s, since
  // a value below t moves the lower bound up.
  s = t;
  for (int i = 0; i < 32; ++i) {
    float v = x.at(s);
    if (std::fabs(v - t) < kSolveTolerance) return s;
    if (v < t) lo = s;
    else hi = s;
    s = (lo + hi) * 0.5f;
  }
  return s;
}

Easing Easing::cubic_bezier(float x1, float y1, float x2, float y2) {
  return Easing(CubicBezier{BezierAxis::from_controls(x1, x2), BezierAxis::from_controls(y1, y2)});
}

Easing Easing::steps(uint32_t count, StepPosition position) { return Easing(Steps{count, position}); }

Easing Easing::piecewise_linear(std::vector<CurvePoint> points) {
  return Easing(PiecewiseLinear{zoda::make_rc<const std::vector<CurvePoint>>(std::move(points))});
}

float Easing::sample(float t) const {
  t = clamp_unit(t);
  switch (kind()) {
    case Kind::Linear:
      return t;
    case Kind::Ease:
      return clamped_bezier(kEaseX, kEaseY, t);
    case Kind::EaseIn:
      return clamped_bezier(kEaseInX, kUnitY, t);
    case Kind::EaseOut:
      return clamped_bezier(kEaseOutX, kUnitY, t);
    case Kind::EaseInOut:
      return clamped_bezier(kEaseInOutX, kUnitY, t);
    case Kind::CubicBezier: {
      const CubicBezier& curve = *std::get_if<CubicBezier>(&curve_);
      return unclamped_cubic_bezier(curve.x, curve.y)(t);
    }
    case Kind::Steps:
      return sample_steps(*std::get_if<Steps>(&curve_), t);
    case Kind::PiecewiseLinear: {
      const auto& points = std::get_if<PiecewiseLinear>(&curve_)->points;
      return points ? sample_piecewise(*points, t) : t;
    }
    // A null handle and an empty callback both read as linear; a function's result is not clamped.
    case Kind::Custom: {
      const EasingFunction& function = std::get_if<Custom>(&curve_)->function;
      return function && *function ? (*function)(t) : t;
    }
  }
  return t;
}

}  // namespace dedo_rive::motion::easing
