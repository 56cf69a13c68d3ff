/*
 * Turns one keystroke into the bytes a terminal program reads, trying several routes in a fixed
 * order. `key_bytes` reads the emulator's input modes first, because they decide which routes are
 * open: control aliases need both the Windows mode and the kitty flags off, console records need
 * the Windows mode on and the flags off. What neither route takes becomes a library key code,
 * found by name, then as a function key, then as a single character, and goes to the emulator's
 * encoder. A key without a code falls back to the text it typed.
 */
#include "src/terminal/input_keys.h"

#include <array>
#include <charconv>
#include <utility>

#include <fmt/core.h>

#include "src/vt/vt.h"
#include "src/win32_keys/win32_keys.h"

namespace mirvo_app::terminal {

namespace {

struct NamedKeyCode {
  std::string_view name;
  uint16_t code;
};

constexpr std::array<NamedKeyCode, 15> keys_named = {{
    {"up", DEDEDOZ_KEY_ARROW_UP},       {"down", DEDEDOZ_KEY_ARROW_DOWN},     {"left", DEDEDOZ_KEY_ARROW_LEFT},
    {"right", DEDEDOZ_KEY_ARROW_RIGHT}, {"home", DEDEDOZ_KEY_HOME},           {"end", DEDEDOZ_KEY_END},
    {"pageup", DEDEDOZ_KEY_PAGE_UP},    {"pagedown", DEDEDOZ_KEY_PAGE_DOWN},  {"insert", DEDEDOZ_KEY_INSERT},
    {"delete", DEDEDOZ_KEY_DELETE},     {"backspace", DEDEDOZ_KEY_BACKSPACE}, {"tab", DEDEDOZ_KEY_TAB},
    {"enter", DEDEDOZ_KEY_ENTER},       {"escape", DEDEDOZ_KEY_ESCAPE},       {"space", DEDEDOZ_KEY_SPACE},
}};

// Shifted symbols of the US layout and the key they are typed on.
constexpr std::string_view keys_shifted = "~!@#$%^&*()_+{}|:\"<>?";
// Position pairs the two strings: the symbol at index i above is typed on the key at index i here,
// so both need the same length and order. "!" is at index 1, which gives "1".
constexpr std::string_view keys_unshifted = "`1234567890-=[]\\;',./";

// The length of the first UTF-8 character of `s`, or 0 when `s` is empty.
size_t keys_first_char_length(std::string_view s) {
  if (s.empty()) return 0;
  auto b = static_cast<unsigned char>(s[0]);
  // The lead byte gives the length: 0xC3 >> 5 is 6, so two bytes. A stray continuation byte counts
  // as one, and the result is cut to the string's size so that a truncated character does not
  // reach past its end.
  size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
  return std::min(n, s.size());
}

// True for exactly one character, so a name such as "up" fails: its first character is 1 byte long
// and the string 2.
bool keys_one_char(std::string_view s) { return !s.empty() && keys_first_char_length(s) == s.size(); }

// Joins the payload bits of one UTF-8 character without validating them: 0xC3 0xA9 gives (3 << 6)
// | 0x29 = 233. An empty string or one over four bytes gives 0.
uint32_t keys_codepoint(std::string_view s) {
  auto b = [&](size_t i) { return uint32_t(static_cast<unsigned char>(s[i])); };
  switch (s.size()) {
    case 1: return b(0);
    case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    case 4: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    default: return 0;
  }
}

// Letters and digits are computed as offsets, which needs the library's codes for a to z and for 0
// to 9 to be consecutive. Only lower-case letters match.
uint16_t keys_char_code(char c) {
  if (c >= 'a' && c <= 'z') return uint16_t(DEDEDOZ_KEY_A + (c - 'a'));
  if (c >= '0' && c <= '9') return uint16_t(DEDEDOZ_KEY_DIGIT_0 + (c - '0'));
  switch (c) {
    case '\'': return DEDEDOZ_KEY_QUOTE;
    case ',': return DEDEDOZ_KEY_COMMA;
    case '-': return DEDEDOZ_KEY_MINUS;
    case '.': return DEDEDOZ_KEY_PERIOD;
    case '/': return DEDEDOZ_KEY_SLASH;
    case ';': return DEDEDOZ_KEY_SEMICOLON;
    case '=': return DEDEDOZ_KEY_EQUAL;
    case '[': return DEDEDOZ_KEY_BRACKET_LEFT;
    case '\\': return DEDEDOZ_KEY_BACKSLASH;
    case ']': return DEDEDOZ_KEY_BRACKET_RIGHT;
    case '`': return DEDEDOZ_KEY_BACKQUOTE;
    default: return DEDEDOZ_KEY_UNIDENTIFIED;
  }
}

// "f1" to "f12" (a "+" before the number is accepted); F13 and above are not the terminal's.
std::optional<uint16_t> keys_function(std::string_view key) {
  if (key.size() < 2 || key[0] != 'f') return std::nullopt;
  std::string_view digits = key.substr(1);
  if (digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty() || digits.front() == '+' || digits.front() == '-') return std::nullopt;
  uint8_t n = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // The whole rest must be a number from 1 to 12: "f5x" stops early and "f300" overflows the 8-bit
  // `n`, so both are refused. "f5" gives F1 + 4.
  if (error != std::errc() || end != digits.data() + digits.size() || n < 1 || n > 12) return std::nullopt;
  return uint16_t(DEDEDOZ_KEY_F1 + n - 1);
}

// Two Windows console input records of one key: down, then up.
std::string keys_win32_records(int virtual_key, int scan_code, int character, int state) {
  // The fourth field is 1 for the press and 0 for the release. Shift+Escape (state 16) gives
  // ESC[27;1;27;1;16;1_ and then ESC[27;1;27;0;16;1_.
  return fmt::format("\x1b[{0};{1};{2};1;{3};1_\x1b[{0};{1};{2};0;{3};1_", virtual_key, scan_code, character, state);
}

}  // namespace

std::string control_alias_bytes(vt::Vt& vt, uint16_t code, std::string_view text, bool shift, std::string fallback) {
  uint16_t mods = DEDEDOZ_MODS_CTRL | (shift ? DEDEDOZ_MODS_SHIFT : 0);
  std::string encoded = vt.encode_key(code, mods, 0, text, keys_codepoint(text));
  // The encoder's answer counts only in the CSI 27 form; anything else it returns gives way to
  // `fallback`, which the caller has computed beforehand.
  if (encoded.size() > 4 && encoded.starts_with("\x1b[27;")) return encoded;
  return fallback;
}

std::optional<std::string> key_bytes(vt::Vt& vt, const zoda::Keystroke& event) {
  const zoda::Modifiers& m = event.modifiers;
  const std::string& key = event.key;
  const bool win32 = vt.win32_input.mode;
  const bool kitty_off = vt.kitty_keyboard_flags() == 0;

  // A. Control aliases.
  if (!win32 && kitty_off && m.control && !m.alt && !m.platform && !m.function && keys_one_char(key)) {
    if (!m.shift && key == "i")
      return control_alias_bytes(vt, DEDEDOZ_KEY_I, "i", false, vt.encode_key(DEDEDOZ_KEY_TAB, 0, 0, {}, 0));
    if (!m.shift && key == "[")
      return control_alias_bytes(vt, DEDEDOZ_KEY_BRACKET_LEFT, "[", false,
                                 vt.encode_key(DEDEDOZ_KEY_ESCAPE, 0, 0, {}, 0));
    if (!m.shift && key == "m")
      return control_alias_bytes(vt, DEDEDOZ_KEY_M, "m", false, vt.encode_key(DEDEDOZ_KEY_ENTER, 0, 0, {}, 0));
    if (key == "_" || key == "-") {
      bool underscore = m.shift || key == "_";
      return control_alias_bytes(vt, DEDEDOZ_KEY_MINUS, underscore ? "_" : "-", key == "_" || m.shift, "\x1f");
    }
  }

  // B. Windows console input.
  if (win32 && kitty_off) {
    // Bits of the console's control key state, so Ctrl+Shift is 8 + 16 = 24.
    int state = (m.shift ? 16 : 0) + (m.control ? 8 : 0) + (m.alt ? 2 : 0);
    if (key == "escape") return keys_win32_records(27, 1, 27, state);
    if (key == "enter" && (m.shift || m.control || m.alt)) return win32_keys::enter(m.shift, m.control, m.alt);
  }

  // C and D: the library's key code.
  std::optional<uint16_t> code;
  uint32_t unshifted = 0;
  bool shifted_symbol = false;
  for (const NamedKeyCode& named : keys_named)
    if (named.name == key) code = named.code;
  if (code) {
    if (*code == DEDEDOZ_KEY_SPACE) unshifted = ' ';
  } else if (auto function = keys_function(key)) {
    code = function;
  } else if (keys_one_char(key)) {
    std::string base = key;
    // A shifted symbol is reported as its base key plus Shift: "!" becomes the 1 key, and
    // `shifted_symbol` sets the Shift flag below even when the event does not carry that modifier.
    if (key.size() == 1)
      if (size_t at = keys_shifted.find(key[0]); at != std::string_view::npos) {
        base.assign(1, keys_unshifted[at]);
        shifted_symbol = true;
      }
    code = base.size() == 1 ? keys_char_code(base[0]) : uint16_t(DEDEDOZ_KEY_UNIDENTIFIED);
    unshifted = keys_codepoint(base);
  } else {
    // E. Anything else types its text, if any.
    if (event.key_char) return *event.key_char;
    return std::nullopt;
  }

  // F. The library's event. Alt always acts as Alt on Linux, so it is never consumed.
  uint16_t mods = 0;
  if (m.shift || shifted_symbol) mods |= DEDEDOZ_MODS_SHIFT;
  if (m.control) mods |= DEDEDOZ_MODS_CTRL;
  if (m.alt) {
    mods |= DEDEDOZ_MODS_ALT;
    if (event.alt_side == zoda::platform::keystroke::AltSide::Right) mods |= DEDEDOZ_MODS_ALT_RIGHT;
  }
  if (m.platform) mods |= DEDEDOZ_MODS_SUPER;
  std::optional<std::string_view> text;
  if (key == "space")
    text = " ";
  else if (event.key_char)
    text = *event.key_char;
  // Shift, when set, is passed as consumed, as the typed text already shows its effect.
  uint16_t consumed = mods & DEDEDOZ_MODS_SHIFT;
  return vt.encode_key(*code, mods, consumed, text, unshifted);
}

}  // namespace mirvo_app::terminal
