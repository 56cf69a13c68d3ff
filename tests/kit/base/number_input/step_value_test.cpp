// The arithmetic of one number step: the worked examples, where the precision comes from (the
// untrimmed text, the step, a bound the value was clamped to), the direction rule, texts that are
// not numbers, and steps or results that are not finite.
#include "kit/base/number_input/step_value.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace kit_step_value_test {
namespace {

using dedo_rive::number_input::step_text;
using dedo_rive::number_input::step_value;
using dedo_rive::number_input::StepDirection;

constexpr StepDirection kUp = StepDirection::Increment;
constexpr StepDirection kDown = StepDirection::Decrement;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Case {
  const char* text;
  double step;
  std::optional<double> min;
  std::optional<double> max;
  StepDirection direction;
  std::optional<std::string> result;
};

TEST(StepValue, TextsStepsBoundsAndDirectionsGiveTheExpectedText) {
  const Case cases[] = {
      // The worked examples.
      {"", 1, {}, {}, kUp, "1"},
      {"", 1, {}, {}, kDown, "-1"},
      {"1.50", 0.1, {}, {}, kUp, "1.60"},
      {"7", 5, {}, 10, kUp, "10"},
      {"10", 1, {}, 10, kUp, std::nullopt},
      {"2", 5, 0.25, {}, kDown, "0.25"},
      {"abc", 1, {}, {}, kUp, "1"},
      // Trailing spaces after the decimals count as decimals; leading ones are trimmed away.
      {"1.5  ", 0.1, {}, {}, kUp, "1.600"},
      {"  3", 1, {}, {}, kUp, "4"},
      // The precision runs to the next "." only ("1.5.3" does not parse: it counts as 0).
      {"1.5.3", 1, {}, {}, kUp, "1.0"},
      // A bound's decimals count only when the value was clamped to it.
      {"5", 1, 0.125, 9.75, kUp, "6"},
      {"9", 1, 0.125, 9.75, kUp, "9.75"},
      {"1", 1, 0.125, {}, kDown, "0.125"},
      // Exponents and a leading plus parse; the result is plain.
      {"1e3", 1, {}, {}, kUp, "1001"},
      {"+2", 1, {}, {}, kDown, "1"},
      {"1.5e-3", 0.001, {}, {}, kUp, "0.0025"},
      // The step's decimals raise the precision; rounding is from the exact double.
      {"0", 0.125, {}, {}, kUp, "0.125"},
      {"0.1", 0.2, {}, {}, kUp, "0.3"},
      {"2.675", 0, {}, {}, kUp, std::nullopt},
      // The direction rule: a value past a bound is not pushed further away, and a step toward
      // the range lands on the bound.
      {"20", 1, {}, 10, kUp, std::nullopt},
      {"20", 1, {}, 10, kDown, "10"},
      {"-5", 1, 0, {}, kDown, std::nullopt},
      {"-5", 1, 0, {}, kUp, "0"},
      // A negative step moves the other way and is refused by the direction rule.
      {"3", -1, {}, {}, kUp, std::nullopt},
      // "nan" parses to NaN: it never clamps and never moves.
      {"nan", 1, 0, 10, kUp, std::nullopt},
      {"inf", 1, {}, {}, kUp, std::nullopt},
      // Minus infinity clamps to a minimum: a finite result.
      {"-inf", 1, 0, {}, kUp, "0"},
      // NaN bounds compare false: they never clamp.
      {"4", 1, kNaN, kNaN, kUp, "5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << "\" step " << c.step << (c.direction == kUp ? " up" : " down"));
    EXPECT_EQ(step_value(c.text, c.direction, c.min, c.max, c.step), c.result);
  }
}

TEST(StepValue, AStepOrAResultThatIsNotFiniteIsRefusedAndToldApart) {
  struct NotFinite {
    const char* text;
    double step;
    std::optional<double> min;
    std::optional<double> max;
  };
  const NotFinite cases[] = {
      {"1", kNaN, {}, {}},
      {"1", kInf, {}, {}},
      {"1", -kInf, {}, {}},
      {"1.7e308", 1e308, {}, {}},  // the sum overflows
      {"1", 1, kInf, {}},          // clamped up to an infinite minimum
  };
  for (const NotFinite& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " + " << c.step);
    EXPECT_EQ(step_value(c.text, kUp, c.min, c.max, c.step), std::nullopt);
    EXPECT_TRUE(step_text(c.text, kUp, c.min, c.max, c.step).not_finite);
  }
  // A value that does not move is no refusal.
  EXPECT_FALSE(step_text("10", kUp, std::nullopt, 10.0, 1).not_finite);
}

TEST(StepValue, LongTextsAreFormattedToTheirFullPrecision) {
  // 70,000 decimals: more than a 16-bit width holds, formatted like any other.
  const std::string text = "1." + std::string(70000, '0');
  const std::optional<std::string> next = step_value(text, kUp, std::nullopt, std::nullopt, 1);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->size(), text.size());
  EXPECT_EQ(next->substr(0, 4), "2.00");
  // A huge text that is not a number counts as 0 and takes its precision along.
  const std::string junk(100000, 'x');
  EXPECT_EQ(step_value(junk, kDown, std::nullopt, std::nullopt, 2), "-2");
}

}  // namespace
}  // namespace kit_step_value_test
