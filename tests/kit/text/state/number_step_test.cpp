// One step of a number field on its text state: what a disabled field, a field without a step and
// the field's checks do, the step callback, non-finite steps, and the replacement as one undo step
// of its own kind that undo takes back exactly.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/base/input/base/mask_pattern.h"
#include "state_fixture.h"

namespace kit_text_state_test {
namespace {

using dedo_rive::input::MaskPattern;
using dedo_rive::input::NumberStep;
using dedo_rive::input::StepCallback;
using dedo_rive::input::StepDirection;

// Short names that keep the case tables below readable.
constexpr StepDirection kUp = StepDirection::Increment;
constexpr StepDirection kDown = StepDirection::Decrement;

// A single-line field with a number mask, plus helpers to run one step and to read back what it
// emitted. The tests write through number_step without setting it first, so it holds a value from
// the start.
struct NumberField : StateFixture<InputMode> {
  NumberField() {
    with([](State& s, Window&, Cx&) { s.mask_pattern = MaskPattern::number(); });
  }
  void step(StepDirection direction) {
    with([&](State& s, Window& w, Cx& cx) { s.apply_number_step(direction, w, cx); });
  }
  // The events since the last call: "change", "step up", "step down", ...
  std::vector<std::string> take_events() {
    std::vector<std::string> out;
    // Anything that is neither a change nor a step is listed as "other", so an unexpected event
    // makes the comparison fail and does not go unnoticed.
    for (const InputEvent& e : events) {
      if (e.kind == InputEvent::Kind::Change) out.push_back("change");
      else if (e.kind == InputEvent::Kind::Step) out.push_back(e.direction == kUp ? "step up" : "step down");
      else out.push_back("other");
    }
    // Clearing makes each call report only what happened since the one before.
    events.clear();
    return out;
  }
};

using Events = std::vector<std::string>;

// The text and the undo count never change here, but the events differ. A disabled field and one
// already at its maximum emit nothing. A missing step, a refused result or a non-finite amount
// still reports the step.
TEST(NumberStepState, ChecksAndMissingStepsLeaveTheTextAndReportTheStep) {
  struct Case {
    const char* name;
    void (*configure)(InputBaseState<InputMode>&);
    StepDirection direction;
    Events events;
  };
  // With 0.1 added, 1.50 would become 1.60, keeping two fraction digits. That is the exact text
  // the predicate refuses, it has one digit too many for the "9.9" mask, and the pattern takes
  // only 1.5 followed by a digit.
  const Case cases[] = {
      {"disabled", [](auto& s) { s.disabled = true; }, kUp, {}},
      {"no step", [](auto& s) { s.number_step.reset(); }, kDown, {"step down"}},
      {"validation refuses",
       [](auto& s) {
         s.validate = std::make_shared<const zoda::Callback<bool(std::string_view) const>>(
             [](std::string_view t) { return t != "1.60"; });
       },
       kUp,
       {"step up"}},
      {"owner's mask of one fraction digit",
       [](auto& s) {
         // With this flag set the field's own mask is the one that judges the result, in place of
         // the number mask from the constructor.
         s.keeps_own_mask = true;
         s.mask_pattern = MaskPattern::parse("9.9");
       },
       kUp,
       {"step up"}},
      {"pattern refuses", [](auto& s) { ASSERT_TRUE(s.set_pattern("^1\\.5\\d$")); }, kUp, {"step up"}},
      {"NaN from the callback",
       [](auto& s) {
         s.number_step->callback = std::make_shared<const StepCallback>(
             [](StepDirection, double, App&) { return std::numeric_limits<double>::quiet_NaN(); });
       },
       kUp,
       {"step up"}},
      {"infinite fixed step", [](auto& s) { s.number_step->step = std::numeric_limits<double>::infinity(); }, kDown,
       {"step down"}},
      {"at the maximum", [](auto& s) { s.number_step->max = 1.5; }, kUp, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NumberField f;
    f.set_value("1.50");
    f.with([&](auto& s, Window&, auto&) {
      // The plain step of 0.1 is set before the case is applied, so a case can remove it or
      // override it. The value is set earlier still, before any check that might refuse it.
      s.number_step->step = 0.1;
      c.configure(s);
    });
    const size_t steps_before = f.undo_steps();
    // Throws away the events of the setup, so only those of the step are compared.
    f.take_events();
    f.step(c.direction);
    EXPECT_EQ(f.text(), "1.50");
    EXPECT_EQ(f.take_events(), c.events);
    EXPECT_EQ(f.undo_steps(), steps_before);
  }
}

TEST(NumberStepState, AStepReplacesTheWholeTextAsOneUndoStepOfItsOwnKind) {
  NumberField f;
  f.set_value("1.50");
  f.with([](auto& s, Window&, auto&) { s.number_step->step = 0.1; });
  f.take_events();
  // The result keeps the two fraction digits of the old text: 1.50 and 0.1 give "1.60", not "1.6".
  f.step(kUp);
  EXPECT_EQ(f.text(), "1.60");
  EXPECT_EQ(f.take_events(), (Events{"change"}));
  f.step(kUp);
  EXPECT_EQ(f.text(), "1.70");
  // Every step is its own undo step, never merged with the one before.
  ASSERT_EQ(f.undo_steps(), 2u);
  // Holds plain values copied out of the history, so nothing refers to the undo stack once the
  // read is over.
  struct Recorded {
    EditKind kind;
    size_t changes;
    size_t old_start, old_end;
  };
  const std::vector<Recorded> recorded = f.read([](const auto& s) {
    std::vector<Recorded> out;
    for (const auto& step : s.history.undo_stack())
      out.push_back({step.kind, step.changes.size(), step.changes.front().old_range.start,
                     step.changes.front().old_range.end});
    return out;
  });
  for (const Recorded& r : recorded) {
    EXPECT_EQ(r.kind, EditKind::Step);
    EXPECT_EQ(r.changes, 1u);
    // The whole text, even where only one digit changed.
    EXPECT_EQ(r.old_start, 0u);
    // Both old texts, "1.50" and "1.60", are four bytes long, so each step replaced 0..4.
    EXPECT_EQ(r.old_end, 4u);
  }
  // The mark that makes an edit record as a step must be cleared again, or the typing at the end
  // would be recorded with the wrong kind.
  EXPECT_FALSE(f.read([](const auto& s) { return s.step_replacement; }));
  f.undo();
  EXPECT_EQ(f.text(), "1.60");
  f.undo();
  EXPECT_EQ(f.text(), "1.50");
  // Typing afterwards records as typing again.
  f.type("1");
  EXPECT_EQ(f.read([](const auto& s) { return s.history.undo_stack().back().kind; }), EditKind::Typing);
}

TEST(NumberStepState, TheCallbackGetsTheDirectionAndTheTrimmedValueAndDecidesTheSize) {
  NumberField f;
  std::vector<std::pair<StepDirection, double>> calls;
  f.with([&](auto& s, Window&, auto&) {
    // An empty mask takes the place of the number mask, so the spaces in " 8 " and the letters in
    // "abc" can be in the text at all.
    s.mask_pattern = MaskPattern{};
    s.number_step->callback = std::make_shared<const StepCallback>([&calls](StepDirection d, double value, App&) {
      calls.emplace_back(d, value);
      // The callback returns a size without a sign and the direction decides whether it is added.
      // Up gives 8 + 0.5 = 8.5, and down gives 8.5 - 2 = 6.5.
      return d == kUp ? 0.5 : 2.0;
    });
  });
  f.set_value(" 8 ");
  f.step(kUp);
  EXPECT_EQ(f.text(), "8.5");
  f.step(kDown);
  EXPECT_EQ(f.text(), "6.5");
  ASSERT_EQ(calls.size(), 2u);
  // The value arrives as 8 although the text had spaces around it, and the second call gets the
  // result of the first.
  EXPECT_EQ(calls[0], std::pair(kUp, 8.0));
  EXPECT_EQ(calls[1], std::pair(kDown, 8.5));
  // A text that is not a number is passed as 0 and stepped from 0.
  f.set_value("abc");
  f.step(kDown);
  EXPECT_EQ(calls.back(), std::pair(kDown, 0.0));
  EXPECT_EQ(f.text(), "-2");
}

}  // namespace
}  // namespace kit_text_state_test
