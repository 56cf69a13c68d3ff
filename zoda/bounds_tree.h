// Draw orders for a frame's primitives. Inserting a rectangle answers one more than the greatest
// order among the earlier rectangles it overlaps (1 when it overlaps none), so a primitive is
// drawn after everything beneath it while primitives that do not overlap share an order and can
// be drawn in one batch.
//
// An R-tree of at most 12 children per node, specialised for that one query: every node knows
// the greatest order beneath it, the child holding a node's greatest order sits in its last slot
// (searched first), and the leaf with the tree's greatest order is remembered as a shortcut.
// Overlap is strict (shared edges and corners do not count) and coordinates compare in the total
// order of floats.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zoda/geometry.h"

namespace zoda::bounds_tree {

using DrawOrder = uint32_t;

inline constexpr uint8_t MAX_CHILDREN = 12;

// The used child slots of an internal node.
struct NodeChildren {
  uint32_t slots[MAX_CHILDREN] = {};
  uint8_t count = 0;

  std::span<const uint32_t> as_slice() const;
};

template <class U>
class BoundsTree {
 public:
  // The rectangle's draw order, at least 1. The tree keeps the rectangle.
  DrawOrder insert(const Bounds<U>& bounds);
  // Forgets every rectangle, keeping the storage.
  void clear();

  bool empty() const { return !root_; }
  size_t node_count() const { return nodes_.size(); }

 private:
  // Rectangles are kept by their corners: unions stay exact and the overlap test of a leaf is
  // computed from the same far edge the caller's origin + size gives.
  struct Rect {
    float x0, y0, x1, y1;
  };
  struct Node {
    Rect rect;
    DrawOrder highest_order;
    // A leaf's order, or the index of an internal node's children in `children_`.
    uint32_t payload;
    bool leaf;
  };

  static Rect union_of(const Rect& a, const Rect& b);
  static bool overlaps(const Rect& a, const Rect& b);
  static float half_perimeter(const Rect& r);

  DrawOrder max_overlapping_order(const Rect& r);
  uint32_t push_leaf(const Rect& r, DrawOrder order);
  uint32_t push_internal(uint32_t first, uint32_t last);
  NodeChildren& children_of(uint32_t node) { return children_[nodes_[node].payload]; }
  void place(uint32_t leaf, const Rect& r, DrawOrder order);

  std::optional<uint32_t> root_;
  std::optional<uint32_t> top_leaf_;
  std::vector<Node> nodes_;
  std::vector<NodeChildren> children_;
  struct Step {
    uint32_t node;
    uint8_t slot;
  };
  std::vector<Step> descent_path_;
  std::vector<uint32_t> probe_stack_;
};

extern template class BoundsTree<ScaledPixels>;
extern template class BoundsTree<Pixels>;

}  // namespace zoda::bounds_tree

namespace zoda {
using bounds_tree::BoundsTree;
using bounds_tree::DrawOrder;
}  // namespace zoda
