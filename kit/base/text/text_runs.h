// Inline highlights and laid-out text for every piece of the rich text view that draws or
// measures text: the runs a styled text lays out, relative text sizes, the boxes a byte range
// covers on each visual line, the character test of a window selection, and the word or text
// under a multi-click. Positions are UTF-8 byte offsets; geometry is in window pixels.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "zoda/base/geometry.h"
#include "zoda/base/index_range.h"
#include "zoda/base/shared_string.h"
#include "zoda/style/style.h"

namespace zoda::element::text_layout {
class TextLayout;
}

namespace dedo_rive::text::inline_text {

using zoda::IndexRange;
using zoda::Pixels;

// One formatting layer over a byte range.
struct InlineHighlight {
  zoda::HighlightStyle style;
  std::optional<float> size;  // relative text size; absent means 1.0
  std::optional<zoda::SharedString> font_family;
  friend bool operator==(const InlineHighlight&, const InlineHighlight&) = default;
};

using HighlightRange = std::pair<IndexRange, InlineHighlight>;

// The runs of a text of `len` bytes in `base` with `highlights` applied. The highlights must be
// ordered, non-overlapping and inside the text for the runs to cover it exactly.
std::vector<zoda::style::TextRun> text_runs(size_t len, const zoda::TextStyle& base, const std::vector<HighlightRange>& highlights);

// Ranges covering [0, len) with their relative size; neighbours of one size are merged.
std::vector<std::pair<IndexRange, float>> text_size_ranges(size_t len, const std::vector<HighlightRange>& highlights);

// One glyph on a visual line; x relative to the layout's origin.
struct GlyphBox {
  size_t start = 0;
  size_t end = 0;
  size_t line = 0;  // visual line over the whole text, wrapped lines included
  Pixels left;
  Pixels right;
  friend bool operator==(const GlyphBox&, const GlyphBox&) = default;
};

// One stretch of a visual line covered by a byte range.
struct LineBox {
  size_t line = 0;
  Pixels left;
  Pixels right;
  friend bool operator==(const LineBox&, const LineBox&) = default;
};

// The glyph boxes of a measured layout aligned in `width`, sorted by start within each logical
// line. Empty before a measurement.
std::vector<GlyphBox> glyph_boxes(zoda::style::TextAlign align, Pixels width, const zoda::element::text_layout::TextLayout& layout);

// The boxes [start, end) covers, one per stretch of a visual line.
std::vector<LineBox> range_boxes(const std::vector<GlyphBox>& boxes, size_t start, size_t end);

// Whether the character at `left` in the row at `top` lies in the selection between the two
// points; its centre decides on the rows the points lie in.
bool point_in_text_selection(Pixels left, Pixels top, Pixels width, zoda::Point<Pixels> anchor,
                             zoda::Point<Pixels> focus, Pixels row_height);

// The word (kind 0) or the whole text (any other kind) under a click; none outside `bounds` or
// off the text. The layout must be prepainted.
std::optional<IndexRange> selection_for_multi_click(std::string_view text,
                                                    const zoda::element::text_layout::TextLayout& layout,
                                                    zoda::Bounds<Pixels> bounds, size_t kind,
                                                    zoda::Point<Pixels> position);

}  // namespace dedo_rive::text::inline_text
