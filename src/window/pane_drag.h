// Dragging a pane by its grip onto another pane of the same tab: which panes may move, the grip
// strip along each pane's top, and where a drop would put the dragged pane.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "src/layout/node.h"
#include "src/window/drag.h"
#include "src/window/ports.h"

namespace mirvo_app::window {

// Where on the target pane a drop lands: beside one of its edges, or onto it (the two swap).
// Top to left in the order of layout::Edge.
enum class DropZone : uint8_t { Top, Right, Bottom, Left, Centre };

struct PaneTarget {
  std::string pane;
  DropZone zone = DropZone::Centre;
  friend bool operator==(const PaneTarget&, const PaneTarget&) = default;
};

struct PaneDrag {
  std::string pane;
  std::string tab;  // the tab that was active at the press
  std::optional<PaneTarget> target;
  PointerTrack track;
};

// The nearest explicit `movable` on the path from `root` down to the node `id`, the node's own
// first; none when nothing on the path sets it or there is no such node.
std::optional<bool> inherited_movable(const layout::Node& root, std::string_view id);

namespace pane_drag {

inline constexpr float grip_strip = 18;  // px before zoom, without a header above the pane
inline constexpr float drag_threshold = 4;  // px before zoom

// The strip along a pane's top where its grip shows: a header shown above the pane at all times
// is the strip when it is taller than the plain one.
float strip_height(std::optional<float> header);

// Where in a pane of those bounds the point lands: the nearest edge when it lies within a quarter
// of the pane's size from it (ties: left before right, then the horizontal edge before top, top
// before bottom), else its middle.
DropZone zone_at(const Rect& pane, Point at);

}  // namespace pane_drag
}  // namespace mirvo_app::window
