// The part every pointer gesture shares: a press becomes a drag once the pointer has gone far
// enough from where it was pressed, and stays one wherever the pointer goes afterwards.
#pragma once

#include <algorithm>
#include <cmath>

#include "src/window/ports.h"

namespace mirvo_app::window {

// Left and top edges inside, right and bottom outside.
inline bool contains(const Rect& r, Point p) {
  return r.x <= p.x && p.x < r.x + r.width && r.y <= p.y && p.y < r.y + r.height;
}

struct PointerTrack {
  Point start;
  Point current;
  bool moved = false;

  static PointerTrack at(Point p) { return {p, p, false}; }

  // Records the pointer; true once it has gone `threshold` px from the start along either axis.
  bool follow(Point p, float threshold) {
    current = p;
    if (!moved && std::max(std::abs(p.x - start.x), std::abs(p.y - start.y)) >= threshold) moved = true;
    return moved;
  }
};

}  // namespace mirvo_app::window
