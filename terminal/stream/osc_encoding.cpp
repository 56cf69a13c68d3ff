/*
 * Checks and takes apart text carried in OSC payloads, without copying it. One group validates
 * UTF-8 and decodes base64 strictly, working out the exact size first and holding the decoder to
 * it. The other walks colon-separated key=value metadata and returns views into the caller's text,
 * which must outlive them.
 */
#include "terminal/stream/osc_encoding.h"

#include <simdutf.h>

#include "terminal/simd/codepoint.h"

namespace terminal::osc::encoding {

bool isSafeUtf8(std::string_view bytes) {
  // Validation must come first: it guarantees that a C2 byte has a continuation byte after it, so
  // the read of bytes[i + 1] below stays in range.
  if (!simdutf::validate_utf8(bytes.data(), bytes.size())) return false;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<uint8_t>(bytes[i]);
    if (c < 0x20 || c == 0x7F) return false;
    // In valid UTF-8, U+0080 to U+009F are exactly C2 80 to C2 9F.
    if (c == 0xC2 && static_cast<uint8_t>(bytes[i + 1]) < 0xA0) return false;
  }
  return true;
}

std::optional<size_t> base64_decoded_size(std::string_view text) {
  const size_t n = text.size();
  if (!text.empty() && text.back() == '=') {
    if (n % 4 != 0) return std::nullopt;
    // Each '=' stands for one missing byte of the last group: "QQ==" has 4 characters, so 3 - 2 =
    // 1 byte.
    const size_t padding = n >= 2 && text[n - 2] == '=' ? 2 : 1;
    return n / 4 * 3 - padding;
  }
  switch (n % 4) {
    case 0: return n / 4 * 3;
    case 2: return n / 4 * 3 + 1;
    case 3: return n / 4 * 3 + 2;
    // A remainder of 1 is refused, since a single character carries 6 bits, too few for a byte.
    default: return std::nullopt;
  }
}

size_t base64_max_length(std::string_view text) { return simd::base64_max_length(text.data(), text.size()); }

std::optional<size_t> base64_decode_exact(std::string_view text, uint8_t* out) {
  const std::optional<size_t> expected = base64_decoded_size(text);
  if (!expected) return std::nullopt;
  if (text.empty()) return 0;
  const ptrdiff_t written = simd::base64_decode(text.data(), text.size(), out);
  // A decoder that succeeds with another length than computed also counts as failure.
  if (written < 0 || static_cast<size_t>(written) != *expected) return std::nullopt;
  return *expected;
}

}  // namespace terminal::osc::encoding

namespace terminal::osc::kitty_metadata {

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

bool is_value_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '+' || c == '-' || c == ',' || c == '/' || c == '=';
}

std::optional<std::string_view> ValueIterator::next() {
  while (!done_) {
    const size_t colon = rest_.find(':');
    const std::string_view field = rest_.substr(0, colon);
    if (colon == std::string_view::npos) {
      // The last field is still examined in this pass; the flag makes later calls return nullopt.
      done_ = true;
    } else {
      rest_.remove_prefix(colon + 1);
    }
    const size_t equals = field.find('=');
    if (equals == std::string_view::npos || trim(field.substr(0, equals)) != key_) continue;
    // The split is at the first '=', so a value may contain more of them: "a=b=c" gives "b=c".
    const std::string_view value = trim(field.substr(equals + 1));
    bool clean = true;
    for (char c : value) clean = clean && is_value_byte(c);
    // A value with a disallowed byte is passed over and the search goes on to the next field with
    // that key. An empty value is returned.
    if (clean) return value;
  }
  return std::nullopt;
}

}  // namespace terminal::osc::kitty_metadata
