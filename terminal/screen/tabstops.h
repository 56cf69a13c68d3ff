#pragma once
// Tab stops: one bit per column. The first 512 columns live inline; wider terminals keep the
// rest in an allocated array.
#include <cstdint>
#include <memory>

#include "terminal/error.h"

namespace terminal {

class Tabstops {
 public:
  static constexpr uint16_t inline_columns = 512;
  static constexpr uint16_t default_interval = 8;

  // Stops every 8 columns, from column 8 up to cols − 2.
  static Result<Tabstops> init(uint16_t cols);

  Tabstops() = default;
  Tabstops(Tabstops&&) noexcept = default;
  Tabstops& operator=(Tabstops&&) noexcept = default;

  uint16_t cols() const { return cols_; }
  bool get(uint16_t col) const;
  void set(uint16_t col);
  void unset(uint16_t col);
  // Removes every stop.
  void clear();
  // Back to a stop every `interval` columns.
  void reset(uint16_t interval = default_interval);

 private:
  uint8_t* byte_of(uint16_t col);
  const uint8_t* byte_of(uint16_t col) const;
  size_t extra_bytes() const { return cols_ > inline_columns ? (cols_ - inline_columns - 1u) / 8u + 1u : 0; }

  uint8_t inline_[inline_columns / 8] = {};
  std::unique_ptr<uint8_t[]> extra_;
  uint16_t cols_ = 0;
};

}  // namespace terminal
