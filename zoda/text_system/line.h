// Shaped lines as text elements, text inputs and the terminal view hold them between layout and
// paint: the cached layout with the line's text and its paint runs (colour and decorations per
// byte range).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "zoda/base/color.h"
#include "zoda/base/error.h"
#include "zoda/fwd.h"
#include "zoda/base/geometry.h"
#include "zoda/base/shared_string.h"
#include "zoda/base/small_vec.h"
#include "zoda/text_system/font.h"
#include "zoda/text_system/line_layout.h"

namespace zoda::style {
enum class TextAlign : uint8_t;  // zoda/style/style.h
}

namespace zoda::text_system::line {

using style::TextAlign;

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

  // Glyphs, underlines and strikethroughs with `origin` the top-left of the line box; aligned in
  // `align_width` (the line's width when none). The first glyph error stops painting.
  Result<void> paint(Point<Pixels> origin, Pixels line_height, TextAlign align, std::optional<Pixels> align_width,
                     Window& window, App& app) const;
  // The runs' background colours.
  void paint_background(Point<Pixels> origin, Pixels line_height, TextAlign align,
                        std::optional<Pixels> align_width, Window& window, App& app) const;
};

// One line broken into rows.
struct WrappedLine {
  std::vector<PaintRun> paint_runs;
  SharedString text;
  std::shared_ptr<const WrappedLineLayout> layout;

  // As for a shaped line, row by row, aligned in the bounds' width (else the wrap width).
  Result<void> paint(Point<Pixels> origin, Pixels line_height, TextAlign align,
                     const std::optional<Bounds<Pixels>>& bounds, Window& window, App& app) const;
  void paint_background(Point<Pixels> origin, Pixels line_height, TextAlign align,
                        const std::optional<Bounds<Pixels>>& bounds, Window& window, App& app) const;
};

// The rectangle a line paints in: its rows placed by the alignment, and the unaligned box.
Bounds<Pixels> line_paint_bounds(const LineLayout& layout, TextAlign align, std::optional<Pixels> align_width,
                                 std::span<const WrapPoint> wrap_boundaries, Point<Pixels> origin,
                                 Pixels line_height);

}  // namespace zoda::text_system::line

namespace zoda::text_system {
using line::PaintRun;
using line::ShapedLine;
using line::WrappedLine;
using line::line_paint_bounds;
}  // namespace zoda::text_system
