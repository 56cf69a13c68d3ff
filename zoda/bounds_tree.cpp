/*
 * Assigns draw orders by searching a tree of rectangles and then adding the new one to it. insert
 * asks max_overlapping_order for the greatest order under the rectangle, stores a leaf with the
 * next order, and place hangs that leaf in the tree. Nodes and child lists live in two vectors and
 * refer to each other by index, so references into them must be fetched again after a push. The
 * search relies on what place maintains: each internal node's rectangle and highest order cover
 * its whole subtree, and its last slot holds the child with that order.
 */
#include "zoda/bounds_tree.h"

#include <algorithm>
#include <utility>

#include "zoda/error.h"

namespace zoda::bounds_tree {

namespace {

using geometry::total_order_key;

// Both the unions and the overlap test compare through this, so they agree on which coordinate is
// smaller.
bool key_less(float a, float b) { return total_order_key(a) < total_order_key(b); }
float key_min(float a, float b) { return key_less(b, a) ? b : a; }
float key_max(float a, float b) { return key_less(a, b) ? b : a; }

}  // namespace

std::span<const uint32_t> NodeChildren::as_slice() const {
  if (count > MAX_CHILDREN) fatal("bounds tree node has more than 12 children");
  return {slots, count};
}

template <class U>
typename BoundsTree<U>::Rect BoundsTree<U>::union_of(const Rect& a, const Rect& b) {
  return Rect{key_min(a.x0, b.x0), key_min(a.y0, b.y0), key_max(a.x1, b.x1), key_max(a.y1, b.y1)};
}

// Each side must start strictly before the other ends: spans 0 to 10 and 10 to 20 do not overlap,
// but a zero-width span at 5 does overlap 0 to 10.
template <class U>
bool BoundsTree<U>::overlaps(const Rect& a, const Rect& b) {
  return key_less(a.x0, b.x1) && key_less(b.x0, a.x1) && key_less(a.y0, b.y1) && key_less(b.y0, a.y1);
}

template <class U>
float BoundsTree<U>::half_perimeter(const Rect& r) {
  return (r.x1 - r.x0) + (r.y1 - r.y0);
}

template <class U>
DrawOrder BoundsTree<U>::insert(const Bounds<U>& bounds) {
  Rect r{bounds.origin.x.value, bounds.origin.y.value, bounds.right().value, bounds.bottom().value};
  // The search runs before the leaf is added, or the rectangle could find itself. The first
  // rectangle gets 1, one overlapping it gets 2, and one apart from both gets 1 again.
  DrawOrder order = max_overlapping_order(r) + 1;
  uint32_t leaf = push_leaf(r, order);
  place(leaf, r, order);
  if (!top_leaf_ || nodes_[*top_leaf_].payload < order) top_leaf_ = leaf;
  return order;
}

template <class U>
DrawOrder BoundsTree<U>::max_overlapping_order(const Rect& r) {
  if (!root_) return 0;
  // No leaf has a greater order than this one, so a hit here needs no search.
  if (top_leaf_ && overlaps(r, nodes_[*top_leaf_].rect)) return nodes_[*top_leaf_].payload;

  DrawOrder max = 0;
  probe_stack_.clear();
  probe_stack_.push_back(*root_);
  while (!probe_stack_.empty()) {
    uint32_t index = probe_stack_.back();
    probe_stack_.pop_back();
    const Node& node = nodes_[index];
    // Skips subtrees that cannot raise the answer. A leaf that passes both tests is therefore a
    // new maximum.
    if (node.highest_order <= max || !overlaps(r, node.rect)) continue;
    if (node.leaf) {
      max = node.payload;
      continue;
    }
    // Pushed in slot order and popped from the back, so the last slot, with the greatest order, is
    // visited first and lets the rest be skipped sooner.
    for (uint32_t child : children_[node.payload].as_slice()) {
      if (nodes_[child].highest_order > max) probe_stack_.push_back(child);
    }
  }
  return max;
}

template <class U>
uint32_t BoundsTree<U>::push_leaf(const Rect& r, DrawOrder order) {
  nodes_.push_back(Node{r, order, order, true});
  return static_cast<uint32_t>(nodes_.size() - 1);
}

// An internal node over two nodes, `last` holding the greater order.
template <class U>
uint32_t BoundsTree<U>::push_internal(uint32_t first, uint32_t last) {
  NodeChildren children;
  children.slots[0] = first;
  children.slots[1] = last;
  children.count = 2;
  children_.push_back(children);
  const Node& a = nodes_[first];
  const Node& b = nodes_[last];
  Node node{union_of(a.rect, b.rect), std::max(a.highest_order, b.highest_order),
            static_cast<uint32_t>(children_.size() - 1), false};
  nodes_.push_back(node);
  return static_cast<uint32_t>(nodes_.size() - 1);
}

template <class U>
void BoundsTree<U>::place(uint32_t leaf, const Rect& r, DrawOrder order) {
  if (!root_) {
    root_ = leaf;
    return;
  }
  // The second rectangle turns a lone leaf into an internal root. On equal orders the old leaf
  // stays last.
  if (nodes_[*root_].leaf) {
    uint32_t old = *root_;
    root_ = order > nodes_[old].payload ? push_internal(old, leaf) : push_internal(leaf, old);
    return;
  }

  descent_path_.clear();
  uint32_t node = *root_;
  for (;;) {
    const NodeChildren& children = children_of(node);
    uint8_t best_slot = 0;
    float best = 0;
    for (uint8_t slot = 0; slot < children.count; ++slot) {
      // Compares the size after the union, not the increase: a child going from 20 to 22 beats one
      // of 30 that already contains the rectangle. Ties keep the lower slot.
      float grown = half_perimeter(union_of(nodes_[children.slots[slot]].rect, r));
      if (slot == 0 || grown < best) {
        best = grown;
        best_slot = slot;
      }
    }
    descent_path_.push_back(Step{node, best_slot});
    uint32_t chosen = children.slots[best_slot];
    if (!nodes_[chosen].leaf) {
      node = chosen;
      continue;
    }

    // `node` is the parent of the leaf the new one lands beside.
    if (children.count == MAX_CHILDREN) {
      // A full parent is not split; the chosen leaf is replaced by a pair, so the tree deepens
      // there.
      uint32_t pair = order > nodes_[chosen].payload ? push_internal(chosen, leaf) : push_internal(leaf, chosen);
      NodeChildren& slots = children_of(node);  // push_internal may have moved the children
      slots.slots[best_slot] = pair;
      // The parent's highest_order is still the old value here; the loop below raises it.
      if (nodes_[pair].highest_order > nodes_[node].highest_order) std::swap(slots.slots[best_slot], slots.slots[MAX_CHILDREN - 1]);
    } else {
      NodeChildren& slots = children_of(node);
      slots.slots[slots.count++] = leaf;
      // Puts the former last child back when the new leaf does not exceed it: orders 1, 3 plus a
      // new 2 become 1, 2, 3.
      if (order <= nodes_[node].highest_order) std::swap(slots.slots[slots.count - 1], slots.slots[slots.count - 2]);
    }
    break;
  }

  // Back up the path: grow every node and move the greater order into the last slots.
  for (size_t i = descent_path_.size(); i-- > 0;) {
    auto [index, slot] = descent_path_[i];
    Node& n = nodes_[index];
    n.rect = union_of(n.rect, r);
    if (n.highest_order < order) {
      n.highest_order = order;
      // The lowest node's slots were settled above, and its recorded slot may no longer hold the
      // same child.
      if (i + 1 != descent_path_.size()) {
        NodeChildren& slots = children_[n.payload];
        uint8_t last = static_cast<uint8_t>(slots.count - 1);
        if (slot != last) std::swap(slots.slots[slot], slots.slots[last]);
      }
    }
  }
}

template <class U>
void BoundsTree<U>::clear() {
  // Both are indices into nodes_, so they must be reset along with it.
  root_.reset();
  top_leaf_.reset();
  nodes_.clear();
  children_.clear();
  descent_path_.clear();
  probe_stack_.clear();
}

// The header declares these instantiations extern; another unit type needs its own line here.
template class BoundsTree<ScaledPixels>;
template class BoundsTree<Pixels>;

}  // namespace zoda::bounds_tree
