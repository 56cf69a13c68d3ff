// Prepares an application for scripts: the component kit and the shell's tables that every
// runtime shares. Call it from the application's start callback, before the first runtime.
#pragma once

#include "zoda/fwd.h"

namespace rizi_vivuz {

void init(zoda::App& app);

}  // namespace rizi_vivuz
