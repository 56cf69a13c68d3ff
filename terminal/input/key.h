#pragma once
// One key event as the platform reports it: the physical key, the modifiers held, the text the
// key produced and the character the key gives without modifiers. The encoders turn it into
// the bytes a program in the terminal reads.
#include <cstdint>
#include <string_view>

namespace terminal::input {

enum class Action : uint32_t { release = 0, press = 1, repeat = 2 };

// The modifier set shared by key and mouse events.
struct Mods {
  static constexpr uint16_t shift = 1 << 0;
  static constexpr uint16_t ctrl = 1 << 1;
  static constexpr uint16_t alt = 1 << 2;
  static constexpr uint16_t super = 1 << 3;
  static constexpr uint16_t caps_lock = 1 << 4;
  static constexpr uint16_t num_lock = 1 << 5;
  static constexpr uint16_t alt_right = 1 << 8;  // set: the alt held is the right-hand one
  static constexpr uint16_t four = shift | ctrl | alt | super;

  uint16_t bits = 0;

  bool has(uint16_t m) const { return (bits & m) != 0; }
  // Shift, ctrl, alt and super only.
  uint16_t binding() const { return bits & four; }
  // xterm's modifier parameter: 1 + shift 1 + alt 2 + ctrl 4 + super 8.
  unsigned xterm_param() const {
    return 1u + (has(shift) ? 1 : 0) + (has(alt) ? 2 : 0) + (has(ctrl) ? 4 : 0) + (has(super) ? 8 : 0);
  }
  bool operator==(const Mods&) const = default;
};

// Physical keys. The numbers are fixed (the C interface passes them); numbers without a name
// here are valid keys that encode through their text and unshifted code point alone.
enum class Key : uint32_t {
  unidentified = 0,
  backquote = 1,
  backslash = 2,
  bracket_left = 3,
  bracket_right = 4,
  comma = 5,
  digit_0 = 6,  // digits 0 to 9 are 6 to 15
  digit_9 = 15,
  equal = 16,
  key_a = 20,  // letters a to z are 20 to 45
  key_i = 28,
  key_m = 32,
  key_z = 45,
  minus = 46,
  period = 47,
  quote = 48,
  semicolon = 49,
  slash = 50,
  alt_left = 51,
  alt_right = 52,
  backspace = 53,
  caps_lock = 54,
  context_menu = 55,
  control_left = 56,
  control_right = 57,
  enter = 58,
  super_left = 59,
  super_right = 60,
  shift_left = 61,
  shift_right = 62,
  space = 63,
  tab = 64,
  delete_ = 68,
  end = 69,
  help = 70,
  home = 71,
  insert = 72,
  page_down = 73,
  page_up = 74,
  arrow_down = 75,
  arrow_left = 76,
  arrow_right = 77,
  arrow_up = 78,
  num_lock = 79,
  numpad_0 = 80,  // numpad digits 0 to 9 are 80 to 89
  numpad_9 = 89,
  numpad_add = 90,
  numpad_decimal = 95,
  numpad_divide = 96,
  numpad_enter = 97,
  numpad_equal = 98,
  numpad_multiply = 104,
  numpad_subtract = 107,
  numpad_separator = 108,
  numpad_up = 109,
  numpad_down = 110,
  numpad_right = 111,
  numpad_left = 112,
  numpad_begin = 113,
  numpad_home = 114,
  numpad_end = 115,
  numpad_insert = 116,
  numpad_delete = 117,
  numpad_page_up = 118,
  numpad_page_down = 119,
  escape = 120,
  f1 = 121,  // F1 to F25 are 121 to 145
  f25 = 145,
  print_screen = 148,
  scroll_lock = 149,
  pause = 150,
};
inline constexpr uint32_t key_count = 176;

constexpr Key digit_key(unsigned d) { return static_cast<Key>(static_cast<uint32_t>(Key::digit_0) + d); }
constexpr Key letter_key(char c) { return static_cast<Key>(static_cast<uint32_t>(Key::key_a) + (c - 'a')); }
constexpr Key numpad_digit_key(unsigned d) { return static_cast<Key>(static_cast<uint32_t>(Key::numpad_0) + d); }
constexpr Key function_key(unsigned n) { return static_cast<Key>(static_cast<uint32_t>(Key::f1) + n - 1); }

// The character printed on a key without modifiers (US layout), or 0 for keys without one.
uint32_t own_character(Key key);

struct KeyEvent {
  std::string_view text;  // borrowed UTF-8; must outlive every encoding of the event
  Action action = Action::press;
  Key key = Key::unidentified;
  uint32_t unshifted_codepoint = 0;  // 21 bits; 0 = none
  Mods mods;
  Mods consumed_mods;  // what the platform used up to produce `text`
  bool composing = false;  // a dead key or input method is composing

  // The modifiers that still mean something: those the text did not consume.
  Mods effective_mods() const {
    if (text.empty()) return mods;
    return Mods{static_cast<uint16_t>(mods.bits & ~consumed_mods.bits)};
  }
};

}  // namespace terminal::input
