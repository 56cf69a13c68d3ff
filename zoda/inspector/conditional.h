// What the element inspector knows of an element: the path of named elements around it and the
// place it was built, and which instance of that pair it is in the frame being drawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "zoda/element/identity.h"
#include "zoda/base/rc.h"

namespace zoda::inspector::conditional {

struct InspectorElementPath {
  // The element-id stack when the element was numbered; empty for an unnamed element with no
  // named ancestor.
  element::GlobalElementId global_id;
  window::CodeLocation source_location;
  friend bool operator==(const InspectorElementPath&, const InspectorElementPath&) = default;
};

struct InspectorElementPathHash {
  size_t operator()(const InspectorElementPath& path) const;
};

struct InspectorElementId {
  Rc<InspectorElementPath> path;
  // How many elements with an equal path and location were numbered before it in the frame.
  uint64_t instance_id = 0;
};

// The inspector's state, an entity installed on the window. While it picks, the pointer chooses
// the element to inspect and cached views render every frame, so that each element is seen.
struct Inspector {
  bool picking = false;
  float picking_depth = 0;  // which of the stacked hitboxes under the pointer
  std::optional<InspectorElementId> active_element;
};

}  // namespace zoda::inspector::conditional

namespace zoda::inspector {
using conditional::Inspector;
using conditional::InspectorElementId;
using conditional::InspectorElementPath;
}  // namespace zoda::inspector
