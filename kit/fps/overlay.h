// `FpsOverlay`: the window's frame-rate display pinned 12 px from a corner or an edge of its
// parent, with an optional frame budget that replaces the display's refresh period.
//
//   root.child(vave_vav::FpsOverlay{std::nullopt, vave_vav::fps_monitor(app, window)}.render(window, app))
#pragma once

#include <optional>

#include "kit/fps/monitor.h"
#include "zoda/elements/anchored.h"

namespace vave_vav::overlay {

using Anchor = zoda::element::anchored_element::Anchor;

inline constexpr float kEdgeInset = 12;

struct FpsOverlay {
  std::optional<zoda::Duration> frame_budget;
  zoda::Entity<FpsMonitor> monitor;
  Anchor anchor = Anchor::TopRight;

  // Marks the monitor shown, applies the budget and places the monitor's view.
  zoda::AnyElement render(zoda::Window& window, zoda::App& app) const;
};

}  // namespace vave_vav::overlay

namespace vave_vav {
using overlay::Anchor;
using overlay::FpsOverlay;
}  // namespace vave_vav
