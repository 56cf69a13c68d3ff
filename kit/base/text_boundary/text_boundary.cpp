#include "kit/base/text_boundary/text_boundary.h"

#include "zoda/base/utf8.h"

namespace dedo_rive::text_boundary {

namespace {

size_t tb_utf8_len(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// Bytes of the characters of type `type` the source yields before another type, the end of the
// text or the look-around limit.
size_t tb_run_bytes(CharType type, CharSource next) {
  size_t bytes = 0;
  for (size_t n = 0; n < kMaxLookAround; ++n) {
    std::optional<char32_t> c = next();
    if (!c || CharType::from(*c) != type) break;
    bytes += tb_utf8_len(*c);
  }
  return bytes;
}

}  // namespace

zoda::IndexRange word_range_from_chars(size_t offset, char32_t at, CharSource before, CharSource after) {
  CharType type = CharType::from(at);
  size_t end = offset + tb_utf8_len(at);
  if (!type.extends()) return {offset, end};
  size_t taken_before = tb_run_bytes(type, before);
  size_t taken_after = tb_run_bytes(type, after);
  return {offset - taken_before, end + taken_after};
}

size_t char_start(std::string_view text, size_t offset) {
  while (offset > 0 && !zoda::utf8::is_char_boundary(text, offset)) --offset;
  return offset;
}

zoda::IndexRange word_range_in(std::string_view text, size_t position) {
  zoda::utf8::Decoded at = zoda::utf8::decode(text, position);
  // A byte that is not UTF-8 reads as U+FFFD, a punctuation character, so it stands alone and
  // stops every run; its own range is its one byte.
  if (at.ch == 0xFFFD) return {position, position + at.len};
  size_t back = position;
  size_t forward = position + at.len;
  auto before = [&]() -> std::optional<char32_t> {
    if (back == 0) return std::nullopt;
    zoda::utf8::Decoded d = zoda::utf8::decode_before(text, back);
    back -= d.len;
    return d.ch;
  };
  auto after = [&]() -> std::optional<char32_t> {
    if (forward >= text.size()) return std::nullopt;
    zoda::utf8::Decoded d = zoda::utf8::decode(text, forward);
    forward += d.len;
    return d.ch;
  };
  return word_range_from_chars(position, at.ch, before, after);
}

std::optional<zoda::IndexRange> word_range_at(std::string_view text, size_t offset) {
  size_t position = offset >= text.size() ? text.size() : char_start(text, offset);
  if (position >= text.size()) return std::nullopt;
  return word_range_in(text, position);
}

zoda::IndexRange line_range_at(std::string_view text, size_t offset) {
  size_t position = offset >= text.size() ? text.size() : char_start(text, offset);
  size_t feed_before = position == 0 ? std::string_view::npos : text.rfind('\n', position - 1);
  size_t start = feed_before == std::string_view::npos ? 0 : feed_before + 1;
  size_t feed_after = text.find('\n', position);
  size_t end = feed_after == std::string_view::npos ? text.size() : feed_after;
  return {start, end};
}

}  // namespace dedo_rive::text_boundary
