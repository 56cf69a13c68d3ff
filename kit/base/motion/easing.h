// Easing curves: how a progress between 0 and 1 is shaped before it is drawn. A curve is a plain
// value; the Bézier curves keep the polynomial coefficients of both axes, so sampling one never
// rebuilds them, and the lists and functions that a curve may carry are shared when it is copied.
//
//   Easing::ease().sample(0.5f)          // about 0.8024
//   Easing::steps(4, StepPosition::JumpEnd).sample(0.3f)  // 0.25
//
// Every sample clamps its input to [0, 1] first (a NaN counts as 0). UI thread only: shared parts
// are counted without atomics.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "zoda/base/callback.h"
#include "zoda/base/rc.h"

namespace dedo_rive::motion::easing {

// One axis of a cubic Bézier curve from (0, 0) to (1, 1): the coordinate at curve parameter s is
// ((a·s + b)·s + c)·s.
struct BezierAxis {
  float a = 0;
  float b = 0;
  float c = 0;

  // The axis whose inner control values are `p1` and `p2`.
  static constexpr BezierAxis from_controls(float p1, float p2) {
    float c = 3 * p1;
    float b = 3 * (p2 - p1) - c;
    return {1 - c - b, b, c};
  }
  constexpr float at(float s) const { return ((a * s + b) * s + c) * s; }
  constexpr float slope(float s) const { return (3 * a * s + 2 * b) * s + c; }
};

// The curve parameter whose x is `t` (t in [0, 1]): Newton's method for at most seven steps, then
// bisection from t for 32 rounds, to within 1e-6.
float solve_curve_x(const BezierAxis& x, float t);

// Progress to y along a Bézier curve, y not clamped: control values outside [0, 1] overshoot.
struct CubicBezierSampler {
  BezierAxis x;
  BezierAxis y;
  float operator()(float t) const { return y.at(solve_curve_x(x, t)); }
};
inline CubicBezierSampler unclamped_cubic_bezier(BezierAxis x, BezierAxis y) { return {x, y}; }

enum class StepPosition : uint8_t { JumpStart, JumpEnd, JumpNone, JumpBoth };

// One corner of a piecewise-linear curve.
struct CurvePoint {
  float x = 0;
  float y = 0;
  friend bool operator==(const CurvePoint&, const CurvePoint&) = default;
};

// A shared function from progress to value.
using EasingFunction = zoda::Rc<zoda::Callback<float(float)>>;

class Easing {
 public:
  enum class Kind : uint8_t { Linear, Ease, EaseIn, EaseOut, EaseInOut, CubicBezier, Steps, PiecewiseLinear, Custom };

  struct Linear {};
  struct Ease {};
  struct EaseIn {};
  struct EaseOut {};
  struct EaseInOut {};
  struct CubicBezier {
    BezierAxis x;
    BezierAxis y;
  };
  struct Steps {
    uint32_t count = 0;
    StepPosition position = StepPosition::JumpEnd;
  };
  struct PiecewiseLinear {
    zoda::Rc<const std::vector<CurvePoint>> points;  // sorted by x
  };
  struct Custom {
    EasingFunction function;
  };
  // In the order of `Kind`.
  using Curve = std::variant<Linear, Ease, EaseIn, EaseOut, EaseInOut, CubicBezier, Steps, PiecewiseLinear, Custom>;

  Easing() = default;  // linear
  Easing(Curve curve) : curve_(std::move(curve)) {}  // NOLINT: every curve is an easing

  static Easing linear() { return Easing(Linear{}); }
  static Easing ease() { return Easing(Ease{}); }
  static Easing ease_in() { return Easing(EaseIn{}); }
  static Easing ease_out() { return Easing(EaseOut{}); }
  static Easing ease_in_out() { return Easing(EaseInOut{}); }
  // The curve through the control points (x1, y1) and (x2, y2).
  static Easing cubic_bezier(float x1, float y1, float x2, float y2);
  static Easing steps(uint32_t count, StepPosition position);
  // `points` sorted by x (the caller sorts them).
  static Easing piecewise_linear(std::vector<CurvePoint> points);
  static Easing custom(EasingFunction function) { return Easing(Custom{std::move(function)}); }

  Kind kind() const { return static_cast<Kind>(curve_.index()); }
  const Curve& curve() const { return curve_; }

  float sample(float t) const;

 private:
  Curve curve_;
};

}  // namespace dedo_rive::motion::easing

namespace dedo_rive::motion {
using easing::BezierAxis;
using easing::CurvePoint;
using easing::Easing;
using easing::EasingFunction;
using easing::StepPosition;
using easing::unclamped_cubic_bezier;
}  // namespace dedo_rive::motion
