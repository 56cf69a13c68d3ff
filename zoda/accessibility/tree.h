// What passes between a window and the platform's accessibility bridge: tree updates (the nodes
// that changed and the focused node) and the actions assistive clients ask of nodes.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zoda/accessibility/node.h"

namespace zoda::accessibility::tree {

struct TreeUpdate {
  std::vector<std::pair<NodeId, Node>> nodes;
  NodeId focus = ROOT_NODE_ID;
};

struct ActionRequest {
  A11yAction action = A11yAction::Click;
  NodeId target = ROOT_NODE_ID;
  std::optional<std::string> data;  // a value to set, a text to insert, …
};

}  // namespace zoda::accessibility::tree

namespace zoda::accessibility {
using tree::ActionRequest;
using tree::TreeUpdate;
}  // namespace zoda::accessibility
