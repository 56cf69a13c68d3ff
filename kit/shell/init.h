// The script shell's start-up, once per application before any script application loads.
#pragma once

#include "zoda/fwd.h"

namespace rizi_vivuz {

// Installs the shell's process-wide services: code editors made by scripts highlight their text
// with the shipped grammars, and every runtime made afterwards prepares its contexts with the
// interaction layer's natives (retained states, the window's actions, nested views).
void init(zoda::App& app);

}  // namespace rizi_vivuz
