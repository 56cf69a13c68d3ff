// What the pane tree's edits and lookups share. Not for other modules.
#pragma once

#include <cstddef>
#include <span>

#include "kit/base/dock/layout/node.h"

namespace dedo_rive::dock::layout {

// The node at `path` below `root`. Every node passed on the way is a split; a path through a
// group is an internal error and stops the program.
PaneNode& descend(PaneNode& root, std::span<const size_t> path);

}  // namespace dedo_rive::dock::layout

namespace dedo_rive::dock::layout {

// A split whose size list is not as long as its children is an internal error: no edit makes
// one.
void check_sizes(const Split& split);

}  // namespace dedo_rive::dock::layout
