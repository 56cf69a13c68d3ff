// The order a key press is offered in: input method first while composing or for printable keys
// an active input method is preferred for, bindings first otherwise; at most one dispatch per
// press. And the locale's compose table: dead keys and Compose sequences.
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zoda_linux/compose.h"
#include "zoda_linux/key_route.h"

namespace zoda_linux_key_route_test {
namespace {

using zoda_linux::compose::Composer;
using zoda_linux::key_route::KeyPressSteps;

// Records the steps asked, answering what the case gives.
struct ScriptedSteps final : KeyPressSteps {
  // The first three fields answer questions about the state; the last three are what each step
  // returns, true meaning that it consumed the key.
  bool is_composing = false;
  bool ime_active = false;
  bool prefers_ime = true;
  bool dispatch_handles = false;
  bool held_consumes = false;
  bool ime_consumes = false;
  // Holds the acting steps in call order, so one comparison catches a step that is missing, extra,
  // repeated or out of order.
  std::vector<std::string> asked;

  // These three queries are not logged, so the cases do not depend on how often or in what order
  // press_key asks them.
  bool composing() override { return is_composing; }
  bool input_method_active() override { return ime_active; }
  bool prefers_input_method() override { return prefers_ime; }
  bool dispatch() override {
    asked.push_back("dispatch");
    return dispatch_handles;
  }
  bool insert_held() override {
    asked.push_back("held");
    return held_consumes;
  }
  bool input_method() override {
    asked.push_back("ime");
    return ime_consumes;
  }
};

// A nullopt key_char is a key that yields no text, such as left or Control+a. That differs from
// enter, whose text is a control character; the two take different routes below.
zoda::Keystroke stroke(std::string key, std::optional<std::string> key_char, zoda::Modifiers modifiers = {}) {
  zoda::Keystroke k;
  k.key = std::move(key);
  k.key_char = std::move(key_char);
  k.modifiers = modifiers;
  return k;
}

// The steps member is both script and recorder: steps.asked is what happened, while asked is what
// should have. Likewise held says whether the key is held down, and steps.held_consumes whether
// held insertion would take it.
struct RouteCase {
  const char* what;
  zoda::Keystroke keystroke;
  bool held;
  ScriptedSteps steps;
  std::vector<std::string> asked;
  bool consumed;
};

// Six bools in a row compile in any order, so mind it: three state answers, then the results of
// dispatch, held insertion and input method. For example, (false, true, true, false, false, true)
// is an active, preferred input method that consumes the key, so a printable key logs just "ime".
ScriptedSteps steps(bool composing, bool ime_active, bool prefers, bool dispatch, bool held, bool ime) {
  ScriptedSteps s;
  s.is_composing = composing;
  s.ime_active = ime_active;
  s.prefers_ime = prefers;
  s.dispatch_handles = dispatch;
  s.held_consumes = held;
  s.ime_consumes = ime;
  return s;
}

TEST(KeyRoute, EachPressIsOfferedInTheOrderOfItsRouteAndDispatchedAtMostOnce) {
  const zoda::Keystroke a = stroke("a", "a");
  const zoda::Keystroke ctrl_a = stroke("a", std::nullopt, {.control = true});
  const zoda::Keystroke left = stroke("left", std::nullopt);
  const zoda::Keystroke enter = stroke("enter", "\n");
  const zoda::Keystroke super_k = stroke("k", std::nullopt, {.platform = true});
  // Two routes come out of these cases. Bindings first goes dispatch, then held insertion if the
  // key is held, then input method. Input method first goes on to dispatch and has no held step:
  // the last case is held and held insertion would consume it, yet the log is "ime", "dispatch"
  // and the key is left unconsumed. Either route ends at the first step that returns true.
  std::vector<RouteCase> cases = {
      {"a typed key: bindings first, then the input method", a, false, steps(false, false, true, false, false, true),
       {"dispatch", "ime"}, true},
      {"a bound key stops at the binding", a, false, steps(false, false, true, true, false, true), {"dispatch"}, true},
      {"a held key tries held insertion before the input method", a, true, steps(false, false, true, false, false, true),
       {"dispatch", "held", "ime"}, true},
      {"held insertion that consumes ends it", a, true, steps(false, false, true, false, true, true),
       {"dispatch", "held"}, true},
      {"an active, preferred input method sees printable keys first", a, false,
       steps(false, true, true, false, false, true), {"ime"}, true},
      {"what the input method leaves goes to the bindings", a, false, steps(false, true, true, true, false, false),
       {"ime", "dispatch"}, true},
      {"an element that does not prefer it gets bindings first", a, false,
       steps(false, true, false, false, false, false), {"dispatch", "ime"}, false},
      {"control keys go to the bindings first even with an input method", ctrl_a, false,
       steps(false, true, true, false, false, false), {"dispatch", "ime"}, false},
      {"Super keys too", super_k, false, steps(false, true, true, true, false, false), {"dispatch"}, true},
      {"a key without text goes to the input method first", left, false,
       steps(false, false, true, false, false, false), {"ime", "dispatch"}, false},
      {"text that is a control character goes to the bindings", enter, false,
       steps(false, true, true, false, false, true), {"dispatch", "ime"}, true},
      {"while composing every key goes to the input method first", ctrl_a, false,
       steps(true, false, false, false, false, true), {"ime"}, true},
      {"while composing, what it leaves is dispatched once", enter, true, steps(true, false, false, false, true, false),
       {"ime", "dispatch"}, false},
  };
  // The reference is not const because press_key logs into the case's own steps; each case
  // therefore starts with an empty log.
  for (RouteCase& c : cases) {
    bool consumed = zoda_linux::key_route::press_key(c.keystroke, c.held, c.steps);
    EXPECT_EQ(c.steps.asked, c.asked) << c.what;
    EXPECT_EQ(consumed, c.consumed) << c.what;
  }
}

TEST(KeyRoute, PrintableTextHasNoControlCharacters) {
  EXPECT_TRUE(zoda_linux::key_route::is_printable("a"));
  EXPECT_TRUE(zoda_linux::key_route::is_printable("é"));
  // The no-break space U+00A0 comes right after the last C1 control, U+009F, so it checks the
  // upper edge of that range.
  EXPECT_TRUE(zoda_linux::key_route::is_printable("\u00a0"));
  EXPECT_FALSE(zoda_linux::key_route::is_printable("\n"));
  EXPECT_FALSE(zoda_linux::key_route::is_printable("\x7f"));
  // U+0085 is the bytes C2 85 in UTF-8. Looking for single bytes below 0x20 or equal to 0x7f would
  // miss it, so the text has to be judged by code point.
  EXPECT_FALSE(zoda_linux::key_route::is_printable("\u0085"));
}

TEST(Compose, DeadKeysAndComposeSequencesCommitTheirText) {
  std::unique_ptr<Composer> composer = Composer::for_locale("en_US.UTF-8");
  ASSERT_TRUE(composer) << "no compose table for en_US.UTF-8";
  // Unused means the key belongs to no sequence and is left to be typed as usual.
  EXPECT_EQ(composer->feed(XKB_KEY_a), Composer::Step::Unused);
  EXPECT_FALSE(composer->composing());

  EXPECT_EQ(composer->feed(XKB_KEY_dead_acute), Composer::Step::Composing);
  EXPECT_TRUE(composer->composing());
  // The dead key gave no text by itself; the e completes the sequence, and its text is then
  // collected with take_text.
  EXPECT_EQ(composer->feed(XKB_KEY_e), Composer::Step::Composed);
  EXPECT_EQ(composer->take_text(), "é");
  EXPECT_FALSE(composer->composing());

  // Multi_key is the Compose key. The o in the middle must report Composing and not Unused, or it
  // would also be typed by itself.
  EXPECT_EQ(composer->feed(XKB_KEY_Multi_key), Composer::Step::Composing);
  EXPECT_EQ(composer->feed(XKB_KEY_o), Composer::Step::Composing);
  EXPECT_EQ(composer->feed(XKB_KEY_c), Composer::Step::Composed);
  EXPECT_EQ(composer->take_text(), "©");

  // A key that continues no sequence breaks it off, and the next key types as usual.
  EXPECT_EQ(composer->feed(XKB_KEY_dead_acute), Composer::Step::Composing);
  // Cancelled is a separate result from Unused, so the caller can tell a key that broke a sequence
  // from one that was never part of any.
  EXPECT_EQ(composer->feed(XKB_KEY_Left), Composer::Step::Cancelled);
  EXPECT_EQ(composer->feed(XKB_KEY_b), Composer::Step::Unused);

  // A focus change drops an open sequence.
  EXPECT_EQ(composer->feed(XKB_KEY_dead_grave), Composer::Step::Composing);
  composer->reset();
  EXPECT_FALSE(composer->composing());
  // Without the reset this a would complete the grave accent and come back as Composed.
  EXPECT_EQ(composer->feed(XKB_KEY_a), Composer::Step::Unused);
}

// The name "C" says nothing of UTF-8, yet a table must still load for it and the composed text
// must come out as UTF-8.
TEST(Compose, TheCLocaleStillComposes) {
  std::unique_ptr<Composer> composer = Composer::for_locale("C");
  ASSERT_TRUE(composer);
  EXPECT_EQ(composer->feed(XKB_KEY_dead_diaeresis), Composer::Step::Composing);
  EXPECT_EQ(composer->feed(XKB_KEY_u), Composer::Step::Composed);
  EXPECT_EQ(composer->take_text(), "ü");
}

}  // namespace
}  // namespace zoda_linux_key_route_test
