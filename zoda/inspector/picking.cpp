/*
 * Splits the window's width between root view and panel, turns wheel movement into a pick depth
 * and a depth into a hitbox index, in functions that keep no state.
 */
#include "zoda/inspector/picking.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zoda::inspector::picking {

namespace {
constexpr float PANEL_REMS = 30;
constexpr float PIXELS_PER_STEP = 36;
constexpr Pixels PIXELS_PER_LINE{12};
}  // namespace

PanelLayout panel_layout(Pixels viewport_width, Pixels rem_size) {
  Pixels panel = rem_size * PANEL_REMS;
  Pixels root = viewport_width - panel;
  return {root.value > 0 ? root : px(0), viewport_width - panel, panel};
}

std::optional<size_t> pick_start_index(float depth, size_t count) {
  if (count == 0) return std::nullopt;
  float whole = std::trunc(depth);
  // 2^31 is the first float past the 32-bit range; NaN fails both tests.
  if (!(whole >= -2147483648.0f && whole < 2147483648.0f) || whole < 0) return size_t{0};
  return std::min(static_cast<size_t>(whole), count - 1);
}

// With 3 hitboxes, depth 2.4 and 36 pixels give 3.4, clamped to 2.5, whose whole part is the last
// index, 2. Without hitboxes the depth is 0.
float scrolled_depth(float depth, const platform::input::ScrollDelta& delta, size_t count) {
  float next = depth + delta.pixel_delta(PIXELS_PER_LINE).y.value / PIXELS_PER_STEP;
  float deepest = std::max(0.0f, static_cast<float>(count) - 0.5f);
  return std::clamp(next, 0.0f, deepest);
}

}  // namespace zoda::inspector::picking
