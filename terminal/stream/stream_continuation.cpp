/*
 * Decides after each write which bytes stay in the replay buffer. track() picks the case: restart
 * the buffer at a start found in this write, extend what earlier writes left, or clear it when
 * nothing is unfinished. An overflow empties the buffer and then blocks extending until a new
 * start is kept or a write ends at rest.
 */
#include "terminal/stream/stream_continuation.h"

#include <algorithm>
#include <cstring>

namespace terminal::stream_continuation {

std::optional<size_t> findVTReplayStart(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return std::nullopt;
  const void* at = memrchr(bytes.data(), 0x1B, bytes.size());
  if (!at) return std::nullopt;
  return static_cast<size_t>(static_cast<const uint8_t*>(at) - bytes.data());
}

void Continuation::set_max_bytes(size_t max, bool in_sequence) {
  if (max == 0) {
    buffer_.release();
    max_ = 0;
    overflowed_ = false;
    enabled_ = false;
    return;
  }
  if (!enabled_) {
    enabled_ = true;
    max_ = max;
    // Room for a typical unfinished sequence, and then some; the buffer grows on demand.
    (void)buffer_.reserve(std::min<size_t>(max, 4096) * 3 / 2 + 128);
    overflowed_ = in_sequence;
    return;
  }
  max_ = max;
  // A shortened sequence could not be replayed, so lowering the maximum below the kept size drops
  // all of it.
  if (buffer_.size() > max_) overflow();
}

void Continuation::track(std::span<const uint8_t> bytes, bool parser_in_ground, bool utf8_at_rest) {
  if (!parser_in_ground) {
    if (std::optional<size_t> start = findVTReplayStart(bytes)) return keep_from(bytes, *start);
    // The sequence began in an earlier write.
    return append_all(bytes);
  }
  if (!utf8_at_rest) {
    // The lead byte of the unfinished character is among the last three bytes.
    const size_t from = bytes.size() > 3 ? bytes.size() - 3 : 0;
    // Bytes above 0xBF are not continuation bytes: a write ending in 41 E2 82 keeps E2 82. With
    // continuation bytes alone, the character began in an earlier write.
    for (size_t i = bytes.size(); i > from; --i) {
      if (bytes[i - 1] > 0xBF) return keep_from(bytes, i - 1);
    }
    return append_all(bytes);
  }
  overflowed_ = false;
  buffer_.clear();
}

void Continuation::keep_from(std::span<const uint8_t> bytes, size_t start) {
  buffer_.clear();
  if (bytes.size() - start > max_ || !buffer_.append(bytes.subspan(start))) return overflow();
  overflowed_ = false;
}

void Continuation::append_all(std::span<const uint8_t> bytes) {
  if (overflowed_) return;
  const size_t room = max_ > buffer_.size() ? max_ - buffer_.size() : 0;
  if (room < bytes.size() || !buffer_.append(bytes)) return overflow();
}

}  // namespace terminal::stream_continuation
