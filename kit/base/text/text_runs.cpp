/*
 * Turns highlighted text into shaping runs and turns shaped text back into geometry for selections
 * and backgrounds. text_runs and text_size_ranges walk ordered highlights and fill the gaps
 * between them with the base style. After layout, glyph_boxes maps bytes to horizontal extents on
 * visual lines, and range_boxes selects and merges those boxes for a byte range. The remaining
 * functions decide what a drag or a multiple click selects.
 */
#include "kit/base/text/text_runs.h"

#include <algorithm>

#include "kit/base/text/selection.h"
#include "zoda/elements/text_layout.h"
#include "zoda/text_system/line_layout.h"

namespace dedo_rive::text::inline_text {

using zoda::Point;

// Highlights must be sorted and must not overlap, because the cursor only moves forward. A length
// of 10 with one highlight at 3..5 gives runs of 3, 2 and 5 bytes.
std::vector<zoda::style::TextRun> text_runs(size_t len, const zoda::TextStyle& base, const std::vector<HighlightRange>& highlights) {
  std::vector<zoda::style::TextRun> runs;
  // The upper limit: a plain gap before each highlight, the highlight itself, and one tail.
  runs.reserve(2 * highlights.size() + 1);
  size_t cursor = 0;
  for (const auto& [range, highlight] : highlights) {
    if (cursor < range.start) runs.push_back(base.to_run(range.start - cursor));
    zoda::style::TextRun run = base.to_run(range.size());
    const zoda::HighlightStyle& style = highlight.style;
    if (style.font_weight) run.font.weight = *style.font_weight;
    if (style.font_style) run.font.style = *style.font_style;
    // Blending comes before fading, so the fade acts on the final colour and not just on the base.
    if (style.color) run.color = run.color.blend(*style.color);
    if (style.fade_out) run.color.fade_out(*style.fade_out);
    if (style.background_color) run.background_color = style.background_color;
    if (style.underline) run.underline = style.underline;
    if (style.strikethrough) run.strikethrough = style.strikethrough;
    if (highlight.font_family) run.font.family = *highlight.font_family;
    runs.push_back(std::move(run));
    cursor = range.end;
  }
  if (cursor < len) runs.push_back(base.to_run(len - cursor));
  return runs;
}

// Neighbouring stretches of equal size are merged, so highlights that only change colour do not
// split the text. A length of 10 with a size of 0.875 at 3..5 gives 0..3 at 1, 3..5 at 0.875 and
// 5..10 at 1.
std::vector<std::pair<IndexRange, float>> text_size_ranges(size_t len, const std::vector<HighlightRange>& highlights) {
  std::vector<std::pair<IndexRange, float>> out;
  auto push = [&out](size_t start, size_t end, float factor) {
    if (!out.empty() && out.back().first.end == start && out.back().second == factor) {
      out.back().first.end = end;
    } else {
      out.emplace_back(IndexRange{start, end}, factor);
    }
  };
  size_t cursor = 0;
  for (const auto& [range, highlight] : highlights) {
    if (cursor < range.start) push(cursor, range.start, 1.0f);
    if (range.start < range.end) {
      push(range.start, range.end, highlight.size.value_or(1.0f));
      cursor = range.end;
    }
  }
  if (cursor < len) push(cursor, len, 1.0f);
  return out;
}

namespace {

struct PlacedGlyph {
  Pixels x;
  size_t index = 0;
};

// The boxes of one logical line, appended to `out` in start order with their ends fixed.
void line_glyph_boxes(const zoda::text_system::WrappedLine& line, zoda::style::TextAlign align, Pixels width,
                      size_t line_start, size_t& visual_line, std::vector<GlyphBox>& out) {
  const zoda::text_system::WrappedLineLayout& wrapped = *line.layout;
  const zoda::text_system::line_layout::LineLayout& shaped = *wrapped.unwrapped_layout;
  std::vector<PlacedGlyph> glyphs;
  std::vector<size_t> row_starts{0};  // glyph indices where visual lines start
  // Wrap points come in glyph order, so one index moving forward is enough to match them.
  size_t next_wrap = 0;
  for (size_t run_ix = 0; run_ix < shaped.runs.size(); ++run_ix) {
    const auto& run = shaped.runs[run_ix];
    for (size_t glyph_ix = 0; glyph_ix < run.glyphs.size(); ++glyph_ix) {
      if (next_wrap < wrapped.wrap_boundaries.size() &&
          wrapped.wrap_boundaries[next_wrap] == zoda::text_system::line_layout::WrapPoint{run_ix, glyph_ix}) {
        row_starts.push_back(glyphs.size());
        ++next_wrap;
      }
      glyphs.push_back({run.glyphs[glyph_ix].position.x, run.glyphs[glyph_ix].index});
    }
  }

  size_t first = out.size();
  for (size_t row = 0; row < row_starts.size(); ++row) {
    size_t begin = row_starts[row];
    size_t end = row + 1 < row_starts.size() ? row_starts[row + 1] : glyphs.size();
    // Glyph positions belong to the unwrapped line, so each row subtracts the position of its
    // first glyph. For right alignment in a width of 200, a row covering 100 to 180 has 120 free,
    // and its glyph at 130 lands at 120 - 100 + 130 = 150.
    Pixels left0 = row == 0 || begin >= glyphs.size() ? Pixels(0) : glyphs[begin].x;
    Pixels right0 = end < glyphs.size() ? glyphs[end].x : shaped.width;
    Pixels free = width - (right0 - left0);
    Pixels offset = align == zoda::style::TextAlign::Right    ? free
                    : align == zoda::style::TextAlign::Center ? free * 0.5f
                                                              : Pixels(0);
    for (size_t i = begin; i < end; ++i) {
      Pixels next = i + 1 < end ? glyphs[i + 1].x : right0;
      out.push_back({glyphs[i].index, 0, visual_line + row, offset - left0 + glyphs[i].x, offset - left0 + next});
    }
  }
  // A line without glyphs still counts as one row.
  visual_line += row_starts.size();

  auto boxes = out.begin() + static_cast<std::ptrdiff_t>(first);
  // Glyphs are stored in visual order, which differs from byte order in right-to-left text. Only
  // the part added for this line is sorted.
  std::stable_sort(boxes, out.end(), [](const GlyphBox& a, const GlyphBox& b) { return a.start < b.start; });
  size_t line_len = line.text.size();
  for (size_t i = first; i < out.size(); ++i) {
    size_t j = i + 1;
    while (j < out.size() && out[j].start <= out[i].start) ++j;
    // A box ends where the next larger start begins, so glyphs of one cluster share an end: starts
    // 0, 2, 2, 5 in a line of 6 bytes end at 2, 5, 5, 6.
    out[i].end = j < out.size() ? out[j].start : line_len;
  }
  // Shifted to offsets in the whole text only now, since the ends above were computed against the
  // line's own length.
  for (size_t i = first; i < out.size(); ++i) {
    out[i].start += line_start;
    out[i].end += line_start;
  }
}

}  // namespace

std::vector<GlyphBox> glyph_boxes(zoda::style::TextAlign align, Pixels width, const zoda::element::text_layout::TextLayout& layout) {
  std::vector<GlyphBox> out;
  auto state = layout.cell().borrow();
  // Nothing has been laid out yet, so there are no boxes.
  if (!*state) return out;
  size_t line_start = 0;
  size_t visual_line = 0;
  for (const zoda::text_system::WrappedLine& line : (*state)->lines) {
    line_glyph_boxes(line, align, width, line_start, visual_line, out);
    line_start += line.text.size() + 1;  // the newline
  }
  return out;
}

std::vector<LineBox> range_boxes(const std::vector<GlyphBox>& boxes, size_t start, size_t end) {
  // The binary search relies on the byte order that glyph_boxes establishes.
  auto first = std::partition_point(boxes.begin(), boxes.end(), [start](const GlyphBox& b) { return b.end <= start; });
  std::vector<GlyphBox> taken;
  for (auto it = first; it != boxes.end() && it->start < end; ++it) taken.push_back(*it);
  // Adjacent bytes need not be adjacent on screen, so boxes are ordered by position before
  // touching ones are merged. One range can therefore give several boxes on a line.
  std::sort(taken.begin(), taken.end(), [](const GlyphBox& a, const GlyphBox& b) {
    return a.line != b.line ? a.line < b.line : a.left < b.left;
  });
  std::vector<LineBox> out;
  for (const GlyphBox& box : taken) {
    if (!out.empty() && out.back().line == box.line && box.left <= out.back().right) {
      out.back().right = std::max(out.back().right, box.right);
    } else {
      out.push_back({box.line, box.left, box.right});
    }
  }
  return out;
}

// Tests an item by its horizontal centre, so it counts as selected once the drag passes its
// middle.
bool point_in_text_selection(Pixels left, Pixels top, Pixels width, Point<Pixels> anchor, Point<Pixels> focus,
                             Pixels row_height) {
  // On one height the focus counts as the upper point.
  bool anchor_upper = anchor.y < focus.y;
  Point<Pixels> upper = anchor_upper ? anchor : focus;
  Point<Pixels> lower = anchor_upper ? focus : anchor;
  Pixels bottom = top + row_height;
  if (upper.y >= bottom || lower.y < top) return false;
  Pixels centre = left + width * 0.5f;
  auto in_row = [&](Point<Pixels> p) { return top <= p.y && p.y < bottom; };
  // With both ends in this row the drag may run either way, so the ends are ordered by x.
  if (in_row(upper) && in_row(lower)) {
    return std::min(upper.x, lower.x) <= centre && centre <= std::max(upper.x, lower.x);
  }
  // The selection runs from the upper point to the row's end, and in the lower point's row from
  // the start up to that point.
  if (in_row(upper)) return centre >= upper.x;
  if (in_row(lower)) return centre <= lower.x;
  return true;  // the upper point above the row and the lower at or below its bottom
}

std::optional<IndexRange> selection_for_multi_click(std::string_view text,
                                                    const zoda::element::text_layout::TextLayout& layout,
                                                    zoda::Bounds<Pixels> bounds, size_t kind, Point<Pixels> position) {
  Point<Pixels> origin = bounds.origin;
  if (position.x < origin.x || position.y < origin.y || position.x >= origin.x + bounds.size.width ||
      position.y >= origin.y + bounds.size.height) {
    return std::nullopt;
  }
  std::expected<size_t, size_t> index = layout.index_for_position(position);
  if (!index) return std::nullopt;
  // Kind 0 selects the word at the position; other kinds take the whole text, and empty text gives
  // no selection.
  if (kind == 0) return selection::word_range_at(text, *index);
  if (text.empty()) return std::nullopt;
  return IndexRange{0, text.size()};
}

}  // namespace dedo_rive::text::inline_text
