/*
 * Classes characters by range checks, and finds the word at a byte offset after moving that offset
 * to the start of a character.
 */
#include "kit/base/text/selection.h"

#include "kit/base/text_boundary/text_boundary.h"
#include "zoda/base/utf8.h"

namespace dedo_rive::text::selection {

CharType CharType::from(char32_t c) {
  // Tested before is_white_space, since LF and CR are Unicode white space too.
  if (c == '\n' || c == '\r') return {Newline};
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') return {Word};
  if ((c >= 0xC0 && c <= 0x24F) || (c >= 0x300 && c <= 0x36F) || (c >= 0x400 && c <= 0x4FF) ||
      (c >= 0x1E00 && c <= 0x1EFF)) {
    return {Word};
  }
  if (zoda::utf8::is_white_space(c)) return {Whitespace};
  return {Punctuation};
}

std::optional<zoda::IndexRange> word_range_at(std::string_view text, size_t offset) {
  if (text.empty()) return std::nullopt;
  size_t position = 0;
  if (offset >= text.size()) {
    // In "aé", 3 bytes long, this gives 3 - 2 = 1.
    position = text.size() - zoda::utf8::decode_before(text, text.size()).len;
  } else if (offset > 0) {
    position = text_boundary::char_start(text, offset);
  }
  return text_boundary::word_range_in(text, position);
}

}  // namespace dedo_rive::text::selection
