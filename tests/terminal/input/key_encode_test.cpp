// The key encoder against tables of events and the bytes they must produce, in the legacy
// encodings and the kitty keyboard protocol.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "terminal/input/key_encode.h"
#include "terminal/screen/terminal.h"
#include "tests/terminal/handler_fixture.h"

namespace key_encode_test {

using terminal::input::Action;
using terminal::input::Key;
using terminal::input::KeyEvent;
using terminal::input::Mods;
using terminal::input::key_encode::encode;
using terminal::input::key_encode::OptionAsAlt;
using terminal::input::key_encode::Options;
namespace kitty_flag = terminal::input::key_encode::kitty_flag;

// Short names that let the tables combine modifiers with |. In the sequences the modifier number
// is one plus shift 1, alt 2, ctrl 4 and super 8, so C | S is written as 6 and C | A as 7.
constexpr uint16_t S = Mods::shift;
constexpr uint16_t C = Mods::ctrl;
constexpr uint16_t A = Mods::alt;
constexpr uint16_t W = Mods::super;

// One row of a table. The expected bytes are a string_view because some of them contain a NUL, and
// the label is printed when the row fails.
struct KeyCase {
  const char* what;
  Options options;
  KeyEvent event;
  std::string_view want;
};

std::string key_bytes(const KeyEvent& event, const Options& options) {
  uint8_t buf[128];
  // The result is the length the sequence needs, not the number of bytes written, so a value above
  // 128 would mean that the sequence was cut short.
  const size_t n = encode(event, options, buf, sizeof(buf));
  EXPECT_LE(n, sizeof(buf));
  return std::string(reinterpret_cast<const char*>(buf), n);
}

// Non-printable bytes as \xNN so a failure shows what was written.
std::string visible(std::string_view s) {
  std::string out;
  // Read as unsigned, so a byte such as 0xC3 prints as \xC3; a negative char would be widened and
  // print more digits.
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof(hex), "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

// Both sides go through visible, so a failure shows ESC as \x1B instead of sending it to the
// console. A failing row does not stop the ones after it.
void check_key_cases(const KeyCase* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const KeyCase& c = cases[i];
    EXPECT_EQ(visible(key_bytes(c.event, c.options)), visible(c.want)) << c.what;
  }
}

// Builds an event whose other fields keep their defaults. An unshifted value of 0 means that the
// code point without shift is not known, which changes the result in several rows: ctrl+shift+A is
// written with 97;6 when 'a' is given and 97;5 when it is not.
KeyEvent ev(Key key, std::string_view text = {}, uint16_t mods = 0, uint32_t unshifted = 0) {
  KeyEvent e;
  e.key = key;
  e.text = text;
  e.mods = Mods{mods};
  e.unshifted_codepoint = unshifted;
  return e;
}

// Takes and returns the event by value, so it can wrap a call to ev inside a table row.
KeyEvent with_action(KeyEvent e, Action action) {
  e.action = action;
  return e;
}

// Marks modifiers that were already used up in producing the text. They no longer count as held:
// shift+a with shift consumed is sent as plain "A" under the kitty flags that still send text.
KeyEvent with_consumed(KeyEvent e, uint16_t consumed) {
  e.consumed_mods = Mods{consumed};
  return e;
}

// Takes a plain function pointer, so the tweak must be a lambda without captures. With none given
// the options are the defaults, which differ from those of a fresh terminal: the alt prefix is off
// here but on in Options::from_terminal.
Options legacy(void (*tweak)(Options&) = nullptr) {
  Options o;
  if (tweak) tweak(o);
  return o;
}

// Sets nothing but the flags, so option_as_alt stays at none in the kitty tables.
Options kitty(uint8_t flags) {
  Options o;
  o.kitty_flags = flags;
  return o;
}

const Key a = terminal::input::letter_key('a');

// Ctrl with a letter sends the letter's low five bits: a is 0x61 and gives 0x01, z is 0x7A and
// gives 0x1A. For i, m and the left bracket that would be Tab, Enter and Escape, so with text they
// go out as a numbered sequence such as ESC [ 105 ; 5 u instead, and i and m without text write
// nothing. Alt puts an ESC before a control byte even with the default options, although alt+x
// stays "x".
TEST(KeyEncodeLegacy, TextAndControlBytes) {
  const Options none;
  // The NUL rows spell out a length of one, because "\0" converted on its own would be an empty
  // view and would match an encoder that wrote nothing. In the shifted rows, shift is kept only
  // when it is still needed: "A" with unshifted 'a' gives 97;6, while "@" already shows the shift
  // and gives 64;5. Super blocks the control byte but is not added to the number, so ctrl+super+a
  // gives 97;5.
  const KeyCase cases[] = {
      {"plain a", none, ev(a, "a"), "a"},
      {"ctrl+a without text", none, ev(a, {}, C), "\x01"},
      {"ctrl+alt+a without text", none, ev(a, {}, C | A), "\x1b\x01"},
      {"ctrl+a with text a", none, ev(a, "a", C), "\x01"},
      {"ctrl+z", none, ev(terminal::input::letter_key('z'), "z", C), "\x1a"},
      {"ctrl+space", none, ev(Key::space, " ", C), std::string_view("\0", 1)},
      {"ctrl+2 without text", none, ev(terminal::input::digit_key(2), {}, C), std::string_view("\0", 1)},
      {"ctrl+3", none, ev(terminal::input::digit_key(3), {}, C), "\x1b"},
      {"ctrl+8", none, ev(terminal::input::digit_key(8), {}, C), "\x7f"},
      {"ctrl+1 is itself", none, ev(terminal::input::digit_key(1), {}, C), "1"},
      {"ctrl+backslash", none, ev(Key::backslash, "\\", C), "\x1c"},
      {"ctrl+slash", none, ev(Key::slash, "/", C), "\x1f"},
      {"ctrl+i finds no byte", none, ev(terminal::input::letter_key('i'), "i", C), "\x1b[105;5u"},
      {"ctrl+m finds no byte", none, ev(terminal::input::letter_key('m'), "m", C), "\x1b[109;5u"},
      {"ctrl+i without text", none, ev(terminal::input::letter_key('i'), {}, C), ""},
      {"ctrl+m without text", none, ev(terminal::input::letter_key('m'), {}, C), ""},
      {"ctrl+left bracket", none, ev(Key::bracket_left, "[", C), "\x1b[91;5u"},
      {"ctrl+shift+A keeps shift", none, ev(a, "A", C | S, 'a'), "\x1b[97;6u"},
      {"ctrl+shift+A without unshifted", none, ev(a, "A", C | S), "\x1b[97;5u"},
      {"ctrl+shift+at sign: no byte", none, ev(terminal::input::digit_key(2), "@", C | S, '2'), "\x1b[64;5u"},
      {"ctrl+super+a: no control byte", none, ev(a, "a", C | W), "\x1b[97;5u"},
      {"ctrl+a with longer text: the key's own character", none, ev(a, "ab", C), "\x01"},
      {"ctrl with longer text on a key without a character", none, ev(static_cast<Key>(170), "ab", C), "ab"},
      {"super+x writes nothing", none, ev(terminal::input::letter_key('x'), "x", W), ""},
      {"alt+x: alt never counts", none, ev(terminal::input::letter_key('x'), "x", A), "x"},
      {"release", none, with_action(ev(a, "a"), Action::release), ""},
      {"repeat", none, with_action(ev(a, "a"), Action::repeat), "a"},
      {"unknown key with text", none, ev(static_cast<Key>(170), "\xc3\xa9"), "\xc3\xa9"},
      {"invalid UTF-8 text goes out as it is", none, ev(a, "\xff\xfe"), "\xff\xfe"},
  };
  check_key_cases(cases, std::size(cases));

  // Kept out of the table because ev cannot set composing. A key that is part of an unfinished
  // composition must write nothing, even though it carries text.
  KeyEvent composing = ev(a, "a");
  composing.composing = true;
  EXPECT_EQ(key_bytes(composing, none), "");
}

// The ESC prefix needs two things: the prefix mode, and an alt key that option_as_alt counts. If
// either is missing, the text goes out as it is.
TEST(KeyEncodeLegacy, AltPrefix) {
  auto alt_both = [](Options& o) {
    o.alt_escape_prefix = true;
    o.option_as_alt = OptionAsAlt::both;
  };
  // Alt counts as the left one unless Mods::alt_right is also set, so the same A bit passes here
  // and fails with alt_right below.
  auto alt_left = [](Options& o) {
    o.alt_escape_prefix = true;
    o.option_as_alt = OptionAsAlt::left;
  };
  auto alt_right = [](Options& o) {
    o.alt_escape_prefix = true;
    o.option_as_alt = OptionAsAlt::right;
  };
  // Counts both alt keys but leaves the prefix mode off, to show that counting alone adds nothing.
  auto counts_no_prefix = [](Options& o) { o.option_as_alt = OptionAsAlt::both; };
  const Key x = terminal::input::letter_key('x');
  // Without text the unshifted code point is sent as UTF-8, so 0x444 becomes D1 84 after the ESC.
  // 0xD800 is a surrogate and has no UTF-8 form: the result is then the text without a prefix, or
  // nothing if there is no text. Alt consumed by the text adds no prefix either. Super+x alone
  // writes nothing, but with a counting alt the prefixed text is sent.
  const KeyCase cases[] = {
      {"alt+x", legacy(alt_both), ev(x, "x", A), "\x1bx"},
      {"alt+x without the prefix mode", legacy(counts_no_prefix), ev(x, "x", A), "x"},
      {"left alt counts", legacy(alt_left), ev(x, "x", A), "\x1bx"},
      {"right alt does not count for left", legacy(alt_left), ev(x, "x", A | Mods::alt_right), "x"},
      {"right alt counts for right", legacy(alt_right), ev(x, "x", A | Mods::alt_right), "\x1bx"},
      {"left alt does not count for right", legacy(alt_right), ev(x, "x", A), "x"},
      {"alt consumed by the text", legacy(alt_both), with_consumed(ev(x, "\xe2\x89\x88", A, 'x'), A), "\xe2\x89\x88"},
      {"alt without text uses the unshifted key", legacy(alt_both), ev(x, {}, A, 'x'), "\x1bx"},
      {"alt with a wide unshifted key", legacy(alt_both), ev(x, {}, A, 0x444), "\x1b\xd1\x84"},
      {"alt with a surrogate unshifted key", legacy(alt_both), ev(x, {}, A, 0xD800), ""},
      {"alt with long text and no unshifted key", legacy(alt_both), ev(x, "\xc3\xa9", A), "\x1b\xc3\xa9"},
      {"alt with a surrogate falls back to the text", legacy(alt_both), ev(x, "\xc3\xa9", A, 0xD800), "\xc3\xa9"},
      {"alt+super: the prefix wins", legacy(alt_both), ev(x, "x", A | W), "\x1bx"},
      {"alt without text or unshifted key", legacy(alt_both), ev(x, {}, A), ""},
  };
  check_key_cases(cases, std::size(cases));
}

TEST(KeyEncodeLegacy, FunctionKeys) {
  // Application mode changes only unmodified cursor keys, from ESC [ A to ESC O A. With a modifier
  // both modes give ESC [ 1 ; 2 A, as the ESC O form has no place for the number here.
  auto cursor_app = [](Options& o) { o.cursor_keys_application = true; };
  auto keypad_app = [](Options& o) { o.keypad_application = true; };
  // Suppression wins over the application mode, so numpad 5 is sent as its text again.
  auto keypad_suppressed = [](Options& o) {
    o.keypad_application = true;
    o.keypad_application_suppressed = true;
  };
  const Options none;
  const Key f = Key::f1;
  // In application mode a keypad key sends ESC O and its character plus 0x40: '5' is 0x35 and
  // gives 'u', '*' gives 'j' and Enter gives 'M'. In ESC O 5 u the 5 is the number for ctrl, not
  // the digit on the key. Shift+F3 uses the form with 13 because ESC [ 1 ; 2 R would look like a
  // cursor position report. All four modifiers add up to 1 + 1 + 2 + 4 + 8 = 16.
  const KeyCase cases[] = {
      {"arrow up", none, ev(Key::arrow_up), "\x1b[A"},
      {"arrow up, application", legacy(cursor_app), ev(Key::arrow_up), "\x1bOA"},
      {"shift+arrow up", none, ev(Key::arrow_up, {}, S), "\x1b[1;2A"},
      {"shift+arrow up, application", legacy(cursor_app), ev(Key::arrow_up, {}, S), "\x1b[1;2A"},
      {"ctrl+alt+left", none, ev(Key::arrow_left, {}, C | A), "\x1b[1;7D"},
      {"home, application", legacy(cursor_app), ev(Key::home), "\x1bOH"},
      {"end", none, ev(Key::end), "\x1b[F"},
      {"numpad begin", none, ev(Key::numpad_begin), "\x1b[E"},
      {"numpad up follows the cursor mode", legacy(cursor_app), ev(Key::numpad_up), "\x1bOA"},
      {"insert", none, ev(Key::insert), "\x1b[2~"},
      {"super+delete", none, ev(Key::delete_, {}, W), "\x1b[3;9~"},
      {"all four on insert", none, ev(Key::insert, {}, S | C | A | W), "\x1b[2;16~"},
      {"page up", none, ev(Key::page_up), "\x1b[5~"},
      {"help", none, ev(Key::help), "\x1b[28~"},
      {"context menu", none, ev(Key::context_menu), "\x1b[29~"},
      {"numpad page down", none, ev(Key::numpad_page_down), "\x1b[6~"},
      {"F1", none, ev(f), "\x1bOP"},
      {"ctrl+F1", none, ev(f, {}, C), "\x1b[1;5P"},
      {"F3", none, ev(terminal::input::function_key(3)), "\x1bOR"},
      {"shift+F3", none, ev(terminal::input::function_key(3), {}, S), "\x1b[13;2~"},
      {"F4", none, ev(terminal::input::function_key(4)), "\x1bOS"},
      {"F5", none, ev(terminal::input::function_key(5)), "\x1b[15~"},
      {"alt+F5", none, ev(terminal::input::function_key(5), {}, A), "\x1b[15;3~"},
      {"F12", none, ev(terminal::input::function_key(12)), "\x1b[24~"},
      {"F13", none, ev(terminal::input::function_key(13)), "\x1b[25~"},
      {"F25", none, ev(terminal::input::function_key(25)), "\x1b[46~"},
      {"F-key text is ignored", none, ev(terminal::input::function_key(5), "x"), "\x1b[15~"},
      {"numpad 5", none, ev(terminal::input::numpad_digit_key(5), "5"), "5"},
      {"ctrl+numpad 5", none, ev(terminal::input::numpad_digit_key(5), "5", C), "5"},
      {"numpad 5, application", legacy(keypad_app), ev(terminal::input::numpad_digit_key(5), "5"), "\x1bOu"},
      {"ctrl+numpad 5, application", legacy(keypad_app), ev(terminal::input::numpad_digit_key(5), "5", C), "\x1bO5u"},
      {"numpad 5, application suppressed", legacy(keypad_suppressed), ev(terminal::input::numpad_digit_key(5), "5"),
       "5"},
      {"numpad enter", none, ev(Key::numpad_enter), "\r"},
      {"numpad enter, application", legacy(keypad_app), ev(Key::numpad_enter), "\x1bOM"},
      {"numpad multiply, application", legacy(keypad_app), ev(Key::numpad_multiply), "\x1bOj"},
      {"numpad equal has no sequence", legacy(keypad_app), ev(Key::numpad_equal, "="), "="},
  };
  check_key_cases(cases, std::size(cases));
}

// These keys have single bytes, so modifiers need another form: ESC [ 27 ; modifiers ; code ~,
// where the code is 27, 13, 9 or 127. Alt alone uses the shorter ESC prefix until state 2 is on,
// and shift+tab likewise gives up ESC [ Z for the long form.
TEST(KeyEncodeLegacy, EscapeEnterTabBackspace) {
  auto state_2 = [](Options& o) { o.modify_other_keys_2 = true; };
  // Swaps the two backspace bytes: the plain key sends 0x08 and ctrl sends 0x7F, the reverse of
  // the default.
  auto backarrow = [](Options& o) { o.backarrow_backspace = true; };
  const Options none;
  // Printable text is treated differently by key: enter sends the text in place of its own byte,
  // while backspace writes nothing. A key whose text is just its own byte behaves as if it had no
  // text. State 2 does not change ctrl+backspace, which stays a single 0x08, though
  // shift+backspace takes the long form.
  const KeyCase cases[] = {
      {"escape", none, ev(Key::escape), "\x1b"},
      {"escape with its byte as text", none, ev(Key::escape, "\x1b"), "\x1b"},
      {"shift+escape", none, ev(Key::escape, {}, S), "\x1b[27;2;27~"},
      {"alt+escape", none, ev(Key::escape, {}, A), "\x1b\x1b"},
      {"alt+escape, state 2", legacy(state_2), ev(Key::escape, {}, A), "\x1b[27;3;27~"},
      {"ctrl+escape", none, ev(Key::escape, {}, C), "\x1b[27;5;27~"},
      {"enter", none, ev(Key::enter, "\r"), "\r"},
      {"enter with printable text", none, ev(Key::enter, "x"), "x"},
      {"alt+enter", none, ev(Key::enter, {}, A), "\x1b\r"},
      {"alt+enter, state 2", legacy(state_2), ev(Key::enter, {}, A), "\x1b[27;3;13~"},
      {"ctrl+enter", none, ev(Key::enter, {}, C), "\x1b[27;5;13~"},
      {"tab", none, ev(Key::tab, "\t"), "\t"},
      {"shift+tab", none, ev(Key::tab, {}, S), "\x1b[Z"},
      {"shift+tab, state 2", legacy(state_2), ev(Key::tab, {}, S), "\x1b[27;2;9~"},
      {"alt+tab", none, ev(Key::tab, {}, A), "\x1b\t"},
      {"ctrl+shift+tab", none, ev(Key::tab, {}, C | S), "\x1b[27;6;9~"},
      {"backspace", none, ev(Key::backspace), "\x7f"},
      {"backspace with DEL as text", none, ev(Key::backspace, "\x7f"), "\x7f"},
      {"backspace with printable text", none, ev(Key::backspace, "x"), ""},
      {"backspace, backarrow mode", legacy(backarrow), ev(Key::backspace), "\x08"},
      {"ctrl+backspace", none, ev(Key::backspace, {}, C), "\x08"},
      {"ctrl+backspace, backarrow mode", legacy(backarrow), ev(Key::backspace, {}, C), "\x7f"},
      {"alt+backspace", none, ev(Key::backspace, {}, A), "\x1b\x7f"},
      {"ctrl+alt+backspace", none, ev(Key::backspace, {}, C | A), "\x1b\x08"},
      {"shift+backspace", none, ev(Key::backspace, {}, S), "\x7f"},
      {"shift+backspace, state 2", legacy(state_2), ev(Key::backspace, {}, S), "\x1b[27;2;127~"},
      {"ctrl+backspace, state 2", legacy(state_2), ev(Key::backspace, {}, C), "\x08"},
  };
  check_key_cases(cases, std::size(cases));
}

// State 2 reports the code of the text and not of the bare key: shift+a gives 65 and ctrl+shift+1
// gives 33 for "!". Shift alone on a digit stays text, since "!" already tells the whole story,
// but on a letter or on space it is reported.
TEST(KeyEncodeLegacy, ModifyOtherKeysState2) {
  auto state_2 = [](Options& o) { o.modify_other_keys_2 = true; };
  // The same state with alt counting. Without that, alt+a is sent as a plain "a" and the modifier
  // is lost.
  auto state_2_alt = [](Options& o) {
    o.modify_other_keys_2 = true;
    o.option_as_alt = OptionAsAlt::both;
  };
  // The form has room for one code point, so "ab" cannot be reported and goes out as text even
  // with ctrl held.
  const KeyCase cases[] = {
      {"shift+space", legacy(state_2), ev(Key::space, " ", S), "\x1b[27;2;32~"},
      {"shift+a", legacy(state_2), ev(a, "A", S), "\x1b[27;2;65~"},
      {"shift+1 stays text", legacy(state_2), ev(terminal::input::digit_key(1), "!", S), "!"},
      {"ctrl+a", legacy(state_2), ev(a, "a", C), "\x1b[27;5;97~"},
      {"ctrl+shift+1", legacy(state_2), ev(terminal::input::digit_key(1), "!", C | S), "\x1b[27;6;33~"},
      {"plain a", legacy(state_2), ev(a, "a"), "a"},
      {"alt+a, alt not counting", legacy(state_2), ev(a, "a", A), "a"},
      {"alt+a, alt counting", legacy(state_2_alt), ev(a, "a", A), "\x1b[27;3;97~"},
      {"two code points", legacy(state_2), ev(static_cast<Key>(170), "ab", C), "ab"},
  };
  check_key_cases(cases, std::size(cases));
}

// With only this flag, keys that produce text still send it, and a sequence replaces what would be
// ambiguous: Escape becomes ESC [ 27 u, and ctrl+a becomes ESC [ 97 ; 5 u whether or not its text
// is the control byte. Alt is reported here even though option_as_alt is none. Enter, Tab and
// Backspace keep their single bytes until a modifier is held.
TEST(KeyEncodeKitty, Disambiguate) {
  const Options k1 = kitty(kitty_flag::disambiguate);
  // F1 is ESC [ P here, not ESC O P, and F3 takes the form with 13 since ESC [ R would look like a
  // cursor position report. Keys without a character use private code points such as 57400 for
  // numpad 1, but only when the event has no text. A modifier key alone and a release write
  // nothing, because no flag asks for them.
  const KeyCase cases[] = {
      {"escape", k1, ev(Key::escape, "\x1b"), "\x1b[27u"},
      {"a", k1, ev(a, "a", 0, 'a'), "a"},
      {"ctrl+a", k1, ev(a, {}, C, 'a'), "\x1b[97;5u"},
      {"ctrl+a with its control byte as text", k1, ev(a, "\x01", C, 'a'), "\x1b[97;5u"},
      {"alt+a", k1, ev(a, "a", A, 'a'), "\x1b[97;3u"},
      {"shift+a consumed", k1, with_consumed(ev(a, "A", S, 'a'), S), "A"},
      {"caps lock does not count", k1, ev(a, "A", Mods::caps_lock, 'a'), "A"},
      {"enter", k1, ev(Key::enter, "\r"), "\r"},
      {"shift+enter", k1, ev(Key::enter, {}, S), "\x1b[13;2u"},
      {"enter with printable text", k1, ev(Key::enter, "x"), "x"},
      {"tab", k1, ev(Key::tab), "\t"},
      {"backspace", k1, ev(Key::backspace), "\x7f"},
      {"ctrl+backspace", k1, ev(Key::backspace, {}, C), "\x1b[127;5u"},
      {"backspace with printable text", k1, ev(Key::backspace, "x", C), ""},
      {"arrow up", k1, ev(Key::arrow_up), "\x1b[A"},
      {"ctrl+arrow up", k1, ev(Key::arrow_up, {}, C), "\x1b[1;5A"},
      {"F1", k1, ev(Key::f1), "\x1b[P"},
      {"F3", k1, ev(terminal::input::function_key(3)), "\x1b[13~"},
      {"F5", k1, ev(terminal::input::function_key(5)), "\x1b[15~"},
      {"ctrl+F5", k1, ev(terminal::input::function_key(5), {}, C), "\x1b[15;5~"},
      {"F13", k1, ev(terminal::input::function_key(13)), "\x1b[57376u"},
      {"numpad 1 without text", k1, ev(terminal::input::numpad_digit_key(1)), "\x1b[57400u"},
      {"numpad 1 with text", k1, ev(terminal::input::numpad_digit_key(1), "1"), "1"},
      {"numpad begin", k1, ev(Key::numpad_begin), "\x1b[57427u"},
      {"left shift alone", k1, ev(Key::shift_left, {}, S), ""},
      {"no row, text", k1, ev(static_cast<Key>(170), "x", C), "x"},
      {"no row, no text", k1, ev(static_cast<Key>(170), {}, C), ""},
      {"release without event reports", k1, with_action(ev(a, {}, 0, 'a'), Action::release), ""},
  };
  check_key_cases(cases, std::size(cases));
}

TEST(KeyEncodeKitty, EventsAlternatesAndText) {
  // The digits in these names are the flag bits that are set: 1 disambiguate, 2 events, 4
  // alternates, 8 all keys, 16 associated text. So k816 is 8 and 16, while k31 is the sum of all
  // five.
  const Options k12 = kitty(kitty_flag::disambiguate | kitty_flag::report_events);
  const Options k14 = kitty(kitty_flag::disambiguate | kitty_flag::report_alternates);
  const Options k8 = kitty(kitty_flag::report_all);
  const Options k28 = kitty(kitty_flag::report_events | kitty_flag::report_all);
  const Options k816 = kitty(kitty_flag::report_all | kitty_flag::report_associated);
  const Options k31 = kitty(kitty_flag::all);
  // Modifier keys are still reported during a composition when all keys are asked for, since they
  // are no part of the composed text.
  KeyEvent composing_shift = ev(Key::shift_left, {}, S);
  composing_shift.composing = true;
  // The counterpart: a text key inside a composition stays silent even with all keys reported.
  KeyEvent composing_a = ev(a, "a", 0, 'a');
  composing_a.composing = true;
  // The event type follows the modifiers after a colon, 2 for repeat and 3 for release. A press of
  // a character key omits it, but an arrow key writes 1:1. Associated text comes last, as code
  // points joined by colons with controls left out, so "x\x01y" gives 120:121. Without modifiers
  // their field is left empty, as in 97;;97. Alternates extend the key code to
  // unshifted:shifted:base, so 0x444 with ctrl alone gives 1092::97. Caps lock adds 64 and num
  // lock 128 to the number, hence 65 and 129.
  const KeyCase cases[] = {
      {"release of a", k12, with_action(ev(a, {}, 0, 'a'), Action::release), "\x1b[97;1:3u"},
      {"release of enter", k12, with_action(ev(Key::enter), Action::release), ""},
      {"release of enter, all keys", k28, with_action(ev(Key::enter), Action::release), "\x1b[13;1:3u"},
      {"arrow up pressed", k12, ev(Key::arrow_up), "\x1b[1;1:1A"},
      {"ctrl+arrow up released", k12, with_action(ev(Key::arrow_up, {}, C), Action::release), "\x1b[1;5:3A"},
      {"repeat of ctrl+a", k12, with_action(ev(a, {}, C, 'a'), Action::repeat), "\x1b[97;5:2u"},
      {"press of ctrl+a", k12, ev(a, {}, C, 'a'), "\x1b[97;5u"},
      {"a, all keys", k8, ev(a, "a", 0, 'a'), "\x1b[97u"},
      {"left shift, all keys", k8, ev(Key::shift_left, {}, S), "\x1b[57441;2u"},
      {"left shift released, all keys", k28, with_action(ev(Key::shift_left), Action::release), "\x1b[57441;1:3u"},
      {"enter, all keys", k8, ev(Key::enter, "\r"), "\x1b[13u"},
      {"caps lock with a", k8, ev(a, "A", Mods::caps_lock, 'a'), "\x1b[97;65u"},
      {"num lock with a", k8, ev(a, "a", Mods::num_lock, 'a'), "\x1b[97;129u"},
      {"a with text", k816, ev(a, "a", 0, 'a'), "\x1b[97;;97u"},
      {"shift+a with text", k816, ev(a, "A", S, 'a'), "\x1b[97;2;65u"},
      {"ctrl+a: no text", k816, ev(a, "a", C, 'a'), "\x1b[97;5u"},
      {"alt+a, alt not counting: text", k816, ev(a, "a", A, 'a'), "\x1b[97;3;97u"},
      {"controls dropped from the text", k816, ev(static_cast<Key>(170), "x\x01y", 0, 'x'), "\x1b[120;;120:121u"},
      {"shift+a, alternates", k14, ev(a, "A", S, 'a'), "\x1b[97:65;2u"},
      {"shift+a consumed, alternates", k14, with_consumed(ev(a, "A", S, 'a'), S), "A"},
      {"ctrl on another layout: base key", k14, ev(a, {}, C, 0x444), "\x1b[1092::97;5u"},
      {"shift on another layout: both", k14, ev(a, "\xd0\xa4", S | C, 0x444), "\x1b[1092:1060:97;6u"},
      {"composing left shift, all keys", k8, composing_shift, "\x1b[57441;2u"},
      {"composing a", k8, composing_a, ""},
      {"every flag, shift+a", k31, ev(a, "A", S, 'a'), "\x1b[97:65;2;65u"},
      {"every flag, release of shift+a", k31, with_action(ev(a, {}, S, 'a'), Action::release), "\x1b[97;2:3u"},
  };
  check_key_cases(cases, std::size(cases));
}

TEST(KeyEncode, ShortBufferReportsTheNeededLength) {
  const KeyEvent up = ev(Key::arrow_up, {}, S);  // ESC [ 1 ; 2 A
  uint8_t buf[8];
  // A fill that the encoder would not write here, so a byte past the capacity shows up if it is
  // touched.
  std::memset(buf, 0xAA, sizeof(buf));
  // A capacity of 3 cuts the sequence in half, yet the result is still the full 6. A caller can
  // tell that the buffer was too small by comparing the two.
  EXPECT_EQ(encode(up, Options{}, buf, 3), 6u);
  EXPECT_EQ(buf[3], 0xAA) << "nothing past the capacity";
  // Measures only: a caller may ask for the length first and then provide the room.
  EXPECT_EQ(encode(up, Options{}, nullptr, 0), 6u);
  EXPECT_EQ(encode(up, Options{}, nullptr, 100), 6u) << "a null buffer has no room";
  // An exact fit is enough, as no terminator is written.
  EXPECT_EQ(encode(up, Options{}, buf, 6), 6u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 6), "\x1b[1;2A");
  // Zero means that the event has no bytes at all, which differs from a buffer without room, where
  // the needed length comes back.
  EXPECT_EQ(encode(ev(a), Options{}, buf, 0), 0u) << "no text, nothing to encode";
}

// Checks a fresh terminal first and then one whose modes were changed by sequences, so that the
// fields are shown to follow the terminal and not fixed values.
TEST(KeyEncode, OptionsFromTheTerminal) {
  terminal_test::Vt vt(10, 4);
  Options o = Options::from_terminal(vt.t());
  EXPECT_FALSE(o.cursor_keys_application);
  EXPECT_TRUE(o.keypad_application_suppressed) << "mode 1035 is on by default";
  EXPECT_TRUE(o.alt_escape_prefix) << "mode 1036 is on by default";
  EXPECT_FALSE(o.modify_other_keys_2);
  EXPECT_EQ(o.kitty_flags, 0);

  // Cursor keys, keypad, numlock and meta modes, backarrow, modifyOtherKeys 2, kitty flags 9.
  vt.write("\x1b[?1h\x1b[?66h\x1b[?1035l\x1b[?1036l\x1b[?67h\x1b[>4;2m\x1b[>9u");
  o = Options::from_terminal(vt.t());
  EXPECT_TRUE(o.cursor_keys_application);
  EXPECT_TRUE(o.keypad_application);
  EXPECT_FALSE(o.keypad_application_suppressed);
  EXPECT_FALSE(o.alt_escape_prefix);
  EXPECT_TRUE(o.backarrow_backspace);
  EXPECT_TRUE(o.modify_other_keys_2);
  EXPECT_EQ(o.kitty_flags, kitty_flag::disambiguate | kitty_flag::report_all);
  // None of the sequences above concerns the alt keys, so this keeps its default.
  EXPECT_EQ(o.option_as_alt, OptionAsAlt::none);

  // The kitty flags belong to the screen that is shown.
  vt.write("\x1b[?1049h");
  EXPECT_EQ(Options::from_terminal(vt.t()).kitty_flags, 0);
  // Returning to the primary screen brings its 9 back, so the pop is needed to get to 0. The
  // sequence with >4 and no value resets modifyOtherKeys.
  vt.write("\x1b[?1049l\x1b[>4m\x1b[<u");
  o = Options::from_terminal(vt.t());
  EXPECT_FALSE(o.modify_other_keys_2);
  EXPECT_EQ(o.kitty_flags, 0);
}

// No event may write past the buffer or disagree with its own measurement, whatever its fields.
TEST(KeyEncode, EveryKeyAndModifierStaysInItsBuffer) {
  // Covers the kinds of text that take different paths: none, printable, control byte, DEL, one
  // wide character, two characters and malformed UTF-8.
  const std::string_view texts[] = {{}, "a", "A", "\x01", "\x7f", "\xc3\xa9", "ab", "\xff"};
  // 0 is the legacy encoding, 3 and 5 add events and alternates to disambiguate, and 31 sets every
  // flag for the longest sequences.
  const uint8_t flag_sets[] = {0, 1, 3, 5, 8, 16, 31};
  Options o;
  // Alt counts and the prefix is on, so that the branches that add an ESC are reached as well.
  o.option_as_alt = OptionAsAlt::both;
  o.alt_escape_prefix = true;
  for (uint32_t k = 0; k < terminal::input::key_count; ++k) {
    // Steps of three give 22 values from 0 to 63 and keep the run short while still mixing the low
    // six bits.
    for (uint16_t mods = 0; mods < 64; mods += 3) {
      for (std::string_view text : texts) {
        for (uint8_t flags : flag_sets) {
          o.kitty_flags = flags;
          // The step of three flips the parity of mods each time, so every key meets both states
          // without another loop.
          o.modify_other_keys_2 = (k + mods) % 2 == 0;
          KeyEvent e = ev(static_cast<Key>(k), text, mods, 'a' + k % 26);
          uint8_t big[128];
          const size_t n = encode(e, o, big, sizeof(big));
          // Must stop the test here: the comparison below reads n - 1 bytes from buffers of 128.
          ASSERT_LE(n, sizeof(big));
          // Skipped because n - 1 would wrap around to a huge capacity.
          if (n == 0) continue;
          uint8_t small[128];
          // One byte short of what is needed. The reported length must not depend on the room
          // given.
          ASSERT_EQ(encode(e, o, small, n - 1), n);
          // The short buffer must hold the start of the full result, byte for byte, and not be
          // left unwritten. When n is 1 there is nothing to compare and this passes.
          ASSERT_EQ(std::memcmp(big, small, n - 1), 0);
        }
      }
    }
  }
}

}  // namespace key_encode_test
