// UTF-16 offsets into UTF-8 text, as the platform's text input counts them.
#pragma once

#include <cstddef>
#include <string_view>

namespace mirvo_app::terminal {

// The UTF-16 length of `text` (a four-byte sequence counts two units).
inline size_t utf16_length(std::string_view text) {
  size_t units = 0;
  for (unsigned char b : text) {
    if ((b & 0xC0) == 0x80) continue;
    units += b >= 0xF0 ? 2 : 1;
  }
  return units;
}

// The byte offset of UTF-16 offset `units` in `text`, clamped to its end.
inline size_t utf16_to_byte(std::string_view text, size_t units) {
  size_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    auto b = static_cast<unsigned char>(text[i]);
    if ((b & 0xC0) == 0x80) continue;
    if (seen >= units) return i;
    seen += b >= 0xF0 ? 2 : 1;
  }
  return text.size();
}

}  // namespace mirvo_app::terminal
