/*
 * Answers which character a key prints without modifiers, from a compile-time table indexed by key
 * number.
 */
#include "terminal/input/key.h"

#include <array>

namespace terminal::input {

namespace {

// Slots left at 0 mean no character. Enter, escape and the arrows are among them, while tab has
// one.
constexpr std::array<uint8_t, key_count> own_character_table = [] {
  std::array<uint8_t, key_count> t{};
  auto at = [&](Key k) -> uint8_t& { return t[static_cast<uint32_t>(k)]; };
  at(Key::backquote) = '`';
  at(Key::backslash) = '\\';
  at(Key::bracket_left) = '[';
  at(Key::bracket_right) = ']';
  at(Key::comma) = ',';
  for (unsigned d = 0; d < 10; ++d) {
    at(digit_key(d)) = static_cast<uint8_t>('0' + d);
    at(numpad_digit_key(d)) = static_cast<uint8_t>('0' + d);
  }
  at(Key::equal) = '=';
  at(Key::numpad_equal) = '=';
  // Relies on letter_key numbering a to z without gaps.
  for (char c = 'a'; c <= 'z'; ++c) at(letter_key(c)) = static_cast<uint8_t>(c);
  at(Key::minus) = '-';
  at(Key::numpad_subtract) = '-';
  at(Key::period) = '.';
  at(Key::numpad_decimal) = '.';
  at(Key::quote) = '\'';
  at(Key::semicolon) = ';';
  at(Key::slash) = '/';
  at(Key::numpad_divide) = '/';
  at(Key::space) = ' ';
  at(Key::tab) = '\t';
  at(Key::numpad_add) = '+';
  at(Key::numpad_multiply) = '*';
  return t;
}();

}  // namespace

// A number at or past key_count also gives 0 instead of reading beyond the table.
uint32_t own_character(Key key) {
  const auto i = static_cast<uint32_t>(key);
  return i < key_count ? own_character_table[i] : 0;
}

}  // namespace terminal::input
