// Text rules shared by the OSC payload parsers: escape-code-safe UTF-8, base64 whose length
// says exactly what it decodes to, and `key=value` fields separated by ':'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace terminal::osc::encoding {

// Valid UTF-8 with no code point below U+0020, no U+007F and none from U+0080 to U+009F: text
// that cannot smuggle a control sequence anywhere it is shown or written back.
bool isSafeUtf8(std::string_view bytes);

// What standard base64 text decodes to, judged by its length: a multiple of 4, less one byte
// for each of at most two trailing '='; unpadded, 3 bytes per 4 characters plus 1 or 2 for a
// remainder of 2 or 3. None for a length of 4k+1, or '=' at the end of a length that is not a
// multiple of 4.
std::optional<size_t> base64_decoded_size(std::string_view text);

// The most bytes `base64_decode_exact` may write for `text`.
size_t base64_max_length(std::string_view text);

// Decodes standard base64 into `out` (room for `base64_max_length` bytes). The decoded size,
// only when the text is valid base64 and decodes to exactly the size its length implies (so
// blanks, stray '=' and other bytes fail).
std::optional<size_t> base64_decode_exact(std::string_view text, uint8_t* out);

}  // namespace terminal::osc::encoding

namespace terminal::osc::kitty_metadata {

bool is_space(char c);  // TAB, LF, VT, FF, CR or space
std::string_view trim(std::string_view text);

// The values of one key in a payload of `key=value` fields separated by ':', in order. A
// field's key and value are trimmed of blanks; fields without '=', of another key, or whose
// value holds a byte outside the 69-byte value alphabet (letters, digits and "_.+-,/=") are
// passed over. An empty value is returned as an empty text.
class ValueIterator {
 public:
  ValueIterator(std::string_view payload, std::string_view key) : rest_(payload), key_(key) {}
  std::optional<std::string_view> next();

 private:
  std::string_view rest_;
  std::string_view key_;
  bool done_ = false;
};

// A byte of the value alphabet.
bool is_value_byte(char c);

}  // namespace terminal::osc::kitty_metadata
