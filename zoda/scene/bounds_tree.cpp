#include "zoda/scene/bounds_tree.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zoda::bounds_tree {

namespace {

using geometry::total_order_key;

float value_of(int32_t key) { return geometry::from_total_order_key(key); }

template <class Rect>
bool overlaps(const Rect& a, const Rect& b) {
  return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// Four slots at once: the compiler's vector types, which become SSE2 on x86-64 and NEON on ARM.
using Lanes = int32_t __attribute__((vector_size(16)));
using OrderLanes = uint32_t __attribute__((vector_size(16)));
constexpr int LANES = 4;
static_assert(MAX_CHILDREN % LANES == 0);

template <class V, class T>
V load_lanes(const T* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class V, class T>
V splat(T x) {
  return V{x, x, x, x};
}

// A rectangle's corners, each in every lane: made once for testing it against many slots.
struct SplatRect {
  Lanes x0, y0, x1, y1;
  template <class Rect>
  explicit SplatRect(const Rect& r)
      : x0(splat<Lanes>(r.x0)), y0(splat<Lanes>(r.y0)), x1(splat<Lanes>(r.x1)), y1(splat<Lanes>(r.y1)) {}
};

// Which of four slots the rectangle overlaps strictly: all ones where it does.
template <class Node>
Lanes overlap_lanes(const Node& node, int first, const SplatRect& r) {
  return (r.x0 < load_lanes<Lanes>(node.x1 + first)) & (load_lanes<Lanes>(node.x0 + first) < r.x1) &
         (r.y0 < load_lanes<Lanes>(node.y1 + first)) & (load_lanes<Lanes>(node.y0 + first) < r.y1);
}
template <class Node, class Rect>
Lanes overlap_lanes(const Node& node, int first, const Rect& r) {
  return overlap_lanes(node, first, SplatRect(r));
}

// One bit per lane, lane 0 lowest, for lanes that are all ones.
uint32_t lane_mask(Lanes lanes) {
#if defined(__SSE2__)
  return uint32_t(_mm_movemask_ps(_mm_castsi128_ps(__m128i(lanes))));
#else
  Lanes bits = lanes & Lanes{1, 2, 4, 8};
  return uint32_t(bits[0] | bits[1] | bits[2] | bits[3]);
#endif
}

// Whether two rectangles, each as one vector of corners, overlap strictly: both near corners
// before the other's far ones, in one comparison.
bool overlap_rows(Lanes a, Lanes b) {
  const Lanes near = __builtin_shufflevector(a, b, 0, 1, 4, 5), far = __builtin_shufflevector(b, a, 2, 3, 6, 7);
  return lane_mask(near < far) == 0xf;
}

// Four slots move one along, in registers; the first takes `value`.
template <class T>
void shift_in(T* lanes, T value) {
  static_assert(sizeof(T) == sizeof(int32_t));
  Lanes v = load_lanes<Lanes>(lanes);
  v = __builtin_shufflevector(v, v, 0, 0, 1, 2);
  v[0] = std::bit_cast<int32_t>(value);
  std::memcpy(lanes, &v, sizeof v);
}

template <class Rect>
Rect unite(const Rect& a, const Rect& b) {
  return Rect{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

template <class Rect>
float half_perimeter(const Rect& r) {
  return (value_of(r.x1) - value_of(r.x0)) + (value_of(r.y1) - value_of(r.y0));
}

}  // namespace

template <class U>
DrawOrder BoundsTree<U>::insert(const Bounds<U>& bounds, DrawOrder above) {
  return insert_key(key_rect(bounds), above);
}

template <class U>
DrawOrder BoundsTree<U>::insert_key(const Rect& r, DrawOrder above) {
  settle();
  // The primitives of one element lie on each other: one covered by the last few needs no search.
  bool covered = false;
  DrawOrder order = recent_answer(r, covered);
  if (!covered && top_rect_ && overlaps(r, *top_rect_)) {
    order = top_order_;
  } else if (!covered && top_rect_) {
    CellRange under = cells_under(r);
    order = tree_max_overlapping_order(r, grid_max_overlapping_order(r, under, order));
    order = std::max(order, above) + 1;
    place(r, order, &under);
    return order;
  }
  order = std::max(order, above) + 1;
  place(r, order);
  return order;
}

template <class U>
void BoundsTree<U>::insert_all(std::span<const Bounds<U>> bounds, std::span<DrawOrder> orders) {
  // A long list goes in parts: each part sees the earlier ones as it sees everything beneath.
  Rect keys[GROUP_MAX];
  while (!bounds.empty()) {
    const size_t n = std::min(bounds.size(), GROUP_MAX);
    for (size_t i = 0; i < n; ++i) keys[i] = key_rect(bounds[i]);
    insert_all_keys(std::span(keys, n), orders.first(n));
    bounds = bounds.subspan(n);
    orders = orders.subspan(n);
  }
}

template <class U>
void BoundsTree<U>::insert_all_keys(std::span<const Rect> r, std::span<DrawOrder> orders) {
  while (r.size() > GROUP_MAX) {
    insert_all_keys(r.first(GROUP_MAX), orders.first(GROUP_MAX));
    r = r.subspan(GROUP_MAX);
    orders = orders.subspan(GROUP_MAX);
  }
  settle();
  const size_t count = r.size();
  if (count < 2) {
    if (count == 1) orders[0] = insert_key(r[0], orders[0]);
    return;
  }
  // The union in one vector: the far corners' keys inverted (which reverses their order without
  // overflow), so one lane-wise minimum takes all four sides.
  const Lanes far_inverted{0, 0, -1, -1};
  Lanes least = splat<Lanes>(INT32_MAX), proper = splat<Lanes>(-1);
  for (size_t i = 0; i < count; ++i) {
    const Lanes corners = load_lanes<Lanes>(&r[i]);
    const Lanes keys = corners ^ far_inverted;
    least = keys < least ? keys : least;
    proper &= corners < __builtin_shufflevector(corners, corners, 2, 3, 2, 3);
  }
  const Lanes united = least ^ far_inverted;
  const Rect u{united[0], united[1], united[2], united[3]};
  if ((lane_mask(proper) & 3) != 3) {  // a rectangle without area, or inverted: the union does not stand for it
    for (size_t i = 0; i < count; ++i) orders[i] = insert_key(r[i], orders[i]);
    return;
  }
  const CellRange under = cells_under_ordered(u);  // a union of rectangles with area

  // What lies beneath each rectangle, from before the group: everything that overlaps one of
  // them overlaps their union.
  DrawOrder beneath[GROUP_MAX] = {};
  bool filed = false;
  // Recent rectangles that cover the union overlap it: most boxes lie beside them.
  const bool recent_meet = recent_meets(u);
  if (int oldest = recent_meet ? recent_cover(u) : -1; oldest >= 0) {
    // Recent rectangles cover the union, so they cover each rectangle of it.
    for (size_t i = 0; i < count; ++i) beneath[i] = recent_max(r[i], oldest);
  } else if (top_rect_ && !recent_meet && !overlaps(u, *top_rect_)) {
    // A box beside the last ones and the top one, as most are: all search together, from
    // nothing found. When the grid takes the union, the same walk over its cells files it.
    if (grid_takes(u, under)) {
      search_and_file_group(r, std::span(beneath, count), u, under);
      filed = true;
    } else {
      grid_max_overlapping_orders(r, std::span(beneath, count), u, under);
    }
    if (root_) {
      for (size_t i = 0; i < count; ++i) beneath[i] = tree_max_overlapping_order(r[i], beneath[i]);
    }
  } else if (top_rect_) {
    // The top rectangle answers those it overlaps; the others search together, starting from
    // what the recent ones (also in the grid or the tree) tell.
    Rect open[GROUP_MAX];
    DrawOrder found[GROUP_MAX];
    uint8_t index[GROUP_MAX];
    size_t n = 0;
    Rect searched{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (size_t i = 0; i < count; ++i) {
      if (overlaps(r[i], *top_rect_)) {
        beneath[i] = top_order_;
        continue;
      }
      open[n] = r[i];
      found[n] = recent_max(r[i], RECENT - 1);
      index[n++] = uint8_t(i);
      searched = unite(searched, r[i]);
    }
    if (n > 0) {
      grid_max_overlapping_orders(std::span(open, n), std::span(found, n), searched, cells_under(searched));
      for (size_t k = 0; k < n; ++k) beneath[index[k]] = root_ ? tree_max_overlapping_order(open[k], found[k]) : found[k];
    }
  }

  // Each rectangle also lies over the group's earlier ones it overlaps, as one by one. They go
  // straight into the spare members' storage, which `place_group` takes or leaves.
  // The storage grows rarely and by doubling.
  if (members_.size() < member_count_ + count) {
    members_.resize(std::max(2 * members_.size(), member_count_ + count + 64));
  }
  Member* members = members_.data() + member_count_;
  DrawOrder highest = 0;
  for (size_t i = 0; i < count; ++i) {
    const Lanes corners = load_lanes<Lanes>(&r[i]);
    DrawOrder order = std::max(beneath[i], orders[i]);
    for (size_t j = 0; j < i; ++j) {
      if (orders[j] > order && overlap_rows(corners, load_lanes<Lanes>(&r[j]))) order = orders[j];
    }
    orders[i] = ++order;
    highest = std::max(highest, order);
    std::memcpy(&members[i].rect, &corners, sizeof corners);
    members[i].order = order;
  }
  place_group(r, orders, highest, u, under, filed);
}

template <class U>
void BoundsTree<U>::place(const Rect& r, DrawOrder order, const CellRange* under) {
  last_group_ = NO_COMPOUND;
  if (!join_open_group(r, order) && !grid_insert(r, under ? *under : cells_under(r), order)) tree_insert(r, order);
  note_placed(r, order);
}

template <class U>
void BoundsTree<U>::place_group(std::span<const Rect> r, std::span<const DrawOrder> orders, DrawOrder highest,
                                const Rect& u, const CellRange& under, bool filed) {
  auto id = static_cast<uint32_t>(compounds_.size());
  compounds_.push_back(Compound{member_count_, static_cast<uint32_t>(r.size()), highest});
  // The cells under a group filed while searching are raised when the tree is next used (see
  // `settle`): by then a border over the group may raise them further, in the same pass.
  if (filed) owed_to_cells_ = highest;
  if (filed || grid_insert(u, under, highest, id + 1)) {
    member_count_ += static_cast<uint32_t>(r.size());
    open_compound_ = id;
    last_group_ = id;
    open_union_ = u;
    open_cells_ = under;
    // Noted among the recent rectangles when the tree is next used, or with a border over it.
    recent_owed_ = true;
    return;
  }
  // A union the grid does not take: the rectangles go one by one.
  compounds_.pop_back();
  for (size_t i = 0; i < r.size(); ++i) place(r[i], orders[i]);
}

// Whatever overlaps (or contains) a member inside r overlaps (or contains) r, whose order is
// greater: the member can no longer answer a search, and r takes its place. The union still
// encloses every member, and the cells under it are raised to the new order.
template <class U>
bool BoundsTree<U>::join_open_group(const Rect& r, DrawOrder order) {
  if (open_compound_ == NO_COMPOUND) return false;
  const Rect& u = open_union_;
  if (!(r.x0 < r.x1 && r.y0 < r.y1 && u.x0 <= r.x0 && u.y0 <= r.y0 && r.x1 <= u.x1 && r.y1 <= u.y1)) return false;
  Compound& group = compounds_[open_compound_];
  Member* members = members_.data() + group.first;
  for (uint32_t k = 0; k < group.count; ++k) {
    const Rect& m = members[k].rect;
    if (r.x0 <= m.x0 && r.y0 <= m.y0 && m.x1 <= r.x1 && m.y1 <= r.y1) {
      members[k] = Member{r, order};
      group.highest = std::max(group.highest, order);
      raise_cells(open_cells_, order);
      return true;
    }
  }
  return false;
}

template <class U>
void BoundsTree<U>::insert_over_member(size_t member, const Rect& r, DrawOrder order) {
  if (last_group_ == NO_COMPOUND) {
    settle();
    place(r, order);
    return;
  }
  // As `join_open_group` would find it: the member lies inside r (it is r), and the group is
  // the open one.
  Compound& group = compounds_[last_group_];
  last_group_ = NO_COMPOUND;
  // The group, if not yet noted among the recent rectangles, and this one in one pass.
  if (recent_owed_) {
    note_group_and_border_placed(group, r, order);
  } else {
    note_placed(r, order);
  }
  members_[group.first + member] = Member{r, order};
  group.highest = std::max(group.highest, order);
  // The group's own order, if still owed to its cells, and this one in one pass.
  raise_cells(open_cells_, std::max(owed_to_cells_, order));
  owed_to_cells_ = 0;
}

template <class U>
DrawOrder BoundsTree<U>::compound_max(uint32_t compound, const Rect& r, DrawOrder known) const {
  const Compound& group = compounds_[compound - 1];
  if (group.highest <= known) return known;
  const Member* members = members_.data() + group.first;
  for (uint32_t k = 0; k < group.count; ++k) {
    if (members[k].order > known && overlaps(r, members[k].rect)) known = members[k].order;
  }
  return known;
}

template <class U>
DrawOrder BoundsTree<U>::compounds_max(const GridChunk& chunk, uint32_t slots, const Rect& r, DrawOrder known) const {
  for (; slots; slots &= slots - 1) known = compound_max(chunk.compound[std::countr_zero(slots)], r, known);
  return known;
}

template <class U>
void BoundsTree<U>::note_placed(const Rect& r, DrawOrder order) {
  static_assert(RECENT == LANES);
  shift_in(recent_x0_, r.x0);
  shift_in(recent_y0_, r.y0);
  shift_in(recent_x1_, r.x1);
  shift_in(recent_y1_, r.y1);
  shift_in(recent_order_, order);
  inverted_seen_ |= r.x1 < r.x0 || r.y1 < r.y0;
  note_top(r, order);
}

template <class U>
void BoundsTree<U>::note_top(const Rect& r, DrawOrder order) {
  if (!top_rect_ || top_order_ < order) {  // ties keep the older rectangle
    top_rect_ = r;
    top_order_ = order;
  }
}

template <class U>
void BoundsTree<U>::shift_in_recent(Lanes a, Lanes b, Lanes c, Lanes d, Lanes orders, uint32_t taken) {
  static_assert(RECENT == LANES && sizeof(Rect) == sizeof(Lanes));
  // The rows turn into one vector per coordinate; the lanes past the taken ones keep the older
  // recent ones, by shuffles fixed for each count.
  const Lanes ab_low = __builtin_shufflevector(a, b, 0, 4, 1, 5), cd_low = __builtin_shufflevector(c, d, 0, 4, 1, 5);
  const Lanes ab_high = __builtin_shufflevector(a, b, 2, 6, 3, 7), cd_high = __builtin_shufflevector(c, d, 2, 6, 3, 7);
  const Lanes x0 = __builtin_shufflevector(ab_low, cd_low, 0, 1, 4, 5);
  const Lanes y0 = __builtin_shufflevector(ab_low, cd_low, 2, 3, 6, 7);
  const Lanes x1 = __builtin_shufflevector(ab_high, cd_high, 0, 1, 4, 5);
  const Lanes y1 = __builtin_shufflevector(ab_high, cd_high, 2, 3, 6, 7);
  auto merge_all = [&]<int TAKEN>() {
    auto merge = [](auto* lanes, Lanes newer) {
      const Lanes old = load_lanes<Lanes>(lanes);
      if constexpr (TAKEN == 2) newer = __builtin_shufflevector(newer, old, 0, 1, 4, 5);
      if constexpr (TAKEN == 3) newer = __builtin_shufflevector(newer, old, 0, 1, 2, 4);
      std::memcpy(lanes, &newer, sizeof newer);
    };
    merge(recent_x0_, x0);
    merge(recent_y0_, y0);
    merge(recent_x1_, x1);
    merge(recent_y1_, y1);
    merge(recent_order_, orders);
  };
  if (taken == 2) {
    merge_all.template operator()<2>();
  } else if (taken == 3) {
    merge_all.template operator()<3>();
  } else {
    merge_all.template operator()<4>();
  }
}

template <class U>
void BoundsTree<U>::note_group_top(const Compound& group) {
  // One by one, the first member of the greatest order would become the top one.
  if (!top_rect_ || top_order_ < group.highest) {
    const Member* m = members_.data() + group.first;
    while (m->order != group.highest) ++m;
    top_rect_ = m->rect;
    top_order_ = group.highest;
  }
}

// Newest first: the group's last four members (the oldest of them repeated when fewer). Its
// rectangles have area: none is inverted.
template <class U>
void BoundsTree<U>::note_group_placed(const Compound& group) {
  recent_owed_ = false;
  const Member* newest = members_.data() + group.first + group.count - 1;
  const auto older = ptrdiff_t(group.count) - 1;  // at least 1
  const Member &b = newest[-1], &c = newest[-std::min<ptrdiff_t>(2, older)], &d = newest[-std::min<ptrdiff_t>(3, older)];
  shift_in_recent(load_lanes<Lanes>(&newest->rect), load_lanes<Lanes>(&b.rect), load_lanes<Lanes>(&c.rect),
                  load_lanes<Lanes>(&d.rect), Lanes{int32_t(newest->order), int32_t(b.order), int32_t(c.order), int32_t(d.order)},
                  std::min(group.count, 4u));
  note_group_top(group);
}

// The border, then the group's last three members (the oldest of them repeated when fewer).
template <class U>
void BoundsTree<U>::note_group_and_border_placed(const Compound& group, const Rect& border, DrawOrder order) {
  recent_owed_ = false;
  const Member* newest = members_.data() + group.first + group.count - 1;
  const Member &c = newest[-1], &d = newest[-std::min<ptrdiff_t>(2, ptrdiff_t(group.count) - 1)];
  shift_in_recent(load_lanes<Lanes>(&border), load_lanes<Lanes>(&newest->rect), load_lanes<Lanes>(&c.rect),
                  load_lanes<Lanes>(&d.rect), Lanes{int32_t(order), int32_t(newest->order), int32_t(c.order), int32_t(d.order)},
                  std::min(group.count + 1, 4u));
  note_group_top(group);
  note_top(border, order);
}

template <class U>
void BoundsTree<U>::tree_insert(const Rect& r, DrawOrder order) {
  Entry leaf{r, order, 0};
  if (!root_) {
    root_ = new_node(0);
    (void)add_entry(*root_, leaf);
    descent_path_.clear();
    last_leaf_node_ = *root_;
    path_valid_ = true;
  } else {
    // Painting goes from one place to the next: a rectangle that adjoins the level-0 node the
    // previous one went into goes there too, without a descent (splitting it when full).
    uint32_t node = *root_;
    bool beside_last = false;
    if (path_valid_) {
      if (descent_path_.empty()) {
        beside_last = true;
      } else {
        Rect b = nodes_[descent_path_.back().node].rect(descent_path_.back().slot);
        // Touching counts, and so does a gap no wider than the rectangle's larger side: boxes
        // laid out in a row or a grid go in painting order.
        float x0 = value_of(r.x0), y0 = value_of(r.y0), x1 = value_of(r.x1), y1 = value_of(r.y1);
        float reach = std::max(x1 - x0, y1 - y0);
        beside_last = (r.x0 <= b.x1 && b.x0 <= r.x1 && r.y0 <= b.y1 && b.y0 <= r.y1) ||
                      (x0 <= value_of(b.x1) + reach && value_of(b.x0) - reach <= x1 && y0 <= value_of(b.y1) + reach &&
                       value_of(b.y0) - reach <= y1);
      }
    }
    if (beside_last) {
      node = last_leaf_node_;
    } else {
      // Down to a level-0 node, always into the entry the rectangle grows least.
      descent_path_.clear();
      while (nodes_[node].level > 0) {
        const Node& n = nodes_[node];
        uint8_t best_slot = 0;
        float best = 0;
        for (uint8_t slot = 0; slot < n.count; ++slot) {
          Rect entry = n.rect(slot);
          float grown = half_perimeter(unite(entry, r)) - half_perimeter(entry);
          if (slot == 0 || grown < best) {
            best = grown;
            best_slot = slot;
          }
        }
        descent_path_.push_back(Step{node, best_slot});
        node = n.child[best_slot];
      }
    }
    std::optional<uint32_t> sibling;
    if (!absorb(node, r, order)) sibling = add_entry(node, leaf);
    // Where the new rectangle ended up: after a split it may be in the new half.
    uint32_t holder = node;
    if (sibling) {
      const Node& half = nodes_[*sibling];
      for (uint8_t s = 0; s < half.count; ++s) {
        if (half.highest[s] == order && half.x0[s] == r.x0 && half.y0[s] == r.y0 && half.x1[s] == r.x1 && half.y1[s] == r.y1) {
          holder = *sibling;
        }
      }
    }
    last_leaf_node_ = holder;
    path_valid_ = true;

    // Back up: grow each entry on the path, or after a split recompute it and add the new sibling.
    // The path keeps pointing at the rectangle's node unless a split reaches above its parent.
    uint32_t below = holder;
    for (size_t i = descent_path_.size(); i-- > 0;) {
      auto [parent, slot] = descent_path_[i];
      if (sibling) {
        Entry updated = summary(nodes_[parent].child[slot]);
        nodes_[parent].set_rect(slot, updated.rect);
        nodes_[parent].highest[slot] = updated.highest;
      } else {
        Node& p = nodes_[parent];
        Rect grown = unite(p.rect(slot), r);
        if (p.highest[slot] >= order && grown.x0 == p.x0[slot] && grown.y0 == p.y0[slot] && grown.x1 == p.x1[slot] &&
            grown.y1 == p.y1[slot]) {
          break;  // an entry that already held the rectangle and its order: nothing above changes
        }
        p.set_rect(slot, grown);
        p.highest[slot] = std::max(p.highest[slot], order);
      }
      descent_path_[i].slot = put_greatest_last(nodes_[parent], slot);
      if (sibling) {
        sibling = add_entry(parent, summary(*sibling));
        if (sibling) {
          path_valid_ = false;
        } else {
          // The new entry may have moved entries around, and the rectangle may be in it.
          const Node& p = nodes_[parent];
          for (uint8_t s = 0; s < p.count; ++s) {
            if (p.child[s] == below) descent_path_[i].slot = s;
          }
        }
      }
      below = parent;
    }
    if (sibling) {
      uint32_t old_root = *root_;
      uint32_t new_root = new_node(uint8_t(nodes_[old_root].level + 1));
      (void)add_entry(new_root, summary(old_root));
      (void)add_entry(new_root, summary(*sibling));
      root_ = new_root;
      path_valid_ = false;
    }
  }
}

// Every earlier rectangle X that overlaps r, and is older than a recent rectangle R that overlaps
// r and X, has a smaller order than R. So when recent rectangles that overlap r cover it, the
// greatest order among the recent ones from the oldest of the cover on is the answer:
// - one recent rectangle containing r (r with area): X overlaps r, so it overlaps R;
// - two spanning r along one axis, overlapping each other along the other and together covering
//   r along it: X overlaps r, so it overlaps one of them, as long as no rectangle in the tree is
//   inverted (which only infinite or NaN coordinates make).
template <class U>
int BoundsTree<U>::recent_cover(const Rect& r) const {
  static_assert(RECENT == LANES);
  if (!(r.x0 < r.x1 && r.y0 < r.y1)) return -1;
  Lanes x0 = load_lanes<Lanes>(recent_x0_), y0 = load_lanes<Lanes>(recent_y0_);
  Lanes x1 = load_lanes<Lanes>(recent_x1_), y1 = load_lanes<Lanes>(recent_y1_);
  Lanes hits = (splat<Lanes>(r.x0) < x1) & (x0 < splat<Lanes>(r.x1)) & (splat<Lanes>(r.y0) < y1) & (y0 < splat<Lanes>(r.y1));
  Lanes spans_x = hits & (x0 <= splat<Lanes>(r.x0)) & (splat<Lanes>(r.x1) <= x1);
  Lanes spans_y = hits & (y0 <= splat<Lanes>(r.y0)) & (splat<Lanes>(r.y1) <= y1);
  if (uint32_t contains = lane_mask(spans_x & spans_y)) return std::countr_zero(contains);
  if (inverted_seen_) return -1;
  uint32_t along_x = lane_mask(spans_x), along_y = lane_mask(spans_y);
  if ((along_x & (along_x - 1)) == 0 && (along_y & (along_y - 1)) == 0) return -1;  // fewer than two each
  for (int j = 1; j < RECENT; ++j) {
    for (int i = 0; i < j; ++i) {
      bool cover_y = (along_x >> i & along_x >> j & 1) && recent_y0_[i] < recent_y1_[j] && recent_y0_[j] < recent_y1_[i] &&
                     std::min(recent_y0_[i], recent_y0_[j]) <= r.y0 && r.y1 <= std::max(recent_y1_[i], recent_y1_[j]);
      bool cover_x = (along_y >> i & along_y >> j & 1) && recent_x0_[i] < recent_x1_[j] && recent_x0_[j] < recent_x1_[i] &&
                     std::min(recent_x0_[i], recent_x0_[j]) <= r.x0 && r.x1 <= std::max(recent_x1_[i], recent_x1_[j]);
      if (cover_y || cover_x) return j;
    }
  }
  return -1;
}

template <class U>
bool BoundsTree<U>::recent_meets(const Rect& r) const {
  Lanes x0 = load_lanes<Lanes>(recent_x0_), y0 = load_lanes<Lanes>(recent_y0_);
  Lanes x1 = load_lanes<Lanes>(recent_x1_), y1 = load_lanes<Lanes>(recent_y1_);
  Lanes hits = (splat<Lanes>(r.x0) < x1) & (x0 < splat<Lanes>(r.x1)) & (splat<Lanes>(r.y0) < y1) & (y0 < splat<Lanes>(r.y1));
  return lane_mask(hits & Lanes(load_lanes<OrderLanes>(recent_order_) != 0)) != 0;
}

template <class U>
DrawOrder BoundsTree<U>::recent_max(const Rect& r, int oldest) const {
  Lanes x0 = load_lanes<Lanes>(recent_x0_), y0 = load_lanes<Lanes>(recent_y0_);
  Lanes x1 = load_lanes<Lanes>(recent_x1_), y1 = load_lanes<Lanes>(recent_y1_);
  Lanes hits = (splat<Lanes>(r.x0) < x1) & (x0 < splat<Lanes>(r.x1)) & (splat<Lanes>(r.y0) < y1) & (y0 < splat<Lanes>(r.y1));
  OrderLanes orders = load_lanes<OrderLanes>(recent_order_) & OrderLanes(hits & (Lanes{0, 1, 2, 3} <= splat<Lanes>(oldest)));
  DrawOrder max = 0;
  for (int lane = 0; lane < LANES; ++lane) max = std::max<DrawOrder>(max, orders[lane]);
  return max;
}

// Every earlier rectangle X that overlaps r, and is older than a recent rectangle R that overlaps
// r and X, has a smaller order than R. So when recent rectangles that overlap r cover it, the
// greatest order among the recent ones from the oldest of the cover on is the answer:
// - one recent rectangle containing r (r with area): X overlaps r, so it overlaps R;
// - two spanning r along one axis, overlapping each other along the other and together covering
//   r along it: X overlaps r, so it overlaps one of them, as long as no rectangle in the tree is
//   inverted (which only infinite or NaN coordinates make).
template <class U>
DrawOrder BoundsTree<U>::recent_answer(const Rect& r, bool& covered) const {
  int oldest = recent_cover(r);
  covered = oldest >= 0;
  return recent_max(r, covered ? oldest : RECENT - 1);
}

template <class U>
void BoundsTree<U>::forget_recent() {
  // An empty slot's far corner lies before its origin: it overlaps nothing.
  std::fill_n(recent_x0_, RECENT, INT32_MAX);
  std::fill_n(recent_y0_, RECENT, INT32_MAX);
  std::fill_n(recent_x1_, RECENT, INT32_MIN);
  std::fill_n(recent_y1_, RECENT, INT32_MIN);
  std::fill_n(recent_order_, RECENT, DrawOrder(0));
}

template <class U>
DrawOrder BoundsTree<U>::tree_max_overlapping_order(const Rect& r, DrawOrder known) {
  if (!root_) return known;
  // Entries whose greatest order cannot raise the answer are pruned; the last slot, holding a
  // node's greatest order, is examined first. The recent rectangles usually lie beside this
  // one: the greatest order among those it overlaps is a first answer that prunes most of the
  // search.
  DrawOrder max = known;
  // Every slot is tested, used or not: an unused slot holds order 0, which never raises the
  // answer, so the loops have a fixed length and vectorise.
  Probe* stack = probe_stack_.data();
  size_t depth = 0;
  stack[depth++] = Probe{*root_, UINT32_MAX};
  while (depth > 0) {
    Probe probe = stack[--depth];
    if (probe.highest <= max) continue;  // the answer grew since it was pushed
    const Node& node = nodes_[probe.node];
    if (node.level == 0) {
      OrderLanes best = splat<OrderLanes>(max);
      for (int first = 0; first < MAX_CHILDREN; first += LANES) {
        OrderLanes hit = load_lanes<OrderLanes>(node.highest + first) & OrderLanes(overlap_lanes(node, first, r));
        OrderLanes higher = OrderLanes(hit > best);
        best = (hit & higher) | (best & ~higher);
      }
      for (int lane = 0; lane < LANES; ++lane) max = std::max<DrawOrder>(max, best[lane]);
      continue;
    }
    // The children worth a visit, found without a branch per slot, are pushed in slot order, so
    // the last slot (the node's greatest order) is examined first.
    uint32_t visit = 0;
    for (int first = 0; first < MAX_CHILDREN; first += LANES) {
      Lanes worth = overlap_lanes(node, first, r) & Lanes(load_lanes<OrderLanes>(node.highest + first) > splat<OrderLanes>(max));
      visit |= lane_mask(worth) << first;
    }
    for (; visit; visit &= visit - 1) {
      int slot = std::countr_zero(visit);
      stack[depth++] = Probe{node.child[slot], node.highest[slot]};
    }
  }
  return max;
}

// ---------------------------------------------------------------------------------------------
// The grid

namespace {

constexpr float grid_extent(int cells, int cell_shift) { return float(cells << cell_shift); }

}  // namespace

// Whether two rectangles overlap or not, they share a cell when they do: the overlap of their
// spans holds a point of both, and cells are taken over the closed spans. A coordinate before
// the grid counts as its first cell, one past it (or NaN) as its last, which keeps that true for
// a rectangle reaching outside (the grid's own lie inside).
template <class U>
typename BoundsTree<U>::CellRange BoundsTree<U>::cells_under(const Rect& r) {
  // The four corners' keys at once: the near ones the lesser, the far ones the greater.
  Lanes keys{r.x0, r.y0, r.x1, r.y1};
  Lanes swapped = __builtin_shufflevector(keys, keys, 2, 3, 0, 1);
  keys = __builtin_shufflevector(keys < swapped ? keys : swapped, keys < swapped ? swapped : keys, 0, 1, 6, 7);
  return cells_under_ordered(Rect{keys[0], keys[1], keys[2], keys[3]});
}

template <class U>
typename BoundsTree<U>::CellRange BoundsTree<U>::cells_under_ordered(const Rect& r) {
  constexpr int32_t extent_key = total_order_key(grid_extent(GRID_CELLS, GRID_CELL_SHIFT));
  constexpr float per_cell = 1.0f / float(1 << GRID_CELL_SHIFT);
  const Lanes keys{r.x0, r.y0, r.x1, r.y1};
  // A non-negative key is the float's bits; negative keys (-0 included) take the first cell,
  // keys past the grid the last, whatever their conversion gave.
  using FloatLanes = float __attribute__((vector_size(16)));
  Lanes cell = __builtin_convertvector(std::bit_cast<FloatLanes>(keys) * per_cell, Lanes);
  cell = keys < 0 ? 0 : cell;
  cell = keys >= extent_key ? GRID_CELLS - 1 : cell;
  return CellRange{cell[0], cell[1], cell[2], cell[3]};
}

template <class U>
bool BoundsTree<U>::grid_takes(const Rect& r, const CellRange& range) {
  constexpr int32_t extent_key = total_order_key(grid_extent(GRID_CELLS, GRID_CELL_SHIFT));
  constexpr int32_t negative_zero = total_order_key(-0.0f);
  return negative_zero <= r.x0 && r.x0 <= r.x1 && r.x1 < extent_key && negative_zero <= r.y0 && r.y0 <= r.y1 &&
         r.y1 < extent_key && (range.x1 - range.x0 + 1) * (range.y1 - range.y0 + 1) <= GRID_MAX_CELLS;
}

template <class U>
void BoundsTree<U>::file_in_cell(uint32_t index, const Rect& r, DrawOrder order, uint32_t compound) {
  uint32_t tail = cells_[index].tail;
  if (tail == NO_CHUNK || chunks_[tail].count == 8) tail = add_chunk(index);
  GridChunk& chunk = chunks_[tail];
  uint32_t slot = chunk.count++;
  chunk.x0[slot] = r.x0;
  chunk.y0[slot] = r.y0;
  chunk.x1[slot] = r.x1;
  chunk.y1[slot] = r.y1;
  // A group's slot keeps order 0, so the vectorised scans pass over it.
  chunk.highest[slot] = compound ? 0 : order;
  chunk.compound[slot] = compound;
  chunk.compounds |= (compound ? 1u : 0u) << slot;
}

template <class U>
bool BoundsTree<U>::grid_insert(const Rect& r, const CellRange& range, DrawOrder order, uint32_t compound) {
  if (!grid_takes(r, range)) return false;
  if (cells_.empty()) cells_.resize(size_t(GRID_CELLS) * GRID_CELLS);
  for (int y = range.y0; y <= range.y1; ++y) {
    for (int x = range.x0; x <= range.x1; ++x) {
      uint32_t index = uint32_t(y << GRID_CELLS_SHIFT | x);
      file_in_cell(index, r, order, compound);
      cells_[index].highest = std::max(cells_[index].highest, order);
    }
  }
  return true;
}

template <class U>
void BoundsTree<U>::raise_cells(CellRange range, DrawOrder order) {
  GridCell* cells = cells_.data();
  for (int y = range.y0; y <= range.y1; ++y) {
    GridCell* row = cells + (y << GRID_CELLS_SHIFT);
    for (int x = range.x0; x <= range.x1; ++x) row[x].highest = std::max(row[x].highest, order);
  }
}

template <class U>
uint32_t BoundsTree<U>::add_chunk(uint32_t index) {
  GridCell& cell = cells_[index];
  const uint32_t fresh = chunk_count_++;
  // The storage grows rarely and by doubling; the chunks past `chunk_count_` are spare, left as
  // an earlier frame had them.
  if (chunks_.size() < chunk_count_) chunks_.resize(std::max<size_t>(2 * chunks_.size(), 64));
  GridChunk& chunk = chunks_[fresh];
  // No slot used. Unused slots hold order 0 and overlap nothing (a near corner past every far
  // one); the other fields of a slot are written with it.
  std::fill_n(chunk.x0, 8, INT32_MAX);
  std::fill_n(chunk.highest, 8, DrawOrder(0));
  chunk.next = NO_CHUNK;
  chunk.count = 0;
  chunk.compounds = 0;
  if (cell.tail == NO_CHUNK) {
    cell.head = fresh;
    used_cells_.push_back(index);
  } else {
    chunks_[cell.tail].next = fresh;
  }
  cell.tail = fresh;
  return fresh;
}

template <class U>
DrawOrder BoundsTree<U>::cell_max_overlapping_order(const GridCell& cell, const Rect& r, DrawOrder known) const {
  OrderLanes best = splat<OrderLanes>(known);
  DrawOrder max = known;
  for (uint32_t at = cell.head; at != NO_CHUNK;) {
    const GridChunk& chunk = chunks_[at];
    uint32_t hits = 0;
    for (int first = 0; first < 8; first += LANES) {
      Lanes overlap = overlap_lanes(chunk, first, r);
      OrderLanes hit = load_lanes<OrderLanes>(chunk.highest + first) & OrderLanes(overlap);
      OrderLanes higher = OrderLanes(hit > best);
      best = (hit & higher) | (best & ~higher);
      if (chunk.compounds) hits |= lane_mask(overlap) << first;
    }
    if (hits &= chunk.compounds) max = compounds_max(chunk, hits, r, max);
    at = chunk.next;
  }
  for (int lane = 0; lane < LANES; ++lane) max = std::max<DrawOrder>(max, best[lane]);
  return max;
}

template <class U>
DrawOrder BoundsTree<U>::grid_max_overlapping_order(const Rect& r, const CellRange& range, DrawOrder known) const {
  if (used_cells_.empty()) return known;
  DrawOrder max = known;
  size_t under = size_t(range.x1 - range.x0 + 1) * size_t(range.y1 - range.y0 + 1);
  if (under <= used_cells_.size()) {
    for (int y = range.y0; y <= range.y1; ++y) {
      for (int x = range.x0; x <= range.x1; ++x) {
        const GridCell& cell = cells_[size_t(y << GRID_CELLS_SHIFT | x)];
        if (cell.highest > max) max = cell_max_overlapping_order(cell, r, max);
      }
    }
  } else {
    // A large rectangle: fewer cells are in use than lie under it.
    for (uint32_t index : used_cells_) {
      int x = int(index & (GRID_CELLS - 1)), y = int(index >> GRID_CELLS_SHIFT);
      if (x < range.x0 || x > range.x1 || y < range.y0 || y > range.y1) continue;
      const GridCell& cell = cells_[index];
      if (cell.highest > max) max = cell_max_overlapping_order(cell, r, max);
    }
  }
  return max;
}

namespace {

// The slots of a chunk (or node) of eight that the rectangle overlaps strictly, one bit each.
template <class Chunk>
uint32_t overlap_mask8(const Chunk& chunk, const SplatRect& r) {
  return lane_mask(overlap_lanes(chunk, 0, r)) | lane_mask(overlap_lanes(chunk, LANES, r)) << LANES;
}

}  // namespace

// Raises each `max[i]` by the slots of `chunk` that overlap `r[i]`, for a chunk whose slots in
// `met` overlap the union `u` (the others miss every rectangle); `least` is the least of `max`,
// kept up to date.
template <class U>
void BoundsTree<U>::scan_chunk(const GridChunk& chunk, uint32_t met, std::span<const Rect> r, std::span<DrawOrder> max,
                               DrawOrder& least) const {
  const Lanes met_lanes[2] = {(Lanes{1, 2, 4, 8} & splat<Lanes>(int32_t(met))) != 0,
                              (Lanes{16, 32, 64, 128} & splat<Lanes>(int32_t(met))) != 0};
  OrderLanes floor = splat<OrderLanes>(least);
  OrderLanes near[2] = {load_lanes<OrderLanes>(chunk.highest) & OrderLanes(met_lanes[0]),
                        load_lanes<OrderLanes>(chunk.highest + LANES) & OrderLanes(met_lanes[1])};
  // Groups the union meets are searched for each rectangle on their own.
  if (uint32_t groups = chunk.compounds) {
    groups &= met;
    for (; groups; groups &= groups - 1) {
      uint32_t slot = uint32_t(std::countr_zero(groups));
      Rect group_union{chunk.x0[slot], chunk.y0[slot], chunk.x1[slot], chunk.y1[slot]};
      for (size_t i = 0; i < r.size(); ++i) {
        if (overlaps(r[i], group_union)) max[i] = compound_max(chunk.compound[slot], r[i], max[i]);
      }
    }
    least = *std::min_element(max.begin(), max.end());
    floor = splat<OrderLanes>(least);
  }
  if (!lane_mask(Lanes((near[0] > floor) | (near[1] > floor)))) return;
  for (size_t i = 0; i < r.size(); ++i) {
    for (int half = 0; half < 2; ++half) {
      OrderLanes hit = near[half] & OrderLanes(overlap_lanes(chunk, half * LANES, r[i]));
      for (int lane = 0; lane < LANES; ++lane) max[i] = std::max<DrawOrder>(max[i], hit[lane]);
    }
  }
  least = *std::min_element(max.begin(), max.end());
}

template <class U>
void BoundsTree<U>::grid_max_overlapping_orders(std::span<const Rect> r, std::span<DrawOrder> max, const Rect& u,
                                                const CellRange& range) const {
  if (used_cells_.empty()) return;
  DrawOrder least = *std::min_element(max.begin(), max.end());
  const GridChunk* chunks = chunks_.data();
  auto scan = [&](const GridCell& cell) {
    if (cell.highest <= least) return;
    for (uint32_t at = cell.head; at != NO_CHUNK; at = chunks[at].next) {
      // Entries that miss the union miss every rectangle: most are dropped by that one test.
      if (uint32_t met = overlap_mask8(chunks[at], SplatRect(u))) scan_chunk(chunks[at], met, r, max, least);
    }
  };
  size_t under = size_t(range.x1 - range.x0 + 1) * size_t(range.y1 - range.y0 + 1);
  if (under <= used_cells_.size()) {
    for (int y = range.y0; y <= range.y1; ++y) {
      for (int x = range.x0; x <= range.x1; ++x) scan(cells_[size_t(y << GRID_CELLS_SHIFT | x)]);
    }
  } else {
    for (uint32_t index : used_cells_) {
      int x = int(index & (GRID_CELLS - 1)), y = int(index >> GRID_CELLS_SHIFT);
      if (x >= range.x0 && x <= range.x1 && y >= range.y0 && y <= range.y1) scan(cells_[index]);
    }
  }
}

// A cell's own entries are searched before the group's slot joins them, and other cells' chunks
// are their own, so the search finds what it would before filing; the cells' greatest orders wait
// for the group's orders (`raise_cells`).
template <class U>
void BoundsTree<U>::search_and_file_group(std::span<const Rect> r, std::span<DrawOrder> max, const Rect& u,
                                          const CellRange& range) {
  const auto compound = static_cast<uint32_t>(compounds_.size()) + 1;
  if (cells_.empty()) cells_.resize(size_t(GRID_CELLS) * GRID_CELLS);
  // A bound below every `max[i]` only prunes less: 0 saves finding the least of them first.
  DrawOrder least = 0;
  // Copies and plain pointers: the compiler cannot tell that the stores below leave them alone.
  const Rect box = u;
  const SplatRect lanes(box);
  const CellRange cells_in = range;
  GridCell* cells = cells_.data();
  GridChunk* chunks = chunks_.data();
  for (int y = cells_in.y0; y <= cells_in.y1; ++y) {
    for (int x = cells_in.x0; x <= cells_in.x1; ++x) {
      const auto index = uint32_t(y << GRID_CELLS_SHIFT | x);
      const GridCell& cell = cells[index];
      uint32_t tail = cell.tail;
      if (cell.highest > least) {
        for (uint32_t at = cell.head; at != NO_CHUNK; at = chunks[at].next) {
          // Entries that miss the union miss every rectangle: most are dropped by that one test.
          if (uint32_t met = overlap_mask8(chunks[at], lanes)) scan_chunk(chunks[at], met, r, max, least);
        }
      }
      if (tail == NO_CHUNK || chunks[tail].count == 8) {
        tail = add_chunk(index);
        chunks = chunks_.data();
      }
      // A fresh slot already holds order 0, which a group's slot keeps.
      GridChunk& chunk = chunks[tail];
      const uint32_t slot = chunk.count++;
      chunk.x0[slot] = box.x0;
      chunk.y0[slot] = box.y0;
      chunk.x1[slot] = box.x1;
      chunk.y1[slot] = box.y1;
      chunk.compound[slot] = compound;
      chunk.compounds |= 1u << slot;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The R-tree

// A rectangle X with area inside the new rectangle r can no longer answer any query: whatever
// overlaps X overlaps r, whose order is greater. So r takes X's entry instead of a new one (a
// border over its background, a box painted twice), and the tree stays smaller.
template <class U>
bool BoundsTree<U>::absorb(uint32_t node, const Rect& r, DrawOrder order) {
  Node& n = nodes_[node];
  uint32_t inside = 0;
  for (int first = 0; first < MAX_CHILDREN; first += LANES) {
    Lanes x0 = load_lanes<Lanes>(n.x0 + first), y0 = load_lanes<Lanes>(n.y0 + first);
    Lanes x1 = load_lanes<Lanes>(n.x1 + first), y1 = load_lanes<Lanes>(n.y1 + first);
    Lanes in = (splat<Lanes>(r.x0) <= x0) & (splat<Lanes>(r.y0) <= y0) & (x1 <= splat<Lanes>(r.x1)) &
               (y1 <= splat<Lanes>(r.y1)) & (x0 < x1) & (y0 < y1);
    inside |= lane_mask(in) << first;
  }
  inside &= (1u << n.count) - 1;
  if (inside == 0) return false;
  uint8_t slot = uint8_t(std::countr_zero(inside));
  n.set_rect(slot, r);
  n.highest[slot] = order;
  put_greatest_last(n, slot);
  return true;
}

template <class U>
uint32_t BoundsTree<U>::new_node(uint8_t level) {
  nodes_.emplace_back();  // zeroed: unused slots hold order 0
  nodes_.back().level = level;
  // A search holds at most the root and, for each level below it, the other entries of a node.
  size_t needed = 1 + size_t(level + 1) * MAX_CHILDREN;
  if (probe_stack_.size() < needed) probe_stack_.resize(needed);
  return static_cast<uint32_t>(nodes_.size() - 1);
}

template <class U>
uint8_t BoundsTree<U>::put_greatest_last(Node& n, uint8_t slot) {
  uint8_t last = static_cast<uint8_t>(n.count - 1);
  auto swap_entries = [&n](uint8_t a, uint8_t b) {
    std::swap(n.x0[a], n.x0[b]);
    std::swap(n.y0[a], n.y0[b]);
    std::swap(n.x1[a], n.x1[b]);
    std::swap(n.y1[a], n.y1[b]);
    std::swap(n.highest[a], n.highest[b]);
    std::swap(n.child[a], n.child[b]);
  };
  if (slot == last) {
    if (last > 0 && n.highest[last] < n.highest[last - 1]) {
      swap_entries(last, uint8_t(last - 1));
      return uint8_t(last - 1);
    }
  } else if (n.highest[slot] > n.highest[last]) {
    swap_entries(slot, last);
    return last;
  }
  return slot;
}

template <class U>
std::optional<uint32_t> BoundsTree<U>::add_entry(uint32_t node, const Entry& entry) {
  Node& n = nodes_[node];
  if (n.count == MAX_CHILDREN) return split(node, entry);
  uint8_t slot = n.count++;
  n.set_rect(slot, entry.rect);
  n.highest[slot] = entry.highest;
  n.child[slot] = entry.child;
  put_greatest_last(n, slot);
  return std::nullopt;
}

// The node's 12 entries and one more are sorted along the axis on which their centres spread
// most and cut in two halves: the first stays, the second goes to a new sibling.
template <class U>
uint32_t BoundsTree<U>::split(uint32_t node, const Entry& extra) {
  constexpr size_t total = MAX_CHILDREN + 1;
  Entry entries[total];
  float centre[total][2];
  const Node& n = nodes_[node];
  for (uint8_t s = 0; s < MAX_CHILDREN; ++s) entries[s] = Entry{n.rect(s), n.highest[s], n.child[s]};
  entries[MAX_CHILDREN] = extra;
  float low[2] = {0, 0}, high[2] = {0, 0};
  for (size_t i = 0; i < total; ++i) {
    centre[i][0] = value_of(entries[i].rect.x0) + value_of(entries[i].rect.x1);
    centre[i][1] = value_of(entries[i].rect.y0) + value_of(entries[i].rect.y1);
    for (int axis = 0; axis < 2; ++axis) {
      if (i == 0 || centre[i][axis] < low[axis]) low[axis] = centre[i][axis];
      if (i == 0 || centre[i][axis] > high[axis]) high[axis] = centre[i][axis];
    }
  }
  int axis = high[1] - low[1] > high[0] - low[0] ? 1 : 0;
  uint8_t level = n.level;

  // Rectangles painted in a row arrive at one end: the node keeps its entries and the new one
  // starts the sibling, which the next ones fill.
  bool at_end = true;
  for (size_t i = 0; i < MAX_CHILDREN; ++i) at_end &= centre[i][axis] <= centre[MAX_CHILDREN][axis];
  if (at_end) {
    uint32_t sibling = new_node(level);
    (void)add_entry(sibling, extra);
    return sibling;
  }

  size_t order[total];
  for (size_t i = 0; i < total; ++i) {  // an insertion sort: stable, and no allocation
    size_t k = i;
    for (; k > 0 && centre[order[k - 1]][axis] > centre[i][axis]; --k) order[k] = order[k - 1];
    order[k] = i;
  }
  constexpr size_t keep = total / 2;
  uint32_t sibling = new_node(level);
  nodes_[node].count = 0;
  std::fill_n(nodes_[node].highest, MAX_CHILDREN, DrawOrder(0));  // unused slots never answer
  for (size_t k = 0; k < total; ++k) (void)add_entry(k < keep ? node : sibling, entries[order[k]]);
  return sibling;
}

template <class U>
typename BoundsTree<U>::Entry BoundsTree<U>::summary(uint32_t node) const {
  const Node& n = nodes_[node];
  Entry e{n.rect(0), n.highest[0], node};
  for (uint8_t s = 1; s < n.count; ++s) {
    e.rect = unite(e.rect, n.rect(s));
    e.highest = std::max(e.highest, n.highest[s]);
  }
  return e;
}

template <class U>
DrawOrder BoundsTree<U>::max_overlapping(const Rect& r) {
  settle();
  bool covered = false;
  DrawOrder recent = recent_answer(r, covered);
  if (covered || !top_rect_) return recent;
  if (overlaps(r, *top_rect_)) return top_order_;
  return tree_max_overlapping_order(r, grid_max_overlapping_order(r, cells_under(r), recent));
}

// Only an entry that contains `r` can have a rectangle beneath it that does.
template <class U>
DrawOrder BoundsTree<U>::max_containing(const Rect& r) {
  settle();
  DrawOrder max = 0;
  // A grid rectangle that contains `r` covers its first corner, so that corner's cell lists it.
  if (!used_cells_.empty()) {
    CellRange under = cells_under(r);
    const GridCell& cell = cells_[size_t(under.y0 << GRID_CELLS_SHIFT | under.x0)];
    for (uint32_t at = cell.head; at != NO_CHUNK; at = chunks_[at].next) {
      const GridChunk& chunk = chunks_[at];
      for (uint32_t s = 0; s < chunk.count; ++s) {
        if (!(chunk.x0[s] <= r.x0 && chunk.y0[s] <= r.y0 && r.x1 <= chunk.x1[s] && r.y1 <= chunk.y1[s])) continue;
        if (!chunk.compound[s]) {
          max = std::max(max, chunk.highest[s]);
          continue;
        }
        const Compound& group = compounds_[chunk.compound[s] - 1];  // its union contains r: do its members?
        for (uint32_t k = 0; k < group.count; ++k) {
          const Member& m = members_[group.first + k];
          if (m.order > max && m.rect.x0 <= r.x0 && m.rect.y0 <= r.y0 && r.x1 <= m.rect.x1 && r.y1 <= m.rect.y1) {
            max = m.order;
          }
        }
      }
    }
  }
  if (!root_) return max;
  Probe* stack = probe_stack_.data();  // sized for a search: a node's entries for each level
  size_t depth = 0;
  stack[depth++] = Probe{*root_, 0};
  while (depth > 0) {
    const Node& node = nodes_[stack[--depth].node];
    for (uint8_t s = 0; s < node.count; ++s) {
      if (node.highest[s] <= max || node.x0[s] > r.x0 || node.y0[s] > r.y0 || node.x1[s] < r.x1 || node.y1[s] < r.y1) {
        continue;
      }
      if (node.level == 0) {
        max = node.highest[s];
      } else {
        stack[depth++] = Probe{node.child[s], node.highest[s]};
      }
    }
  }
  return max;
}

template <class U>
void BoundsTree<U>::clear() {
  root_.reset();
  path_valid_ = false;
  top_rect_.reset();
  top_order_ = 0;
  forget_recent();
  inverted_seen_ = false;
  nodes_.clear();
  descent_path_.clear();
  for (uint32_t index : used_cells_) cells_[index] = GridCell{};
  used_cells_.clear();
  chunk_count_ = 0;
  member_count_ = 0;
  compounds_.clear();
  open_compound_ = NO_COMPOUND;
  last_group_ = NO_COMPOUND;
  owed_to_cells_ = 0;
  recent_owed_ = false;
}

template class BoundsTree<ScaledPixels>;
template class BoundsTree<Pixels>;

}  // namespace zoda::bounds_tree
