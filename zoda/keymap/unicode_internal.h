// Reading key texts by code point: the keymap's texts are written by people and scripts and
// may hold any bytes.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

namespace zoda::keymap::unicode {

// Past the last code point: a byte that is not UTF-8 decodes to this plus the byte, so that it
// is no letter, digit or space.
inline constexpr char32_t malformed = 0x110000;

// The code point at the start of `s` (not empty) and its length in bytes.
std::pair<char32_t, size_t> decode(std::string_view s);
// Unicode white space.
bool is_space(char32_t c);
// Unicode letters and digits: alphabetic or numeric characters.
bool is_alnum(char32_t c);

}  // namespace zoda::keymap::unicode
