// The theme's scrollbar section: the settings an overlay scrollbar falls back to when its own
// styles leave one unset. Every style is unset in the theme's default; the timings and the mode
// have defaults of their own.
#pragma once

#include <cstdint>
#include <optional>

#include "zoda/async/time.h"
#include "zoda/base/color.h"
#include "zoda/base/geometry.h"

namespace dedo_rive::theme {

using zoda::Background;
using zoda::Hsla;
using zoda::Pixels;

// When a scrollbar shows: after scroll activity; also while the pointer is over a track or
// thumb; always.
enum class ScrollbarMode : uint8_t { Scrolling = 0, Hover = 1, Always = 2 };

struct TrackStyle {
  std::optional<Hsla> background;
  std::optional<Hsla> border;
  std::optional<Pixels> size;  // across the bar's axis; read from the normal state's style only
  friend bool operator==(const TrackStyle&, const TrackStyle&) = default;
};

struct ThumbStyle {
  std::optional<Pixels> thickness;   // painted width across the axis
  std::optional<Pixels> inset;       // gap to the track's outer edge, and space left at both ends
  std::optional<Pixels> radius;      // corner radius
  std::optional<Pixels> min_length;
  std::optional<Background> background;
  friend bool operator==(const ThumbStyle&, const ThumbStyle&) = default;
};

// One style per interaction state.
template <class S>
struct StateStyles {
  S normal;
  S hovered;
  S active;
  friend bool operator==(const StateStyles&, const StateStyles&) = default;
};

struct ScrollbarTheme {
  StateStyles<TrackStyle> track;
  StateStyles<ThumbStyle> thumb;
  zoda::time::Duration idle_delay = zoda::time::Duration::seconds(2);  // shown this long after activity
  zoda::time::Duration show_duration;
  zoda::time::Duration hide_duration;
  zoda::time::Duration thickness_duration;
  bool slide_in = false;
  bool slide_in_on_thumb_hover = false;
  ScrollbarMode mode = ScrollbarMode::Scrolling;
  friend bool operator==(const ScrollbarTheme&, const ScrollbarTheme&) = default;
};

}  // namespace dedo_rive::theme
