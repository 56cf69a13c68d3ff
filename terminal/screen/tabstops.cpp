/*
 * Keeps tab stops as a bitmap split between an inline array and a heap array for columns from 512
 * on, with out-of-range columns ignored by the setters and read as having no stop.
 */
#include "terminal/screen/tabstops.h"

#include <cstring>
#include <new>

namespace terminal {

Result<Tabstops> Tabstops::init(uint16_t cols) {
  Tabstops t;
  t.cols_ = cols;
  if (size_t n = t.extra_bytes()) {
    t.extra_.reset(new (std::nothrow) uint8_t[n]);
    if (!t.extra_) return Unexpected(Error::OutOfMemory);
  }
  // Also zeroes the new array, which `new` leaves uninitialized.
  t.reset();
  return t;
}

uint8_t* Tabstops::byte_of(uint16_t col) {
  return col < inline_columns ? &inline_[col / 8] : &extra_[(col - inline_columns) / 8];
}

const uint8_t* Tabstops::byte_of(uint16_t col) const {
  return col < inline_columns ? &inline_[col / 8] : &extra_[(col - inline_columns) / 8];
}

bool Tabstops::get(uint16_t col) const {
  if (col >= cols_) return false;
  // The bit number fits both arrays because 512 is a multiple of 8: column 530 is bit 2 of
  // `extra_[2]`.
  return (*byte_of(col) >> (col % 8)) & 1;
}

void Tabstops::set(uint16_t col) {
  if (col < cols_) *byte_of(col) = static_cast<uint8_t>(*byte_of(col) | (1u << (col % 8)));
}

void Tabstops::unset(uint16_t col) {
  if (col < cols_) *byte_of(col) = static_cast<uint8_t>(*byte_of(col) & ~(1u << (col % 8)));
}

void Tabstops::clear() {
  std::memset(inline_, 0, sizeof(inline_));
  if (extra_) std::memset(extra_.get(), 0, extra_bytes());
}

void Tabstops::reset(uint16_t interval) {
  clear();
  if (interval == 0) return;
  // The last column gets no stop: 80 columns give 8 to 72, 9 columns none. The 32-bit counter
  // cannot wrap near 65535.
  for (uint32_t col = interval; col + 2u <= cols_; col += interval) set(static_cast<uint16_t>(col));
}

}  // namespace terminal
