/*
 * Lays typed text into a mask, reads the raw value back and judges whether a text fits. The calls
 * mask, unmask and is_valid pick a helper by the variant held: token patterns go to the pattern
 * helpers, number masks to the number helpers, and no mask leaves the text alone. The helpers
 * split UTF-8 into characters, compare code points and copy the original bytes by position. No
 * state is kept between calls. Number characters in non-ASCII forms are converted by a separate
 * function that works directly on bytes.
 */
#include "kit/base/input/base/mask_pattern.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace dedo_rive::input {

namespace {

// One character of a text: its code point (U+FFFD for a malformed byte) and its bytes.
struct MaskChar {
  char32_t c;
  size_t start;
  size_t length;
};

// Start and length refer to the given text, so callers can copy a character's own bytes with
// substr, malformed ones included.
std::vector<MaskChar> mask_chars(std::string_view text) {
  std::vector<MaskChar> out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  // ICU's macros index with int32_t; bytes past INT32_MAX are not read.
  const int32_t length = static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
  int32_t i = 0;
  while (i < length) {
    int32_t start = i;
    UChar32 c = 0;
    U8_NEXT_OR_FFFD(bytes, i, length, c);
    out.push_back({static_cast<char32_t>(c), static_cast<size_t>(start), static_cast<size_t>(i - start)});
  }
  return out;
}

void mask_append_char(std::string& out, char32_t c) {
  uint8_t buffer[U8_MAX_LENGTH];
  int32_t n = 0;
  UBool error = false;
  U8_APPEND(buffer, n, U8_MAX_LENGTH, static_cast<UChar32>(c), error);
  // Surrogates and values above U+10FFFF have no UTF-8 form; U+FFFD is written instead.
  if (error) {
    out += "\xEF\xBF\xBD";
    return;
  }
  out.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
}

bool mask_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool mask_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

// Pattern masks.

std::string mask_pattern_mask(const std::vector<MaskToken>& tokens, std::string_view text) {
  const std::vector<MaskChar> chars = mask_chars(text);
  std::string out;
  // Literals are written ahead of the next accepted character and cut again if none follows:
  // "(999) 999" with "555x" builds "(555) ", the slot rejects "x", and the result is "(555".
  size_t keep = 0;  // the output up to the last character taken from the input
  size_t i = 0;
  for (size_t j = 0; j < tokens.size() && i < chars.size(); ++j) {
    const MaskToken& token = tokens[j];
    const MaskChar& ch = chars[i];
    if (!token.is_slot()) {
      mask_append_char(out, token.literal);
      // A literal already present in the input is consumed, not doubled, so masking "(555) 1"
      // again gives the same text.
      if (ch.c == token.literal) {
        ++i;
        keep = out.size();
      }
    } else if (token.accepts(ch.c)) {
      out.append(text.substr(ch.start, ch.length));
      ++i;
      keep = out.size();
    } else {
      break;
    }
  }
  out.resize(keep);
  return out;
}

std::string mask_pattern_unmask(const std::vector<MaskToken>& tokens, std::string_view text) {
  std::string out;
  const std::vector<MaskChar> chars = mask_chars(text);
  // Character i is paired with token i, so the text must already be masked: "(555) 1" gives
  // "5551". Characters beyond the last token are dropped.
  for (size_t i = 0; i < chars.size() && i < tokens.size(); ++i) {
    if (tokens[i].is_slot()) out.append(text.substr(chars[i].start, chars[i].length));
  }
  return out;
}

// Walks the tokens once; one that does not accept the current character is skipped, slots as well
// as literals. Raw "5551", masked "(555) 1" and empty text all pass, while a character left over
// after the last token fails.
bool mask_pattern_valid(const std::vector<MaskToken>& tokens, std::string_view text) {
  const std::vector<MaskChar> chars = mask_chars(text);
  size_t i = 0;
  for (const MaskToken& token : tokens) {
    if (i < chars.size() && token.accepts(chars[i].c)) ++i;
  }
  return i == chars.size();
}

// The number mask.

std::string mask_number_mask(const MaskPattern::Number& number, std::string_view text) {
  if (!number.separator) return std::string(text);
  const char32_t separator = *number.separator;
  std::vector<MaskChar> integer;
  std::vector<MaskChar> fraction;
  bool has_fraction = false;
  for (const MaskChar& ch : mask_chars(text)) {
    // Old separators are discarded first, because grouping is computed afresh from the digits that
    // remain.
    if (ch.c == separator) continue;
    if (ch.c == U'.') {
      if (has_fraction) break;  // from a second point on, the text is dropped
      has_fraction = true;
      continue;
    }
    (has_fraction ? fraction : integer).push_back(ch);
  }
  if (number.max_fraction_digits && fraction.size() > *number.max_fraction_digits) {
    fraction.resize(*number.max_fraction_digits);
  }
  std::string out;
  // The rightmost sign of the integer part moves to the front. It must leave the list before
  // grouping, or "-123" would count four characters and become "-,123".
  for (size_t k = integer.size(); k-- > 0;) {
    if (integer[k].c == U'+' || integer[k].c == U'-') {
      mask_append_char(out, integer[k].c);
      integer.erase(integer.begin() + static_cast<std::ptrdiff_t>(k));
      break;
    }
  }
  for (size_t k = 0; k < integer.size(); ++k) {
    // Groups are counted from the right: with "1234" the separator goes in at k = 1, where three
    // characters remain, giving "1,234".
    if (k > 0 && (integer.size() - k) % 3 == 0) mask_append_char(out, separator);
    out.append(text.substr(integer[k].start, integer[k].length));
  }
  // A point with no digits after it is kept, so "12." can still be typed on. A limit of 0 drops
  // the point; no limit at all compares unequal to 0 and keeps it.
  if (has_fraction && number.max_fraction_digits != size_t{0}) {
    out += '.';
    for (const MaskChar& ch : fraction) out.append(text.substr(ch.start, ch.length));
  }
  return out;
}

std::string mask_number_unmask(const MaskPattern::Number& number, std::string_view text) {
  if (!number.separator) return std::string(text);
  std::string out;
  bool has_point = false;
  for (const MaskChar& ch : mask_chars(text)) {
    if (ch.c == *number.separator) continue;
    has_point = has_point || ch.c == U'.';
    out.append(text.substr(ch.start, ch.length));
  }
  // Trailing zeros go only when there is a point, or "100" would shrink to "1". "1,234.50" gives
  // "1234.5"; the loop stops at the point, so "12.00" gives "12.".
  if (has_point) {
    while (!out.empty() && out.back() == '0') out.pop_back();
  }
  return out;
}

// Accepts unfinished input such as "", "-" or "5.", and does not look at max_fraction_digits.
bool mask_number_valid(const MaskPattern::Number& number, std::string_view text) {
  bool in_fraction = false;
  size_t integer_chars = 0;
  bool signed_already = false;
  for (const MaskChar& ch : mask_chars(text)) {
    if (ch.c == U'.') {
      if (in_fraction) return false;
      in_fraction = true;
      continue;
    }
    const bool is_separator = number.separator && ch.c == *number.separator;
    if (in_fraction) {
      if (!mask_ascii_digit(ch.c) && !is_separator) return false;
      continue;
    }
    if (ch.c == U'+' || ch.c == U'-') {
      if (signed_already || integer_chars > 0) return false;
      signed_already = true;
    } else if (!mask_ascii_digit(ch.c) && !is_separator) {
      return false;
    }
    // Separators count here too, so a sign after a leading separator is refused just like one
    // after a digit.
    ++integer_chars;
  }
  return true;
}

}  // namespace

bool MaskToken::accepts(char32_t c) const {
  switch (kind) {
    case Kind::Digit: return mask_ascii_digit(c);
    case Kind::Letter: return mask_ascii_letter(c);
    case Kind::Alphanumeric: return mask_ascii_digit(c) || mask_ascii_letter(c);
    case Kind::Literal: return c == literal;
  }
  // Reached only for a value outside the listed kinds; a new kind without a case would accept
  // nothing.
  return false;
}

MaskPattern MaskPattern::parse(std::string_view source) {
  Pattern pattern;
  pattern.source = zoda::SharedString(source);
  const std::vector<MaskChar> chars = mask_chars(source);
  for (size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i].c;
    // The index steps over the escaped character so it is not read again as a slot: "\99" is a
    // literal 9 followed by a digit slot, and masking "5" with it gives "95".
    if (c == U'\\' && i + 1 < chars.size()) {
      pattern.tokens.push_back(MaskToken::literal_of(chars[++i].c));
    } else if (c == U'9') {
      pattern.tokens.push_back(MaskToken::digit());
    } else if (c == U'a') {
      pattern.tokens.push_back(MaskToken::letter());
    } else if (c == U'*') {
      pattern.tokens.push_back(MaskToken::alphanumeric());
    } else {
      pattern.tokens.push_back(MaskToken::literal_of(c));
    }
  }
  return MaskPattern(std::move(pattern));
}

MaskPattern MaskPattern::number(std::optional<size_t> max_fraction_digits, std::optional<char32_t> separator) {
  return MaskPattern(Number{max_fraction_digits, separator});
}

bool MaskPattern::masks_input() const {
  if (number_mask()) return true;
  const Pattern* p = pattern();
  return p && !p->tokens.empty();
}

zoda::SharedString MaskPattern::mask(std::string_view text) const {
  if (const Pattern* p = pattern()) {
    // An empty pattern needs this exit: with no tokens the helper would cut the whole text away.
    if (p->tokens.empty()) return zoda::SharedString(text);
    return zoda::SharedString(mask_pattern_mask(p->tokens, text));
  }
  if (const Number* n = number_mask()) return zoda::SharedString(mask_number_mask(*n, text));
  return zoda::SharedString(text);
}

std::string MaskPattern::unmask(std::string_view text) const {
  if (const Pattern* p = pattern()) {
    // Without tokens nothing was masked: the text is the raw value.
    if (p->tokens.empty()) return std::string(text);
    return mask_pattern_unmask(p->tokens, text);
  }
  if (const Number* n = number_mask()) return mask_number_unmask(*n, text);
  return std::string(text);
}

bool MaskPattern::is_valid(std::string_view text) const {
  // Without the first test an empty pattern would accept only empty text.
  if (const Pattern* p = pattern()) return p->tokens.empty() || mask_pattern_valid(p->tokens, text);
  if (const Number* n = number_mask()) return mask_number_valid(*n, text);
  return true;
}

std::optional<std::string> normalize_number_input(std::string_view text) {
  // Every character replaced is three bytes in UTF-8 and becomes one ASCII byte.
  auto replacement = [](std::string_view s, size_t i) -> char {
    // The result 0 means "no replacement", which works because no replacement is itself a NUL
    // byte. This check keeps the two reads ahead inside the text.
    if (i + 3 > s.size()) return 0;
    const auto b0 = static_cast<uint8_t>(s[i]), b1 = static_cast<uint8_t>(s[i + 1]),
               b2 = static_cast<uint8_t>(s[i + 2]);
    if (b0 == 0xEF && b1 == 0xBC) {  // U+FF00 block
      // The last byte carries the digit: EF BC 95 is U+FF15, and 0x95 - 0x90 gives '5'.
      if (b2 >= 0x90 && b2 <= 0x99) return static_cast<char>('0' + (b2 - 0x90));
      if (b2 == 0x8B) return '+';
      if (b2 == 0x8C) return ',';
      if (b2 == 0x8D) return '-';
      if (b2 == 0x8E) return '.';
    }
    if (b0 == 0xE2 && b1 == 0x88 && b2 == 0x92) return '-';  // U+2212 minus sign
    if (b0 == 0xE3 && b1 == 0x80 && b2 == 0x82) return '.';  // U+3002 ideographic full stop
    return 0;
  };
  size_t i = 0;
  while (i < text.size() && !replacement(text, i)) ++i;
  if (i == text.size()) return std::nullopt;
  std::string out(text.substr(0, i));
  // Stepping byte by byte through other characters cannot match in the middle of one, since 0xEF,
  // 0xE2 and 0xE3 are not continuation bytes in UTF-8.
  while (i < text.size()) {
    if (char c = replacement(text, i)) {
      out += c;
      i += 3;
    } else {
      out += text[i++];
    }
  }
  return out;
}

}  // namespace dedo_rive::input
