// UTF-16 offsets into UTF-8 text, as the platform's text input counts them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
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

// What an input method asks for when it reads the UTF-16 range [start, end) of a text: the range
// clamped to the text, and the bytes it covers.
struct Utf16Slice {
  size_t start = 0;
  size_t end = 0;
  std::string text;
};

inline Utf16Slice utf16_slice(std::string_view text, size_t start, size_t end) {
  const size_t length = utf16_length(text);
  Utf16Slice out;
  out.start = std::min(start, length);
  out.end = std::clamp(end, out.start, length);
  const size_t from = utf16_to_byte(text, out.start), to = utf16_to_byte(text, out.end);
  out.text = std::string(text.substr(from, to - from));
  return out;
}

// The input method's composition as a view keeps it: an empty one is none.
inline void set_composition(std::optional<std::string>& marked, std::string_view text) {
  if (text.empty())
    marked.reset();
  else
    marked = std::string(text);
}

}  // namespace mirvo_app::terminal
