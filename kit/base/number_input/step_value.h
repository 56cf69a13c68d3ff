// The arithmetic of one step of a number field: the text read as a number, moved by the step,
// held within the bounds and written back with as many decimals as the text, the step or the
// bound it was clamped to shows.
//
//   step_value("1.50", StepDirection::Increment, {}, {}, 0.1);   // "1.60"
//   step_value("10", StepDirection::Increment, {}, 10.0, 1);     // none: already at the maximum
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kit/base/input/base/state.h"

namespace dedo_rive::number_input {

using input::StepDirection;

// The stepped text, or none when the value would not move in the step's direction (a text that
// is not a number always gives a result, counting as 0). None as well for a step or a result that
// is not finite: nothing but a finite number is ever written into the field.
std::optional<std::string> step_value(std::string_view text, StepDirection direction, std::optional<double> min,
                                      std::optional<double> max, double step);

// The same, telling a step refused for a step or a result that is not finite (which the field
// reports like a refused text) from a value that did not move (which it ignores).
struct SteppedText {
  std::optional<std::string> text;
  bool not_finite = false;
};
SteppedText step_text(std::string_view text, StepDirection direction, std::optional<double> min,
                      std::optional<double> max, double step);

}  // namespace dedo_rive::number_input
