// The scroll handle of a virtual list (kit/base/virtual_list/virtual_list.h): the framework
// `ScrollHandle` that holds the list's offset, and a small shared state through which code asks
// for an item to be scrolled into view or for the bottom. Requests wait for the list's next
// prepaint, which takes them once; the list records its axis, item count and inner size there.
// Clones share everything. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "zoda/base/geometry.h"
#include "zoda/base/rc.h"
#include "zoda/elements/scroll_handle.h"

namespace dedo_rive::virtual_list {

using zoda::Pixels;
using zoda::Size;

// The axis along which a list's items follow each other.
enum class Axis : uint8_t { Vertical = 0, Horizontal = 1 };

// Where an item scrolled into view ends up: moved as little as brings it fully into view (at the
// nearer edge), or centred.
enum class ScrollStrategy : uint8_t { NearEdge = 0, Center = 1 };

struct DeferredScrollToItem {
  size_t item_index = 0;
  size_t offset = 0;  // added to the index
  ScrollStrategy strategy = ScrollStrategy::NearEdge;
  bool strict = false;
  // Set by `scroll_to_bottom`: the index is the last item of the list at the prepaint that takes
  // the request, so items added after the call are reached too.
  bool to_last = false;
};

struct VirtualListScrollState {
  std::optional<DeferredScrollToItem> deferred_scroll_to_item;
  size_t item_count = 0;                    // at the last prepaint
  std::optional<Size<Pixels>> last_viewport;  // the inner size at the last prepaint
  Axis axis = Axis::Vertical;               // at the last prepaint
};

class VirtualListScrollHandle {
 public:
  VirtualListScrollHandle();

  // Scrolls item `index` into view at the list's next prepaint; an index at or past the item
  // count then is dropped.
  void scroll_to_item(size_t index, ScrollStrategy strategy) const;
  // Scrolls the last item into view at the list's next prepaint; nothing on an empty list.
  void scroll_to_bottom() const;

  // The offset along both axes: 0 at the start, negative as the content moves up or left.
  zoda::Point<Pixels> offset() const { return base_.offset(); }
  // Takes effect, clamped, at the list's next prepaint.
  void set_offset(zoda::Point<Pixels> offset) const { base_.set_offset(offset); }

  const zoda::ScrollHandle& base_handle() const { return base_; }
  const zoda::Rc<zoda::RefCell<VirtualListScrollState>>& state() const { return state_; }
  friend bool ptr_eq(const VirtualListScrollHandle& a, const VirtualListScrollHandle& b) {
    return ptr_eq(a.state_, b.state_);
  }

 private:
  zoda::Rc<zoda::RefCell<VirtualListScrollState>> state_;
  zoda::ScrollHandle base_;
};

}  // namespace dedo_rive::virtual_list

namespace dedo_rive {
using virtual_list::VirtualListScrollHandle;
using virtual_list::VirtualListScrollState;
}  // namespace dedo_rive
