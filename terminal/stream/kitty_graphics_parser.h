#pragma once
// Reads the body of a kitty graphics APC string (the bytes after `G`): comma-separated
// `key=value` pairs, then an optional `;` and the payload. Keys and values are read into a
// fixed 11-byte text and stored in the fixed key table, so the control part never allocates;
// only the payload grows, up to its limit. A key or value too long to be one is skipped rather
// than refused. A byte the grammar refuses, a number outside its type or a payload over the
// limit fails the whole command: the caller drops it.
#include <cstddef>
#include <cstdint>
#include <span>

#include "terminal/error.h"
#include "terminal/lib/byte_buffer.h"
#include "terminal/stream/kitty_graphics_command.h"

namespace terminal::kitty {

class Parser {
 public:
  enum class State : uint8_t { key, skipped_key, value, skipped_value, payload };

  static constexpr size_t text_capacity = 11;
  static constexpr uint64_t default_payload_limit = 68'157'440;

  explicit Parser(uint64_t payload_limit = default_payload_limit) : payload_limit_(payload_limit) {}

  // One byte of the string. Errors: `InvalidCharacter` or `Overflow` from a value,
  // `OutOfMemory` when the payload would pass its limit or cannot grow. After an error the
  // parser is spent.
  Result<void> feed(uint8_t byte);
  // A run of bytes; the same result as feeding them one at a time, the payload taken whole.
  Result<void> feed(std::span<const uint8_t> bytes);
  // Stores the value just read under the current key and moves to `next`.
  Result<void> finish_value(State next);
  // At the end of the string: the command, its payload decoded from base64. `InvalidFormat`
  // when the control data ends inside a key or names no known command, `InvalidData` when the
  // payload is not base64, and a value's errors when it ends inside one. Spends the parser.
  Result<Command> complete();

  State state() const { return state_; }
  const KeyTable& keys() const { return keys_; }
  size_t payload_size() const { return payload_.size(); }

 private:
  // Adds a character to the key or value being read; a twelfth one cannot belong to a key or
  // value, so the text is emptied and the state becomes `too_long` instead.
  void gather(uint8_t c, State too_long);
  Result<void> append_payload(std::span<const uint8_t> bytes);

  KeyTable keys_;
  ByteBuffer payload_;
  uint64_t payload_limit_;
  uint8_t text_[text_capacity] = {};
  uint8_t text_len_ = 0;
  uint8_t key_ = 0;  // the key whose value is being read
  State state_ = State::key;
};

// The one log line of a command dropped for `error` while it was read or completed; the
// program gets no reply.
void log_dropped_command(Error error);

}  // namespace terminal::kitty
