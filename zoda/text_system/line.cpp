// Shaped and wrapped lines: which character lies where, and painting their glyphs, decorations
// and backgrounds row by row.
#include "zoda/text_system/line.h"

#include <algorithm>
#include <cfloat>
#include <cstdint>

#include "zoda/scene/scene.h"
#include "zoda/style/style.h"
#include "zoda/text_system/text_system.h"
#include "zoda/window/window.h"

namespace zoda::text_system {

namespace {

using style::TextAlign;

// The glyph a wrap point names: its index and its x in the unwrapped line.
struct Boundary {
  size_t index = 0;
  Pixels x;
};

// The wrap point must name an existing run and glyph of this layout; nothing is checked here.
Boundary glyph_at(const LineLayout& layout, WrapPoint point) {
  const PositionedGlyph& glyph = layout.runs[point.run_ix].glyphs[point.glyph_ix];
  return {glyph.index, glyph.position.x};
}

// Row r runs from its start boundary to the next row's start (the line's end for the last row).
Boundary row_start(const LineLayout& layout, std::span<const WrapPoint> wraps, size_t row) {
  // Wrap point r-1 opens row r, so n wrap points make n+1 rows and `row` may be at most
  // `wraps.size()`.
  return row == 0 ? Boundary{0, px(0)} : glyph_at(layout, wraps[row - 1]);
}

Boundary row_end(const LineLayout& layout, std::span<const WrapPoint> wraps, size_t row) {
  return row < wraps.size() ? glyph_at(layout, wraps[row]) : Boundary{layout.len, layout.width};
}

// Where row r starts painting for the alignment.
Pixels aligned_row_x(const LineLayout& layout, std::span<const WrapPoint> wraps, size_t row, Point<Pixels> origin,
                     TextAlign align, std::optional<Pixels> align_width) {
  Pixels width = row_end(layout, wraps, row).x - row_start(layout, wraps, row).x;
  // Without a width to align in, rows are aligned within the width of the whole unwrapped line.
  Pixels available = align_width.value_or(layout.width);
  // For a row 60 wide in 100 available, Center shifts it by 20 and Right by 40. A row wider than
  // the space gets a negative shift and starts left of the origin.
  switch (align) {
    case TextAlign::Left: return origin.x;
    case TextAlign::Center: return origin.x + (available - width) / 2;
    case TextAlign::Right: return origin.x + available - width;
  }
  return origin.x;
}

}  // namespace

// ---- layout queries

namespace line_layout {

std::optional<size_t> LineLayout::index_for_x(Pixels x) const {
  if (x >= width) return std::nullopt;
  // Searches from the end, so the first hit is the last glyph starting at or before x. With glyphs
  // at 0, 10 and 20 in a width of 30, x 15 finds the one at 10, while x 30 has already been
  // refused above.
  for (auto run = runs.rbegin(); run != runs.rend(); ++run)
    for (auto glyph = run->glyphs.rbegin(); glyph != run->glyphs.rend(); ++glyph)
      if (glyph->position.x <= x) return glyph->index;
  // x lies left of every glyph, or there are no glyphs.
  return 0;
}

size_t LineLayout::closest_index_for_x(Pixels x) const {
  size_t previous_index = 0;
  Pixels previous_x = px(0);
  for (const GlyphRun& run : runs) {
    for (const PositionedGlyph& glyph : run.glyphs) {
      // Picks the nearer of the two glyph starts around x, the earlier one on a tie. Between
      // starts at 10 and 20, x 14 and x 15 give the glyph at 10, x 16 the one at 20.
      if (glyph.position.x >= x) return glyph.position.x - x < x - previous_x ? glyph.index : previous_index;
      previous_index = glyph.index;
      previous_x = glyph.position.x;
    }
  }
  // No glyph starts at or after x, so the answer is the end of the line, except that a line of
  // length 1 is split at its middle: with width 10, x 5 gives 0 and x 6 gives 1.
  if (len == 1) return x > width / 2 ? 1 : 0;
  return len;
}

std::optional<Point<Pixels>> WrappedLineLayout::position_for_index(size_t index, Pixels line_height) const {
  const LineLayout& line = *unwrapped_layout;
  // An index equal to the length is valid and means the position after the last glyph.
  if (index > line.len) return std::nullopt;
  std::span<const WrapPoint> wraps(wrap_boundaries.data(), wrap_boundaries.size());
  // The x of an index: the first glyph at or after it, or the line's end.
  auto x_of = [&](size_t at) {
    // An index inside a glyph's bytes takes the next glyph's x: with glyphs at indices 0 and 3,
    // index 1 gives the x of the glyph at 3.
    for (const GlyphRun& run : line.runs)
      for (const PositionedGlyph& glyph : run.glyphs)
        if (glyph.index >= at) return glyph.position.x;
    return line.width;
  };
  // The strict comparison keeps an index that sits on a wrap at the end of the earlier row. With a
  // wrap at index 5, index 5 lies on row 0 and index 6 on row 1.
  size_t row = 0;
  while (row < wraps.size() && row_end(line, wraps, row).index < index) ++row;
  // x is measured from the row's own start and y is the top of the row; alignment plays no part.
  return Point<Pixels>{x_of(index) - x_of(row_start(line, wraps, row).index), line_height * float(row)};
}

std::expected<size_t, size_t> WrappedLineLayout::_index_for_position(Point<Pixels> position,
                                                                     Pixels line_height) const {
  const LineLayout& line = *unwrapped_layout;
  std::span<const WrapPoint> wraps(wrap_boundaries.data(), wrap_boundaries.size());
  float rows = position.y.value / line_height.value;
  // Truncated toward zero; negative values and NaN give row 0.
  size_t row = rows >= 1 ? (rows >= float(SIZE_MAX / 2) ? SIZE_MAX / 2 : static_cast<size_t>(rows)) : 0;
  // Refuses a position below the last row before `row_start` would read past the wrap list; the
  // error value is then 0.
  if (row > 0 && row - 1 >= wraps.size()) return std::unexpected(size_t{0});
  Boundary start = row_start(line, wraps, row);
  Boundary end = row_end(line, wraps, row);
  // Converts from the row to the unwrapped line, where glyph positions live: x 5 in a row that
  // starts at 40 becomes 45.
  Pixels x = position.x + start.x;
  // Beside the row there is no exact hit, and the error carries the index of the row's nearer end.
  if (x < start.x) return std::unexpected(start.index);
  if (x >= end.x) return std::unexpected(end.index);
  return line.index_for_x(x).value_or(0);
}

Size<Pixels> WrappedLineLayout::size(Pixels line_height) const {
  // Without a wrap width FLT_MAX stands in, so the line's own width wins. The height counts one
  // row more than there are wrap points, so an empty line is still one row high.
  return {min_of(unwrapped_layout->width, wrap_width.value_or(px(FLT_MAX))),
          line_height * float(wrap_boundaries.size() + 1)};
}

}  // namespace line_layout

// ---- painting

namespace line {

Bounds<Pixels> line_paint_bounds(const LineLayout& layout, TextAlign align, std::optional<Pixels> align_width,
                                 std::span<const WrapPoint> wraps, Point<Pixels> origin, Pixels line_height) {
  // Starts from the left-aligned box, and the loop below can only widen it. Right-aligning a 60
  // wide line in 100 at origin 0 puts the row at 40 to 100, so the box becomes 0 to 100.
  Bounds<Pixels> bounds{origin, {layout.width, line_height * float(wraps.size() + 1)}};
  if (align == TextAlign::Left || layout.len == 0) return bounds;
  Pixels left = bounds.origin.x, top = bounds.origin.y, right = bounds.right(), bottom = bounds.bottom();
  for (size_t row = 0; row <= wraps.size(); ++row) {
    Pixels width = row_end(layout, wraps, row).x - row_start(layout, wraps, row).x;
    Pixels x = aligned_row_x(layout, wraps, row, origin, align, align_width);
    Pixels y = origin.y + line_height * float(row);
    left = min_of(left, x);
    top = min_of(top, y);
    right = max_of(right, x + width);
    bottom = max_of(bottom, y + line_height);
  }
  return {{left, top}, {right - left, bottom - top}};
}

namespace {

// Underlines and strikethroughs belong to the Glyphs pass; the Backgrounds pass draws run
// backgrounds and no glyphs.
enum class Layer : uint8_t { Glyphs, Backgrounds };

// An underline, a strikethrough or a background being drawn: where it started and how it looks.
struct Decoration {
  // Its y already includes the offset of its kind, so drawing needs no further shift.
  Point<Pixels> start;
  Hsla color;
  Pixels thickness;
  bool wavy = false;
};

// The values index `offsets_`, `active_` and the `wanted` array in `enter_run_of`, so they must
// stay 0 to 2.
enum Kind : uint8_t { kUnderline = 0, kStrikethrough = 1, kBackground = 2 };

// Walks the glyphs of a line row by row, tracking the paint run of each glyph, and paints either
// the glyphs and their decorations or the run backgrounds.
class LinePainter {
 public:
  // Keeps references and spans to its arguments without copying them, so they must outlive the
  // painter.
  LinePainter(const LineLayout& layout, std::span<const PaintRun> runs, std::span<const WrapPoint> wraps,
              Point<Pixels> origin, Pixels line_height, TextAlign align, std::optional<Pixels> align_width,
              Layer layer, Window& window)
      : layout_(layout),
        runs_(runs),
        wraps_(wraps),
        origin_(origin),
        line_height_(line_height),
        align_(align),
        align_width_(align_width),
        layer_(layer),
        window_(window) {
    // Spare line height is split evenly above and below the text. For line height 20, ascent 12
    // and descent 4, leading is 2 and the baseline 14; a strikethrough then lies at (14 + 6) / 2 =
    // 10 and an underline at about 16.5.
    Pixels leading = (line_height - layout.ascent - layout.descent) / 2;
    baseline_ = layout.ascent + leading;
    offsets_[kUnderline] = baseline_ + layout.descent * 0.618f;
    offsets_[kStrikethrough] = (baseline_ + layout.ascent * 0.5f) * 0.5f;
    offsets_[kBackground] = px(0);
  }

  Result<void> paint() {
    Bounds<Pixels> bounds = line_paint_bounds(layout_, align_, align_width_, wraps_, origin_, line_height_);
    return window_.paint_layer(bounds, [&](Window&) { return walk(); });
  }

 private:
  Result<void> walk() {
    TextSystem& texts = window_.text_system().text_system();
    Bounds<Pixels> mask = window_.content_mask().bounds;
    std::optional<GlyphPainter> glyphs;
    // Created for the Glyphs pass alone; the glyph branch below, which dereferences it, runs under
    // the same condition.
    if (layer_ == Layer::Glyphs) glyphs.emplace(window_.glyph_painter());
    // The cursor holds the top of the row, not the baseline, which is added when a glyph is
    // painted.
    Point<Pixels> cursor{aligned_row_x(layout_, wraps_, 0, origin_, align_, align_width_), origin_.y};
    Pixels previous_x = px(0);
    Pixels first_glyph_x = origin_.x;
    bool first = true;
    size_t next_wrap = 0;
    Size<Pixels> glyph_size;
    // A line drawn as one row costs what shows of it: the glyphs well left of the mask are
    // passed over, and the walk ends well right of it (decorations there are clipped anyway).
    const bool one_row = wraps_.empty();
    const Pixels row_x = cursor.x;
    // Slack on both sides of the mask, 64 for a font size of 16, so that glyphs near its edge are
    // still walked.
    const Pixels margin = layout_.font_size * 4.0f;
    // Wrapped lines skip nothing: a wrap point among skipped glyphs would not be met and the rows
    // after it would be misplaced.
    bool skipping = one_row;
    for (size_t run_ix = 0; run_ix < layout_.runs.size(); ++run_ix) {
      const GlyphRun& run = layout_.runs[run_ix];
      glyph_size = texts.bounding_box(run.font_id, layout_.font_size).size;
      max_glyph_width_ = glyph_size.width;
      size_t glyph_ix = 0;
      if (skipping && !run.glyphs.empty()) {
        // Recorded even when this glyph is passed over, since the line's end after the loop is
        // measured from it.
        if (first) first_glyph_x = row_x + run.glyphs[0].position.x, first = false;
        // This is a binary search, so glyph x values within a run must not decrease.
        const auto shown = std::ranges::partition_point(run.glyphs, [&](const PositionedGlyph& g) {
          return row_x + g.position.x + margin < mask.origin.x;
        });
        glyph_ix = size_t(shown - run.glyphs.begin());
        // When the whole run lies left of the mask, skipping goes on with the next run.
        if (glyph_ix < run.glyphs.size()) skipping = false;
      }
      for (; glyph_ix < run.glyphs.size(); ++glyph_ix) {
        const PositionedGlyph& glyph = run.glyphs[glyph_ix];
        // Adds the step between neighbours, which works on any row. Skipped glyphs leave
        // `previous_x` at 0 and the cursor at the row's start, so the first walked glyph moves it
        // by its full x and lands correctly.
        cursor.x += glyph.position.x - previous_x;
        previous_x = glyph.position.x;
        if (first) first_glyph_x = cursor.x, first = false;
        if (one_row && cursor.x > mask.right() + margin) {
          // Decorations still open must be drawn before leaving, or the visible part of them would
          // be lost.
          for (std::optional<Decoration>& active : active_)
            if (active) draw(kind_of(active), *std::exchange(active, std::nullopt), cursor.x);
          return {};
        }

        // Wraps are handled before the run change below, so that old decorations end on the old
        // row and new ones start on the new row.
        if (next_wrap < wraps_.size() && wraps_[next_wrap] == WrapPoint{run_ix, glyph_ix}) {
          for (std::optional<Decoration>& active : active_) {
            if (!active) continue;
            // The cursor has not moved to the new row yet: its x is where this glyph would have
            // stood, which is the end of the old row.
            draw(kind_of(active), *active, cursor.x);
            // A decoration whose run goes on continues at the start of the next row.
            if (glyph.index < run_end_) {
              active->start = {origin_.x, active->start.y + line_height_};
            } else {
              // The run ended exactly at the wrap, so its decoration is finished here and not
              // carried over.
              active.reset();
            }
          }
          ++next_wrap;
          // `previous_x` stays at the wrapping glyph's x, so the next glyph advances from the new
          // row's start by the right step.
          cursor = {aligned_row_x(layout_, wraps_, next_wrap, origin_, align_, align_width_), cursor.y + line_height_};
        }

        // `run_end_` starts at 0, so the first walked glyph enters its run here too.
        if (glyph.index >= run_end_) enter_run_of(glyph.index, cursor);

        if (layer_ == Layer::Glyphs) {
          Bounds<Pixels> box{cursor, glyph_size};
          // Boxes that merely touch the mask's edge do not count as visible.
          bool visible = box.origin.x < mask.right() && mask.origin.x < box.right() && box.origin.y < mask.bottom() &&
                         mask.origin.y < box.bottom();
          if (visible) {
            Point<Pixels> at{cursor.x, cursor.y + baseline_ + glyph.position.y};
            Result<void> painted =
                glyph.is_emoji
                    ? window_.paint_emoji_with_color(at, run.font_id, glyph.id, layout_.font_size, color_)
                    : glyphs->paint(at, run.font_id, glyph.id, layout_.font_size, color_);
            // The first failure ends the walk at once, leaving open decorations undrawn.
            if (!painted) return painted;
          }
        }
      }
    }
    Pixels end_x = first_glyph_x + layout_.width;
    if (!wraps_.empty()) end_x -= glyph_at(layout_, wraps_.back()).x;
    for (std::optional<Decoration>& active : active_)
      if (active) draw(kind_of(active), *std::exchange(active, std::nullopt), end_x);
    return {};
  }

  // The kind is the slot's position in `active_`, so `slot` must refer to an element of that array
  // and not to a copy. The contents are not read, so the slot may be emptied in the same call.
  Kind kind_of(const std::optional<Decoration>& slot) const { return static_cast<Kind>(&slot - active_); }

  // Moves to the paint run holding `index`, finishing and starting decorations as the runs ask.
  void enter_run_of(size_t index, Point<Pixels> cursor) {
    while (next_run_ < runs_.size() && run_end_ + runs_[next_run_].len <= index) run_end_ += runs_[next_run_++].len;
    // The glyph lies past the last paint run. Moving `run_end_` to the line's length keeps the
    // following glyphs from coming back here, and `color_` keeps its last value, black if no run
    // was entered.
    if (next_run_ == runs_.size()) {
      run_end_ = layout_.len;
      for (std::optional<Decoration>& active : active_)
        if (active) draw(kind_of(active), *std::exchange(active, std::nullopt), cursor.x);
      return;
    }
    // The loop above has dropped runs that end at or before the index, including empty ones. With
    // lengths 3, 0 and 4, index 3 passes over the empty run, enters the third and sets `run_end_`
    // to 7.
    const PaintRun& run = runs_[next_run_++];
    run_end_ += run.len;
    // Holds what the new run asks for; the start is left blank and filled in when the decoration
    // opens.
    std::optional<Decoration> wanted[3];
    if (layer_ == Layer::Glyphs) {
      if (run.underline)
        wanted[kUnderline] = Decoration{{}, run.underline->color.value_or(run.color), run.underline->thickness,
                                        run.underline->wavy};
      if (run.strikethrough)
        wanted[kStrikethrough] =
            Decoration{{}, run.strikethrough->color.value_or(run.color), run.strikethrough->thickness};
    } else if (run.background_color) {
      wanted[kBackground] = Decoration{{}, *run.background_color, px(0)};
    }
    // A decoration goes on only into a run that names the same one with its own colour.
    bool own_color[3] = {run.underline && run.underline->color, run.strikethrough && run.strikethrough->color,
                         run.background_color.has_value()};
    for (size_t kind = 0; kind < 3; ++kind) {
      std::optional<Decoration>& active = active_[kind];
      const std::optional<Decoration>& next = wanted[kind];
      // A line that falls back to the text colour is restarted at each run, even if the colours
      // match. A background names its own colour, so neighbouring runs of one colour share a
      // single quad.
      bool same = active && next && own_color[kind] && next->color == active->color &&
                  next->thickness.value == active->thickness.value && next->wavy == active->wavy;
      // The old decoration ends at the x where its successor starts, so the two meet without a
      // gap.
      if (active && !same) draw(Kind(kind), *std::exchange(active, std::nullopt), cursor.x);
      // A decoration that goes on still fills its slot and keeps its first start.
      if (next && !active) {
        active = next;
        active->start = {cursor.x, cursor.y + offsets_[kind]};
      }
    }
    color_ = run.color;
  }

  // Draws a decoration up to `end_x`; one that would have no width gets half a glyph.
  void draw(Kind kind, const Decoration& decoration, Pixels end_x) {
    Point<Pixels> start = decoration.start;
    // With a start and end of 50 and a glyph width of 10, the start moves to 45 and the width
    // becomes 5.
    if (start.x == end_x) start.x -= max_glyph_width_ / 2;
    Pixels width = end_x - start.x;
    switch (kind) {
      case kUnderline:
        window_.next_frame_scene().insert_primitive(
            window_.underline(start, width, UnderlineStyle{decoration.thickness, decoration.color, decoration.wavy}));
        break;
      case kStrikethrough:
        window_.paint_strikethrough(start, width, StrikethroughStyle{decoration.thickness, decoration.color});
        break;
      case kBackground:
        // A background covers the full height of the row, which is why its offset and thickness
        // are 0.
        window_.paint_quad(QuadParams{{start, {width, line_height_}}, {}, Background::from(decoration.color)});
        break;
    }
  }

  const LineLayout& layout_;
  std::span<const PaintRun> runs_;
  std::span<const WrapPoint> wraps_;
  Point<Pixels> origin_;
  Pixels line_height_;
  TextAlign align_;
  std::optional<Pixels> align_width_;
  Layer layer_;
  Window& window_;

  Pixels baseline_;
  Pixels offsets_[3];
  // The box width of the font in the glyph run being walked, replaced at each run; `draw` takes
  // its half glyph from it.
  Pixels max_glyph_width_;
  Hsla color_ = color::black();
  // The index where the entered paint run ends; glyphs below it need no run change.
  size_t run_end_ = 0;
  size_t next_run_ = 0;
  // One slot per kind, so at most one underline, one strikethrough and one background are open at
  // a time.
  std::optional<Decoration> active_[3];
};

std::span<const WrapPoint> wraps_of(const WrappedLineLayout& layout) {
  return {layout.wrap_boundaries.data(), layout.wrap_boundaries.size()};
}

// Explicit bounds win over the wrap width. If neither exists, `aligned_row_x` falls back to the
// unwrapped width.
std::optional<Pixels> align_width_of(const WrappedLineLayout& layout, const std::optional<Bounds<Pixels>>& bounds) {
  return bounds ? std::optional<Pixels>(bounds->size.width) : layout.wrap_width;
}

}  // namespace

Result<void> ShapedLine::paint(Point<Pixels> origin, Pixels line_height, TextAlign align,
                               std::optional<Pixels> align_width, Window& window, App&) const {
  // The empty wrap list makes this a single row, which lets the painter skip glyphs outside the
  // mask.
  return LinePainter(*layout, {paint_runs.data(), paint_runs.size()}, {}, origin, line_height, align, align_width,
                     Layer::Glyphs, window)
      .paint();
}

// Returns nothing, so a failure while painting backgrounds is dropped.
void ShapedLine::paint_background(Point<Pixels> origin, Pixels line_height, TextAlign align,
                                  std::optional<Pixels> align_width, Window& window, App&) const {
  (void)LinePainter(*layout, {paint_runs.data(), paint_runs.size()}, {}, origin, line_height, align, align_width,
                    Layer::Backgrounds, window)
      .paint();
}

Result<void> WrappedLine::paint(Point<Pixels> origin, Pixels line_height, TextAlign align,
                                const std::optional<Bounds<Pixels>>& bounds, Window& window, App&) const {
  // Glyph positions come from the unwrapped layout; the wrap points alone divide it into rows.
  return LinePainter(*layout->unwrapped_layout, paint_runs, wraps_of(*layout), origin, line_height, align,
                     align_width_of(*layout, bounds), Layer::Glyphs, window)
      .paint();
}

void WrappedLine::paint_background(Point<Pixels> origin, Pixels line_height, TextAlign align,
                                   const std::optional<Bounds<Pixels>>& bounds, Window& window, App&) const {
  (void)LinePainter(*layout->unwrapped_layout, paint_runs, wraps_of(*layout), origin, line_height, align,
                    align_width_of(*layout, bounds), Layer::Backgrounds, window)
      .paint();
}

}  // namespace line

}  // namespace zoda::text_system
