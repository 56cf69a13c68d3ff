// The keyed state of a value moving along a timed transition: the course it is on (its start, its
// duration, where it runs from and to) and the share of the transition's full duration that the
// course was given (a course that turns back part-way takes only part of it). Kept for single
// floats (opacity) and for lengths in pixels.
#pragma once

#include "zoda/async/time.h"
#include "zoda/base/geometry.h"

namespace dedo_rive::motion {

template <class T>
struct ValueTransition {
  zoda::Instant start;
  zoda::Duration duration;  // of the current course
  T from{};
  T to{};
  float course_share = 1.0f;

  // A new course from `at`.
  void restart(zoda::Instant at, zoda::Duration course, T from_value, T to_value, float share) {
    start = at;
    duration = course;
    from = from_value;
    to = to_value;
    course_share = share;
  }
  // At rest on `value`: a whole course that has nowhere to go.
  void rest(zoda::Instant at, zoda::Duration course, T value) { restart(at, course, value, value, 1.0f); }
};

extern template struct ValueTransition<float>;
extern template struct ValueTransition<zoda::Pixels>;

}  // namespace dedo_rive::motion
