/*
 * Works out how many pixels, and then how many grid cells, one pane has by walking its layout tree
 * from the outside in. The walk starts from the size the tab's block had in the last drawn frame,
 * so there is no answer until that block has been drawn. On the way down, borders, padding, stack
 * headers, gaps and the pane frame are taken off, and rows and columns split what is left among
 * their shown children. Nothing is cached; each call computes the answer again from the window,
 * the tree and the zoom.
 */
#include "src/window/pane_size.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "src/settings/effective.h"
#include "src/terminal/grid.h"
#include "src/window/internal.h"
#include "src/window/window.h"

namespace mirvo_app::window {

namespace {

using layout::Node;

// The smallest weight sum a share is divided by, so that weights of 0 share nothing instead of
// dividing by zero.
constexpr float least_weight = 1.0f / 8388608.0f;  // 2^-23

float line_width(const std::optional<layout::Line>& line) { return line ? line->width : 0; }

// Widths for one side, before zoom; shrink_by_insets doubles and scales them.
struct PaneInsets {
  float horizontal = 0;
  float vertical = 0;
};

// A node's border (its focus border while it is on the focus path) plus its padding, per side.
PaneInsets pane_insets(const Node& node, const std::set<std::string>& focus_path) {
  float border = line_width(node.border);
  // The focus border replaces the plain one and is not added to it: with a border of 1 and a focus
  // border of 3, a node on the path loses 3 per side. A node without a focus border keeps its
  // plain width.
  if (node.focus && node.focus->border && focus_path.contains(node.id)) border = node.focus->border->width;
  PaneInsets insets{border, border};
  if (node.padding) {
    insets.horizontal += node.padding->horizontal;
    insets.vertical += node.padding->vertical;
  }
  return insets;
}

void shrink_by_insets(const Node& node, const std::set<std::string>& focus_path, float zoom, float& width,
                      float& height) {
  const PaneInsets insets = pane_insets(node, focus_path);
  // Stops at 0, so nested insets in a tiny window never pass a negative size on: 10 px with an
  // inset of 4 at zoom 2 would be -6 and becomes 0.
  width = std::max(width - 2 * zoom * insets.horizontal, 0.0f);
  height = std::max(height - 2 * zoom * insets.vertical, 0.0f);
}

// The child a stack shows: its `active` child unless that is hidden or missing, else its first
// child that is not hidden.
const Node* shown_stack_child(const Node& stack) {
  if (stack.kind.active)
    for (const Node& child : stack.children())
      if (!child.hidden && child.id == *stack.kind.active) return &child;
  for (const Node& child : stack.children())
    if (!child.hidden) return &child;
  return nullptr;
}

// The main-axis sizes of the shown children of a row or column sharing `free` px: fixed sizes
// first (a maximum below the minimum wins), then the rest by weight in passes that freeze the
// children their bounds clamp, until no share moves (a minimum above the maximum wins). Space a
// child gives up by hitting its maximum is not handed to the others.
std::vector<float> share_main_axis(const std::vector<const Node*>& children, float free, float zoom) {
  constexpr float unbounded = std::numeric_limits<float>::infinity();
  std::vector<float> sizes(children.size(), 0.0f);
  std::vector<size_t> flexible;
  std::vector<float> weights(children.size(), 1.0f);
  for (size_t i = 0; i < children.size(); ++i) {
    const Node& child = *children[i];
    const float min = zoom * child.min.value_or(0);
    const float max = child.max ? zoom * *child.max : unbounded;
    if (child.size && child.size->is_px()) {
      sizes[i] = std::min(std::max(zoom * child.size->value, min), max);
      // May drop below 0 when fixed children ask for more than there is; the flexible ones then
      // share 0 and get only their minimums.
      free -= sizes[i];
    } else {
      if (child.size) weights[i] = child.size->value;
      flexible.push_back(i);
    }
  }
  if (flexible.empty()) return sizes;

  auto weight_sum = [&] {
    float sum = 0;
    for (size_t i : flexible) sum += weights[i];
    return std::max(sum, least_weight);
  };
  // The starting weights and space cap each later pass, which is what keeps space given up at a
  // maximum from reaching the others. With 300 px, three weights of 1 and a maximum of 50 on the
  // first, pass one offers 100 each and freezes the first at 50; 250 remain, but the cap is 300 *
  // 2 / 3 = 200, so the others stay at 100.
  const float first_weights = weight_sum();
  const float first_free = std::max(free, 0.0f);
  std::vector<float> clamped_by(children.size(), 0.0f);
  while (!flexible.empty()) {
    const float total = weight_sum();
    const float room = std::min(std::max(free, 0.0f), first_free * total / first_weights);
    float moved = 0;
    for (size_t i : flexible) {
      const Node& child = *children[i];
      const float share = room * weights[i] / total;
      const float max = child.max ? zoom * *child.max : unbounded;
      sizes[i] = std::max(std::min(share, max), zoom * child.min.value_or(0));
      clamped_by[i] = sizes[i] - share;
      moved += clamped_by[i];
    }
    if (moved == 0) break;
    std::erase_if(flexible, [&](size_t i) {
      // Only the side that outweighs the other freezes, as the next pass changes the remaining
      // shares. With 300 px, three weights of 1 and a minimum of 200 on the first, moved is +100:
      // the first freezes at 200 and the others get 50 each. A nonzero sum has at least one child
      // of its sign, so every pass shortens the list and the loop ends.
      const bool frozen = moved > 0 ? clamped_by[i] > 0 : clamped_by[i] < 0;
      if (frozen) free -= sizes[i];
      return frozen;
    });
  }
  return sizes;
}

}  // namespace

std::optional<PaneArea> pane_size(const layout::Node& root, std::string_view pane, const layout::PaneFrame* frame,
                                  const std::set<std::string>& focus_path, float width, float height, float zoom) {
  if (root.hidden) return std::nullopt;
  shrink_by_insets(root, focus_path, zoom, width, height);
  const Node* node = &root;
  // Nested stacks are unwrapped here without recursion, so each shown child's insets must be taken
  // off in the loop. A pane in a child that is not shown yields none.
  while (node->is_stack()) {
    const Node* shown = shown_stack_child(*node);
    if (!shown) return std::nullopt;
    if (node->kind.header) height = std::max(height - zoom * node->kind.header->height.value_or(30), 0.0f);
    node = shown;
    shrink_by_insets(*node, focus_path, zoom, width, height);
  }

  if (node->is_block()) {
    if (node->id != pane) return std::nullopt;
    if (frame && model::is_pane(*node)) {
      float border = 0;
      if (frame->focus && focus_path.contains(node->id)) border = frame->focus->width;
      else border = line_width(frame->border);
      float header = 0;
      // A header revealed on hover takes no height from the terminal.
      if (frame->header && frame->header->reveal.value_or("") != "hover") header = frame->header->height.value_or(30);
      width = std::max(width - 2 * zoom * border, 0.0f);
      height = std::max(height - 2 * zoom * border - zoom * header, 0.0f);
    }
    return PaneArea{width, height};
  }

  std::vector<const Node*> shown;
  for (const Node& child : node->children())
    if (!child.hidden) shown.push_back(&child);
  const bool row = node->kind.type == layout::Kind::Type::Row;
  // A gap set on the node wins over the frame's, even when it is 0.
  const float gap = node->gap ? *node->gap : frame ? frame->gap.value_or(0) : 0;
  float free = row ? width : height;
  // Three shown children have two separators: gap 4 and divider 1 at zoom 2 take 20 px. Without
  // the check for empty, the unsigned size() - 1 would wrap around to a huge count.
  if (!shown.empty()) free -= zoom * (gap + line_width(node->divider)) * float(shown.size() - 1);
  const std::vector<float> sizes = share_main_axis(shown, free, zoom);
  for (size_t i = 0; i < shown.size(); ++i) {
    std::optional<PaneArea> found = row ? pane_size(*shown[i], pane, frame, focus_path, sizes[i], height, zoom)
                                        : pane_size(*shown[i], pane, frame, focus_path, width, sizes[i], zoom);
    if (found) return found;
  }
  return std::nullopt;
}

std::optional<ContextArea> context_area(const AppWindow& window) {
  const Node* block = first_visible_block(window.layout, [](const Node& n) { return block_tab(n) != nullptr; });
  if (!block) return std::nullopt;
  auto drawn = window.geometry.find(block->id);
  // Written as a negated comparison so that NaN is rejected along with zero and negative sizes.
  if (drawn == window.geometry.end() || !(drawn->second.width > 0) || !(drawn->second.height > 0))
    return std::nullopt;
  return ContextArea{block, drawn->second.width, drawn->second.height};
}

std::optional<GridSize> displayed_size(const AppWindow& window, const layout::Node& root, size_t panes,
                                       std::string_view pane, const std::set<std::string>& focus_path,
                                       float cell_width, float cell_height) {
  const std::optional<ContextArea> area = context_area(window);
  if (!area) return std::nullopt;
  const layout::Content::Context* tab = block_tab(*area->block);
  const layout::PaneFrame* frame = nullptr;
  // A single pane is framed only when the tab's pane settings have `lone` set.
  if (tab && tab->pane && (panes > 1 || tab->pane->lone)) frame = &*tab->pane;
  const float zoom = settings::zoom();
  float width = area->width;
  float height = area->height;
  // The block lies outside the tab's tree, so pane_size would not take off its padding.
  if (const std::optional<layout::Padding>& padding = area->block->padding) {
    width = std::max(width - 2 * zoom * padding->horizontal, 0.0f);
    height = std::max(height - 2 * zoom * padding->vertical, 0.0f);
  }
  const std::optional<PaneArea> size = pane_size(root, pane, frame, focus_path, width, height, zoom);
  if (!size) return std::nullopt;
  const terminal::GridSize grid = terminal::grid_size(size->width, size->height, cell_width, cell_height);
  return GridSize{grid.cols, grid.rows};
}

std::optional<GridSize> initial_size(const AppWindow& window, const layout::Node& root, std::string_view pane,
                                     float cell_width, float cell_height) {
  const std::optional<std::vector<std::string>> path = root.path_to(pane);
  if (!path) return std::nullopt;
  const std::set<std::string> focus_path(path->begin(), path->end());
  // The count includes the new pane: splitting a lone pane passes 2, so the frame applies even
  // without `lone`.
  return displayed_size(window, root, root.panes().size(), pane, focus_path, cell_width, cell_height);
}

}  // namespace mirvo_app::window
