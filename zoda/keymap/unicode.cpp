/*
 * Decodes UTF-8 one code point at a time and classifies the result with ICU's character
 * properties. Malformed input consumes a single byte, so a caller stepping by the returned length
 * moves on past it.
 */
#include "zoda/keymap/unicode_internal.h"

#include <unicode/uchar.h>

namespace zoda::keymap::unicode {

std::pair<char32_t, size_t> decode(std::string_view s) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = byte(0);
  if (c < 0x80) return {c, 1};
  size_t length = (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (length == 0 || length > s.size()) return {malformed + c, 1};
  // Keeps the lead byte's payload bits: for C3 A9 the mask is 0x1F, leaving 3, and the next byte
  // makes it 0xE9.
  char32_t cp = c & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {malformed + c, 1};
    cp = (cp << 6) | (byte(i) & 0x3F);
  }
  // Overlong forms, surrogates and values past the last code point are not UTF-8.
  static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < least[length] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return {malformed + c, 1};
  return {cp, length};
}

bool is_space(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }

// Letter numbers such as Ⅷ and other numbers such as ½ count too, not just decimal digits.
bool is_alnum(char32_t c) {
  auto type = u_charType(static_cast<UChar32>(c));
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) || type == U_DECIMAL_DIGIT_NUMBER ||
         type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

}  // namespace zoda::keymap::unicode
