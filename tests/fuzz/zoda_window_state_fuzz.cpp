// Window state bytes from anywhere (a state file anyone could edit): reading never crashes,
// accepts only finite bounds of positive size, and what it accepts is written back to bytes that
// read the same; bounds clamped onto a monitor lie on it.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "zoda/platform/window_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace window_state = zoda::platform::window_state;
  zoda::Result<window_state::Placement> read = window_state::decode(std::span<const uint8_t>(data, size));
  if (!read) return 0;
  const zoda::Bounds<zoda::Pixels>& b = read->bounds;
  for (float v : {b.origin.x.value, b.origin.y.value, b.size.width.value, b.size.height.value})
    if (!std::isfinite(v)) std::abort();
  if (!(b.size.width.value > 0) || !(b.size.height.value > 0)) std::abort();
  zoda::Result<window_state::Placement> again = window_state::decode(window_state::encode(*read));
  if (!again || !(*again == *read)) std::abort();
  zoda::Bounds<zoda::Pixels> monitor{{zoda::px(0), zoda::px(0)}, {zoda::px(1280), zoda::px(800)}};
  zoda::Bounds<zoda::Pixels> kept = window_state::clamp_onto(b, monitor);
  if (kept.origin.x.value < 0 || kept.origin.y.value < 0 || kept.origin.x.value + kept.size.width.value > 1280.5f ||
      kept.origin.y.value + kept.size.height.value > 800.5f)
    std::abort();
  return 0;
}
