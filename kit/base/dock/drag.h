// What a drag over a dock carries: `DragPanel`, a tab on its way to another place, and `AnyDrag`,
// any other value a skin lets the user drag onto a tab group (the group hands it on untouched).
//
//   DragPanel drag = DragPanel::make(panel, group_node);
//   *drag.grab_offset = pointer - tab_origin;  // the skin that starts the drag fills both cells
//   *drag.tab_size = tab_size;
//
// Copies of a `DragPanel` share the two cells. UI thread only, apart from the session counter.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

#include "kit/base/dock/layout/node.h"
#include "zoda/base/box.h"
#include "zoda/base/geometry.h"
#include "zoda/base/rc.h"

namespace dedo_rive::dock::drag {

using layout::NodeId;
using layout::PanelId;

// Every tab drag takes the next value (first 1); 0 never names a tab drag.
extern std::atomic<uint64_t> NEXT_DRAG_SESSION_ID;

struct DragPanel {
  // Where the pointer grabbed the tab, inside the tab.
  zoda::Rc<zoda::Point<zoda::Pixels>> grab_offset;
  zoda::Rc<zoda::Size<zoda::Pixels>> tab_size;
  PanelId panel{};
  NodeId from{};  // the group the tab was dragged from
  uint64_t drag_id = 0;

  // Two fresh zero cells and the next session id.
  static DragPanel make(PanelId panel, NodeId from);
};

// A value of any type; the dock never looks inside.
struct AnyDrag {
  std::shared_ptr<const zoda::Box> payload;

  template <class T>
  static AnyDrag of(T value) {
    return AnyDrag{std::make_shared<const zoda::Box>(zoda::Box::make<T>(std::move(value)))};
  }
};

}  // namespace dedo_rive::dock::drag

namespace dedo_rive::dock {
using drag::AnyDrag;
using drag::DragPanel;
}  // namespace dedo_rive::dock
