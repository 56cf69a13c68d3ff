// Keystrokes from xkbcommon keymaps compiled from layout names: named keys, shift folding,
// modifiers, the Latin layout behind a Cyrillic one, and the layout's id.
#include "zoda_linux/keyboard.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zoda_linux_keyboard_test {
namespace {

using zoda_linux::keyboard::Keyboard;

// One row of a table: what is pressed and the keystroke it must give. An empty key_char means the
// press types nothing, and modifiers holds what is left once Shift has been folded into the name.
struct Expected {
  std::vector<uint32_t> held;  // modifier keysyms held, in order
  uint32_t key;                // the keysym of the pressed key on the first layout
  std::string name;
  std::optional<std::string> key_char;
  // Set only where Shift changed the name. Shift with 1 is named "!", has "1" here and no shift in
  // modifiers; Shift with a keeps the name "a" and the shift flag, and this stays empty.
  std::optional<std::string> unshifted;
  zoda::Modifiers modifiers;
};

// A layout that does not compile is recorded as a failure with its error and comes back as null,
// so the test goes on running: callers assert the pointer before they use it.
std::unique_ptr<Keyboard> keyboard(const char* layout, const char* variant = "") {
  zoda::Result<std::unique_ptr<Keyboard>> made = Keyboard::from_names(layout, variant);
  if (!made) ADD_FAILURE() << made.error().to_string();
  return made ? std::move(*made) : nullptr;
}

// Feeds the held modifiers into the keyboard's state, then asks for the keystroke while they are
// down. The key itself is only looked up, never fed in as an event. Each keysym must exist on the
// keymap, since the lookups are dereferenced unchecked.
zoda::Keystroke press(Keyboard& k, const std::vector<uint32_t>& held, uint32_t keysym) {
  std::vector<uint32_t> codes;
  for (uint32_t sym : held) {
    codes.push_back(*k.keycode_for(sym));
    k.update_key(codes.back(), true);
  }
  zoda::Keystroke stroke = k.keystroke(*k.keycode_for(keysym));
  // Tables run many rows on one Keyboard; a Shift left down here would change the next row's name
  // and text.
  for (uint32_t code : codes) k.update_key(code, false);
  return stroke;
}

TEST(XkbKeystrokes, KeysAreNamedAsBindingsNameThem) {
  std::unique_ptr<Keyboard> us = keyboard("us");
  ASSERT_TRUE(us);
  // Control and Super take the text away, while Alt with b still carries "b". Tab types "\t", but
  // with Shift it types nothing and keeps the shift flag, as it has no shifted name to fold into.
  const std::vector<Expected> cases = {
      {{}, XKB_KEY_a, "a", "a", std::nullopt, {}},
      {{XKB_KEY_Shift_L}, XKB_KEY_a, "a", "A", std::nullopt, {.shift = true}},
      {{XKB_KEY_Shift_L}, XKB_KEY_1, "!", "!", "1", {}},
      {{XKB_KEY_Shift_L}, XKB_KEY_bracketleft, "{", "{", "[", {}},
      {{XKB_KEY_Control_L}, XKB_KEY_a, "a", std::nullopt, std::nullopt, {.control = true}},
      {{XKB_KEY_Control_L, XKB_KEY_Shift_L}, XKB_KEY_c, "c", std::nullopt, std::nullopt, {.control = true, .shift = true}},
      {{XKB_KEY_Alt_L}, XKB_KEY_b, "b", "b", std::nullopt, {.alt = true}},
      {{XKB_KEY_Super_L}, XKB_KEY_k, "k", std::nullopt, std::nullopt, {.platform = true}},
      {{}, XKB_KEY_Return, "enter", "\n", std::nullopt, {}},
      {{}, XKB_KEY_Tab, "tab", "\t", std::nullopt, {}},
      {{XKB_KEY_Shift_L}, XKB_KEY_Tab, "tab", std::nullopt, std::nullopt, {.shift = true}},
      {{}, XKB_KEY_BackSpace, "backspace", std::nullopt, std::nullopt, {}},
      {{}, XKB_KEY_Escape, "escape", std::nullopt, std::nullopt, {}},
      {{}, XKB_KEY_space, "space", " ", std::nullopt, {}},
      {{}, XKB_KEY_Prior, "pageup", std::nullopt, std::nullopt, {}},
      {{}, XKB_KEY_Next, "pagedown", std::nullopt, std::nullopt, {}},
      {{}, XKB_KEY_F5, "f5", std::nullopt, std::nullopt, {}},
      {{XKB_KEY_Control_L}, XKB_KEY_Left, "left", std::nullopt, std::nullopt, {.control = true}},
      {{}, XKB_KEY_Delete, "delete", std::nullopt, std::nullopt, {}},
  };
  for (const Expected& c : cases) {
    zoda::Keystroke k = press(*us, c.held, c.key);
    EXPECT_EQ(k.key, c.name) << c.name;
    EXPECT_EQ(k.key_char, c.key_char) << c.name;
    EXPECT_EQ(k.unshifted_key, c.unshifted) << c.name;
    EXPECT_EQ(k.modifiers, c.modifiers) << c.name;
  }
  EXPECT_EQ(us->layout_id(), "xkb:English (US)");
}

TEST(XkbKeystrokes, ACyrillicLayoutIsBoundByTheLatinLettersBehindIt) {
  std::unique_ptr<Keyboard> both = keyboard("us,ru");
  ASSERT_TRUE(both);
  // The arguments are the held, latched and locked modifiers, then the held, latched and locked
  // layout. Layouts count from 0, so 1 picks "ru" out of "us,ru".
  both->update_mask(0, 0, 0, 0, 0, 1);  // the second layout, Russian, locked
  EXPECT_EQ(both->layout_id(), "xkb:Russian");
  // The key is found by its keysym on the first layout, US, though Russian is in force: one
  // physical key gives the Latin name and the Cyrillic text.
  zoda::Keystroke plain = press(*both, {}, XKB_KEY_c);
  EXPECT_EQ(plain.key, "c");
  EXPECT_EQ(plain.key_char, "с");  // CYRILLIC SMALL LETTER ES
  zoda::Keystroke chord = press(*both, {XKB_KEY_Control_L}, XKB_KEY_c);
  EXPECT_EQ(chord.key, "c");
  EXPECT_EQ(chord.key_char, std::nullopt);
  EXPECT_TRUE(chord.modifiers.control);
  EXPECT_TRUE(chord.should_match(*zoda::Keystroke::parse("ctrl-c")));
}

TEST(XkbKeystrokes, AKeymapWithoutLatinLayoutIsNamedAsOnTheUsLayout) {
  std::unique_ptr<Keyboard> ru = keyboard("ru");
  ASSERT_TRUE(ru);
  // Russian is the first and only layout here, so the key has to be looked up by its Cyrillic
  // keysym.
  zoda::Keystroke es = press(*ru, {}, XKB_KEY_Cyrillic_es);
  EXPECT_EQ(es.key, "c");
  EXPECT_EQ(es.key_char, "с");
  // The key is a letter, so Shift is not folded into the name and stays among the modifiers.
  zoda::Keystroke dot = press(*ru, {XKB_KEY_Shift_L}, XKB_KEY_Cyrillic_es);
  EXPECT_EQ(dot.key, "c");
  EXPECT_TRUE(dot.modifiers.shift);
}

// A dead key types nothing by itself and is named by its accent, with Shift folded in as for
// any key that is not a letter; a Latin layout names its other keys by what they type.
TEST(XkbKeystrokes, DeadKeysAreNamedByTheirAccentAndTypeNothing) {
  struct Case {
    const char* layout;
    const char* variant;
    Expected expected;
  };
  // Keys are looked up by what they give without Shift. On the international layout Shift with 6
  // is a dead circumflex, so that row presses XKB_KEY_6 and expects "^", no text and "6" as the
  // unshifted key.
  const std::vector<Case> cases = {
      {"us", "intl", {{}, XKB_KEY_dead_acute, "\u00b4", std::nullopt, std::nullopt, {}}},
      {"us", "intl", {{XKB_KEY_Shift_L}, XKB_KEY_dead_acute, "\u00a8", std::nullopt, "\u00b4", {}}},
      {"us", "intl", {{XKB_KEY_Control_L}, XKB_KEY_dead_acute, "\u00b4", std::nullopt, std::nullopt, {.control = true}}},
      {"us", "intl", {{XKB_KEY_Alt_L}, XKB_KEY_dead_grave, "`", std::nullopt, std::nullopt, {.alt = true}}},
      {"us", "intl", {{XKB_KEY_Shift_L}, XKB_KEY_dead_grave, "~", std::nullopt, "`", {}}},
      {"us", "intl", {{XKB_KEY_Shift_L}, XKB_KEY_6, "^", std::nullopt, "6", {}}},
      {"us", "intl", {{}, XKB_KEY_e, "e", "e", std::nullopt, {}}},
      {"de", "", {{}, XKB_KEY_dead_circumflex, "^", std::nullopt, std::nullopt, {}}},
      {"de", "", {{}, XKB_KEY_dead_acute, "\u00b4", std::nullopt, std::nullopt, {}}},
      {"de", "", {{XKB_KEY_Shift_L}, XKB_KEY_dead_acute, "`", std::nullopt, "\u00b4", {}}},
      {"de", "", {{}, XKB_KEY_adiaeresis, "\u00e4", "\u00e4", std::nullopt, {}}},
      {"de", "", {{XKB_KEY_Control_L}, XKB_KEY_odiaeresis, "\u00f6", std::nullopt, std::nullopt, {.control = true}}},
      {"fr", "", {{}, XKB_KEY_dead_circumflex, "^", std::nullopt, std::nullopt, {}}},
      {"fr", "", {{XKB_KEY_Shift_L}, XKB_KEY_dead_circumflex, "\u00a8", std::nullopt, "^", {}}},
  };
  for (const Case& c : cases) {
    // A row has its own layout and variant, so each gets a newly compiled keymap and no state from
    // the row before.
    std::unique_ptr<Keyboard> k = keyboard(c.layout, c.variant);
    ASSERT_TRUE(k);
    const Expected& e = c.expected;
    SCOPED_TRACE(std::string(c.layout) + " " + c.variant + ": " + e.name);
    // Stops at a keysym the layout lacks, before press() dereferences the lookup.
    ASSERT_TRUE(k->keycode_for(e.key));
    zoda::Keystroke stroke = press(*k, e.held, e.key);
    EXPECT_EQ(stroke.key, e.name);
    EXPECT_EQ(stroke.key_char, e.key_char);
    EXPECT_EQ(stroke.unshifted_key, e.unshifted);
    EXPECT_EQ(stroke.modifiers, e.modifiers);
  }
}

// A keymap read again goes on from the state of the one it replaces: held and locked modifiers
// and the locked layout, not the fresh state of a new keymap.
TEST(XkbKeystrokes, AReplacingKeymapKeepsTheModifiersAndLayoutInForce) {
  std::unique_ptr<Keyboard> before = keyboard("us,ru");
  std::unique_ptr<Keyboard> after = keyboard("us,ru");
  ASSERT_TRUE(before && after);
  // Turns a modifier's name into its mask bit: index 2 gives 1u << 2, which is 4. The bits are
  // read from the old keymap and also hold for the new one, as both are compiled from the same
  // names.
  auto bit = [&](const char* name) { return 1u << xkb_keymap_mod_get_index(before->keymap(), name); };
  // Control held, Shift latched, Caps Lock on, the Russian layout locked.
  before->update_mask(bit(XKB_MOD_NAME_CTRL), bit(XKB_MOD_NAME_SHIFT), bit(XKB_MOD_NAME_CAPS), 0, 0, 1);
  after->keep_state_of(*before);
  EXPECT_EQ(after->layout_id(), "xkb:Russian");
  EXPECT_TRUE(after->capslock());
  EXPECT_EQ(after->modifiers(), (zoda::Modifiers{.control = true, .shift = true}));
  // modifiers() reports Shift without saying whether it is held or latched, so a latch carried
  // over as a held key would pass the check above. Only the latched mask tells them apart.
  EXPECT_EQ(xkb_state_serialize_mods(after->state(), XKB_STATE_MODS_LATCHED), bit(XKB_MOD_NAME_SHIFT));
  // Asked directly rather than through press(), whose key events would alter the state just
  // carried over.
  zoda::Keystroke ctrl_c = after->keystroke(*after->keycode_for(XKB_KEY_c));
  EXPECT_TRUE(ctrl_c.should_match(*zoda::Keystroke::parse("ctrl-shift-c")));
}

TEST(XkbKeystrokes, ModifierKeysAreKnownAndUnknownLayoutsFail) {
  std::unique_ptr<Keyboard> us = keyboard("us");
  ASSERT_TRUE(us);
  EXPECT_TRUE(us->is_modifier_key(*us->keycode_for(XKB_KEY_Shift_L)));
  EXPECT_TRUE(us->is_modifier_key(*us->keycode_for(XKB_KEY_Super_L)));
  EXPECT_FALSE(us->is_modifier_key(*us->keycode_for(XKB_KEY_a)));
  // Caps Lock must outlast its key: the lock is checked after both the press and the release.
  us->update_key(*us->keycode_for(XKB_KEY_Caps_Lock), true);
  us->update_key(*us->keycode_for(XKB_KEY_Caps_Lock), false);
  EXPECT_TRUE(us->capslock());
  zoda::Keystroke caps = us->keystroke(*us->keycode_for(XKB_KEY_a));
  // Caps Lock changes the text to "A" but not the name, so bindings on "a" still see the same key.
  EXPECT_EQ(caps.key, "a");
  EXPECT_EQ(caps.key_char, "A");
  // Calls from_names itself, because keyboard() would record the expected error as a test failure.
  EXPECT_FALSE(Keyboard::from_names("no-such-layout-xyz").has_value());
}

}  // namespace
}  // namespace zoda_linux_keyboard_test
