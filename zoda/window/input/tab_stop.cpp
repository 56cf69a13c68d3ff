#include "zoda/window/input/tab_stop.h"

#include <algorithm>

#include "zoda/base/error.h"

namespace zoda::window::tab_stop {

bool operator<(const TabStopNode& a, const TabStopNode& b) {
  if (std::lexicographical_compare(a.path.begin(), a.path.end(), b.path.begin(), b.path.end())) return true;
  if (std::lexicographical_compare(b.path.begin(), b.path.end(), a.path.begin(), a.path.end())) return false;
  return a.insertion_index < b.insertion_index;
}

void TabStopMap::clear() {
  operations_.clear();
  by_focus_.clear();
  order_.clear();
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
  TabStopNode node{current_path_, operations_.size() - 1, handle.get_tab_stop()};
  node.path.push_back(handle.get_tab_index());
  by_focus_.insert_or_assign(handle.id(), node);
  auto [at, inserted] = order_.insert(node);
  if (!inserted) {
    order_.erase(at);
    order_.insert(std::move(node));
  }
}

void TabStopMap::replay(std::span<const TabStopOperation> operations) {
  for (const TabStopOperation& op : operations) {
    if (const auto* handle = std::get_if<FocusHandle>(&op)) insert(*handle);
    else if (const auto* group = std::get_if<GroupStart>(&op)) begin_group(group->order);
    else end_group();
  }
}

const TabStopNode* TabStopMap::next_inner(const TabStopNode& node) const {
  auto at = order_.find(node);
  if (at == order_.end()) return nullptr;
  for (++at; at != order_.end(); ++at)
    if (at->tab_stop) return &*at;
  return nullptr;
}

const TabStopNode* TabStopMap::prev_inner(const TabStopNode& node) const {
  auto at = order_.find(node);
  while (at != order_.begin()) {
    --at;
    if (at->tab_stop) return &*at;
  }
  return nullptr;
}

std::optional<FocusHandle> TabStopMap::focus_handle_for_order(size_t index) const {
  if (index >= operations_.size()) fatal("tab stop insertion index out of range");
  if (const auto* handle = std::get_if<FocusHandle>(&operations_[index])) return *handle;
  return std::nullopt;
}

std::optional<FocusHandle> TabStopMap::next(std::optional<FocusId> focused) const {
  if (focused) {
    if (auto node = by_focus_.find(*focused); node != by_focus_.end())
      if (const TabStopNode* after = next_inner(node->second)) return focus_handle_for_order(after->insertion_index);
  }
  if (order_.empty()) return std::nullopt;
  const TabStopNode& first = *order_.begin();
  if (first.tab_stop) return focus_handle_for_order(first.insertion_index);
  if (const TabStopNode* after = next_inner(first)) return focus_handle_for_order(after->insertion_index);
  return std::nullopt;
}

std::optional<FocusHandle> TabStopMap::prev(std::optional<FocusId> focused) const {
  if (focused) {
    if (auto node = by_focus_.find(*focused); node != by_focus_.end())
      if (const TabStopNode* before = prev_inner(node->second)) return focus_handle_for_order(before->insertion_index);
  }
  if (order_.empty()) return std::nullopt;
  const TabStopNode& last = *order_.rbegin();
  if (last.tab_stop) return focus_handle_for_order(last.insertion_index);
  if (const TabStopNode* before = prev_inner(last)) return focus_handle_for_order(before->insertion_index);
  return std::nullopt;
}

}  // namespace zoda::window::tab_stop
