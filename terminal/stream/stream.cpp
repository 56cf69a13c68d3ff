/*
 * Holds the helpers of the stream template that do not depend on its handler, mainly those that
 * turn a rejected sequence back into text for the log. Most return early while logging is off,
 * before they build a string.
 */
#include "terminal/stream/stream.h"

#include <simdutf.h>

#include <string>

#include "terminal/stream/stream_log.h"

namespace terminal::stream::detail {

bool valid_utf8(std::string_view text) { return simdutf::validate_utf8(text.data(), text.size()); }

bool is(std::span<const uint8_t> intermediates, std::string_view want) {
  return intermediates.size() == want.size() &&
         std::equal(intermediates.begin(), intermediates.end(), want.begin(),
                    [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); });
}

void warn_csi(const Parser::Sequence& sequence, const char* why) {
  if (!stream_log::enabled()) return;
  // The text is rebuilt from parsed values, not the original bytes. Intermediates come first, so
  // CSI ? 1 $ p is shown as ?$1p, and clamped numbers appear clamped.
  std::string text = "\x1b[";
  text.append(sequence.intermediates.begin(), sequence.intermediates.end());
  for (size_t i = 0; i < sequence.params.size(); ++i) {
    // Bit i - 1 belongs to the separator between parameters i - 1 and i.
    if (i > 0) text += ((sequence.separators >> (i - 1)) & 1) ? ':' : ';';
    text += std::to_string(sequence.params[i]);
  }
  text += static_cast<char>(sequence.final);
  stream_log::warn_sequence("stream", why, text);
}

void warn_esc(std::span<const uint8_t> intermediates, uint8_t final, const char* why) {
  if (!stream_log::enabled()) return;
  std::string text = "\x1b";
  text.append(intermediates.begin(), intermediates.end());
  text += static_cast<char>(final);
  stream_log::warn_sequence("stream", why, text);
}

void once(uint16_t key, const char* message, uint64_t value, bool hex) {
  stream_log::once_value(key, "stream", message, value, hex);
}

void info_c1(uint8_t byte) {
  if (!stream_log::enabled()) return;
  std::string text = "executing C1 0x";
  static constexpr char digits[] = "0123456789abcdef";
  text += digits[byte >> 4];
  text += digits[byte & 0xF];
  text += " as ESC ";
  text += static_cast<char>(byte - 0x40);
  stream_log::write(stream_log::Level::info, "stream", text);
}

void log_text(const char* message, std::string_view text) {
  if (!stream_log::enabled()) return;
  stream_log::write(stream_log::Level::warn, "stream", std::string(message) + std::string(text));
}

void once_text(uint16_t key, const char* message, std::string_view text) {
  // The order matters: the key is not claimed while logging is off.
  if (!stream_log::enabled() || !stream_log::claim_once(key)) return;
  stream_log::warn_sequence("stream", message, text);
}

}  // namespace terminal::stream::detail
