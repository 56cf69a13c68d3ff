/*
 * Records focus handles and group marks as a list of operations, and keeps a node with a sort key
 * for each handle. A node's insertion_index links it to its operation, which is how a node found
 * in tab order is turned back into a handle. Groups must be opened before the handles they
 * enclose, since insert copies the path open at that moment. Moving focus finds the focused
 * handle's latest node, locates it in the lazily sorted index list and scans from there for a tab
 * stop.
 */
#include "zoda/window/input/tab_stop.h"

#include <algorithm>

#include "zoda/base/error.h"

namespace zoda::window::tab_stop {

// Paths {0, 2}, {0, 2, 1} and {0, 3} sort in that order. Equal paths fall back to insertion_index,
// which is unique within a map, so no two of its nodes tie and the unstable sort still gives one
// fixed order.
bool operator<(const TabStopNode& a, const TabStopNode& b) {
  if (std::lexicographical_compare(a.path.begin(), a.path.end(), b.path.begin(), b.path.end())) return true;
  if (std::lexicographical_compare(b.path.begin(), b.path.end(), a.path.begin(), a.path.end())) return false;
  return a.insertion_index < b.insertion_index;
}

void TabStopMap::clear() {
  operations_.clear();
  nodes_.clear();
  order_.clear();
  ordered_ = true;
  current_path_.clear();
}

void TabStopMap::begin_group(int64_t order) {
  operations_.emplace_back(GroupStart{order});
  current_path_.push_back(order);
}

void TabStopMap::end_group() {
  operations_.emplace_back(GroupEnd{});
  if (!current_path_.empty()) current_path_.pop_back();
}

void TabStopMap::insert(const FocusHandle& handle) {
  operations_.emplace_back(handle);
  // The operation is appended first, so its index is size() - 1. With groups 1 and 4 open and tab
  // index 2, the path becomes {1, 4, 2}.
  TabStopNode& node = nodes_.emplace_back(TabStopNode{current_path_, operations_.size() - 1, handle.get_tab_stop()});
  node.path.push_back(handle.get_tab_index());
  ordered_ = false;
}

// The span must not view this map's own operations: insert and the group calls append to that
// vector and may reallocate it.
void TabStopMap::replay(std::span<const TabStopOperation> operations) {
  for (const TabStopOperation& op : operations) {
    if (const auto* handle = std::get_if<FocusHandle>(&op)) insert(*handle);
    else if (const auto* group = std::get_if<GroupStart>(&op)) begin_group(group->order);
    else end_group();
  }
}

const std::vector<uint32_t>& TabStopMap::order() const {
  if (!ordered_) {
    order_.resize(nodes_.size());
    for (uint32_t i = 0; i < order_.size(); ++i) order_[i] = i;
    // Sorts indices and leaves nodes_ in insertion order, which the binary search in node_of
    // relies on.
    std::sort(order_.begin(), order_.end(), [this](uint32_t a, uint32_t b) { return nodes_[a] < nodes_[b]; });
    ordered_ = true;
  }
  return order_;
}

// Searches backwards so that a handle inserted twice yields its latest node.
const TabStopNode* TabStopMap::node_of(FocusId id) const {
  for (size_t i = operations_.size(); i-- > 0;) {
    const auto* handle = std::get_if<FocusHandle>(&operations_[i]);
    if (!handle || handle->id() != id) continue;
    auto at = std::lower_bound(nodes_.begin(), nodes_.end(), i,
                               [](const TabStopNode& node, size_t index) { return node.insertion_index < index; });
    return at != nodes_.end() && at->insertion_index == i ? &*at : nullptr;
  }
  return nullptr;
}

std::optional<size_t> TabStopMap::position_of(const TabStopNode& node) const {
  const std::vector<uint32_t>& sorted = order();
  auto at = std::lower_bound(sorted.begin(), sorted.end(), node,
                             [this](uint32_t index, const TabStopNode& wanted) { return nodes_[index] < wanted; });
  // lower_bound yields the first node not less than the wanted one; if the wanted one is less than
  // it, the map holds no equal node.
  if (at == sorted.end() || node < nodes_[*at]) return std::nullopt;
  return static_cast<size_t>(at - sorted.begin());
}

const TabStopNode* TabStopMap::next_inner(const TabStopNode& node) const {
  // position_of also brings order_ up to date, so the loop below may read it directly.
  std::optional<size_t> at = position_of(node);
  if (!at) return nullptr;
  for (size_t i = *at + 1; i < order_.size(); ++i)
    if (nodes_[order_[i]].tab_stop) return &nodes_[order_[i]];
  return nullptr;
}

const TabStopNode* TabStopMap::prev_inner(const TabStopNode& node) const {
  std::optional<size_t> at = position_of(node);
  if (!at) return nullptr;
  for (size_t i = *at; i-- > 0;)
    if (nodes_[order_[i]].tab_stop) return &nodes_[order_[i]];
  return nullptr;
}

// `index` counts operations, group marks included, and is not a position in the tab order.
std::optional<FocusHandle> TabStopMap::focus_handle_for_order(size_t index) const {
  if (index >= operations_.size()) fatal("tab stop insertion index out of range");
  if (const auto* handle = std::get_if<FocusHandle>(&operations_[index])) return *handle;
  return std::nullopt;
}

std::optional<FocusHandle> TabStopMap::next(std::optional<FocusId> focused) const {
  if (focused) {
    if (const TabStopNode* node = node_of(*focused))
      if (const TabStopNode* after = next_inner(*node)) return focus_handle_for_order(after->insertion_index);
  }
  // Reached with nothing usable focused or no tab stop further on. If the focused handle is the
  // only tab stop, the wrap returns it again.
  if (order().empty()) return std::nullopt;
  const TabStopNode& first = nodes_[order_.front()];
  if (first.tab_stop) return focus_handle_for_order(first.insertion_index);
  if (const TabStopNode* after = next_inner(first)) return focus_handle_for_order(after->insertion_index);
  return std::nullopt;
}

std::optional<FocusHandle> TabStopMap::prev(std::optional<FocusId> focused) const {
  if (focused) {
    if (const TabStopNode* node = node_of(*focused))
      if (const TabStopNode* before = prev_inner(*node)) return focus_handle_for_order(before->insertion_index);
  }
  // Mirrors next from the other end: with nothing focused, the last tab stop is the answer.
  if (order().empty()) return std::nullopt;
  const TabStopNode& last = nodes_[order_.back()];
  if (last.tab_stop) return focus_handle_for_order(last.insertion_index);
  if (const TabStopNode* before = prev_inner(last)) return focus_handle_for_order(before->insertion_index);
  return std::nullopt;
}

}  // namespace zoda::window::tab_stop
