// The keys of keyed motion states (springs here, value transitions and presence in the script
// shell): an element id and the name of one of its animated values. All of them share one
// namespace of ids, below the element id of the key.
#pragma once

#include <utility>

#include "zoda/base/shared_string.h"
#include "zoda/window/frame/element_id.h"

namespace dedo_rive::motion {

using zoda::ElementId;

// The key of one keyed motion state. The id under which the state is kept is made once, with the
// key: a key kept from frame to frame costs no allocation when it is used.
class TransitionId {
 public:
  TransitionId(ElementId element, zoda::SharedString value_name);
  TransitionId(std::pair<ElementId, zoda::SharedString> key)  // NOLINT: a pair is a key as it stands
      : TransitionId(std::move(key.first), std::move(key.second)) {}

  // The child "__base-transition-state" of the child `name` of the element id.
  const ElementId& to_element_id() const { return state_id_; }
  explicit operator ElementId() const { return state_id_; }

 private:
  ElementId state_id_;
};

}  // namespace dedo_rive::motion
