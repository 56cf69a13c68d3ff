// The geometry of a stroke: a polyline widened into convex pieces (one per segment, one per turn)
// that cover the stroke and, where the polyline allows, tile it without overlapping; and which of
// them overlap after all (the path crosses itself, a turn too tight for its segments, dashes
// crossing), so that only those need uniting.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zoda/base/geometry.h"

namespace zoda::scene::stroke_pieces {

// A convex polygon of some area, its corners counter-clockwise (with y pointing up).
struct Piece {
  Point<float> corners[4];
  uint8_t count = 0;

  std::span<const Point<float>> points() const { return {corners, count}; }
};

// Adds the pieces of `points` stroked `half` to each side: butt ends, miter joins (a bevel past
// `miter_limit`). Where a turn's inner corner lies within both its segments, the segments end at
// it and the turn's piece fills the outside, so nothing overlaps; elsewhere the segments go on
// to the turn's point and overlap there. Coincident points are dropped (`scratch` holds the rest).
void add_polyline(std::span<const Point<float>> points, bool closed, float half, float miter_limit,
                  std::vector<Point<float>>& scratch, std::vector<Piece>& out);

// For every piece, the first piece of its group: pieces that overlap by more than a sliver (a
// thousandth of a pixel) are in one group, and so are the pieces those overlap, and so on.
// Nothing when more than `max_overlaps` pairs of pieces overlap, or when the search would look
// at far more pairs than there are pieces (long pieces lying across each other's boxes): it
// stops there, its cost bounded.
std::optional<std::vector<uint32_t>> overlap_groups(std::span<const Piece> pieces, size_t max_overlaps);

}  // namespace zoda::scene::stroke_pieces
