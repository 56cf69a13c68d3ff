// The "kit-dock" page: a dock area in a 1000 x 640 window, under a row of buttons ("left",
// "right", "bottom" toggle the docks, "lock" the lock, "zoom" zooms the first centre group or
// ends a zoom). Without `--state FILE` the area holds a left "files" dock (200 px), a right
// "outline" dock, a bottom "log" dock and two centre groups, [a b] beside [c]. Its skin draws a
// 28 px tab strip per group: 90 px tabs that select on click and start a tab drag (with the
// pointer's offset in the tab and the tab's size); a drop zone's target shows as a blue wash;
// each dock has a 6 px edge strip on its inner side, beside its content (never over it), that
// drags its size. Every panel fills its slot with its own colour (`panel_colour` of its name)
// and saves the state it was built from.
//
// With `print_events` the page prints one line per dock event: LayoutChanged, or DropPayload.
// With `dump` it prints the area's saved layout, compactly, after the first laid-out frame; the
// key D prints it at any time.
#pragma once

#include <cstdint>
#include <optional>

#include "kit/base/dock/state.h"
#include "zoda/base/geometry.h"

namespace zoda_demo::kit_dock_page {

struct Options {
  std::optional<zoda::Point<zoda::Pixels>> position;
  bool print_events = false;
  bool dump = false;
  std::optional<dedo_rive::dock::DockAreaState> state;  // --state; none: the page's own layout
};

inline constexpr float kPageWidth = 1000, kPageHeight = 640;
inline constexpr float kToolbarHeight = 32, kTabHeight = 28, kTabWidth = 90;
// The edge strip of a dock, taken out of its extent on the side facing the centre.
inline constexpr float kDockEdge = 6;

// Opens the page's window on $DISPLAY and runs until it is closed; answers the exit status.
int run(const Options& options);

}  // namespace zoda_demo::kit_dock_page
