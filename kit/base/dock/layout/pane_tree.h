// `PaneTree`: the tree one dock region (the centre, or a left, bottom or right dock) lays its
// tab groups out in, with the edits the dock area applies to it and the normalisation that
// brings it back to its canonical shape after each one: no empty group or split below the root,
// no split with a single child below the root, no split inside a split of the same axis, every
// active index in range.
//
//   PaneTree center = PaneTree::empty(false);
//   center.apply_insert(panel, InsertTarget::split(center.root.id, DropZone::Right));
//   center.normalize_reporting();  // the root split now holds one group with `panel`
//
// `apply_insert` and `detach_panel` leave normalising to their caller; `set_active` and
// `set_sizes` normalise themselves. A value owned by its region, used on the UI thread only.
#pragma once

#include <cstddef>
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

#include "kit/base/dock/drop_zone.h"
#include "kit/base/dock/layout/node.h"
#include "zoda/base/small_vec.h"

namespace dedo_rive::dock::state {
struct PanelState;
}
namespace dedo_rive::dock::state_convert {
class PanelBuilder;
}

namespace dedo_rive::dock::layout {

// Child indexes from the root down to a node; empty for the root. Trees up to 8 levels deep
// are searched without allocating.
using NodePath = zoda::small_vec::SmallVec<size_t, 8>;

// Where `apply_insert` puts a panel.
struct InsertTarget {
  // Into the tab group `group`: at `index` (appended when none or past the end), made active
  // when `activate`.
  struct Tabs {
    NodeId group{};
    std::optional<size_t> index;
    bool activate = false;
  };
  // Into a new group beside `target` (any node), on the side `zone` names (one of the four
  // edges), `size` pixels long along the split when given.
  struct Split {
    NodeId target{};
    DropZone zone = DropZone::Right;
    std::optional<float> size;
  };
  std::variant<Tabs, Split> where;

  static InsertTarget tabs(NodeId group, std::optional<size_t> index = std::nullopt, bool activate = false) {
    return {Tabs{group, index, activate}};
  }
  static InsertTarget split(NodeId target, DropZone zone, std::optional<float> size = std::nullopt) {
    return {Split{target, zone, size}};
  }
};

// Measured lengths of splits' children, by split id, as the dock area recorded them on screen.
using MeasuredSizes = std::unordered_map<NodeId, std::vector<float>>;

struct PaneTree {
  PaneNode root;
  // Set for docks: a root split left with one child is replaced by that child. Clear for the
  // centre, whose root stays the split it was made as.
  bool allow_root_collapse = false;

  // A root that is an empty horizontal split (fresh id).
  static PaneTree empty(bool allow_root_collapse);
  // The tree of a saved root state; panels come from `builder`. Without root collapse a root
  // that is a tab group is wrapped in a one-child horizontal split. Normalised.
  static PaneTree from_state(const state::PanelState& root, bool allow_root_collapse,
                             state_convert::PanelBuilder& builder);

  // Depth first, pre-order; the first node with that id wins.
  std::optional<NodePath> path_of_node(NodeId id) const;
  const PaneNode* find_node(NodeId id) const;
  PaneNode* find_node(NodeId id);

  // True when the panel was inserted (false for a target that is missing or, for a group
  // insertion, not a group). Does not normalise.
  bool apply_insert(PanelId panel, const InsertTarget& target);
  // Removes the panel from the group holding it; true when one did. The same panel stays active
  // where it can. Does not normalise: an emptied group is left for normalisation.
  bool detach_panel(PanelId panel);
  // Stores `index` as the group's active tab (clamped by the normalisation that follows).
  // True when the index changed or normalisation changed the tree.
  bool set_active(NodeId group, size_t index);
  // Replaces the split's sizes when the list has one entry per child and any entry differs; a
  // list of another length is dropped. True when the sizes changed or normalisation changed the
  // tree.
  bool set_sizes(NodeId split, std::vector<std::optional<float>> sizes);
  // For every split with measurements of exactly its child count: each positive measurement
  // replaces that child's size; others keep the old entry. Neither normalises nor reports.
  void adopt_measured_sizes(const MeasuredSizes& measured);

  // Passes of normalisation until one changes nothing (at most 64; a warning is logged when the
  // last still changed the tree). True when any pass changed it.
  bool normalize_reporting();
};

}  // namespace dedo_rive::dock::layout

namespace dedo_rive::dock {
using layout::InsertTarget;
using layout::PaneTree;
}  // namespace dedo_rive::dock
