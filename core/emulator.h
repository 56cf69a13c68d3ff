// What the core keeps of each terminal's screen: a headless emulator fed with everything the
// program writes. It answers three needs: a view that attaches late sees the terminal as it
// stands (the replay), `terminal.read` gets recent output as text, and the program's title, modes
// and status reports reach the terminal's record.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/program_status.h"

namespace mirvo_core {

// What one chunk of output changed.
struct FeedResult {
  bool title_changed = false;
  // Program status reports that passed validation, in order; each owns its payload.
  struct StatusReport {
    program_status::State state;
    std::string payload;
  };
  std::vector<StatusReport> reports;
  // Bytes the terminal answers to the program (the status capability query).
  std::string replies;
};

class Emulator {
 public:
  virtual ~Emulator() = default;

  // The program's output, in order.
  virtual void feed(std::string_view bytes, FeedResult& result) = 0;
  virtual void resize(uint16_t cols, uint16_t rows) = 0;

  // Bytes that make a fresh terminal of the current size show this one as it stands: its screen,
  // at most `history` lines of scrollback, its modes, title and cursor. They begin with a full
  // reset.
  virtual std::string replay(uint32_t history) const = 0;
  // The last `lines` lines of output as plain text, joined by line feeds.
  virtual std::string text(uint32_t lines) const = 0;

  // The program asked to be told when the terminal gains and loses focus.
  virtual bool focus_reporting() const = 0;
  // The title the program set last (raw bytes as sent; empty when none).
  virtual const std::string& title() const = 0;
};

std::unique_ptr<Emulator> make_emulator(uint16_t cols, uint16_t rows);

}  // namespace mirvo_core
