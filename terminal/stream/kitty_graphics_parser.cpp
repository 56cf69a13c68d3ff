#include "terminal/stream/kitty_graphics_parser.h"

#include <cstring>
#include <string_view>
#include <utility>

#include "terminal/lib/log.h"

namespace terminal::kitty {

namespace {

struct KgpDecimal {
  bool negative = false;
  uint64_t magnitude = 0;
};

// An optional sign, then decimal digits with `_` allowed between them. The text is at most
// `Parser::text_capacity` characters, so the magnitude cannot overflow 64 bits.
Result<KgpDecimal> kgp_decimal(std::string_view text) {
  KgpDecimal d;
  size_t i = 0;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    d.negative = text[0] == '-';
    i = 1;
  }
  if (i == text.size() || text[i] == '_' || text.back() == '_') return Unexpected(Error::InvalidCharacter);
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '_') continue;
    if (c < '0' || c > '9') return Unexpected(Error::InvalidCharacter);
    d.magnitude = d.magnitude * 10 + static_cast<uint64_t>(c - '0');
  }
  return d;
}

Result<uint32_t> kgp_value(std::string_view text, bool is_signed) {
  Result<KgpDecimal> d = kgp_decimal(text);
  if (!d) return Unexpected(d.error());
  if (is_signed) {
    if (d->magnitude > (d->negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1)) return Unexpected(Error::Overflow);
    const int64_t v = d->negative ? -static_cast<int64_t>(d->magnitude) : static_cast<int64_t>(d->magnitude);
    return static_cast<uint32_t>(static_cast<int32_t>(v));
  }
  // "-0" is zero; any other negative number lies outside the type.
  if ((d->negative && d->magnitude != 0) || d->magnitude > UINT32_MAX) return Unexpected(Error::Overflow);
  return static_cast<uint32_t>(d->magnitude);
}

}  // namespace

Result<void> Parser::feed(uint8_t c) {
  switch (state_) {
    case State::key:
      if (c == ';') {
        text_len_ = 0;  // an unfinished key is dropped
        state_ = State::payload;
      } else if (c == '=') {
        const bool one_character = text_len_ == 1;
        key_ = text_[0];
        text_len_ = 0;
        state_ = one_character ? State::value : State::skipped_value;
      } else {
        gather(c, State::skipped_key);
      }
      return {};
    case State::skipped_key:
      if (c == '=') state_ = State::skipped_value;
      return {};
    case State::value:
      if (c == ',') return finish_value(State::key);
      if (c == ';') return finish_value(State::payload);
      gather(c, State::skipped_value);  // a value too long leaves its key absent
      return {};
    case State::skipped_value:
      // After a skipped value the following keys are skipped too, up to the payload.
      if (c == ',') state_ = State::skipped_key;
      if (c == ';') state_ = State::payload;
      return {};
    case State::payload: return append_payload({&c, 1});
  }
  return {};
}

void Parser::gather(uint8_t c, State too_long) {
  if (text_len_ == text_capacity) {
    text_len_ = 0;
    state_ = too_long;
  } else {
    text_[text_len_++] = c;
  }
}

Result<void> Parser::feed(std::span<const uint8_t> bytes) {
  size_t i = 0;
  while (i < bytes.size() && state_ != State::payload) {
    if (state_ == State::skipped_key) {
      // Only `=` ends a skipped key: a long run (a payload after a too long key) is passed at once.
      const void* eq = std::memchr(bytes.data() + i, '=', bytes.size() - i);
      if (!eq) return {};
      i = static_cast<size_t>(static_cast<const uint8_t*>(eq) - bytes.data());
    }
    if (Result<void> r = feed(bytes[i++]); !r) return r;
  }
  if (i < bytes.size()) return append_payload(bytes.subspan(i));
  return {};
}

Result<void> Parser::append_payload(std::span<const uint8_t> bytes) {
  if (bytes.size() > payload_limit_ - payload_.size()) return Unexpected(Error::OutOfMemory);
  const size_t ceiling = payload_limit_ < SIZE_MAX ? static_cast<size_t>(payload_limit_) : SIZE_MAX;
  if (!payload_.append(bytes, ceiling)) return Unexpected(Error::OutOfMemory);
  return {};
}

Result<void> Parser::finish_value(State next) {
  state_ = next;
  const std::string_view text(reinterpret_cast<const char*>(text_), text_len_);
  text_len_ = 0;
  uint32_t value = 0;
  if (text.size() == 1 && (text[0] < '0' || text[0] > '9')) {
    value = static_cast<uint8_t>(text[0]);  // a single character stands for its code: `a=t`
  } else {
    Result<uint32_t> v = kgp_value(text, KeyTable::is_signed(key_));
    if (!v) return Unexpected(v.error());
    value = *v;
  }
  keys_.set(key_, value);  // a key that is not a letter keeps nothing
  return {};
}

Result<Command> Parser::complete() {
  switch (state_) {
    case State::key:
    case State::skipped_key: return Unexpected(Error::InvalidFormat);
    case State::value:
      if (Result<void> r = finish_value(State::payload); !r) return Unexpected(r.error());
      break;
    case State::skipped_value:
    case State::payload: break;
  }
  Result<Command> c = Command::build(keys_, std::move(payload_));
  if (!c) return c;
  if (Result<void> r = c->decode_payload(); !r) return Unexpected(r.error());
  return c;
}

void log_dropped_command(Error error) {
  lib::log::write_with(lib::log::Level::warn, "terminal_apc", "kitty graphics protocol error: error.",
                       error_name(error));
}

}  // namespace terminal::kitty
