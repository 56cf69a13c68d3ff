/*
 * Subtracts rectangles from an area by splitting it into pieces that never overlap. Both public
 * overloads forward to one template, which applies the cuts one after another to the pieces left
 * so far. The limit is checked after each cut, so a later cut that would shrink the list cannot
 * rescue it.
 */
#include "zoda/base/bounds_cut.h"

#include <algorithm>

namespace zoda::geometry {
namespace {

template <typename Unit>
std::optional<std::vector<Bounds<Unit>>> less(const Bounds<Unit>& area, std::span<const Bounds<Unit>> cut, size_t most) {
  using B = Bounds<Unit>;
  std::vector<B> left{area}, next;
  const auto piece = [](float x0, float y0, float x1, float y1) { return B{{Unit(x0), Unit(y0)}, {Unit(x1 - x0), Unit(y1 - y0)}}; };
  for (const B& c : cut) {
    next.clear();
    for (const B& p : left) {
      const float px0 = p.origin.x.value, py0 = p.origin.y.value, px1 = p.right().value, py1 = p.bottom().value;
      const float cx0 = std::max(px0, c.origin.x.value), cy0 = std::max(py0, c.origin.y.value);
      const float cx1 = std::min(px1, c.right().value), cy1 = std::min(py1, c.bottom().value);
      // Touching edges count as no overlap, so the piece stays whole.
      if (cx0 >= cx1 || cy0 >= cy1) {
        next.push_back(p);
        continue;
      }
      // Cutting 4..6 on both axes from 0..10 leaves full-width bands y 0..4 and 6..10, then x 0..4
      // and 6..10 between them.
      if (py0 < cy0) next.push_back(piece(px0, py0, px1, cy0));
      if (cy1 < py1) next.push_back(piece(px0, cy1, px1, py1));
      if (px0 < cx0) next.push_back(piece(px0, cy0, cx0, cy1));
      if (cx1 < px1) next.push_back(piece(cx1, cy0, px1, cy1));
    }
    std::swap(left, next);
    if (left.size() > most) return std::nullopt;
    if (left.empty()) break;
  }
  return left;
}

}  // namespace

std::optional<std::vector<Bounds<Pixels>>> bounds_less(const Bounds<Pixels>& area, std::span<const Bounds<Pixels>> cut,
                                                       size_t most) {
  return less(area, cut, most);
}
std::optional<std::vector<Bounds<ScaledPixels>>> bounds_less(const Bounds<ScaledPixels>& area,
                                                             std::span<const Bounds<ScaledPixels>> cut, size_t most) {
  return less(area, cut, most);
}

}  // namespace zoda::geometry
