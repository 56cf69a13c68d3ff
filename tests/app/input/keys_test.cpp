// Key presses as bytes: control aliases, Windows console records, named and function keys,
// shifted symbols and modifiers, against the real terminal library's encoder.
#include <gtest/gtest.h>

#include <string>

#include "src/terminal/input_keys.h"
#include "src/vt/vt.h"

namespace mirvo_app::terminal {
namespace {

// With `key_char` left out or given as `{}`, the keystroke carries no text at all, which differs
// from carrying an empty one: f13 yields "x" with text and nullopt without.
zoda::Keystroke keys_test_press(std::string key, std::optional<std::string> key_char = std::nullopt,
                                zoda::Modifiers mods = {}) {
  zoda::Keystroke k;
  k.key = std::move(key);
  k.key_char = std::move(key_char);
  k.modifiers = mods;
  return k;
}

zoda::Modifiers keys_ctrl(bool shift = false) { return {.control = true, .shift = shift}; }

struct KeyCase {
  const char* name;
  const char* setup;  // program output before the key
  zoda::Keystroke key;
  // nullopt means `key_bytes` must return no value, so an empty string would fail such a case.
  std::optional<std::string> bytes;
};

TEST(KeyBytes, Table) {
  // Modifier fields in CSI reports are 1 plus a bit sum (shift 1, alt 2, ctrl 4, super 8), so
  // ctrl-i gives 5 next to 105, the code of "i". A console record holds virtual key, scan code,
  // character, down flag, control state and repeat count; each press therefore yields a record
  // with down 1 and then one with 0, and shift shows as state 16. "\x1b" "b" is split because a
  // hex escape would swallow the "b".
  const KeyCase cases[] = {
      {"ctrl-i in a shell is Tab", "", keys_test_press("i", {}, keys_ctrl()), "\t"},
      {"ctrl-i under modify-other-keys is reported", "\x1b[>4;2m", keys_test_press("i", {}, keys_ctrl()),
       "\x1b[27;5;105~"},
      {"ctrl-[ is Escape", "", keys_test_press("[", {}, keys_ctrl()), "\x1b"},
      {"ctrl-m is Enter", "", keys_test_press("m", {}, keys_ctrl()), "\r"},
      {"ctrl-_ is 0x1f", "", keys_test_press("_", {}, keys_ctrl()), "\x1f"},
      {"ctrl-shift-- is 0x1f", "", keys_test_press("-", {}, keys_ctrl(true)), "\x1f"},
      {"ctrl-- is 0x1f", "", keys_test_press("-", {}, keys_ctrl()), "\x1f"},
      {"ctrl-c", "", keys_test_press("c", {}, keys_ctrl()), "\x03"},
      {"a", "", keys_test_press("a", "a"), "a"},
      {"! is shift-1 with its text", "", keys_test_press("!", "!"), "!"},
      {"enter", "", keys_test_press("enter"), "\r"},
      {"up", "", keys_test_press("up"), "\x1b[A"},
      {"up in application cursor mode", "\x1b[?1h", keys_test_press("up"), "\x1bOA"},
      {"f5", "", keys_test_press("f5"), "\x1b[15~"},
      {"f+5 is F5", "", keys_test_press("f+5"), "\x1b[15~"},
      {"f13 falls back to its text", "", keys_test_press("f13", "x"), "x"},
      {"f13 without text is not the terminal's", "", keys_test_press("f13"), std::nullopt},
      {"f256 is no function key", "", keys_test_press("f256"), std::nullopt},
      {"space", "", keys_test_press("space"), " "},
      {"alt-b is Escape b", "", keys_test_press("b", "b", {.alt = true}), "\x1b" "b"},
      {"backspace", "", keys_test_press("backspace"), "\x7f"},
      {"unknown named key types its text", "", keys_test_press("media", "m"), "m"},
      {"escape in Windows console mode gives two records", "\x1b[?9001h", keys_test_press("escape"),
       "\x1b[27;1;27;1;0;1_\x1b[27;1;27;0;0;1_"},
      {"shift-enter in Windows console mode", "\x1b[?9001h", keys_test_press("enter", {}, {.shift = true}),
       "\x1b[13;28;13;1;16;1_\x1b[13;28;13;0;16;1_"},
      {"plain enter in Windows console mode is the library's", "\x1b[?9001h", keys_test_press("enter"), "\r"},
  };
  for (const KeyCase& c : cases) {
    // A fresh terminal for each case keeps modes set by one `setup`, such as ?9001h, from changing
    // the bytes of the next.
    vt::Vt vt(80, 24);
    vt.write(c.setup);
    EXPECT_EQ(key_bytes(vt, c.key), c.bytes) << c.name;
  }
}

TEST(KeyBytes, ShiftedSymbolIsDigitKeyWithShiftAndItsTextUnderKitty) {
  vt::Vt vt(80, 24);
  // Report all keys as escape codes, with their text: the code, modifiers and text show.
  vt.write("\x1b[>25u");
  // The keystroke has no shift modifier set; the shift in the expected bytes has to be derived
  // from the symbol.
  auto bytes = key_bytes(vt, keys_test_press("!", "!"));
  ASSERT_TRUE(bytes);
  // Key "1" (code point 49) with shift (modifier 2) and the text "!" (33).
  EXPECT_EQ(*bytes, "\x1b[49;2;33u");
}

TEST(KeyBytes, SuperAndRightAltReachTheEncoder) {
  vt::Vt vt(80, 24);
  // Flag 1 does not ask for text, so the "a" carried by the second keystroke stays out of its
  // report.
  vt.write("\x1b[>1u");  // disambiguate: modified keys are reported with their modifiers
  zoda::Keystroke super_a = keys_test_press("a", {}, {.platform = true});
  // 97 is "a" and 9 is 1 + 8 for super; below, 3 is 1 + 2, the same for right alt as for left.
  EXPECT_EQ(key_bytes(vt, super_a), "\x1b[97;9u");
  zoda::Keystroke right_alt = keys_test_press("a", "a", {.alt = true});
  right_alt.alt_side = zoda::platform::keystroke::AltSide::Right;
  EXPECT_EQ(key_bytes(vt, right_alt), "\x1b[97;3u");
}

TEST(EncodeKey, ControlCharactersInTheTextAreDropped) {
  vt::Vt vt(80, 24);
  vt.write("\x1b[>25u");  // kitty, with the text reported: a dropped text shows
  EXPECT_EQ(vt.encode_key(DEDEDOZ_KEY_A, 0, 0, std::string_view("\x01"), 'a'),
            vt.encode_key(DEDEDOZ_KEY_A, 0, 0, std::nullopt, 'a'));
  // Pops the flags pushed above, so the next calls use the legacy encoding, where an unidentified
  // key can only give its text.
  vt.write("\x1b[<u");
  // U+0085 is a control character of two bytes, both above 0x1f, so a check of single bytes
  // against the ASCII controls would miss it. "é" is also two bytes and must pass.
  EXPECT_EQ(vt.encode_key(DEDEDOZ_KEY_UNIDENTIFIED, 0, 0, std::string_view("\xc2\x85"), 0), "");
  EXPECT_EQ(vt.encode_key(DEDEDOZ_KEY_UNIDENTIFIED, 0, 0, std::string_view("é"), 0), "é");
}

}  // namespace
}  // namespace mirvo_app::terminal
