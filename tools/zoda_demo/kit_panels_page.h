// The "kit-panels" page: the centre of a saved dock layout in a 1000 x 600 window. The layout is
// read from `--state FILE` or, without one, from `kWorkedExample` (a centre split side by side
// into a fixed 640 px group of two "editor" panels, the second active, and a free group holding
// one "preview" panel). Every saved panel is built as a panel that fills its slot with its own
// colour (`panel_colour` of its name), shows its name and saved data in its top left corner, and
// dumps exactly the state it was built from. Each split is drawn as a resizable panel group
// (its children's saved sizes as their initial sizes), each tab group as its active panel, an
// empty group as the theme's background. The docks of the file are read but not shown.
//
// With `print_events` the page prints, one JSON value per line:
//   {"panel_name":"StackPanel",...}   the built centre, saved again, once as the page starts
//   [500.0,500.0]                     a group's sizes, each time a drag of one of its handles ends
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "kit/base/dock/state.h"
#include "tests/kit/base/dock/worked_example.h"
#include "zoda/base/geometry.h"

namespace zoda_demo::kit_panels_page {

struct Options {
  std::optional<zoda::Point<zoda::Pixels>> position;
  bool print_events = false;
  dedo_rive::dock::DockAreaState state;  // the layout shown (`default_state()` without --state)
};

inline constexpr float kPageWidth = 1000, kPageHeight = 600;

// The layout shown without --state, the one the dock tests read.
inline constexpr std::string_view kWorkedExample = dock_example::kSpaced;

// A panel's colour as 0xRRGGBB, from its name: saturated colours, far from the theme's greys.
constexpr uint32_t panel_colour(std::string_view name) {
  constexpr uint32_t colours[8] = {0x2563eb, 0xf59e0b, 0x10b981, 0xdb2777, 0x7c3aed, 0x0891b2, 0xdc2626, 0x65a30d};
  uint32_t hash = 2166136261u;  // FNV-1a
  for (char c : name) hash = (hash ^ uint8_t(c)) * 16777619u;
  return colours[hash % 8];
}

// The layout of `kWorkedExample`.
dedo_rive::dock::DockAreaState default_state();

// The layout saved in the file at `path`; otherwise why not, prefixed with the path.
std::expected<dedo_rive::dock::DockAreaState, std::string> read_state_file(const std::string& path);

// Opens the page's window on $DISPLAY and runs until it is closed; answers the exit status.
int run(const Options& options);

}  // namespace zoda_demo::kit_panels_page
