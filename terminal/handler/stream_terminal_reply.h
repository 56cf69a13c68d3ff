// The handler's reply writer, shared by the files that build replies.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "terminal/handler/stream_terminal.h"

namespace terminal::stream_terminal {

// The longest prefix of `text` of at most `max` bytes that does not end inside a UTF-8
// character: stored texts are cut, never broken.
inline std::string_view utf8_prefix(std::string_view text, size_t max) {
  if (text.size() <= max) return text;
  size_t end = max;
  while (end > 0 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// A reply assembled on the stack, continuing on the heap when it grows past `inline_size`.
// A failed growth drops the reply.
template <size_t InlineSize>
class ReplyBufferOf {
 public:
  static constexpr size_t inline_size = InlineSize;

  ReplyBufferOf() = default;
  ReplyBufferOf(const ReplyBufferOf&) = delete;
  ReplyBufferOf& operator=(const ReplyBufferOf&) = delete;
  ~ReplyBufferOf() {
    if (data_ != inline_) std::free(data_);
  }

  void add(std::string_view bytes) {
    if (failed_ || !reserve(len_ + bytes.size() + 1)) return;
    if (!bytes.empty()) std::memcpy(data_ + len_, bytes.data(), bytes.size());
    len_ += bytes.size();
  }
  void add(char c) { add(std::string_view(&c, 1)); }
  // Room for `n` more bytes, written by the caller; null when the reply could not grow.
  char* extend(size_t n) {
    if (failed_ || !reserve(len_ + n + 1)) return nullptr;
    len_ += n;
    return data_ + len_ - n;
  }
  void add_number(uint64_t v) {
    char text[20];
    const char* end = std::to_chars(text, text + sizeof text, v).ptr;
    add(std::string_view(text, static_cast<size_t>(end - text)));
  }
  void add_hex(uint64_t v, int width) {
    static constexpr char hex[] = "0123456789ABCDEF";
    char text[16];
    for (int i = width - 1; i >= 0; --i) {
      text[i] = hex[v & 0xF];
      v >>= 4;
    }
    add(std::string_view(text, static_cast<size_t>(width)));
  }

  bool failed() const { return failed_; }
  size_t size() const { return len_; }
  std::string_view view() const { return {data_, len_}; }

  // Sends the reply (with its NUL) unless building it failed.
  void send(Handler& h) {
    if (failed_) return;
    data_[len_] = 0;
    h.write_reply(data_, len_);
  }

 private:
  bool reserve(size_t wanted) {
    if (wanted <= cap_) return true;
    size_t grown = cap_ * 2;
    if (grown < wanted) grown = wanted;
    char* fresh = static_cast<char*>(data_ == inline_ ? std::malloc(grown) : std::realloc(data_, grown));
    if (!fresh) {
      failed_ = true;
      return false;
    }
    if (data_ == inline_) std::memcpy(fresh, inline_, len_);
    data_ = fresh;
    cap_ = grown;
    return true;
  }

  char inline_[inline_size];
  char* data_ = inline_;
  size_t len_ = 0;
  size_t cap_ = inline_size;
  bool failed_ = false;
};

using ReplyBuffer = ReplyBufferOf<256>;

}  // namespace terminal::stream_terminal
