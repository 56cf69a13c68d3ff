// The script shell's start-up, once per application before any script application loads.
#pragma once

#include "zoda/fwd.h"

namespace rizi_vivuz {

// Installs the shell's process-wide services: code editors made by scripts highlight their text
// with the shipped grammars.
void init(zoda::App& app);

}  // namespace rizi_vivuz
