/*
 * Creates the shared state and files scroll requests in its single slot, so a later request
 * replaces one that prepaint has not yet taken.
 */
#include "kit/base/virtual_list/scroll_handle.h"

namespace dedo_rive::virtual_list {

VirtualListScrollHandle::VirtualListScrollHandle()
    : state_(zoda::make_rc<zoda::RefCell<VirtualListScrollState>>()) {}

void VirtualListScrollHandle::scroll_to_item(size_t index, ScrollStrategy strategy) const {
  state_->borrow_mut()->deferred_scroll_to_item = DeferredScrollToItem{index, 0, strategy, false, false};
}

void VirtualListScrollHandle::scroll_to_bottom() const {
  zoda::RefMut<VirtualListScrollState> state = state_->borrow_mut();
  const size_t last = state->item_count == 0 ? 0 : state->item_count - 1;
  // The index reflects the last prepaint's count; `to_last` makes the next prepaint work it out
  // anew.
  state->deferred_scroll_to_item = DeferredScrollToItem{last, 0, ScrollStrategy::NearEdge, false, true};
}

}  // namespace dedo_rive::virtual_list
