// The kit's entry point: the one call an application makes, once at start inside its launch
// callback and before a window opens, to set the kit up.
#pragma once

#include "zoda/fwd.h"

namespace dedo_rive {

// Makes sure the theme exists, installs GlobalState, adopts the system's reduced-motion setting,
// binds the kit's keys and initialises the components that need it. A second call keeps the
// theme and GlobalState and adds every binding again.
void init(zoda::App& cx);

}  // namespace dedo_rive
