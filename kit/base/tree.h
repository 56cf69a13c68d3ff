// The key bindings of the tree view (key context "Tree"): the arrow keys move its selection.
#pragma once

#include "zoda/fwd.h"

namespace dedo_rive::tree {

// Adds the bindings of the context "Tree", one call of App::bind_keys.
void init(zoda::App& cx);

}  // namespace dedo_rive::tree
