// The inspector's geometry and picking arithmetic: where its panel sits beside the window's
// root view, which of the hitboxes under the pointer a pick depth starts at, and how the wheel
// walks that depth.
#pragma once

#include <cstddef>
#include <optional>

#include "zoda/base/color.h"
#include "zoda/base/geometry.h"
#include "zoda/platform/input.h"

namespace zoda::inspector::picking {

// The panel is 30 rem wide at the window's right edge; the root view gets what is left (never
// less than nothing), and a panel wider than the window starts left of it.
struct PanelLayout {
  Pixels root_width;
  Pixels panel_x;
  Pixels panel_width;
};
PanelLayout panel_layout(Pixels viewport_width, Pixels rem_size);

// The first of `count` hitboxes (front-most first) that a depth looks at: its whole part, at
// most the last one; a whole part that no 32-bit integer holds starts at the front. None when
// there is no hitbox.
std::optional<size_t> pick_start_index(float depth, size_t count);

// The depth after a wheel turn over `count` hitboxes: 36 pixels (three lines of 12) take it one
// hitbox deeper, and it stays within [0, count - 0.5].
float scrolled_depth(float depth, const platform::input::ScrollDelta& delta, size_t count);

// The highlight painted over the hovered element while picking: a translucent light blue.
inline constexpr Hsla HIGHLIGHT_COLOR{0.5751173f, 0.8160920f, 0.6588235f, 0.3019608f};

}  // namespace zoda::inspector::picking
