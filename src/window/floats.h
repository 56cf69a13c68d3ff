// Floating blocks: where a float sits in its area, the drag that moves it to another edge, and
// the drawer and settle animations, as state and time functions the drawing side reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "src/layout/float.h"
#include "src/window/drag.h"
#include "src/window/ports.h"

namespace mirvo_app::window {

// A float being dragged. `edge` and `align` are where it would settle if dropped now.
struct FloatDrag {
  std::string id;
  std::string area;  // id of the node the float sits over
  PointerTrack track;
  Point grab{0.5f, 0.5f};  // the grabbed point, as fractions of the float's width and height
  layout::Edge edge = layout::Edge::Right;
  layout::Align align = layout::Align::Center;
};

// A drawer opening (towards 1) or closing (towards 0), with a cubic ease-out.
struct PeekAnimation {
  int64_t start = 0;  // monotonic ms
  float from = 0;
  float to = 0;
  float value(int64_t now) const;
};

// A dropped float gliding from where it was let go into its new place.
struct SettleAnimation {
  Point offset;  // where it was dropped less its new place
  int64_t start = 0;
  // The shift from its place at `now`: the offset decaying to zero with a slight overshoot.
  Point shift(int64_t now) const;
  bool done(int64_t now) const;
};

namespace floats {

inline constexpr float drag_threshold = 4;  // px, not zoomed
inline constexpr int64_t drawer_ms = 220;
inline constexpr int64_t settle_ms = 360;

// The top-left a float of that size takes against that edge and alignment of the area.
Point home(const Rect& area, layout::Edge edge, layout::Align align, float width, float height, float zoom);

// Where inside its drawn frame the pointer grabs a float; the centre when it was never drawn.
Point grab_of(const std::optional<Rect>& frame, Point pointer);

// The width a drawer shows with its opening progress, none when the float is no drawer: it needs
// a peek width, a left or right edge, a measured content and a peek narrower than the content.
std::optional<float> drawer_width(std::optional<float> peek, float zoom, layout::Edge edge,
                                  std::optional<float> content_width, float progress);

// "float:" followed by the float's id: the key of its drawn frame.
std::string frame_key(std::string_view id);

}  // namespace floats
}  // namespace mirvo_app::window
