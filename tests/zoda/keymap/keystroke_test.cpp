// Keystroke text, equality and matching typed input against a binding's keystroke.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "zoda/platform/keystroke.h"

namespace {

using zoda::Keystroke;
using zoda::Modifiers;

// The key_char is left out in most rows and then expected to be absent, not empty.
struct ParseCase {
  const char* text;
  const char* key;
  Modifiers modifiers;
  std::optional<std::string> key_char = std::nullopt;
};

constexpr Modifiers none{};
constexpr Modifiers ctrl{.control = true};
constexpr Modifiers shift{.shift = true};
constexpr Modifiers alt{.alt = true};
// The names cmd, super and win all lead to this one flag.
constexpr Modifiers super{.platform = true};

TEST(Keystroke, ParsesTheBindingGrammar) {
  // One ASCII capital is lowered and adds Shift, so "A" and "shift-A" are equal, while named keys
  // such as "Enter" are lowered without it. Text made of modifiers alone uses one of them as the
  // key: "ctrl-shift" is the key shift with Control held, and "alt-fn" is the key alt with the
  // function flag. A final hyphen after another hyphen is the key itself, but "ctrl-" ends with an
  // empty key.
  const ParseCase cases[] = {
      {"ctrl-a", "a", ctrl},
      {"Ctrl-A", "a", {.control = true, .shift = true}},
      {"A", "a", shift},
      {"shift-A", "a", shift},
      {"Enter", "enter", none},
      {"F1", "f1", none},
      {"Ä", "Ä", none},  // only ASCII letters are lowered or mean shift
      {"cmd-s", "s", super},
      {"super-k", "k", super},
      {"win-k", "k", super},
      {"CMD-s", "s", super},
      {"secondary-c", "c", ctrl},  // Linux: secondary is Control
      {"-", "-", none},
      {"ctrl--", "-", ctrl},
      {"a--", "-", none},
      {"ctrl-a-", "-", ctrl},
      {"ctrl-", "", ctrl},
      {"", "", none},
      {"alt-a->å", "a", alt, "å"},
      {"A->a", "A", none, "a"},  // the -> form keeps the key as written
      {"shift", "shift", none},
      {"ctrl-shift", "shift", ctrl},
      {"alt-fn", "alt", {.function = true}},
      {"cmd-shift", "shift", super},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = Keystroke::parse(c.text);
    // Has to hold before the fields are read, as the result contains no keystroke otherwise.
    ASSERT_TRUE(parsed) << parsed.error().message();
    EXPECT_EQ(parsed->key, c.key);
    EXPECT_EQ(parsed->modifiers, c.modifiers);
    EXPECT_EQ(parsed->key_char, c.key_char);
    // These two fields describe how a key was physically typed, and text says nothing about that.
    EXPECT_FALSE(parsed->unshifted_key);
    EXPECT_FALSE(parsed->alt_side);
  }
}

TEST(Keystroke, RefusesTextThatIsNotModifiersThenAKey) {
  // The long names control, option and command are not modifiers, so they count as a key followed
  // by more text. "a->" fails because no character follows the arrow.
  for (const char* text : {"a-b", "-a", "ctrl--a", "a->", "control-x", "option-a", "command-a"}) {
    SCOPED_TRACE(text);
    auto parsed = Keystroke::parse(text);
    ASSERT_FALSE(parsed);
    // The error carries the whole text as given, not just the part that could not be read.
    EXPECT_EQ(parsed.error().keystroke, text);
  }
  EXPECT_EQ(Keystroke::parse("a-b").error().message(),
            "Invalid keystroke \"a-b\". Expected a sequence of modifiers (`ctrl`, `alt`, `shift`, `fn`, `cmd`, "
            "`super`, or `win`) followed by a key, separated by `-`.");
  // The debug form escapes the quotation mark inside the text, which the user-facing message above
  // is not asked to do.
  EXPECT_EQ(Keystroke::parse("a\"-b").error().debug(), "InvalidKeystrokeError { keystroke: \"a\\\"-b\" }");
}

TEST(Keystroke, EqualityIgnoresTheAltSide) {
  Keystroke left = *Keystroke::parse("alt-a");
  Keystroke right = left;
  left.alt_side = zoda::platform::keystroke::AltSide::Left;
  right.alt_side = zoda::platform::keystroke::AltSide::Right;
  EXPECT_EQ(left, right);
  // Unlike the side of Alt, the unshifted key takes part in equality, and so does the typed
  // character compared next.
  right.unshifted_key = "a";
  EXPECT_NE(left, right);
  EXPECT_NE(*Keystroke::parse("alt-a"), *Keystroke::parse("alt-a->å"));
}

// Fills the fields directly, since an unshifted key cannot be written in the binding text.
Keystroke typed(const char* key, Modifiers modifiers, std::optional<std::string> key_char = std::nullopt,
                std::optional<std::string> unshifted = std::nullopt) {
  Keystroke k;
  k.key = key;
  k.modifiers = modifiers;
  k.key_char = std::move(key_char);
  k.unshifted_key = std::move(unshifted);
  return k;
}

TEST(Keystroke, ShouldMatchByCharacterFoldedShiftOrPlainRule) {
  struct Case {
    Keystroke typed;
    const char* binding;
    bool matches;
  };
  // Three rules are tried, and one is enough. In the folded row, key "@" with unshifted key "2"
  // stands for Shift plus 2, so it matches "shift-2"; "shift-@" would count the shift twice and
  // fails. The other modifiers must still agree, which is why Control has to appear in
  // "ctrl-shift-2". In the last row the binding "A" parses to shift-a, and the plain rule matches.
  const Case cases[] = {
      // Alt-a types å: the binding "å" matches by the character, alt-a by the plain rule.
      {typed("a", alt, "å"), "å", true},
      {typed("a", alt, "å"), "alt-a", true},
      {typed("a", alt, "å"), "a", false},
      // The character rule needs Control and Super to agree.
      {typed("a", {.control = true, .alt = true}, "å"), "å", false},
      {typed("a", {.control = true, .alt = true}, "å"), "ctrl-å", true},
      // "@" typed as shift-2, the shift folded into the key.
      {typed("@", none, "@", "2"), "@", true},
      {typed("@", none, "@", "2"), "shift-2", true},
      {typed("@", none, "@", "2"), "shift-@", false},
      {typed("@", ctrl, std::nullopt, "2"), "shift-2", false},
      {typed("@", ctrl, std::nullopt, "2"), "ctrl-shift-2", true},
      // Plain rule: every flag and the key.
      {typed("s", super), "cmd-s", true},
      {typed("s", super), "ctrl-s", false},
      {typed("s", {.platform = true, .function = true}), "cmd-s", false},
      {typed("a", shift, "A"), "shift-a", true},
      {typed("a", shift, "A"), "A", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed.key) + " vs " + c.binding);
    EXPECT_EQ(c.typed.should_match(*Keystroke::parse(c.binding)), c.matches);
  }
}

}  // namespace
