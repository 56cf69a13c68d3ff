/*
 * Turns a byte range of laid-out text into a path to paint. The range is clipped and cut into one
 * quad per visual row, the quads are traced into a single outline, and the outline is moved by
 * origin and gutter before a path builder fills or strokes it. Quads stay in text coordinates
 * until that move, so snapping to device pixels has to come after it. An empty optional is handed
 * up when the range touches no row or the path fails to build.
 */
#include "kit/base/input/editor/selection_shapes.h"

#include <algorithm>
#include <cmath>

#include "zoda/scene/path_builder.h"

namespace dedo_rive::input {

using zoda::Pixels;

namespace {

// The corner order is relied on elsewhere: `frame_outline_points` reads only corners 0 and 2, and
// `frame_outline` widens 0 and 3 to the left, 1 and 2 to the right.
CornerQuad quad(Pixels left, Pixels right, Pixels top, Pixels bottom) {
  return {ShapePoint{left, top}, ShapePoint{right, top}, ShapePoint{right, bottom}, ShapePoint{left, bottom}};
}

// The outline points moved by the origin and the gutter.
std::vector<ShapePoint> placed_outline(std::span<const CornerQuad> quads, const VisibleLayout& layout,
                                       ShapePoint origin) {
  std::vector<ShapePoint> points = frame_outline_points(quads);
  for (ShapePoint& p : points) {
    p.x += origin.x + layout.gutter_width;
    p.y += origin.y;
  }
  return points;
}

// A closed polygon through the points. Repeated points add nothing to the shape but would give
// the stroker segments without a direction, so they are left out.
std::optional<zoda::Path<Pixels>> build_polygon(zoda::PathBuilder builder, std::span<const ShapePoint> points) {
  bool started = false;
  ShapePoint last;
  for (const ShapePoint& p : points) {
    if (!started) {
      builder.move_to(p);
      started = true;
    } else if (!(p.x.value == last.x.value && p.y.value == last.y.value)) {
      builder.line_to(p);
    }
    last = p;
  }
  if (!started) return std::nullopt;
  builder.close();
  // Building consumes the builder, which is this function's own copy; the caller chose fill or
  // stroke when making it.
  zoda::Result<zoda::Path<Pixels>> path = std::move(builder).build();
  if (!path) return std::nullopt;
  return std::move(*path);
}

}  // namespace

std::optional<std::vector<CornerQuad>> layout_range_corners(ByteRange range, const VisibleLayout& layout) {
  // Either end of the range may come first, as with a selection dragged backwards. An empty range,
  // or one wholly outside the visible bytes, leaves `s >= e` and gives no quads.
  const size_t s = std::max(std::min(range.start, range.end), layout.visible_range.start);
  const size_t e = std::min(std::max(range.start, range.end), layout.visible_range.end);
  if (s >= e) return std::nullopt;

  const LayoutParams& params = layout.params;
  const Pixels space = params.space_width;
  const size_t n = std::min(layout.lines.size(), layout.line_start_offsets.size());
  std::vector<CornerQuad> quads;
  Pixels y = layout.visible_top;
  for (size_t i = 0; i < n; ++i) {
    const LineLayout& line = layout.lines[i];
    const Pixels a = line.alignment_offset(params);
    // Each line restarts from its own offset, so the line feed, or a larger gap between two
    // laid-out lines, never shifts the rows below.
    size_t row_start = layout.line_start_offsets[i];
    for (size_t r = 0; r < line.rows.size(); ++r) {
      const InputLine& row = line.rows[r];
      const size_t row_end = row_start + row.len;
      const Pixels left_edge = a + (r >= 1 ? line.wrap_indent : Pixels(0));
      // Only the line's last row reaches past its text, when the range takes in the line's end.
      const bool last = r + 1 == line.rows.size();
      // With a last row of bytes 15 to 18, a range 12..20 goes past byte 18, so its quad ends one
      // space beyond the text. For 18..19, the line end alone, `w < b` fails and this flag still
      // yields a quad one space wide; an empty row is marked the same way.
      const bool runs_on = last && s <= row_end && row_end < e;
      const size_t w = std::max(s, row_start), b = std::min(row_end, e);
      if (w < b || runs_on) {
        Pixels x0 = left_edge + row.x_for_index(std::min(row_end, w) - row_start);
        Pixels x1 = left_edge + (runs_on ? row.width + space : row.x_for_index(b - row_start));
        quads.push_back(quad(x0, x1, y, y + params.line_height));
      }
      // Rows outside the range advance `y` too, or the quads further down would sit too high.
      y += params.line_height;
      row_start = row_end;
    }
  }
  if (quads.empty()) return std::nullopt;
  return quads;
}

std::vector<ShapePoint> frame_outline_points(std::span<const CornerQuad> quads) {
  struct Rect {
    Pixels x0, y0, x1, y1;
  };
  std::vector<Rect> r;
  r.reserve(quads.size());
  for (const CornerQuad& q : quads) r.push_back({q[0].x, q[0].y, q[2].x, q[2].y});
  const size_t n = r.size();

  std::vector<ShapePoint> points;
  if (n == 0) return points;
  points.reserve(4 * n);
  auto same = [](ShapePoint a, ShapePoint b) { return a.x.value == b.x.value && a.y.value == b.y.value; };
  points.push_back({r[0].x0, r[0].y0});
  points.push_back({r[0].x1, r[0].y0});
  // Down the right side, stepping sideways at each row's bottom edge: a row ending at x 80 above
  // one ending at 50 gives (80, bottom), (50, bottom), then the lower row's own bottom.
  for (size_t i = 1; i < n; ++i) {
    points.push_back({r[i - 1].x1, r[i - 1].y1});
    points.push_back({r[i].x1, r[i - 1].y1});
    points.push_back({r[i].x1, r[i].y1});
  }
  const ShapePoint bottom_right{r[n - 1].x1, r[n - 1].y1};
  // With a single quad the loop above never runs and this adds the missing corner; with more, the
  // loop has already ended on it.
  if (!same(points.back(), bottom_right)) points.push_back(bottom_right);
  points.push_back({r[n - 1].x0, r[n - 1].y1});
  // Back up the left side. `n` is at least 1 here and the loop stops before 0, so the unsigned
  // index never wraps.
  for (size_t i = n - 1; i >= 1; --i) {
    points.push_back({r[i].x0, r[i].y0});
    points.push_back({r[i - 1].x0, r[i].y0});
    points.push_back({r[i - 1].x0, r[i - 1].y0});
  }
  if (!same(points.back(), points.front())) points.push_back(points.front());
  return points;
}

std::optional<zoda::Path<Pixels>> layout_match_range(ByteRange range, const VisibleLayout& layout,
                                                     ShapePoint origin) {
  std::optional<std::vector<CornerQuad>> quads = layout_range_corners(range, layout);
  if (!quads) return std::nullopt;
  return build_polygon(zoda::PathBuilder::fill(), placed_outline(*quads, layout, origin));
}

std::optional<FrameOutline> frame_outline(ByteRange range, const VisibleLayout& layout, ShapePoint origin,
                                          float scale_factor, zoda::Bounds<Pixels> content_mask) {
  std::optional<std::vector<CornerQuad>> quads = layout_range_corners(range, layout);
  if (!quads) return std::nullopt;
  // One pixel outside the text on either side.
  for (CornerQuad& q : *quads) {
    q[0].x -= Pixels(1), q[3].x -= Pixels(1);
    q[1].x += Pixels(1), q[2].x += Pixels(1);
  }
  const float scale = scale_factor > 0 && std::isfinite(scale_factor) ? scale_factor : 1.0f;
  // Whole device pixels, the nearest count to the scale with halves going down.
  const float device = std::max(1.0f, std::ceil(scale - 0.5f));
  // In logical pixels: at scale 1.5 the count is ceil(1.0) = 1 and the width 1 / 1.5; at scale 2
  // it is 2 and the width 1.
  const Pixels width(device / scale);
  // An odd width is centred on a pixel's middle, an even one on a pixel edge, so both edges of
  // the stroke fall on the device grid.
  const float half = std::fmod(device, 2.0f) == 1.0f ? 0.5f : 0.0f;
  // At scale 1 the width is odd, so 10.2 becomes round(9.7) + 0.5 = 10.5 and the stroke covers 10
  // to 11.
  auto snap = [&](Pixels c) { return Pixels((std::round(c.value * scale - half) + half) / scale); };
  // Half a stroke inside the mask's left and right edges, since the stroke extends that far on
  // both sides of its points.
  const Pixels lo = content_mask.origin.x + width * 0.5f, hi = content_mask.right() - width * 0.5f;

  FrameOutline frame{placed_outline(*quads, layout, origin), width};
  for (ShapePoint& p : frame.points) {
    p.x = snap(p.x);
    p.y = snap(p.y);
    // Only x is held to the mask. In a mask narrower than the stroke `lo` exceeds `hi`, which
    // std::clamp does not allow; this order then settles on `hi`.
    p.x = Pixels(std::min(std::max(p.x.value, lo.value), hi.value));
  }
  return frame;
}

std::optional<zoda::Path<Pixels>> layout_frame_range(ByteRange range, const VisibleLayout& layout,
                                                     ShapePoint origin, float scale_factor,
                                                     zoda::Bounds<Pixels> content_mask) {
  std::optional<FrameOutline> frame = frame_outline(range, layout, origin, scale_factor, content_mask);
  if (!frame) return std::nullopt;
  return build_polygon(zoda::PathBuilder::stroke(frame->width), frame->points);
}

std::optional<DecorationShape> decoration_shape(ByteRange range, std::optional<zoda::Hsla> color, bool framed,
                                                zoda::Hsla foreground, const VisibleLayout& layout,
                                                ShapePoint origin, float scale_factor,
                                                zoda::Bounds<Pixels> content_mask) {
  if (framed) {
    std::optional<zoda::Path<Pixels>> path = layout_frame_range(range, layout, origin, scale_factor, content_mask);
    if (!path) return std::nullopt;
    return DecorationShape{std::move(*path), color.value_or(foreground)};
  }
  std::optional<zoda::Path<Pixels>> path = layout_match_range(range, layout, origin);
  if (!path) return std::nullopt;
  zoda::Hsla fill = foreground;
  // Scales the foreground's own alpha, so 0.5 becomes 0.06; a colour given by the decoration is
  // used unchanged.
  fill.a *= 0.12f;
  return DecorationShape{std::move(*path), color.value_or(fill)};
}

std::vector<ByteRange> laid_out_line_ranges(const VisibleLayout& layout) {
  const size_t n = std::min(layout.lines.size(), layout.line_start_offsets.size());
  std::vector<ByteRange> ranges;
  for (size_t i = 0; i < n; ++i) {
    const size_t start = layout.line_start_offsets[i];
    const ByteRange range{start, start + layout.lines[i].len + 1};
    // Lines at 0 (length 4) and 5 (length 3) give 0..5 and 5..9, merged into 0..9; a next line at
    // 20 opens a new range. Only the last range is compared, so the offsets must ascend.
    if (!ranges.empty() && range.start <= ranges.back().end) {
      ranges.back().end = std::max(ranges.back().end, range.end);
    } else {
      ranges.push_back(range);
    }
  }
  return ranges;
}

}  // namespace dedo_rive::input
