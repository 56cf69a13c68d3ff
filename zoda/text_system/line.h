// Shaped lines as text elements, text inputs and the terminal view hold them between layout and
// paint: the cached layout with the line's text and its paint runs (colour and decorations per
// byte range).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "zoda/color.h"
#include "zoda/shared_string.h"
#include "zoda/small_vec.h"
#include "zoda/text_system/font.h"
#include "zoda/text_system/line_layout.h"

namespace zoda::text_system::line {

struct PaintRun {
  uint32_t len = 0;
  Hsla color;
  std::optional<Hsla> background_color;
  std::optional<UnderlineStyle> underline;
  std::optional<StrikethroughStyle> strikethrough;

  static PaintRun of(const TextRun& run, uint32_t len) {
    return PaintRun{len, run.color, run.background_color, run.underline, run.strikethrough};
  }
  // Same colour, background, underline and strikethrough as the run.
  bool paints_like(const TextRun& run) const {
    return color == run.color && background_color == run.background_color && underline == run.underline &&
           strikethrough == run.strikethrough;
  }
  friend bool operator==(const PaintRun&, const PaintRun&) = default;
};

// One line that never wraps.
struct ShapedLine {
  SharedString text;
  std::shared_ptr<const LineLayout> layout;
  SmallVec<PaintRun, 32> paint_runs;
};

// One line broken into rows.
struct WrappedLine {
  std::vector<PaintRun> paint_runs;
  SharedString text;
  std::shared_ptr<const WrappedLineLayout> layout;
};

}  // namespace zoda::text_system::line

namespace zoda::text_system {
using line::PaintRun;
using line::ShapedLine;
using line::WrappedLine;
}  // namespace zoda::text_system
