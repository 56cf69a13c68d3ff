/*
 * Turns one key event into bytes by one of two routes: encode takes the kitty route when a known
 * kitty flag is set and the legacy route otherwise. The legacy route tries function-key sequences,
 * modifyOtherKeys, ctrl bytes, the alt prefix and plain text in that order, and the first that
 * applies ends the event. The kitty route first drops or shortcuts events the flags do not want
 * spelled out, then builds a CSI sequence from the key's code, modifiers, event type and text.
 * Both work only from the event and the Options, so the Options must reflect the terminal's modes
 * at the time of the key.
 */
#include "terminal/input/key_encode.h"

#include <array>
#include <optional>

#include "terminal/input/function_keys.h"
#include "terminal/input/writer.h"
#include "terminal/screen/modes.h"
#include "terminal/screen/terminal.h"

namespace terminal::input::key_encode {

namespace {

// A key's place in the kitty keyboard protocol: its code and final byte.
struct KittyKey {
  // A character code or private number before u, a key number before ~. Before a letter it is 1,
  // and encode_kitty writes that 1 only when modifiers or an event type follow.
  uint32_t code = 0;
  char final = 0;  // 0: the key has no row of its own
  // Keys that are themselves modifiers or locks; encode_kitty reports them only under report_all.
  bool modifier = false;
};

constexpr std::array<KittyKey, key_count> kitty_key_table = [] {
  std::array<KittyKey, key_count> t{};
  auto row = [&](Key k, uint32_t code, char final, bool modifier = false) {
    t[static_cast<uint32_t>(k)] = {code, final, modifier};
  };
  row(Key::escape, 27, 'u');
  row(Key::enter, 13, 'u');
  row(Key::tab, 9, 'u');
  row(Key::backspace, 127, 'u');
  row(Key::insert, 2, '~');
  row(Key::delete_, 3, '~');
  row(Key::arrow_left, 1, 'D');
  row(Key::arrow_right, 1, 'C');
  row(Key::arrow_up, 1, 'A');
  row(Key::arrow_down, 1, 'B');
  row(Key::page_up, 5, '~');
  row(Key::page_down, 6, '~');
  row(Key::home, 1, 'H');
  row(Key::end, 1, 'F');
  row(Key::caps_lock, 57358, 'u', true);
  row(Key::scroll_lock, 57359, 'u');
  row(Key::num_lock, 57360, 'u', true);
  row(Key::print_screen, 57361, 'u');
  row(Key::pause, 57362, 'u');
  row(function_key(1), 1, 'P');
  row(function_key(2), 1, 'Q');
  row(function_key(3), 13, '~');
  row(function_key(4), 1, 'S');
  constexpr uint32_t f5_to_f12[] = {15, 17, 18, 19, 20, 21, 23, 24};
  for (unsigned i = 0; i < 8; ++i) row(function_key(5 + i), f5_to_f12[i], '~');
  // F13 to F25 get 57376 to 57388.
  for (unsigned i = 0; i < 13; ++i) row(function_key(13 + i), 57376 + i, 'u');
  for (unsigned d = 0; d < 10; ++d) row(numpad_digit_key(d), 57399 + d, 'u');
  // The order is the numbering: each key's code is 57409 plus its index, from numpad_decimal at
  // 57409 to numpad_begin at 57427. Inserting or moving an entry renumbers those after it.
  const Key numpad_rest[] = {Key::numpad_decimal, Key::numpad_divide,   Key::numpad_multiply,
                             Key::numpad_subtract, Key::numpad_add,     Key::numpad_enter,
                             Key::numpad_equal,    Key::numpad_separator, Key::numpad_left,
                             Key::numpad_right,    Key::numpad_up,      Key::numpad_down,
                             Key::numpad_page_up,  Key::numpad_page_down, Key::numpad_home,
                             Key::numpad_end,      Key::numpad_insert,  Key::numpad_delete,
                             Key::numpad_begin};
  for (unsigned i = 0; i < sizeof(numpad_rest) / sizeof(numpad_rest[0]); ++i) row(numpad_rest[i], 57409 + i, 'u');
  row(Key::shift_left, 57441, 'u', true);
  row(Key::control_left, 57442, 'u', true);
  row(Key::alt_left, 57443, 'u', true);
  row(Key::super_left, 57444, 'u', true);
  row(Key::shift_right, 57447, 'u', true);
  row(Key::control_right, 57448, 'u', true);
  row(Key::alt_right, 57449, 'u', true);
  row(Key::super_right, 57450, 'u', true);
  return t;
}();

// The key's own row wins; other keys are identified by the unshifted character from the event, so
// the code follows the user's layout. No row and no such character gives nullopt, and encode_kitty
// can then send only the text.
std::optional<KittyKey> kitty_key(const KeyEvent& event) {
  const auto i = static_cast<uint32_t>(event.key);
  if (i < key_count && kitty_key_table[i].final != 0) return kitty_key_table[i];
  if (event.unshifted_codepoint != 0) return KittyKey{event.unshifted_codepoint, 'u', false};
  return std::nullopt;
}

// The byte ctrl turns a printable ASCII character into, or -1. i, m and [ have none: their
// bytes would be tab, CR and ESC, which their own keys send.
int key_control_byte(uint32_t ch) {
  // Only lowercase letters are mapped, c to 3 for instance; legacy_ctrl replaces capitals before
  // it calls.
  if (ch >= 'a' && ch <= 'z') return (ch == 'i' || ch == 'm') ? -1 : static_cast<int>(ch - 'a' + 1);
  switch (ch) {
    case ' ': case '@': case '2': return 0x00;
    case '3': return 0x1B;
    case '4': case '\\': return 0x1C;
    case '5': case ']': return 0x1D;
    case '6': case '^': case '~': return 0x1E;
    case '7': case '/': case '_': return 0x1F;
    case '8': case '?': return 0x7F;
    // These digits have no control byte and stand for themselves, so ctrl+1 sends a plain 1.
    case '0': case '1': case '9': return static_cast<int>(ch);
    default: return -1;
  }
}

// Tells text such as the CR that may come with enter from printable text, which takes precedence
// over the key's own encoding.
bool key_text_is_one_control(std::string_view text) {
  if (text.size() != 1) return false;
  const auto b = static_cast<uint8_t>(text[0]);
  return b < 0x20 || b == 0x7F;
}

bool key_is_unicode_scalar(uint32_t cp) { return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF); }

// Legacy encoding -------------------------------------------------------------------------

// ESC before the text for alt, when alt counts and the terminal asked for it. False when it
// does not apply or has nothing to prefix.
bool legacy_alt_prefix(const KeyEvent& event, const Options& options, Writer& out) {
  // Effective modifiers are used so that an alt already spent on producing the text, as when it
  // typed a special character, adds no ESC.
  if (!event.effective_mods().has(Mods::alt) || !options.alt_escape_prefix || !options.alt_counts(event.mods)) {
    return false;
  }
  // One-byte text comes first and keeps its case: alt+shift+a with text A gives ESC A. Empty or
  // longer text falls back to the unshifted character, and to the whole text only if there is
  // none.
  if (event.text.size() == 1) {
    out.byte(0x1B);
    out.byte(static_cast<uint8_t>(event.text[0]));
    return true;
  }
  if (event.unshifted_codepoint != 0) {
    if (!key_is_unicode_scalar(event.unshifted_codepoint)) return false;
    out.byte(0x1B);
    out.utf8(event.unshifted_codepoint);
    return true;
  }
  if (event.text.size() > 1) {
    out.byte(0x1B);
    out.bytes(event.text);
    return true;
  }
  return false;
}

// What encode_legacy does next: stop, try only the alt prefix because there is no text, or go on
// as if ctrl were not held.
enum class KeyCtrlOutcome : uint8_t { written, alt_prefix_only, text };

// Ctrl combinations: a C0 byte where one exists, else CSI c ; u u for a single character.
KeyCtrlOutcome legacy_ctrl(const KeyEvent& event, const TextShape& shape, Writer& out) {
  const Mods mods = event.mods;
  // Alt is left out because it does not affect which control byte is chosen; it only puts ESC in
  // front.
  const uint16_t scs = mods.bits & (Mods::shift | Mods::ctrl | Mods::super);
  std::optional<uint32_t> ch;
  if (event.text.size() == 1) {
    ch = static_cast<uint8_t>(event.text[0]);
  } else if (const uint32_t own = own_character(event.key); own != 0 && own < 256 && scs == Mods::ctrl) {
    ch = own;
  }
  if (ch) {
    // Shift with @ or a capital skips the control byte, so ctrl+shift+a stays distinct from ctrl+a
    // and is sent below as ESC [ 97 ; 6 u.
    const bool capital_or_at = *ch >= 0x40 && *ch <= 0x5A;
    const bool allowed = (scs & Mods::ctrl) && !(scs & Mods::super) && (!(scs & Mods::shift) || !capital_or_at);
    if (allowed) {
      uint32_t c = *ch;
      // Shift is excluded by now, so a capital comes from something like caps lock; the unshifted
      // letter makes ctrl+C give 3 as ctrl+c does.
      if (c >= 'A' && c <= 'Z' && event.unshifted_codepoint != 0 && event.unshifted_codepoint <= 255) {
        c = event.unshifted_codepoint;
      }
      if (const int byte = key_control_byte(c); byte >= 0) {
        if (event.effective_mods().has(Mods::alt)) out.byte(0x1B);
        out.byte(static_cast<uint8_t>(byte));
        return KeyCtrlOutcome::written;
      }
    }
  }
  if (event.text.empty()) return KeyCtrlOutcome::alt_prefix_only;
  if (!shape.single()) return KeyCtrlOutcome::text;
  uint32_t c = shape.first;
  const bool shift = mods.has(Mods::shift);
  // The final 4 is ctrl, which the caller has already checked.
  unsigned u = 1 + (shift ? 1 : 0) + (mods.has(Mods::alt) ? 2 : 0) + 4;
  if (c >= 'A' && c <= 'Z' && shift) c = c - 'A' + 'a';
  // Shift is taken off when it is already visible in the character: ctrl+shift+2 typing @ gives
  // ESC [ 64 ; 5 u, since 64 differs from the unshifted 50.
  if (c != event.unshifted_codepoint && shift) u -= 1;
  out.bytes("\x1b[");
  out.number(c);
  out.byte(';');
  out.number(u);
  out.byte('u');
  return KeyCtrlOutcome::written;
}

void encode_legacy(const KeyEvent& event, const Options& options, Writer& out) {
  if ((event.action != Action::press && event.action != Action::repeat) || event.composing) return;
  const std::string_view text = event.text;

  // The function keys' own sequences; enter and escape give way to printable text, and
  // backspace with printable text sends nothing.
  if (function_keys::has_sequence(event.key)) {
    // A lone control character does not count as text here, so enter that arrives with CR still
    // uses its function-key form.
    const bool text_rules_out = !text.empty() && !key_text_is_one_control(text);
    if (text_rules_out && event.key == Key::backspace) return;
    if (!(text_rules_out && (event.key == Key::enter || event.key == Key::escape))) {
      return function_keys::write(event.key, event.mods.bits, options, out);
    }
  }

  const TextShape shape = TextShape::of(text);
  if (options.modify_other_keys_2 && shape.single()) {
    uint16_t k = event.mods.binding();
    // An alt that types characters is not reported as a modifier.
    if (!options.alt_counts(event.mods)) k &= static_cast<uint16_t>(~Mods::alt);
    const uint32_t c = shape.first;
    // Shift alone is reported only for space and for 0x40 to 0x7F: shift+a with text A gives ESC [
    // 27 ; 2 ; 65 ~, while an exclamation mark stays plain text.
    if (k != 0 && ((c >= 0x40 && c <= 0x7F) || k != Mods::shift || c == 0x20)) {
      out.bytes("\x1b[27;");
      out.number(Mods{k}.xterm_param());
      out.byte(';');
      out.number(c);
      out.byte('~');
      return;
    }
  }

  if (event.mods.has(Mods::ctrl)) {
    switch (legacy_ctrl(event, shape, out)) {
      case KeyCtrlOutcome::written: return;
      case KeyCtrlOutcome::alt_prefix_only: legacy_alt_prefix(event, options, out); return;
      case KeyCtrlOutcome::text: break;
    }
  }

  if (text.empty()) {
    legacy_alt_prefix(event, options, out);
    return;
  }
  if (legacy_alt_prefix(event, options, out)) return;
  // Super without a counting alt sends nothing, so a shortcut's letter is not typed into the
  // program.
  if (event.mods.has(Mods::super)) return;
  out.bytes(text);
}

// Kitty keyboard protocol -----------------------------------------------------------------

void encode_kitty(const KeyEvent& event, const Options& options, Writer& out) {
  const uint8_t flags = options.kitty_flags & kitty_flag::all;
  const bool report_all = flags & kitty_flag::report_all;
  const Key key = event.key;
  const std::string_view text = event.text;
  const bool enter_tab_backspace = key == Key::enter || key == Key::tab || key == Key::backspace;

  // Releases need report_events, and for enter, tab and backspace report_all as well.
  if (event.action == Action::release) {
    if (!(flags & kitty_flag::report_events)) return;
    if (!report_all && enter_tab_backspace) return;
  }

  const std::optional<KittyKey> row = kitty_key(event);
  // During composition only modifier keys get through, and only under report_all. The test for row
  // comes before it is dereferenced and also guarantees that it is set further down.
  const bool composing_modifier = event.composing && row && row->modifier && report_all;
  if (event.composing && !composing_modifier) return;

  if (!composing_modifier) {
    if (!text.empty() && !key_text_is_one_control(text)) {
      if (key == Key::backspace) return;
      if (key == Key::enter) return out.bytes(text);
    }

    const Mods effective = event.effective_mods();
    // With no modifier left over, these keys keep their legacy bytes. Shift consumed by typing A
    // counts as none, so A goes out as text. Releases of the three named keys have already
    // returned above.
    if (!report_all && effective.binding() == 0) {
      if (key == Key::enter) return out.byte('\r');
      if (key == Key::tab) return out.byte('\t');
      if (key == Key::backspace) return out.byte(0x7F);
      if (event.action != Action::release && !text.empty()) {
        const TextShape shape = TextShape::of(text);
        if (shape.valid && !shape.control) return out.bytes(text);
      }
    }

    // Without a code no sequence can be built, so the text is all there is to send.
    if (!row) {
      if (event.action == Action::release || text.empty()) return;
      return out.bytes(text);
    }
    if (row->modifier && !report_all) return;
  }

  const Mods mods = event.mods;
  // The protocol's own bit order, in which alt is 2 and ctrl is 4, the reverse of Mods, so the
  // bits cannot be copied over. It is sent plus one: shift+ctrl is 5 and goes out as 6.
  const unsigned value = (mods.has(Mods::shift) ? 1 : 0) + (mods.has(Mods::alt) ? 2 : 0) +
                         (mods.has(Mods::ctrl) ? 4 : 0) + (mods.has(Mods::super) ? 8 : 0) +
                         (mods.has(Mods::caps_lock) ? 64 : 0) + (mods.has(Mods::num_lock) ? 128 : 0);
  unsigned kind = 0;  // 0: not reported
  if (flags & kitty_flag::report_events) {
    kind = event.action == Action::release ? 3 : event.action == Action::repeat ? 2 : 1;
  }

  // Here row is set on both paths: a composing modifier requires it, and other events returned
  // above without it. In the letter form a press is marked too when report_events is on, so up
  // gives ESC [ 1 ; 1 : 1 A, or just ESC [ A without flag and modifiers.
  if (row->final != 'u' && row->final != '~') {
    out.bytes("\x1b[");
    if (kind != 0 || value != 0) {
      out.bytes("1;");
      out.number(value + 1);
      if (kind != 0) {
        out.byte(':');
        out.number(kind);
      }
    }
    out.byte(static_cast<uint8_t>(row->final));
    return;
  }

  const TextShape shape = TextShape::of(text);
  uint32_t shifted = 0;
  uint32_t base = 0;
  // Alternates are sent only where they add something. Shift+a has code 97 and shifted 65. Ctrl on
  // the US c key with Cyrillic text has code 1089 and base 99, giving ESC [ 1089 :: 99 ; 5 u.
  if ((flags & kitty_flag::report_alternates) && row->code >= 0x20 && row->code != 0x7F && shape.valid) {
    if (mods.has(Mods::shift) && shape.count > 0 && shape.first != row->code) shifted = shape.first;
    const uint32_t own = own_character(key);
    if (own != 0 && own != row->code && (text.empty() || (shape.count == 1 && shape.first != own))) base = own;
  }
  // Text is left out when ctrl, super or a counting alt makes the key a command; an alt that types
  // characters keeps it.
  const bool associated = (flags & kitty_flag::report_associated) && event.action != Action::release &&
                          shape.valid && !mods.has(Mods::ctrl) && !mods.has(Mods::super) &&
                          !(mods.has(Mods::alt) && options.alt_counts(mods));

  out.bytes("\x1b[");
  out.number(row->code);
  if (shifted != 0) {
    out.byte(':');
    out.number(shifted);
  }
  if (base != 0) {
    // The doubled colon holds the place of the absent shifted code, so that the base code stays
    // third.
    out.bytes(shifted != 0 ? ":" : "::");
    out.number(base);
  }
  bool wrote_mods = true;
  // A press is the default and goes unmarked here. A release of a without modifiers is ESC [ 97 ;
  // 1 : 3 u.
  if (kind == 2 || kind == 3) {
    out.byte(';');
    out.number(value + 1);
    out.byte(':');
    out.number(kind);
  } else if (value != 0) {
    out.byte(';');
    out.number(value + 1);
  } else {
    wrote_mods = false;
  }
  if (associated) {
    Utf8Reader reader(text);
    bool first = true;
    for (uint32_t cp = 0; reader.next(cp);) {
      if (cp < 0x20 || cp == 0x7F) continue;
      // The separator is written with the first character kept, so text holding only control
      // characters adds nothing. The double semicolon leaves the modifier field empty: a gives ESC
      // [ 97 ;; 97 u, and shift+a ESC [ 97 ; 2 ; 65 u.
      out.bytes(!first ? ":" : wrote_mods ? ";" : ";;");
      out.number(cp);
      first = false;
    }
  }
  out.byte(static_cast<uint8_t>(row->final));
}

}  // namespace

// Judges only the side, not whether alt is held: both gives true even without alt, so callers test
// or clear the alt bit themselves.
bool Options::alt_counts(Mods mods) const {
  switch (option_as_alt) {
    case OptionAsAlt::both: return true;
    case OptionAsAlt::left: return !mods.has(Mods::alt_right);
    case OptionAsAlt::right: return mods.has(Mods::alt_right);
    case OptionAsAlt::none: break;
  }
  return false;
}

// A snapshot: later mode changes do not reach it. Until the caller sets option_as_alt, alt_counts
// returns false, so legacy_alt_prefix writes nothing.
Options Options::from_terminal(const Terminal& terminal) {
  Options o;
  o.cursor_keys_application = terminal.mode(modes::Mode::cursor_key_application);
  o.keypad_application = terminal.mode(modes::Mode::numeric_keypad_application);
  o.keypad_application_suppressed = terminal.mode(modes::Mode::numlock_modifiers);
  o.alt_escape_prefix = terminal.mode(modes::Mode::meta_sends_escape);
  o.modify_other_keys_2 = terminal.flags.modify_other_keys;
  o.kitty_flags = terminal.screen().kitty_keyboard.current() & kitty_flag::all;
  o.backarrow_backspace = terminal.mode(modes::Mode::backarrow_key);
  return o;
}

size_t encode(const KeyEvent& event, const Options& options, uint8_t* out, size_t capacity) {
  Writer writer(out, capacity);
  // Masked as in encode_kitty, so that unknown bits alone do not select the kitty route.
  if ((options.kitty_flags & kitty_flag::all) != 0) {
    encode_kitty(event, options, writer);
  } else {
    encode_legacy(event, options, writer);
  }
  return writer.length;
}

}  // namespace terminal::input::key_encode
