#pragma once
// The byte sink every formatter appends to, and the growable lists of the point and pin maps.
// Both report running out of room as a value rather than throwing: a formatter that cannot
// write ends with `WriteFailed` and leaves what it wrote so far in place.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "terminal/expected.h"
#include "terminal/lib/allocator.h"

namespace terminal::formatter {

// The one error of the formatters: the sink refused bytes, or a map could not grow.
struct WriteFailed {};

template <class T>
using WriteExpected = Expected<T, WriteFailed>;
using WriteResult = Expected<void, WriteFailed>;

// A byte sink that may refuse bytes. The sink function takes a whole write or refuses it; the
// writer counts the bytes taken, which is how formatters measure what a piece wrote.
class Writer {
 public:
  // True when all `len` bytes were taken.
  using SinkFn = bool (*)(void* ctx, const uint8_t* bytes, size_t len);

  Writer(void* ctx, SinkFn sink) : ctx_(ctx), sink_(sink) {}

  // A writer that takes everything and keeps nothing: it only counts.
  static Writer discarding() {
    return Writer(nullptr, [](void*, const uint8_t*, size_t) { return true; });
  }

  WriteResult write(const uint8_t* bytes, size_t len) {
    if (len == 0) return {};
    if (!sink_(ctx_, bytes, len)) return Unexpected(WriteFailed{});
    written_ += len;
    return {};
  }
  WriteResult write(std::string_view text) { return write(reinterpret_cast<const uint8_t*>(text.data()), text.size()); }
  WriteResult write_byte(uint8_t byte) { return write(&byte, 1); }
  // `count` copies of one byte, handed over a buffer at a time.
  WriteResult splat(uint8_t byte, uint64_t count);

  // Bytes taken since the writer was made.
  uint64_t written() const { return written_; }

 private:
  void* ctx_;
  SinkFn sink_;
  uint64_t written_ = 0;
};

// A growable block of bytes from a library allocator, with a writer appending to it.
class BufferWriter {
 public:
  explicit BufferWriter(lib::Allocator alloc) : alloc_(alloc) {}
  BufferWriter(const BufferWriter&) = delete;
  BufferWriter& operator=(const BufferWriter&) = delete;
  ~BufferWriter() { release(); }

  Writer& writer() { return writer_; }
  std::span<const uint8_t> bytes() const { return {data_, len_}; }
  std::string_view view() const { return {reinterpret_cast<const char*>(data_), len_}; }

  // Hands the block over, shrunk to exactly its length (moved to a new block when the
  // allocator cannot shrink it in place). Null for no bytes; the caller frees the block with
  // the same allocator, alignment 0 and the returned length. On failure the block is freed and
  // `ok` is false.
  uint8_t* take_exact(size_t& len, bool& ok);
  // Empties the buffer, keeping its block for the next bytes.
  void clear() { len_ = 0; }
  // Frees the block.
  void release();

 private:
  static bool append(void* ctx, const uint8_t* bytes, size_t len);

  lib::Allocator alloc_;
  uint8_t* data_ = nullptr;
  size_t len_ = 0;
  size_t cap_ = 0;
  Writer writer_{this, &BufferWriter::append};
};

// A list of plain values that grows through a library allocator. A full list of n entries
// grows to (n + 1) + (n + 1) / 2 + 8 entries (or to what is needed, when more), in place when
// the allocator can resize the block, else moving the entries to a new block.
template <class T>
struct GrowableList {
  T* items = nullptr;
  size_t len = 0;
  size_t capacity = 0;

  std::span<const T> view() const { return {items, len}; }
  const T& back() const { return items[len - 1]; }

  // Room for `extra` more entries; false (the list unchanged) when the length would overflow
  // or the allocator fails.
  bool reserve_more(lib::Allocator alloc, size_t extra) {
    if (extra <= capacity - len) return true;
    if (extra > SIZE_MAX / sizeof(T) - len) return false;
    const size_t needed = len + extra;
    size_t grown = capacity >= SIZE_MAX / sizeof(T) - 16 ? SIZE_MAX / sizeof(T)
                                                          : (capacity + 1) + (capacity + 1) / 2 + 8;
    if (grown > SIZE_MAX / sizeof(T)) grown = SIZE_MAX / sizeof(T);
    const size_t new_cap = grown > needed ? grown : needed;
    constexpr uint8_t align_log2 = static_cast<uint8_t>(__builtin_ctz(alignof(T)));
    if (items && alloc.resize(items, capacity * sizeof(T), align_log2, new_cap * sizeof(T))) {
      capacity = new_cap;
      return true;
    }
    auto* fresh = static_cast<T*>(alloc.alloc(new_cap * sizeof(T), align_log2));
    if (!fresh) return false;
    if (len) std::memcpy(static_cast<void*>(fresh), items, len * sizeof(T));
    alloc.free(items, capacity * sizeof(T), align_log2);
    items = fresh;
    capacity = new_cap;
    return true;
  }

  bool append(lib::Allocator alloc, const T& value) { return append_n(alloc, value, 1); }

  // `n` copies of `value`.
  bool append_n(lib::Allocator alloc, const T& value, size_t n) {
    if (!reserve_more(alloc, n)) return false;
    for (size_t i = 0; i < n; ++i) items[len + i] = value;
    len += n;
    return true;
  }

  void deinit(lib::Allocator alloc) {
    constexpr uint8_t align_log2 = static_cast<uint8_t>(__builtin_ctz(alignof(T)));
    alloc.free(items, capacity * sizeof(T), align_log2);
    items = nullptr;
    len = capacity = 0;
  }
};

}  // namespace terminal::formatter
