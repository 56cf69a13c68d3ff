// The size a pane's terminal gets, computed from the tab's layout tree and the size at which the
// last frame drew the block that shows the tab, by the same rules the layout drawing and the pane
// frames follow. A terminal started with it needs no resize when it is first shown.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "src/layout/node.h"
#include "src/window/ports.h"

namespace mirvo_app::window {

class AppWindow;

struct PaneArea {
  float width = 0;
  float height = 0;
  friend bool operator==(const PaneArea&, const PaneArea&) = default;
};

// The terminal area of pane `pane` under `node` drawn in `width` x `height` px at `zoom`, with
// the pane frame in effect (none: unframed) and the ids of the focus path; none when the pane is
// not drawn from there.
std::optional<PaneArea> pane_size(const layout::Node& node, std::string_view pane, const layout::PaneFrame* frame,
                                  const std::set<std::string>& focus_path, float width, float height, float zoom);

// The first visible block that shows a tab, with its size in the last frame; none before it was
// drawn with a width and a height.
struct ContextArea {
  const layout::Node* block = nullptr;
  float width = 0;
  float height = 0;
};
std::optional<ContextArea> context_area(const AppWindow& window);

// The grid pane `pane` gets when `root` (a tab's tree of `panes` pane leaves, or its enlarged
// pane) is shown with that focus path, with cells of that size in px.
std::optional<GridSize> displayed_size(const AppWindow& window, const layout::Node& root, size_t panes,
                                       std::string_view pane, const std::set<std::string>& focus_path,
                                       float cell_width, float cell_height);
// The grid a new pane gets in a tab tree that already holds it, as if it were focused.
std::optional<GridSize> initial_size(const AppWindow& window, const layout::Node& root, std::string_view pane,
                                     float cell_width, float cell_height);

}  // namespace mirvo_app::window
