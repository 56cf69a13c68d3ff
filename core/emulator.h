// What the core keeps of each terminal's screen: a headless terminal of our terminal library fed
// with everything the program writes. It answers three needs: a view that attaches late sees the
// terminal as it stands (the replay), `terminal.read` gets recent output as text, and the
// program's title, focus reporting and status reports reach the terminal's record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/program_status.h"

namespace terminal {
struct Terminal;
}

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
  // Bytes the core itself answers to the program: only the status capability reply. Every
  // other query is answered by the views' own terminals.
  std::string replies;
};

// A cell's size in pixels as the active view reported it; 0 x 0 until one did.
struct CellPixels {
  uint16_t width = 0;
  uint16_t height = 0;
  friend bool operator==(const CellPixels&, const CellPixels&) = default;
};

class Emulator {
 public:
  // Scrollback kept: as many lines as an attach may ask to see, within as many bytes of pages as
  // a view's own terminal keeps by default (more could never be shown).
  static constexpr size_t max_history_lines = 100'000;
  static constexpr size_t max_history_bytes = 10'000'000;
  // Kitty image data kept per screen, as a view's own terminal keeps: images past it are evicted,
  // and a transfer that grows past it (one that never ends, say) is dropped.
  static constexpr uint64_t max_image_bytes = 134'217'728;
  // An unfinished sequence at the end of the output is kept up to this many bytes, so a replay
  // can hand it on and the live output that completes it still makes sense to the view.
  static constexpr size_t max_continuation = size_t(1) << 20;

  // None when the screen cannot be allocated.
  static std::unique_ptr<Emulator> make(uint16_t cols, uint16_t rows, CellPixels cell = {});
  ~Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  // The program's output, in order.
  void feed(std::string_view bytes, FeedResult& result);
  // A new grid size, the primary screen's soft-wrapped lines rewrapped, and the cell size in
  // pixels, which sizes kitty pictures in cells as the views size them.
  void resize(uint16_t cols, uint16_t rows, CellPixels cell);
  CellPixels cell() const;

  // Bytes that make a fresh terminal of the current size show this one as it stands: a full
  // reset, then the screen with at most `history` lines of scrollback (the primary screen first
  // when a full-screen program shows the alternate one) with its kitty pictures, the colours the
  // program changed, its modes, tab stops, margins, folder, cursor and title, the picture
  // transfer under way and the start of a sequence the output has not finished yet.
  std::string replay(uint32_t history) const;
  // The screen as it shows, with `history` rows of scrollback above it: one line per row, plain
  // text or (`vt`) with colours and attributes, blank rows at the bottom left out.
  std::string screen(uint32_t history, bool vt) const;
  // The last `lines` lines of output as plain text, joined by line feeds; soft-wrapped rows make
  // one line, blank rows below the last text do not count.
  std::string text(uint32_t lines) const;

  // The program asked to be told when the terminal gains and loses focus.
  bool focus_reporting() const;
  // The title the program set last (empty when none).
  std::string_view title() const;

  // The screen model itself, for tests.
  const terminal::Terminal& model() const;

 private:
  struct Impl;
  explicit Emulator(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace mirvo_core
