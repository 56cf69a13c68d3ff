// Draw orders for a frame's primitives. Inserting a rectangle answers one more than the greatest
// order among the earlier rectangles it overlaps (1 when it overlaps none), so a primitive is
// drawn after everything beneath it while primitives that do not overlap share an order and can
// be drawn in one batch.
//
// An R-tree of at most 12 entries per node, specialised for that one query: every entry knows
// the greatest order beneath it, the entry holding a node's greatest order sits in its last slot
// (searched first, so the search prunes early), and the rectangle with the tree's greatest order
// is remembered as a shortcut. A full node splits in two, so the tree stays balanced whatever
// order rectangles come in. Overlap is strict (shared edges and corners do not count) and
// coordinates compare in the total order of floats.
//
// Most rectangles of a frame are small (glyphs, boxes, icons) and lie side by side, where an
// R-tree search still visits several nodes. Those go into a grid of square cells instead: a cell
// lists the rectangles touching it, with the greatest order among them, so a small rectangle's
// search reads the few cells under it. The R-tree keeps the rest (large, far away, inverted or
// not finite); a search asks both.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zoda/base/geometry.h"

namespace zoda::bounds_tree {

using DrawOrder = uint32_t;

inline constexpr uint8_t MAX_CHILDREN = 12;

template <class U>
class BoundsTree {
 public:
  // The rectangle's draw order: one more than the greatest of `above` and the orders of the
  // earlier rectangles it overlaps. The tree keeps the rectangle. `above` stands for rectangles
  // kept elsewhere (see `Scene::replay`).
  DrawOrder insert(const Bounds<U>& bounds, DrawOrder above = 0);
  // Rectangles painted one after another (an element's shadows and background), each with its
  // `above` in `orders`: answers in `orders` what inserting them one by one would, searching
  // once for everything beneath them all.
  void insert_all(std::span<const Bounds<U>> bounds, std::span<DrawOrder> orders);
  // Keeps a rectangle whose order the caller knows to be what `insert` would answer.
  void insert_known(const Bounds<U>& bounds, DrawOrder order) {
    settle();
    place(key_rect(bounds), order);
  }
  // The most rectangles `insert_all` searches for at once.
  static constexpr size_t GROUP_MAX = 8;
  // Forgets every rectangle, keeping the storage.
  void clear();

  bool empty() const { return !top_rect_ && !recent_owed_; }
  // The R-tree's nodes and depth: the rectangles the grid does not take.
  size_t node_count() const { return nodes_.size(); }
  size_t depth() const { return root_ ? size_t(nodes_[*root_].level) + 1 : 0; }

  // A rectangle by its corners, each as the key of its float's total order: comparisons are
  // integer ones, and unions are exact.
  struct Rect {
    int32_t x0, y0, x1, y1;
  };
  static Rect key_rect(const Bounds<U>& bounds) {
    return Rect{geometry::total_order_key(bounds.origin.x.value), geometry::total_order_key(bounds.origin.y.value),
                geometry::total_order_key(bounds.right().value), geometry::total_order_key(bounds.bottom().value)};
  }
  // `insert` and `insert_all` for rectangles already turned into keys.
  DrawOrder insert_key(const Rect& r, DrawOrder above = 0);
  void insert_all_keys(std::span<const Rect> r, std::span<DrawOrder> orders);
  // Keeps a rectangle equal to the `member`-th of the rectangles the last `insert_all_keys` took,
  // with nothing kept since (a box's border over its background), at the order it took, known
  // to the caller: as `insert_known` would, but it takes that member's place at once.
  void insert_over_member(size_t member, const Rect& r, DrawOrder order);

  // Queries that keep nothing: the greatest order among the rectangles that overlap `r`, and
  // among those that contain it (0 when there are none).
  DrawOrder max_overlapping(const Rect& r);
  DrawOrder max_containing(const Rect& r);

 private:
  // Entries are stored in their node, side by side: a level-0 node's entries are the inserted
  // rectangles with their orders, a higher node's entries are its children with their bounds and
  // greatest orders.
  struct Node {
    // Side by side per coordinate, so a node's entries are tested in one vectorised pass.
    int32_t x0[MAX_CHILDREN], y0[MAX_CHILDREN], x1[MAX_CHILDREN], y1[MAX_CHILDREN];
    DrawOrder highest[MAX_CHILDREN];
    uint32_t child[MAX_CHILDREN];
    uint8_t count;
    uint8_t level;

    Rect rect(uint8_t s) const { return Rect{x0[s], y0[s], x1[s], y1[s]}; }
    void set_rect(uint8_t s, const Rect& r) {
      x0[s] = r.x0;
      y0[s] = r.y0;
      x1[s] = r.x1;
      y1[s] = r.y1;
    }
  };
  struct Entry {
    Rect rect;
    DrawOrder highest;
    uint32_t child;
  };
  struct Step {
    uint32_t node;
    uint8_t slot;
  };

  // The greatest order among the R-tree's rectangles overlapping `r`, or `known` if greater.
  DrawOrder tree_max_overlapping_order(const Rect& r, DrawOrder known);
  // Places a rectangle in the R-tree.
  void tree_insert(const Rect& r, DrawOrder order);

  // The grid: GRID_CELLS x GRID_CELLS cells of GRID_CELL units from the origin. It takes a
  // rectangle lying inside it (its far corner included) that touches at most
  // GRID_MAX_CELLS cells.
  static constexpr int GRID_CELL_SHIFT = 6;
  static constexpr int GRID_CELLS_SHIFT = 7;
  static constexpr int GRID_CELLS = 1 << GRID_CELLS_SHIFT;
  static constexpr int GRID_MAX_CELLS = 16;
  static constexpr uint32_t NO_CHUNK = UINT32_MAX;
  // A cell's rectangles in chunks of eight, side by side per coordinate like a node's entries;
  // unused slots hold order 0 and overlap nothing. A slot may stand for a group (see
  // `Compound`): it holds the group's union, order 0 (the vectorised scans pass over it) and the
  // group's index + 1 in `compound`, with its bit set in `compounds`.
  struct GridChunk {
    int32_t x0[8], y0[8], x1[8], y1[8];
    DrawOrder highest[8];
    uint32_t compound[8];
    uint32_t next;
    uint32_t count;
    uint32_t compounds;
  };
  struct GridCell {
    DrawOrder highest = 0;
    uint32_t head = NO_CHUNK;
    uint32_t tail = NO_CHUNK;
  };
  struct CellRange {
    int x0, y0, x1, y1;
  };
  // The cells a rectangle touches, clamped to the grid; a rectangle overlapping it shares one.
  static CellRange cells_under(const Rect& r);
  // The same for a rectangle whose near corners lie before its far ones.
  static CellRange cells_under_ordered(const Rect& r);
  // Adds the rectangle to the cells under it when the grid takes it; `compound` is a group's
  // index + 1, or 0.
  bool grid_insert(const Rect& r, const CellRange& under, DrawOrder order, uint32_t compound = 0);
  // Whether the grid takes the rectangle, whose cells are `under`.
  static bool grid_takes(const Rect& r, const CellRange& under);
  // Adds a slot for the rectangle to the cell at `index`, leaving the cell's greatest order.
  void file_in_cell(uint32_t index, const Rect& r, DrawOrder order, uint32_t compound);
  // Raises the greatest order of the cells in `range` to `order`.
  void raise_cells(CellRange range, DrawOrder order);
  // What placing the last group left owed, which every search and insertion pays first
  // (`settle`), and a border over the group pays at once (`insert_over_member`): the group's
  // greatest order, while the cells under it (`open_cells_`) are not yet raised to it (else 0),
  // and whether the group is not yet noted among the recent rectangles and as the top one.
  DrawOrder owed_to_cells_ = 0;
  bool recent_owed_ = false;
  void settle() {
    if (recent_owed_) note_group_placed(compounds_[last_group_]);
    if (owed_to_cells_ == 0) return;
    raise_cells(open_cells_, owed_to_cells_);
    owed_to_cells_ = 0;
  }
  // A new last chunk for the cell at `index`: answers its index.
  [[gnu::noinline]] uint32_t add_chunk(uint32_t index);
  // Keeps a rectangle that took `order`: in the open group, the grid or the R-tree, and among
  // the recent ones. `under` are its cells when known.
  void place(const Rect& r, DrawOrder order, const CellRange* under = nullptr);
  // Keeps a group's rectangles, with the orders they took (the greatest `highest`), as one grid
  // entry when the grid takes their union (`u`), else one by one. The members are already in
  // the spare storage past `member_count_`.
  // `filed` tells that `search_and_file_group` already gave the union its slots.
  // Inlined into `insert_all_keys`, as is `search_and_file_group`: a call costs more than much of
  // their work.
  [[gnu::always_inline]] inline void place_group(std::span<const Rect> r, std::span<const DrawOrder> orders,
                                                 DrawOrder highest, const Rect& u, const CellRange& under, bool filed);
  // Keeps a rectangle among the recent ones and as the top one if its order is the greatest.
  void note_placed(const Rect& r, DrawOrder order);
  // The top one alone.
  void note_top(const Rect& r, DrawOrder order);
  // The same as `note_placed` for the last group's members (with area), placed one after
  // another, at once; and for them and then a border over one of them, equal to it.
  struct Compound;
  void note_group_placed(const Compound& group);
  [[gnu::always_inline]] inline void note_group_and_border_placed(const Compound& group, const Rect& border,
                                                                  DrawOrder order);
  void note_group_top(const Compound& group);
  // Takes four rectangles (`a` the newest), each in one vector, with their orders, as the newest
  // recent ones; only the first `taken` (2 to 4) count, and the older recent ones move along.
  using Lanes = int32_t __attribute__((vector_size(16)));
  void shift_in_recent(Lanes a, Lanes b, Lanes c, Lanes d, Lanes orders, uint32_t taken);
  // A rectangle inside the open group's union that contains one of its members (a border over
  // its background) takes that member's place: answers whether it did.
  bool join_open_group(const Rect& r, DrawOrder order);
  // The greatest of `known` and the orders of a group's members overlapping `r`.
  DrawOrder compound_max(uint32_t compound, const Rect& r, DrawOrder known) const;
  // The same for the compound slots of `chunk` in `slots` (one bit per slot).
  DrawOrder compounds_max(const GridChunk& chunk, uint32_t slots, const Rect& r, DrawOrder known) const;
  DrawOrder grid_max_overlapping_order(const Rect& r, const CellRange& under, DrawOrder known) const;
  // The same for several rectangles at once, raising each `max[i]`; `u` encloses them all.
  // `range` are the cells under `u`.
  void grid_max_overlapping_orders(std::span<const Rect> r, std::span<DrawOrder> max, const Rect& u,
                                   const CellRange& range) const;
  // One chunk of that search, whose slots in `met` overlap the union; `least` is the least of
  // `max`, kept up to date.
  void scan_chunk(const GridChunk& chunk, uint32_t met, std::span<const Rect> r, std::span<DrawOrder> max,
                  DrawOrder& least) const;
  // `grid_max_overlapping_orders` for a group whose union `u` the grid takes, filing the union as
  // the next group's slot in each cell under it in the same walk: the cells' greatest orders are
  // raised once the group's orders are known (see `owed_to_cells_`).
  [[gnu::always_inline]] inline void search_and_file_group(std::span<const Rect> r, std::span<DrawOrder> max,
                                                           const Rect& u, const CellRange& range);
  DrawOrder cell_max_overlapping_order(const GridCell& cell, const Rect& r, DrawOrder known) const;
  std::vector<GridCell> cells_;
  std::vector<uint32_t> used_cells_;
  // The first `chunk_count_` are in use; the rest is storage kept for later frames.
  std::vector<GridChunk> chunks_;
  uint32_t chunk_count_ = 0;
  // A group placed at once (an element's shadows and background) takes one grid entry, its union,
  // instead of one per rectangle: its members, kept here side by side, are tested only when a
  // search meets the union and the group's greatest order could raise the answer.
  struct Member {
    Rect rect;
    DrawOrder order;
  };
  struct Compound {
    uint32_t first;
    uint32_t count;
    DrawOrder highest;
  };
  // The first `member_count_` are in use; the rest is storage kept for later groups.
  std::vector<Member> members_;
  uint32_t member_count_ = 0;
  std::vector<Compound> compounds_;
  // The last group placed, which a later rectangle may still join (see `join_open_group`), with
  // its union and the cells under it.
  static constexpr uint32_t NO_COMPOUND = UINT32_MAX;
  uint32_t open_compound_ = NO_COMPOUND;
  // The group the last `insert_all_keys` placed, while nothing was kept since.
  uint32_t last_group_ = NO_COMPOUND;
  Rect open_union_{};
  CellRange open_cells_{};
  uint32_t new_node(uint8_t level);
  // Adds an entry to a node, splitting it when full: answers the new sibling, if any.
  std::optional<uint32_t> add_entry(uint32_t node, const Entry& entry);
  uint32_t split(uint32_t node, const Entry& extra);
  // Puts the new rectangle in the place of an entry of the level-0 node that it contains, if any.
  bool absorb(uint32_t node, const Rect& r, DrawOrder order);
  Entry summary(uint32_t node) const;
  // Keeps a node's greatest order in its last slot after the entry in `slot` changed; answers
  // where that entry is now.
  uint8_t put_greatest_last(Node& node, uint8_t slot);

  std::optional<uint32_t> root_;
  std::optional<Rect> top_rect_;
  DrawOrder top_order_ = 0;
  // The last few rectangles inserted, newest first, with their orders: a rectangle they cover
  // needs no search (see `recent_answer`).
  // Side by side per coordinate, like a node's entries; an empty slot overlaps nothing.
  static constexpr int RECENT = 4;
  int32_t recent_x0_[RECENT] = {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX};
  int32_t recent_y0_[RECENT] = {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX};
  int32_t recent_x1_[RECENT] = {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
  int32_t recent_y1_[RECENT] = {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
  DrawOrder recent_order_[RECENT] = {};
  void forget_recent();
  // A rectangle whose far corner lies before its origin (an infinite or NaN coordinate) was
  // inserted: covers by two rectangles no longer bound what it overlaps.
  bool inverted_seen_ = false;
  // The greatest order among the recent rectangles overlapping `r` (0 if none); `covered` tells
  // whether that is the answer for all earlier rectangles.
  DrawOrder recent_answer(const Rect& r, bool& covered) const;
  // The oldest recent rectangle of a cover of `r` (see `recent_answer`), or -1 when they do not
  // cover it; with it, the greatest order among the recent ones through `oldest` overlapping r.
  int recent_cover(const Rect& r) const;
  DrawOrder recent_max(const Rect& r, int oldest) const;
  // Whether a recent rectangle with an order overlaps `r`: `recent_max(r, RECENT - 1) != 0`.
  bool recent_meets(const Rect& r) const;
  std::vector<Node> nodes_;
  // The path to the level-0 node of the last insertion, valid until a split changes the tree.
  std::vector<Step> descent_path_;
  uint32_t last_leaf_node_ = 0;
  bool path_valid_ = false;
  struct Probe {
    uint32_t node;
    DrawOrder highest;
  };
  std::vector<Probe> probe_stack_;
};

extern template class BoundsTree<ScaledPixels>;
extern template class BoundsTree<Pixels>;

}  // namespace zoda::bounds_tree

namespace zoda {
using bounds_tree::BoundsTree;
using bounds_tree::DrawOrder;
}  // namespace zoda
