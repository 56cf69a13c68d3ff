#include "terminal/dcs.h"

#include <cstdlib>
#include <utility>

namespace terminal::dcs {

bool RequestBuffer::init() {
  release();
  data_ = static_cast<uint8_t*>(std::malloc(initial_capacity));
  if (!data_) return false;
  cap_ = initial_capacity;
  return true;
}

bool RequestBuffer::append(uint8_t byte) {
  if (len_ == cap_) {
    const size_t grown = cap_ == 0 ? initial_capacity : cap_ * 2;
    auto* fresh = static_cast<uint8_t*>(std::realloc(data_, grown));
    if (!fresh) return false;
    data_ = fresh;
    cap_ = grown;
  }
  data_[len_++] = byte;
  return true;
}

void RequestBuffer::release() {
  std::free(data_);
  data_ = nullptr;
  len_ = 0;
  cap_ = 0;
}

void RequestBuffer::swap(RequestBuffer& o) noexcept {
  std::swap(data_, o.data_);
  std::swap(len_, o.len_);
  std::swap(cap_, o.cap_);
}

}  // namespace terminal::dcs
