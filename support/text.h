// Small text helpers for output of other programs and bytes from outside.
#pragma once

#include <string>
#include <string_view>

namespace support::text {

// White space (space, tab, line feed, carriage return, form feed, vertical tab) cut from both ends.
std::string_view trim(std::string_view s);

bool is_utf8(std::string_view bytes);

// The text in double quotes as messages show what someone wrote: quotes and backslashes escaped
// by a backslash, \t \r \n \0, other control and invisible format characters as \u{1b}, and
// bytes that are not UTF-8 as \xff.
std::string quote(std::string_view text);

// The bytes as UTF-8, every invalid sequence replaced by U+FFFD (one per maximal invalid
// subpart, as browsers and most decoders do).
std::string from_utf8_lossy(std::string_view bytes);

}  // namespace support::text
