// Small text helpers for output of other programs and bytes from outside.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace support::text {

// White space (space, tab, line feed, carriage return, form feed, vertical tab) cut from both ends.
std::string_view trim(std::string_view s);

bool is_utf8(std::string_view bytes);
// The length of the longest prefix of `bytes` that is UTF-8: where the first invalid sequence starts.
size_t utf8_valid_prefix(std::string_view bytes);

// Messages show at most this many characters of a value someone wrote, then "…": a 10 MiB value
// must not become a 10 MiB message, log line and status entry.
inline constexpr size_t excerpt_limit = 100;
inline constexpr std::string_view ellipsis = "\xE2\x80\xA6";  // …

// The first `limit` characters (code points; a byte that is not UTF-8 counts as one) of the
// text, and "…" when it had more.
size_t excerpt_length(std::string_view text, size_t limit = excerpt_limit);
std::string excerpt(std::string_view text, size_t limit = excerpt_limit);

// The text in double quotes as messages show what someone wrote: quotes and backslashes escaped
// by a backslash, \t \r \n \0, other control and invisible format characters as \u{1b}, and
// bytes that are not UTF-8 as \xff. Past the first 100 characters only "…" stands before the
// closing quote.
std::string quote(std::string_view text);

// The bytes as UTF-8, every invalid sequence replaced by U+FFFD (one per maximal invalid
// subpart, as browsers and most decoders do).
std::string from_utf8_lossy(std::string_view bytes);

}  // namespace support::text
