// The tab order of one frame: every focus handle painted in it, placed by the order values of
// its enclosing tab groups, then its own tab index, then paint order. The map of the frame on
// screen answers which handle focus moves to next and previous; only tab stops are landed on,
// and both directions wrap around. A cached view's part of the order is replayed from the
// operations it recorded in the previous frame. Painting only appends; the order is sorted when
// it is first asked for, which most frames never are. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "zoda/base/small_vec.h"
#include "zoda/window/input/focus.h"

namespace zoda::window::tab_stop {

// One recorded call: an insertion (with its own clone of the handle), or the start (with the
// group's order value) or end of a tab group.
struct GroupStart {
  int64_t order = 0;
};
struct GroupEnd {};
using TabStopOperation = std::variant<FocusHandle, GroupStart, GroupEnd>;

using TabPath = small_vec::SmallVec<int64_t, 6>;

struct TabStopNode {
  TabPath path;               // enclosing groups' order values, outermost first, then the tab index
  size_t insertion_index = 0;  // where its insertion is in the operation list
  bool tab_stop = false;

  // By path (a prefix first), then by insertion.
  friend bool operator<(const TabStopNode& a, const TabStopNode& b);
};

class TabStopMap {
 public:
  using ui_thread_only = void;

  void clear();
  void begin_group(int64_t order);
  // Without an open group nothing is popped.
  void end_group();
  void insert(const FocusHandle& handle);
  // Performs the operations again, in order, recording them anew.
  void replay(std::span<const TabStopOperation> operations);

  // The handle focus moves to from `focused`: the next tab stop after it in order, wrapping to
  // the first; the first tab stop when nothing (or nothing painted here) is focused.
  std::optional<FocusHandle> next(std::optional<FocusId> focused) const;
  std::optional<FocusHandle> prev(std::optional<FocusId> focused) const;
  // The nearest tab stop strictly after (before) `node`, without wrapping; none when `node` is
  // not in this map.
  const TabStopNode* next_inner(const TabStopNode& node) const;
  const TabStopNode* prev_inner(const TabStopNode& node) const;
  // The handle the insertion at `index` recorded; none for a group mark.
  std::optional<FocusHandle> focus_handle_for_order(size_t index) const;

  // The number of operations so far: a mark a cached view replays from.
  size_t operations_len() const { return operations_.size(); }
  std::span<const TabStopOperation> operations() const { return operations_; }

 private:
  // The node of the latest insertion of `id`.
  const TabStopNode* node_of(FocusId id) const;
  // `nodes_` in tab order, as indices; sorted on first use after a change.
  const std::vector<uint32_t>& order() const;
  // Where `node` is in `order()`; none when it is not there.
  std::optional<size_t> position_of(const TabStopNode& node) const;

  std::vector<TabStopOperation> operations_;
  std::vector<TabStopNode> nodes_;  // one per insertion, in insertion order
  mutable std::vector<uint32_t> order_;
  mutable bool ordered_ = true;
  TabPath current_path_;
};

}  // namespace zoda::window::tab_stop

namespace zoda::window {
using tab_stop::TabStopMap;
using tab_stop::TabStopNode;
using tab_stop::TabStopOperation;
}  // namespace zoda::window

namespace zoda {
using window::TabStopMap;
}
