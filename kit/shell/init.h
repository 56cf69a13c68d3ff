// Prepares an application for scripts: the component kit and the shell's tables and services that
// every runtime shares. Call it from the application's start callback, before the first runtime.
#pragma once

#include "zoda/fwd.h"

namespace rizi_vivuz {

// Starts the kit, builds the style name table once per process, and installs the shell's
// process-wide services: code editors made by scripts highlight their text with the shipped
// grammars, and every runtime made afterwards prepares its contexts with the interaction layer's
// natives (retained states, the window's actions, nested views). An application without an HTTP
// client of its own gets the framework's curl client.
void init(zoda::App& app);

}  // namespace rizi_vivuz
