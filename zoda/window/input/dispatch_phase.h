// The two passes of an event or action dispatch: capture (root towards the target) and bubble
// (target towards the root, the default). State that must change even when a listener stops
// propagation changes in capture; handlers run in bubble.
#pragma once

#include <cstdint>

namespace zoda::window {

enum class DispatchPhase : uint8_t { Bubble, Capture };

}  // namespace zoda::window

namespace zoda {
using window::DispatchPhase;
}  // namespace zoda
