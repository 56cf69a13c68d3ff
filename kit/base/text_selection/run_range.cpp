// Which bytes of a painted run lie between two window points: one walk over the run's glyph
// positions, so a drag over a long run stays linear.
#include <algorithm>
#include <compare>
#include <vector>

#include "kit/base/text_selection/types.h"
#include "zoda/base/utf8.h"
#include "zoda/text_system/line_layout.h"

namespace dedo_rive::text_selection {

namespace {

using zoda::text_system::line_layout::GlyphRun;
using zoda::text_system::line_layout::LineLayout;
using zoda::text_system::line_layout::PositionedGlyph;
using zoda::text_system::line_layout::WrapPoint;

struct RrBoundary {
  size_t index = 0;
  Pixels x;
};

// The positions of a line's byte indices in increasing order, as `position_for_index` gives
// them (an index at a wrap point belongs to the end of the earlier row), walking the glyphs once.
class RrLineWalker {
 public:
  RrLineWalker(const zoda::text_system::WrappedLineLayout& wrapped, Pixels line_height)
      : line_(*wrapped.unwrapped_layout), line_height_(line_height) {
    for (const GlyphRun& run : line_.runs) {
      for (const PositionedGlyph& g : run.glyphs) glyphs_.push_back({g.index, g.position.x});
    }
    monotonic_ = std::is_sorted(glyphs_.begin(), glyphs_.end(),
                                [](const RrBoundary& a, const RrBoundary& b) { return a.index < b.index; });
    for (const WrapPoint& w : wrapped.wrap_boundaries) {
      const PositionedGlyph& g = line_.runs[w.run_ix].glyphs[w.glyph_ix];
      wraps_.push_back({g.index, g.position.x});
    }
  }

  // Indices must not decrease between calls.
  Point<Pixels> position(size_t index) {
    while (row_ < wraps_.size() && wraps_[row_].index < index) ++row_;
    const Pixels row_start_x = row_ == 0 ? zoda::px(0) : x_of(wraps_[row_ - 1].index, row_start_cursor_);
    return {x_of(index, cursor_) - row_start_x, line_height_ * float(row_)};
  }

 private:
  // The x of the first glyph at or after `at`, or the line's end.
  Pixels x_of(size_t at, size_t& cursor) const {
    if (!monotonic_) {
      for (const RrBoundary& g : glyphs_) {
        if (g.index >= at) return g.x;
      }
      return line_.width;
    }
    while (cursor < glyphs_.size() && glyphs_[cursor].index < at) ++cursor;
    return cursor < glyphs_.size() ? glyphs_[cursor].x : line_.width;
  }

  const LineLayout& line_;
  Pixels line_height_;
  std::vector<RrBoundary> glyphs_;
  std::vector<RrBoundary> wraps_;
  bool monotonic_ = true;
  size_t row_ = 0;
  size_t cursor_ = 0;
  size_t row_start_cursor_ = 0;
};

bool rr_less(Pixels a, Pixels b) { return a < b; }

}  // namespace

std::pair<Pixels, Pixels> text_rows_extent(const zoda::element::TextLayout& layout, Pixels extra_height) {
  auto cell = layout.cell().borrow();
  const zoda::element::TextLayoutState& s = **cell;
  const Pixels top = s.bounds ? s.bounds->origin.y : zoda::px(0);
  Pixels bottom = top + extra_height;
  for (size_t i = 0; i < s.lines.size(); ++i) {
    const size_t wraps = s.lines[i].layout->wrap_boundaries.size();
    bottom += i + 1 < s.lines.size() ? s.line_height * float(wraps + 1) : s.line_height * float(wraps);
  }
  return {top, bottom};
}

std::optional<zoda::IndexRange> selection_range_for_run(const TextSelectionRun& run, Point<Pixels> a,
                                                        Point<Pixels> b) {
  auto cell = run.layout.cell().borrow();
  if (!*cell || !(*cell)->bounds) return std::nullopt;
  const zoda::element::TextLayoutState& s = **cell;
  const std::string_view text = run.text;
  if (text.size() != s.len || text.empty()) return std::nullopt;
  const Pixels h = s.line_height;
  const auto [top, bottom] = text_rows_extent(run.layout, h);
  const Pixels upper = std::min(a.y, b.y, rr_less);
  const Pixels lower = std::max(a.y, b.y, rr_less);
  if (bottom <= upper || top > lower) return std::nullopt;
  if (upper < top && lower >= bottom) return zoda::IndexRange{0, text.size()};
  // T is the upper point (b on equal heights), U the other.
  const Point<Pixels> t = a.y < b.y ? a : b;
  const Point<Pixels> u = a.y < b.y ? b : a;

  std::optional<size_t> first_start;
  size_t last_end = 0;
  // The character waiting for the position of the next boundary, which gives its width.
  struct Pending {
    size_t index;
    size_t len;
    Point<Pixels> p;
  };
  std::optional<Pending> pending;
  auto settle = [&](std::optional<Point<Pixels>> next) {
    if (!pending) return;
    const Point<Pixels> p = pending->p;
    const Pixels width = next && next->y == p.y ? next->x - p.x : h * 0.5f;
    const Pixels c = p.x + width * 0.5f;
    if (!(upper < p.y + h && p.y <= lower)) return;
    const bool t_in = p.y <= t.y && t.y < p.y + h;
    const bool u_in = p.y <= u.y && u.y < p.y + h;
    bool selected = true;
    if (t_in && u_in) {
      selected = std::min(a.x, b.x, rr_less) <= c && c <= std::max(a.x, b.x, rr_less);
    } else if (t_in) {
      selected = c >= t.x;
    } else if (u_in) {
      selected = c <= u.x;
    }
    if (!selected) return;
    if (!first_start) first_start = pending->index;
    last_end = pending->index + pending->len;
  };

  Point<Pixels> line_origin = s.bounds->origin;
  size_t line_start = 0;
  for (size_t li = 0; li < s.lines.size(); ++li) {
    const zoda::text_system::WrappedLine& line = s.lines[li];
    RrLineWalker walker(*line.layout, h);
    const size_t line_end = line_start + line.text.size();
    // Characters of the line, then its line feed (positioned at the line's end).
    for (size_t i = line_start; i <= line_end && i < text.size();) {
      const Point<Pixels> local = walker.position(i - line_start);
      const Point<Pixels> p{line_origin.x + local.x, line_origin.y + local.y};
      settle(p);
      const uint32_t n = zoda::utf8::decode(text, i).len;
      pending = Pending{i, n, p};
      i += n;
    }
    if (line_end >= text.size()) {
      // The run's end: the last character's right edge.
      const Point<Pixels> local = walker.position(line.text.size());
      settle(Point<Pixels>{line_origin.x + local.x, line_origin.y + local.y});
      pending.reset();
    }
    line_start = line_end + 1;
    line_origin.y += h * float(line.layout->wrap_boundaries.size() + 1);
  }
  settle(std::nullopt);
  if (!first_start) return std::nullopt;
  return zoda::IndexRange{*first_start, last_end};
}

}  // namespace dedo_rive::text_selection
