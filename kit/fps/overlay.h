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
  zoda::AnyElement render(zoda::Window&, zoda::App& app) const { return place(prepare(app)); }
  // The part of a render that must run in every frame that shows the display: marks the monitor
  // shown and applies the budget. Answers the display's last size (none before it first drew).
  std::optional<zoda::Size<zoda::Pixels>> prepare(zoda::App& app) const;
  // The monitor's view placed at the anchor, replayed at `size` when there is one.
  zoda::AnyElement place(std::optional<zoda::Size<zoda::Pixels>> size) const;
};

}  // namespace vave_vav::overlay

namespace vave_vav {
using overlay::Anchor;
using overlay::FpsOverlay;
}  // namespace vave_vav
