// The shapes that follow laid-out text: selections, search matches, the marked text, range
// highlights and the code editor's decorations. A byte range becomes one rectangle per visual
// row it touches (`layout_range_corners`), the rectangles one outline (`frame_outline_points`),
// the outline a filled path (`layout_match_range`) or a frame stroked on device pixels.
// Straight edges and square corners throughout.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "kit/base/input/base/rope.h"
#include "kit/base/input/editor/display_map/line_layout.h"
#include "zoda/base/color.h"
#include "zoda/base/geometry.h"
#include "zoda/scene/scene.h"

namespace dedo_rive::input {

using ShapePoint = zoda::Point<zoda::Pixels>;

// The laid-out visible lines a range is shaped against.
struct VisibleLayout {
  ByteRange visible_range;                  // every range is clipped to it first
  std::span<const size_t> line_start_offsets;  // of each laid-out line
  std::span<const LineLayout> lines;           // the shorter of the two lists counts
  zoda::Pixels visible_top;                    // y of the first laid-out row
  LayoutParams params;
  zoda::Pixels gutter_width;  // x of the text
};

// Top-left, top-right, bottom-right, bottom-left.
using CornerQuad = std::array<ShapePoint, 4>;

// One quad per row the range touches, top to bottom; none when it touches no row. A row that is
// not its line's last stops at its text; the last row gains a column when the range runs past
// the line's end.
std::optional<std::vector<CornerQuad>> layout_range_corners(ByteRange range, const VisibleLayout& layout);

// The closed outline around stacked quads (the last point repeats the first). `quads` is not
// empty.
std::vector<ShapePoint> frame_outline_points(std::span<const CornerQuad> quads);

// The range filled, moved by the origin and the gutter; none when nothing is touched or the path
// cannot be built.
std::optional<zoda::Path<zoda::Pixels>> layout_match_range(ByteRange range, const VisibleLayout& layout,
                                                           ShapePoint origin);

// A decoration's frame: the outline one pixel outside the range, snapped to the device pixel grid
// and kept inside the content mask, and the stroke width (whole device pixels).
struct FrameOutline {
  std::vector<ShapePoint> points;
  zoda::Pixels width;
};
std::optional<FrameOutline> frame_outline(ByteRange range, const VisibleLayout& layout, ShapePoint origin,
                                          float scale_factor, zoda::Bounds<zoda::Pixels> content_mask);
// The frame stroked as a closed path.
std::optional<zoda::Path<zoda::Pixels>> layout_frame_range(ByteRange range, const VisibleLayout& layout,
                                                           ShapePoint origin, float scale_factor,
                                                           zoda::Bounds<zoda::Pixels> content_mask);

// A code-editor decoration drawn: filled in its colour (else the foreground at 0.12 opacity), or
// framed in its colour (else the foreground).
struct DecorationShape {
  zoda::Path<zoda::Pixels> path;
  zoda::Hsla color;
};
std::optional<DecorationShape> decoration_shape(ByteRange range, std::optional<zoda::Hsla> color, bool framed,
                                                zoda::Hsla foreground, const VisibleLayout& layout,
                                                ShapePoint origin, float scale_factor,
                                                zoda::Bounds<zoda::Pixels> content_mask);

// The byte ranges of the laid-out lines, each from its start to one past its end (its line feed),
// adjacent ones merged: what decorations are looked up with.
std::vector<ByteRange> laid_out_line_ranges(const VisibleLayout& layout);

}  // namespace dedo_rive::input
