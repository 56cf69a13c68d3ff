/*
 * Maintains the replay bytes in a heap block that the class grows itself. track() restarts the
 * contents from a sequence start, appends a whole write, or sets the length to zero; both writing
 * paths call reserve() before they copy. Running past the maximum or out of memory discards the
 * contents, and appends are then ignored until a fresh start or a write that ends at rest.
 */
#include "terminal/stream_continuation.h"

#include <algorithm>
#include <cstdlib>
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
    release();
    max_ = 0;
    overflowed_ = false;
    enabled_ = false;
    return;
  }
  if (!enabled_) {
    enabled_ = true;
    max_ = max;
    // Room for a typical unfinished sequence, and then some; the buffer grows on demand.
    (void)reserve(std::min<size_t>(max, 4096) * 3 / 2 + 128);
    overflowed_ = in_sequence;
    return;
  }
  max_ = max;
  if (len_ > max_) overflow();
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
    for (size_t i = bytes.size(); i > from; --i) {
      if (bytes[i - 1] > 0xBF) return keep_from(bytes, i - 1);
    }
    return append_all(bytes);
  }
  overflowed_ = false;
  len_ = 0;
}

void Continuation::keep_from(std::span<const uint8_t> bytes, size_t start) {
  len_ = 0;
  const size_t n = bytes.size() - start;
  if (n > max_ || !reserve(n)) return overflow();
  std::memcpy(data_, bytes.data() + start, n);
  len_ = n;
  overflowed_ = false;
}

void Continuation::append_all(std::span<const uint8_t> bytes) {
  if (overflowed_) return;
  const size_t room = max_ > len_ ? max_ - len_ : 0;
  if (room < bytes.size() || !reserve(len_ + bytes.size())) return overflow();
  if (!bytes.empty()) std::memcpy(data_ + len_, bytes.data(), bytes.size());
  len_ += bytes.size();
}

bool Continuation::reserve(size_t wanted) {
  if (wanted <= cap_) return true;
  // Growing by half spares repeated small appends a reallocation each time: with 278 bytes held, a
  // request for 300 gives 417.
  const size_t grown = std::max(wanted, cap_ + cap_ / 2);
  auto* fresh = static_cast<uint8_t*>(std::realloc(data_, grown));
  // A failed realloc leaves the old block valid, so data_ and cap_ still describe it.
  if (!fresh) return false;
  data_ = fresh;
  cap_ = grown;
  return true;
}

void Continuation::release() {
  std::free(data_);
  data_ = nullptr;
  len_ = 0;
  cap_ = 0;
}

}  // namespace terminal::stream_continuation
