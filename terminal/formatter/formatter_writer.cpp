/*
 * Fills a sink with repeated bytes and implements the growing block behind BufferWriter. Its
 * append is the sink function of the embedded Writer, so a failed allocation surfaces there as
 * WriteFailed with the earlier bytes kept.
 */
#include "terminal/formatter/formatter_writer.h"

#include <algorithm>

namespace terminal::formatter {

WriteResult Writer::splat(uint8_t byte, uint64_t count) {
  uint8_t fill[512];
  // One fill serves every round: 1300 copies go out as 512, 512 and 276.
  std::memset(fill, byte, std::min<uint64_t>(count, sizeof fill));
  while (count > 0) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(count, sizeof fill));
    if (auto ok = write(fill, n); !ok) return ok;
    count -= n;
  }
  return {};
}

bool BufferWriter::append(void* ctx, const uint8_t* bytes, size_t len) {
  auto* self = static_cast<BufferWriter*>(ctx);
  if (len > self->cap_ - self->len_) {
    // Keeps the sum below from overflowing.
    if (len > SIZE_MAX / 2 - self->len_) return false;
    // Growing by half limits repeated moves: 250 bytes in a block of 256 plus 10 more gives 384.
    const size_t wanted = std::max<size_t>({self->len_ + len, self->cap_ + self->cap_ / 2, 256});
    uint8_t* grown = nullptr;
    if (self->data_) grown = static_cast<uint8_t*>(self->alloc_.remap(self->data_, self->cap_, 0, wanted));
    if (!grown) {
      grown = static_cast<uint8_t*>(self->alloc_.alloc(wanted, 0));
      if (!grown) return false;
      if (self->len_) std::memcpy(grown, self->data_, self->len_);
      self->alloc_.free(self->data_, self->cap_, 0);
    }
    self->data_ = grown;
    self->cap_ = wanted;
  }
  std::memcpy(self->data_ + self->len_, bytes, len);
  self->len_ += len;
  return true;
}

uint8_t* BufferWriter::take_exact(size_t& len, bool& ok) {
  ok = true;
  len = 0;
  // clear() can leave a block with no bytes in it, which is freed here.
  if (len_ == 0) {
    release();
    return nullptr;
  }
  uint8_t* block = data_;
  if (cap_ != len_) {
    block = static_cast<uint8_t*>(alloc_.remap(data_, cap_, 0, len_));
    if (!block) {
      block = static_cast<uint8_t*>(alloc_.alloc(len_, 0));
      if (!block) {
        release();
        ok = false;
        return nullptr;
      }
      std::memcpy(block, data_, len_);
      alloc_.free(data_, cap_, 0);
    }
  }
  len = len_;
  // Ownership has passed to the caller, so the destructor must not free this block.
  data_ = nullptr;
  len_ = cap_ = 0;
  return block;
}

void BufferWriter::release() {
  alloc_.free(data_, cap_, 0);
  data_ = nullptr;
  len_ = cap_ = 0;
}

}  // namespace terminal::formatter
