// Pane dragging: which panes may move, the grip strips, the drag from a grip press to its drop.
#include "src/window/pane_drag.h"

#include <algorithm>
#include <ranges>
#include <utility>
#include <vector>

#include "src/settings/effective.h"
#include "src/window/window.h"

namespace mirvo_app::window {

std::optional<bool> inherited_movable(const layout::Node& root, std::string_view id) {
  const auto path = root.path_to(id);
  if (!path) return std::nullopt;
  // Walked from the node back up to the root, so the first value found is the closest one. An
  // explicit false ends the search just as true does, and only an unset node passes the question
  // to its parent.
  for (const std::string& step : std::views::reverse(*path))
    if (const layout::Node* node = root.find(step); node && node->movable) return node->movable;
  return std::nullopt;
}

namespace pane_drag {

float strip_height(std::optional<float> header) { return header ? std::max(*header, grip_strip) : grip_strip; }

// Distances are fractions of the pane's own size, not pixels: in a 400 by 200 pane, a point 40
// from the left (0.1) and 30 from the bottom (0.15) lands on Left. Width and height must not be
// zero; pane_target checks this before calling.
DropZone zone_at(const Rect& pane, Point at) {
  const float a = (at.x - pane.x) / pane.width;
  const float b = (at.y - pane.y) / pane.height;
  DropZone zone = DropZone::Left;
  float distance = a;
  if (1 - a < distance) zone = DropZone::Right, distance = 1 - a;
  if (b < distance) zone = DropZone::Top, distance = b;
  if (1 - b < distance) zone = DropZone::Bottom, distance = 1 - b;
  return distance < 0.25f ? zone : DropZone::Centre;
}

}  // namespace pane_drag

bool AppWindow::pane_movable(std::string_view pane) const {
  const model::Tab* tab = model.active_tab();
  if (!tab || tab->zoomed || tab->root.panes().size() < 2) return false;
  const layout::Node* node = tab->root.find(pane);
  if (!node || !model::is_pane(*node)) return false;
  std::optional<bool> movable = inherited_movable(tab->root, pane);
  // With nothing set inside the tab, the window's layout decides, through the first visible block
  // that holds Context content. If that is silent too, the pane may move.
  if (!movable)
    for (const layout::Node* block : layout.visible_blocks())
      if (std::holds_alternative<layout::Content::Context>(block->kind.content.value)) {
        movable = inherited_movable(layout, block->id);
        break;
      }
  return movable.value_or(true);
}

bool AppWindow::grip_strip(std::string_view pane, std::optional<float> header) const {
  // Noted before the movable check, so pane_hover has a height for a pane whose grip isn't shown.
  grip_heights[std::string(pane)] = pane_drag::strip_height(header);
  if (!pane_movable(pane)) return false;
  return grip_hover == pane || (pane_drag_state && pane_drag_state->pane == pane);
}

void AppWindow::pane_hover(Point at) {
  std::optional<std::string> over;
  if (const model::Tab* tab = model.active_tab()) {
    const layout::Node* root = tab->zoomed ? tab->root.find(*tab->zoomed) : nullptr;
    const std::vector<const layout::Node*> blocks = (root ? *root : tab->root).visible_blocks();
    std::vector<settings::GripPane> panes;
    panes.reserve(blocks.size());
    for (const layout::Node* block : blocks) {
      settings::GripPane p;
      if (auto bounds = drawn(block->id)) p.bounds = {bounds->x, bounds->y, bounds->width, bounds->height};
      p.movable = p.bounds && pane_movable(block->id);
      if (auto height = grip_heights.find(block->id); height != grip_heights.end()) p.header_height = height->second;
      // Every block gets an entry, even one not drawn, because the index grip_under returns is
      // used on `blocks` as well.
      panes.push_back(p);
    }
    if (auto index = settings::grip_under(panes, at.x, at.y, settings::zoom())) over = blocks[*index]->id;
  }
  if (over == grip_hover) return;
  grip_hover = std::move(over);
  redraw();
}

void AppWindow::pane_press(std::string_view pane, Point at) {
  if (!pane_movable(pane)) return;
  // pane_movable has already established that there is an active tab.
  pane_drag_state = PaneDrag{std::string(pane), model.active_tab()->id, std::nullopt, PointerTrack::at(at)};
  redraw();
}

void AppWindow::pane_move(bool left_button, Point at) {
  if (!pane_drag_state) return;
  // A move without the left button means the release went unnoticed here, so the drag ends without
  // a drop.
  if (!left_button) {
    pane_drag_state.reset();
    redraw();
    return;
  }
  if (!pane_drag_state->track.follow(at, pane_drag::drag_threshold * settings::zoom())) return;
  pane_drag_state->target = pane_target(at);
  redraw();
}

std::optional<PaneTarget> AppWindow::pane_target(Point at) const {
  const model::Tab* tab = model.active_tab();
  if (!pane_drag_state || !tab || tab->id != pane_drag_state->tab || tab->zoomed) return std::nullopt;
  for (const layout::Node* block : tab->root.visible_blocks()) {
    if (!model::is_pane(*block) || block->id == pane_drag_state->pane) continue;
    const auto bounds = drawn(block->id);
    // Besides missing the point, an empty rectangle is refused because zone_at divides by its
    // size.
    if (!bounds || !(bounds->width > 0) || !(bounds->height > 0) || !contains(*bounds, at)) continue;
    return PaneTarget{block->id, pane_drag::zone_at(*bounds, at)};
  }
  return std::nullopt;
}

bool AppWindow::pane_release(Point at) {
  // Must come before the state is cleared: pane_target reads the drag and finds nothing without
  // it.
  const std::optional<PaneTarget> target = pane_target(at);
  if (!pane_drag_state) return false;
  const PaneDrag drag = *std::exchange(pane_drag_state, std::nullopt);
  if (drag.track.moved) {
    // Asked again because the answer may have changed since the press.
    if (target && pane_movable(drag.pane)) {
      std::optional<layout::Edge> edge;
      // The cast relies on DropZone listing its edges in layout::Edge order; Centre has no
      // counterpart and leaves the edge empty.
      if (target->zone != DropZone::Centre) edge = layout::Edge(target->zone);
      if (model.move_pane(drag.pane, target->pane, edge)) sync();
    }
    refocus_later();
  }
  redraw();
  return true;
}

// Returns whether there was a drag to cancel; no pane is moved.
bool AppWindow::cancel_pane_drag() {
  if (!pane_drag_state) return false;
  pane_drag_state.reset();
  redraw();
  return true;
}

}  // namespace mirvo_app::window
