#include "kit/base/number_input/step_value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <utility>

#include "kit/base/input/base/number_text.h"
#include "zoda/base/utf8.h"

namespace dedo_rive::number_input {

namespace {

// The precision a bound brings along when the value was clamped to it.
size_t bound_precision(double bound) { return input::digits_after_point(input::shortest_decimal(bound)); }

// `value` in plain notation with exactly `precision` digits after the point, rounded from the
// exact value of the double.
std::string fixed_text(double value, size_t precision) {
  // 309 integer digits, a sign and a point at most before the requested decimals.
  constexpr size_t kHead = 320;
  if (precision > static_cast<size_t>(std::numeric_limits<int>::max()) - kHead) return {};
  const auto write = [&](char* first, char* last) {
    return std::to_chars(first, last, value, std::chars_format::fixed, static_cast<int>(precision));
  };
  if (precision <= 64) {
    char buffer[kHead + 64];
    const std::to_chars_result r = write(buffer, buffer + sizeof buffer);
    return r.ec == std::errc() ? std::string(buffer, r.ptr) : std::string();
  }
  std::string out(precision + kHead, '\0');
  const std::to_chars_result r = write(out.data(), out.data() + out.size());
  if (r.ec != std::errc()) return {};
  out.resize(static_cast<size_t>(r.ptr - out.data()));
  return out;
}

}  // namespace

SteppedText step_text(std::string_view text, StepDirection direction, std::optional<double> min,
                      std::optional<double> max, double step) {
  if (!std::isfinite(step)) return {std::nullopt, true};
  const std::optional<double> old_value = input::parse_number(zoda::utf8::trim_white_space(text));
  const bool increment = direction == StepDirection::Increment;
  double value = (increment ? step : -step) + old_value.value_or(0.0);

  size_t precision = std::max(input::digits_after_point(text), bound_precision(step));
  if (min && value < *min) {
    value = *min;
    precision = std::max(precision, bound_precision(*min));
  }
  if (max && value > *max) {
    value = *max;
    precision = std::max(precision, bound_precision(*max));
  }
  // Comparisons with NaN are false: a NaN value never moves.
  if (old_value && !(increment ? value > *old_value : value < *old_value)) return {};
  if (!std::isfinite(value)) return {std::nullopt, true};
  std::string out = fixed_text(value, precision);
  if (out.empty()) return {std::nullopt, true};
  return {std::move(out), false};
}

std::optional<std::string> step_value(std::string_view text, StepDirection direction, std::optional<double> min,
                                      std::optional<double> max, double step) {
  return step_text(text, direction, min, max, step).text;
}

}  // namespace dedo_rive::number_input
