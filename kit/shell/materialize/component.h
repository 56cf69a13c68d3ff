// The kind's builder for one node: what `materialize_node` hands on once it has folded the node,
// materialized its children and slots and run the checks common to all kinds.
#pragma once

#include <string_view>

#include "kit/shell/description/component.h"
#include "kit/shell/materialize/materialize.h"
#include "kit/shell/materialize/resolve.h"

namespace rizi_vivuz::materialize {

struct NodeParts {
  const spec::Component& component;  // the description outlives the walk
  const Resolved& resolved;   // the node's fold, kept for the description's later frames
  Children children;
  SlotElements slot_elements;
  zoda::Hsla color;  // in force
};

// One element for a node of any kind but the registered one; never fails.
zoda::AnyElement materialize_component(const RenderContext& cx, NodeParts parts);
// For a component whose builder is not in this build: an empty element, a warning once per
// description, and the failure of a trial, so a check never passes over it.
zoda::AnyElement not_in_this_build(std::string_view component);
// A host-registered component's element.
zoda::AnyElement materialize_registered_component(const RenderContext& cx, NodeParts parts);

}  // namespace rizi_vivuz::materialize
