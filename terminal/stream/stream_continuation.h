// Continuation tracking: when a write ends inside an escape sequence or a UTF-8 sequence, the
// stream keeps the bytes from that sequence's start to the end of the write, so that they can
// be replayed into another terminal that must continue from the same point. Off until a byte
// maximum is set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "terminal/lib/byte_buffer.h"

namespace terminal::stream_continuation {

// The position of the last ESC in `bytes`, or none.
std::optional<size_t> findVTReplayStart(std::span<const uint8_t> bytes);

class Continuation {
 public:
  Continuation() = default;
  Continuation(const Continuation&) = delete;
  Continuation& operator=(const Continuation&) = delete;

  // Sets the byte maximum: 0 switches tracking off and frees the buffer. `in_sequence` tells
  // whether the stream is inside an unfinished sequence right now: tracking that starts
  // there cannot know the sequence's start, so it is marked overflowed until a write ends
  // outside any sequence.
  void set_max_bytes(size_t max, bool in_sequence);
  size_t max_bytes() const { return enabled_ ? max_ : 0; }
  bool enabled() const { return enabled_; }

  // After a write: `parser_in_ground` and `utf8_at_rest` describe where the stream stopped.
  void track(std::span<const uint8_t> bytes, bool parser_in_ground, bool utf8_at_rest);

  // The kept bytes: empty when nothing is unfinished or when they did not fit.
  std::span<const uint8_t> bytes() const { return buffer_.bytes(); }
  bool overflowed() const { return overflowed_; }

 private:
  void keep_from(std::span<const uint8_t> bytes, size_t start);
  void append_all(std::span<const uint8_t> bytes);
  void overflow() {
    overflowed_ = true;
    buffer_.clear();
  }

  size_t max_ = 0;
  ByteBuffer buffer_;
  bool overflowed_ = false;
  bool enabled_ = false;
};

// Runs after the last piece of a write when tracking is on.
template <class S>
void trackContinuation(S& stream, std::span<const uint8_t> bytes) {
  if (!stream.continuation.enabled()) return;
  stream.continuation.track(bytes, stream.parser.state == decltype(stream.parser.state)::ground,
                            stream.utf8.at_rest());
}

}  // namespace terminal::stream_continuation
