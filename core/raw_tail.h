// The interim headless emulator: it keeps the last stretch of a terminal's raw output and replays
// it after a full reset, with the modes and title in effect where the kept stretch begins.
// Enough to show a late viewer the current screen of shells and full-screen programs alike,
// until the terminal library's formatter takes its place behind the same interface.
#pragma once

#include <cstddef>
#include <string>

#include "core/emulator.h"
#include "core/output_scanner.h"

namespace mirvo_core {

class RawTail final : public Emulator {
 public:
  // Output kept per terminal. Older output is dropped at a place where no sequence is cut.
  static constexpr size_t default_capacity = size_t(256) << 10;

  RawTail(uint16_t cols, uint16_t rows, size_t capacity = default_capacity);

  void feed(std::string_view bytes, FeedResult& result) override;
  void resize(uint16_t cols, uint16_t rows) override;
  std::string replay(uint32_t history) const override;
  std::string text(uint32_t lines) const override;
  bool focus_reporting() const override { return live_.mode(1004); }
  const std::string& title() const override { return live_.title(); }

  // What is kept now (for tests).
  std::string_view kept() const { return std::string_view(tail_).substr(begin_); }

 private:
  void drop_front(size_t at_least);

  size_t capacity_;
  uint16_t cols_;
  uint16_t rows_;
  std::string tail_;    // kept output starts at begin_
  size_t begin_ = 0;
  OutputScanner base_;  // the state where the kept output begins
  OutputScanner live_;  // the state after everything fed
};

}  // namespace mirvo_core
