// The progress kinds: `Progress`, which announces a percentage to assistive technology and draws
// what an empty element draws, and the `ProgressTrack` and `ProgressIndicator` the script sizes
// and colours to show it.
#pragma once

#include "kit/shell/materialize/component.h"

namespace rizi_vivuz::materialize::components {

zoda::AnyElement progress(NodeParts& parts);
zoda::AnyElement progress_track(NodeParts& parts);
zoda::AnyElement progress_indicator(NodeParts& parts);

}  // namespace rizi_vivuz::materialize::components
