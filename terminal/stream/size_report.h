// Size reports: what a CSI t request asks for, and the encoder shared by those replies and the
// in-band size report of mode 2048.
#pragma once

#include <cstddef>
#include <cstdint>

namespace terminal::size_report {

// What a CSI t size report asks for.
enum class Kind : uint8_t {
  text_area_pixels = 0,  // CSI 14 t
  cell_pixels = 1,       // CSI 16 t
  text_area_chars = 2,   // CSI 18 t
  screen_chars = 3,      // CSI 19 t
  title = 4,             // CSI 21 t
};

// The grid and cell size an embedder reports.
struct ReportSize {
  uint16_t rows = 0;
  uint16_t columns = 0;
  uint32_t cell_width = 0;   // pixels
  uint32_t cell_height = 0;  // pixels
};

// The forms a size is written in.
enum class Encoding : uint8_t {
  mode_2048 = 0,         // ESC [ 48 ; rows ; cols ; height px ; width px t
  text_area_pixels = 1,  // ESC [ 4 ; height px ; width px t
  cell_pixels = 2,       // ESC [ 6 ; cell height ; cell width t
  text_area_chars = 3,   // ESC [ 8 ; rows ; cols t
  screen_chars = 4,      // ESC [ 9 ; rows ; cols t
};

// The longest report: mode 2048 with every number at its largest.
inline constexpr size_t max_length = 64;

// Writes the report into `out` and returns its length, or 0 when `room` is too small.
size_t encode(char* out, size_t room, Encoding encoding, const ReportSize& size);

}  // namespace terminal::size_report
