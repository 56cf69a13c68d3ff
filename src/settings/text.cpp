/*
 * Trims, searches, lower-cases and formats short texts. The white space helpers walk UTF-8 by hand
 * through text_decode_at() and text_is_white_space(), so they allocate nothing and return views
 * into the caller's text, which must outlive them. lower() handles plain ASCII itself and hands
 * the rest to ICU.
 */
#include "src/settings/text.h"

#include <fmt/core.h>
#include <unicode/ucasemap.h>

#include <algorithm>

#include "support/json.h"

namespace mirvo_app::settings {

namespace {

std::string text_ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The code point of the UTF-8 sequence starting at `at` and its length; malformed bytes count
// as one byte of their own value, which is never white space.
struct TextDecoded {
  char32_t cp;
  size_t length;
};

// Needs `at` inside the text. The lead byte gives the length and its low bits start the code
// point; each continuation byte adds six more. E3 80 80 has length 3: E3 & 0F is 3, and two shifts
// by six give 0x3000, the ideographic space.
TextDecoded text_decode_at(std::string_view s, size_t at) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = byte(at);
  size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  // The length test comes before the loop below, which would otherwise read past the end of a
  // cut-off sequence.
  if (length == 0 || at + length > s.size()) return {c, 1};
  if (length == 1) return {c, 1};
  char32_t cp = c & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return {c, 1};
    cp = (cp << 6) | (byte(at + i) & 0x3F);
  }
  return {cp, length};
}

bool text_is_white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

}  // namespace

std::string short_number(float value) {
  std::string text = support::json::format_f32(value);
  if (text.ends_with(".0")) text.resize(text.size() - 2);
  return text;
}

// A text of nothing but white space is emptied by the first loop, and the second then has nothing
// to do.
std::string_view trim_blanks(std::string_view text) {
  while (!text.empty()) {
    TextDecoded d = text_decode_at(text, 0);
    if (!text_is_white_space(d.cp)) break;
    text.remove_prefix(d.length);
  }
  while (!text.empty()) {
    // Step back to the start of the last character.
    size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    TextDecoded d = text_decode_at(text, start);
    // The decoded character must end exactly at the end of the text; otherwise remove_suffix would
    // cut by a length that belongs to other bytes.
    if (start + d.length != text.size() || !text_is_white_space(d.cp)) break;
    text.remove_suffix(d.length);
  }
  return text;
}

bool has_white_space(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    TextDecoded d = text_decode_at(text, at);
    if (text_is_white_space(d.cp)) return true;
    at += d.length;
  }
  return false;
}

std::string_view strip_hashes(std::string_view text) {
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  return text;
}

std::string lower(std::string_view text) {
  auto ascii = [](unsigned char c) { return c < 0x80; };
  if (std::all_of(text.begin(), text.end(), ascii)) return text_ascii_lower(text);
  UErrorCode status = U_ZERO_ERROR;
  UCaseMap* map = ucasemap_open("", 0, &status);
  std::string out(text.size(), '\0');
  int32_t n = 0;
  if (U_SUCCESS(status))
    n = ucasemap_utf8ToLower(map, out.data(), static_cast<int32_t>(out.size()), text.data(),
                             static_cast<int32_t>(text.size()), &status);
  // ICU reports the needed length in n even when the buffer is too small, so one retry is enough.
  // U+0130 takes two bytes but lower-cases to three ("i" and a combining dot): the first call
  // overflows with n = 3, the second fits.
  if (status == U_BUFFER_OVERFLOW_ERROR) {  // some characters lower-case to longer sequences
    status = U_ZERO_ERROR;
    out.resize(static_cast<size_t>(n));
    n = ucasemap_utf8ToLower(map, out.data(), n, text.data(), static_cast<int32_t>(text.size()), &status);
  }
  ucasemap_close(map);
  // Text that is not UTF-8 after all keeps every byte but its ASCII letters.
  if (U_FAILURE(status)) return text_ascii_lower(text);
  // The result can also be shorter than the input: the Kelvin sign, three bytes, becomes a
  // one-byte "k", and the unused zero bytes must go.
  out.resize(static_cast<size_t>(n));
  return out;
}

}  // namespace mirvo_app::settings
