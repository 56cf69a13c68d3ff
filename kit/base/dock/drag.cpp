/*
 * Starts a tab drag with cells of its own and a session number.
 */
#include "kit/base/dock/drag.h"

namespace dedo_rive::dock::drag {

std::atomic<uint64_t> NEXT_DRAG_SESSION_ID{1};

DragPanel DragPanel::make(PanelId panel, NodeId from) {
  // Relaxed order is enough: the atomic increment alone keeps the numbers distinct.
  return DragPanel{zoda::make_rc<zoda::Point<zoda::Pixels>>(), zoda::make_rc<zoda::Size<zoda::Pixels>>(), panel, from,
                   NEXT_DRAG_SESSION_ID.fetch_add(1, std::memory_order_relaxed)};
}

}  // namespace dedo_rive::dock::drag
