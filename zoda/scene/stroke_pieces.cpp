#include "zoda/scene/stroke_pieces.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <numeric>

namespace zoda::scene::stroke_pieces {
namespace {

float length_of(float x, float y) { return std::sqrt(x * x + y * y); }

// Keeps a polygon of some area, its corners turned counter-clockwise.
void add(std::vector<Piece>& out, std::initializer_list<Point<float>> corners) {
  double twice_area = 0;
  for (const Point<float>* p = corners.begin(); p != corners.end(); ++p) {
    const Point<float>& q = p + 1 == corners.end() ? *corners.begin() : p[1];
    twice_area += double(p->x) * q.y - double(q.x) * p->y;
  }
  if (!(std::abs(twice_area) > 0) || !std::isfinite(twice_area)) return;  // NaN too
  Piece piece;
  piece.count = uint8_t(corners.size());
  if (twice_area > 0) {
    std::copy(corners.begin(), corners.end(), piece.corners);
  } else {
    std::reverse_copy(corners.begin(), corners.end(), piece.corners);
  }
  out.push_back(piece);
}

// Where two segments meet.
struct Joint {
  bool turns = false;    // false: straight on, or an open end; the segments end square there
  bool trimmed = false;  // the segments' inner edges end at `inner`
  float outer = 1;       // the outside of the turn: +1 the left normal's side, -1 the right
  float trim = 0;        // how far `inner` lies along both segments from the point
  Point<float> inner{};
};

}  // namespace

void add_polyline(std::span<const Point<float>> input, bool closed, float half, float miter_limit,
                  std::vector<Point<float>>& points, std::vector<Piece>& out) {
  points.clear();
  for (Point<float> p : input)
    if (points.empty() || p.x != points.back().x || p.y != points.back().y) points.push_back(p);
  if (closed && points.size() > 1 && points.front() == points.back()) points.pop_back();
  const size_t n = points.size();
  if (n < 2) return;
  const size_t segments = closed ? n : n - 1;

  // Segment k runs from point k to point k + 1; joint j joins segment j - 1 to segment j.
  struct Segment {
    Point<float> d, normal;  // the unit direction and its left normal
    float length;
    float start_trim = 0, end_trim = 0;    // taken by trimmed joints at either end
    float start_side = 0, end_side = 0;    // which side those trims are on
  };
  std::vector<Segment> segs(segments);
  for (size_t k = 0; k < segments; ++k) {
    const Point<float> p = points[k], q = points[(k + 1) % n];
    const float dx = q.x - p.x, dy = q.y - p.y, length = length_of(dx, dy);
    segs[k].d = {dx / length, dy / length};
    segs[k].normal = {-segs[k].d.y, segs[k].d.x};
    segs[k].length = length;
  }
  std::vector<Joint> joints(n);
  for (size_t j = closed ? 0 : 1; j < (closed ? n : n - 1); ++j) {
    Segment& in = segs[(j + segments - 1) % segments];
    Segment& out_seg = segs[j];
    const float cross = in.d.x * out_seg.d.y - in.d.y * out_seg.d.x;
    const float dot = in.d.x * out_seg.d.x + in.d.y * out_seg.d.y;
    Joint& joint = joints[j];
    if (std::abs(cross) < 1e-6f && dot > 0) continue;  // straight on
    joint.turns = true;
    joint.outer = cross > 0 ? -1.0f : 1.0f;
    // The inner edges cross half·tan(turn / 2) from the point along both segments; the corner is
    // used when that leaves each segment's inner edge some length, after any trim at its other
    // end on the same side.
    joint.trim = half * std::abs(cross) / (1 + dot);
    const float inner_side = -joint.outer;
    const float in_room = in.length - (in.start_side == inner_side ? in.start_trim : 0);
    const float out_room = out_seg.length - (out_seg.end_side == inner_side ? out_seg.end_trim : 0);
    joint.trimmed = std::isfinite(joint.trim) && joint.trim < in_room && joint.trim < out_room;
    if (!joint.trimmed) continue;
    const float along = inner_side * half / (1 + dot);
    joint.inner = {points[j].x + along * (in.normal.x + out_seg.normal.x), points[j].y + along * (in.normal.y + out_seg.normal.y)};
    in.end_trim = out_seg.start_trim = joint.trim;
    in.end_side = out_seg.start_side = inner_side;
  }

  auto corner = [&](size_t j, const Segment& seg, float side) {
    const Joint& joint = joints[j % n];
    if (joint.trimmed && side == -joint.outer) return joint.inner;
    const Point<float> p = points[j % n];
    return Point<float>{p.x + side * half * seg.normal.x, p.y + side * half * seg.normal.y};
  };
  for (size_t k = 0; k < segments; ++k) {
    const Segment& seg = segs[k];
    add(out, {corner(k, seg, 1), corner(k + 1, seg, 1), corner(k + 1, seg, -1), corner(k, seg, -1)});
    const size_t j = (k + 1) % n;  // the turn at the segment's end
    if (!joints[j].turns) continue;
    const Joint& joint = joints[j];
    const Segment& next = segs[j % segments];
    const Point<float> p = points[j];
    const Point<float> a{p.x + joint.outer * half * seg.normal.x, p.y + joint.outer * half * seg.normal.y};
    const Point<float> b{p.x + joint.outer * half * next.normal.x, p.y + joint.outer * half * next.normal.y};
    const Point<float> base = joint.trimmed ? joint.inner : p;
    const float mx = seg.normal.x + next.normal.x, my = seg.normal.y + next.normal.y, m = length_of(mx, my);
    const float ratio = m < 1e-6f ? std::numeric_limits<float>::infinity() : 2 / m;  // miter length / width
    if (ratio > miter_limit) {
      add(out, {base, a, b});  // bevelled
    } else {
      const float reach = joint.outer * half * ratio / m;
      add(out, {base, a, {p.x + mx * reach, p.y + my * reach}, b});
    }
  }
}

namespace {

// Whether two convex pieces overlap by more than `slack` across every axis that could separate
// them (their edges' normals). In double precision, from one of the corners: pieces that share
// an edge or a corner touch exactly, however far from the origin they lie.
bool overlap(const Piece& a, const Piece& b, double slack) {
  const Point<float> origin = a.corners[0];
  for (const Piece* edges_of : {&a, &b}) {
    const std::span<const Point<float>> corners = edges_of->points();
    for (size_t i = 0; i < corners.size(); ++i) {
      const Point<float> p = corners[i], q = corners[(i + 1) % corners.size()];
      const double nx = double(p.y) - q.y, ny = double(q.x) - p.x, length = std::hypot(nx, ny);
      if (!(length > 0)) continue;
      auto span_of = [&](const Piece& piece) {
        double low = std::numeric_limits<double>::infinity(), high = -low;
        for (Point<float> c : piece.points()) {
          const double v = ((double(c.x) - origin.x) * nx + (double(c.y) - origin.y) * ny) / length;
          low = std::min(low, v);
          high = std::max(high, v);
        }
        return std::pair{low, high};
      };
      const auto [a_low, a_high] = span_of(a);
      const auto [b_low, b_high] = span_of(b);
      if (std::min(a_high, b_high) - std::max(a_low, b_low) <= slack) return false;
    }
  }
  return true;
}

}  // namespace

std::optional<std::vector<uint32_t>> overlap_groups(std::span<const Piece> pieces, size_t max_overlaps) {
  constexpr float kSlack = 1e-3f;
  size_t overlaps = 0;
  std::vector<uint32_t> group(pieces.size());
  std::iota(group.begin(), group.end(), 0u);
  auto root = [&](uint32_t i) {
    while (group[i] != i) i = group[i] = group[group[i]];
    return i;
  };
  // Boxes, swept along the axis the pieces spread over most, so that few are open at once.
  struct Box {
    float low[2], high[2];
  };
  std::vector<Box> boxes(pieces.size());
  float extent_low[2] = {INFINITY, INFINITY}, extent_high[2] = {-INFINITY, -INFINITY};
  for (size_t i = 0; i < pieces.size(); ++i) {
    Box& box = boxes[i];
    box = {{INFINITY, INFINITY}, {-INFINITY, -INFINITY}};
    for (Point<float> c : pieces[i].points()) {
      box.low[0] = std::min(box.low[0], c.x), box.high[0] = std::max(box.high[0], c.x);
      box.low[1] = std::min(box.low[1], c.y), box.high[1] = std::max(box.high[1], c.y);
    }
    for (int axis = 0; axis < 2; ++axis) {
      extent_low[axis] = std::min(extent_low[axis], box.low[axis]);
      extent_high[axis] = std::max(extent_high[axis], box.high[axis]);
    }
  }
  const int along = extent_high[1] - extent_low[1] > extent_high[0] - extent_low[0] ? 1 : 0, across = 1 - along;
  std::vector<uint32_t> order(pieces.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) { return boxes[x].low[along] < boxes[y].low[along]; });
  std::vector<uint32_t> open;
  size_t checks_left = 16 * pieces.size() + 65536;
  for (uint32_t i : order) {
    const Box& box = boxes[i];
    std::erase_if(open, [&](uint32_t k) { return boxes[k].high[along] - box.low[along] <= kSlack; });
    for (uint32_t k : open) {
      if (checks_left-- == 0) return std::nullopt;
      if (std::min(box.high[across], boxes[k].high[across]) - std::max(box.low[across], boxes[k].low[across]) <= kSlack)
        continue;
      if (!overlap(pieces[i], pieces[k], kSlack)) continue;
      if (++overlaps > max_overlaps) return std::nullopt;
      const uint32_t ri = root(i), rk = root(k);
      group[std::max(ri, rk)] = std::min(ri, rk);
    }
    open.push_back(i);
  }
  for (uint32_t i = 0; i < group.size(); ++i) group[i] = root(i);
  return group;
}

}  // namespace zoda::scene::stroke_pieces
