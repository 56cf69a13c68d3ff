// The nodes of a dock region's pane tree: tab-group leaves (`Tabs`) and splits that share their
// space along one axis (`Split`), and the identifiers they hold. Plain values: live panels and
// tab groups belong to the dock area, which keeps them in step with the tree.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "zoda/base/callback.h"

namespace dedo_rive::dock::layout {

// A panel's identifier: the id of its view entity, so it is unique and stays with the panel
// when it moves.
enum class PanelId : uint64_t {};
// A node's identifier. Never reused; a node lifted into its parent's place keeps its own.
enum class NodeId : uint64_t {};

// Where every new node id comes from, shared by all dock areas and windows (first id 0).
extern std::atomic<uint64_t> NEXT_NODE_ID;
NodeId next_node_id();

// The in-memory axis of a split. The saved form stores the inverse (0 = side by side).
enum class Axis : uint8_t {
  Vertical = 0,    // children stacked, sizes are heights
  Horizontal = 1,  // children side by side, sizes are widths
};

struct PaneNode;

// A tab group: panels in tab order and the index of the active one. An empty group exists only
// until the next normalisation (unless it is a root).
struct Tabs {
  std::vector<PanelId> panels;
  size_t active_ix = 0;
  friend bool operator==(const Tabs&, const Tabs&) = default;
};

// A container: one optional size per child (logical pixels along `axis`; none when the child
// has no fixed size). `sizes` is always as long as `children`.
struct Split {
  std::vector<PaneNode> children;
  std::vector<std::optional<float>> sizes;
  Axis axis = Axis::Horizontal;
  friend bool operator==(const Split&, const Split&) = default;
};

using NodeKind = std::variant<Tabs, Split>;

struct PaneNode {
  NodeId id{};
  NodeKind kind;

  // A node with a fresh id.
  static PaneNode tabs(std::vector<PanelId> panels, size_t active_ix = 0);
  static PaneNode split(Axis axis, std::vector<PaneNode> children, std::vector<std::optional<float>> sizes);

  Tabs* as_tabs() { return std::get_if<Tabs>(&kind); }
  const Tabs* as_tabs() const { return std::get_if<Tabs>(&kind); }
  Split* as_split() { return std::get_if<Split>(&kind); }
  const Split* as_split() const { return std::get_if<Split>(&kind); }
  // A group without panels or a split without children.
  bool is_empty() const;

  // Visits this node, then each child subtree in order (pre-order).
  void walk(zoda::FnRef<void(const PaneNode&)> visit) const;

  friend bool operator==(const PaneNode&, const PaneNode&) = default;
};

}  // namespace dedo_rive::dock::layout

namespace dedo_rive::dock {
using layout::NodeId;
using layout::PaneNode;
using layout::PanelId;
}  // namespace dedo_rive::dock
