// The edits the dock area applies to a pane tree: inserting a panel into a group or beside a
// node, detaching a panel, the active tab, split sizes set by the user or measured on screen.
#include <algorithm>
#include <iterator>
#include <utility>

#include "kit/base/dock/layout/pane_tree.h"
#include "kit/base/dock/layout/tree_internal.h"

namespace dedo_rive::dock::layout {

namespace {

bool insert_into_group(PaneTree& tree, PanelId panel, const InsertTarget::Tabs& at) {
  PaneNode* node = tree.find_node(at.group);
  Tabs* group = node ? node->as_tabs() : nullptr;
  if (!group) return false;
  size_t count = group->panels.size();
  size_t position = at.index && *at.index <= count ? *at.index : count;
  group->panels.insert(group->panels.begin() + static_cast<std::ptrdiff_t>(position), panel);
  if (at.activate)
    group->active_ix = position;
  else if (count > 0 && position <= group->active_ix)
    ++group->active_ix;  // the same panel stays active
  return true;
}

bool insert_beside(PaneTree& tree, PanelId panel, const InsertTarget::Split& at) {
  std::optional<NodePath> path = tree.path_of_node(at.target);
  if (!path) return false;
  PaneNode group = PaneNode::tabs({panel});
  // Left and right split side by side, top and bottom one above the other; bottom and right
  // put the new group after the target.
  auto ordinal = static_cast<uint8_t>(at.zone);
  Axis axis = ordinal > 1 ? Axis::Horizontal : Axis::Vertical;
  bool after = (ordinal & 1) != 0;

  if (!path->empty()) {
    size_t index = path->back();
    Split& parent = *descend(tree.root, std::span(path->data(), path->size() - 1)).as_split();
    check_sizes(parent);
    if (parent.axis == axis) {
      // A sibling in the same split: without a size of its own it halves the target's slot.
      std::optional<float> size = at.size;
      std::optional<float>& target_size = parent.sizes[index];
      if (!size && target_size) {
        *target_size *= 0.5f;
        size = target_size;
      }
      size_t slot = after ? index + 1 : index;
      parent.children.insert(parent.children.begin() + static_cast<std::ptrdiff_t>(slot), std::move(group));
      parent.sizes.insert(parent.sizes.begin() + static_cast<std::ptrdiff_t>(slot), size);
      return true;
    }
  }

  // Otherwise the target is wrapped, in place and keeping its id, in a new split of that axis.
  PaneNode& target = descend(tree.root, *path);
  std::vector<PaneNode> children;
  children.reserve(2);
  std::vector<std::optional<float>> sizes;
  if (after) {
    children.push_back(std::move(target));
    children.push_back(std::move(group));
    sizes = {std::nullopt, at.size};
  } else {
    children.push_back(std::move(group));
    children.push_back(std::move(target));
    sizes = {at.size, std::nullopt};
  }
  target = PaneNode::split(axis, std::move(children), std::move(sizes));
  return true;
}

// The group holding `panel`, searched over the whole tree: the last one in pre-order.
Tabs* group_holding(PaneNode& node, PanelId panel) {
  if (Tabs* group = node.as_tabs())
    return std::ranges::find(group->panels, panel) != group->panels.end() ? group : nullptr;
  Tabs* found = nullptr;
  for (PaneNode& child : node.as_split()->children)
    if (Tabs* in_child = group_holding(child, panel)) found = in_child;
  return found;
}

void adopt_measured(PaneNode& node, const MeasuredSizes& measured) {
  Split* split = node.as_split();
  if (!split) return;
  auto entry = measured.find(node.id);
  if (entry != measured.end() && !split->sizes.empty() && entry->second.size() == split->sizes.size())
    for (size_t i = 0; i < split->sizes.size(); ++i)
      if (entry->second[i] > 0) split->sizes[i] = entry->second[i];
  for (PaneNode& child : split->children) adopt_measured(child, measured);
}

}  // namespace

bool PaneTree::apply_insert(PanelId panel, const InsertTarget& target) {
  if (const auto* group = std::get_if<InsertTarget::Tabs>(&target.where)) return insert_into_group(*this, panel, *group);
  return insert_beside(*this, panel, std::get<InsertTarget::Split>(target.where));
}

bool PaneTree::detach_panel(PanelId panel) {
  Tabs* group = group_holding(root, panel);
  if (!group) return false;
  auto at = std::ranges::find(group->panels, panel);
  auto removed = static_cast<size_t>(at - group->panels.begin());
  group->panels.erase(at);
  // The same panel stays active. When the active one itself went, the index now names the next
  // tab, or lies past the end until normalisation clamps it.
  if (removed < group->active_ix) --group->active_ix;
  return true;
}

bool PaneTree::set_active(NodeId group, size_t index) {
  bool changed = false;
  PaneNode* node = find_node(group);
  if (Tabs* tabs = node ? node->as_tabs() : nullptr; tabs && tabs->active_ix != index) {
    tabs->active_ix = index;
    changed = true;
  }
  bool normalized = normalize_reporting();
  return changed || normalized;
}

bool PaneTree::set_sizes(NodeId split, std::vector<std::optional<float>> sizes) {
  bool changed = false;
  PaneNode* node = find_node(split);
  if (Split* s = node ? node->as_split() : nullptr; s && sizes.size() == s->children.size() && sizes != s->sizes) {
    s->sizes = std::move(sizes);
    changed = true;
  }
  bool normalized = normalize_reporting();
  return changed || normalized;
}

void PaneTree::adopt_measured_sizes(const MeasuredSizes& measured) { adopt_measured(root, measured); }

}  // namespace dedo_rive::dock::layout
