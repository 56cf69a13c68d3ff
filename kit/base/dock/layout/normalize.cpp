// Normalisation: after every edit the tree goes back to its canonical shape. Each pass
// normalises the root (children before their parent), then lets a dock's root collapse into its
// only child; passes repeat until one changes nothing.
#include <iterator>
#include <string>
#include <utility>

#include "kit/base/dock/layout/pane_tree.h"
#include "kit/base/dock/layout/tree_internal.h"
#include "support/log.h"

namespace dedo_rive::dock::layout {

namespace {

constexpr int kMaxNormalizePasses = 64;
constexpr std::string_view kNormalizeTarget = "dedo_rive::dock::layout::normalize";

bool normalize_node(PaneNode& node);

// Drops empty children with their size entries, keeping the order of the rest.
bool drop_empty_children(Split& split) {
  size_t kept = 0;
  for (size_t i = 0; i < split.children.size(); ++i) {
    if (split.children[i].is_empty()) continue;
    if (kept != i) {
      split.children[kept] = std::move(split.children[i]);
      split.sizes[kept] = split.sizes[i];
    }
    ++kept;
  }
  if (kept == split.children.size()) return false;
  split.children.erase(split.children.begin() + static_cast<std::ptrdiff_t>(kept), split.children.end());
  split.sizes.erase(split.sizes.begin() + static_cast<std::ptrdiff_t>(kept), split.sizes.end());
  return true;
}

// A child split with one child gives way to that grandchild, which keeps its id and the slot's
// size.
bool lift_single_children(Split& split) {
  bool changed = false;
  for (PaneNode& child : split.children) {
    Split* inner = child.as_split();
    if (!inner || inner->children.size() != 1) continue;
    PaneNode grandchild = std::move(inner->children.front());
    child = std::move(grandchild);
    changed = true;
  }
  return changed;
}

// A child split of the same axis is spliced into this one. When the slot has a size and every
// inner size is known, the inner sizes are scaled to fill the slot; otherwise they are kept.
bool merge_same_axis(Split& split) {
  bool changed = false;
  for (size_t i = 0; i < split.children.size();) {
    Split* inner = split.children[i].as_split();
    if (!inner || inner->axis != split.axis) {
      ++i;
      continue;
    }
    std::vector<PaneNode> children = std::move(inner->children);
    std::vector<std::optional<float>> sizes = std::move(inner->sizes);
    if (std::optional<float> slot = split.sizes[i]) {
      float sum = 0;
      bool all_known = true;
      for (const std::optional<float>& size : sizes) {
        if (!size) {
          all_known = false;
          break;
        }
        sum += *size;
      }
      if (all_known && sum > 0)
        for (std::optional<float>& size : sizes) size = *slot / sum * *size;
    }
    auto at = static_cast<std::ptrdiff_t>(i);
    split.children.erase(split.children.begin() + at);
    split.children.insert(split.children.begin() + at, std::make_move_iterator(children.begin()),
                          std::make_move_iterator(children.end()));
    split.sizes.erase(split.sizes.begin() + at);
    split.sizes.insert(split.sizes.begin() + at, sizes.begin(), sizes.end());
    i += children.size();  // the spliced children are not examined again in this pass
    changed = true;
  }
  return changed;
}

bool normalize_node(PaneNode& node) {
  if (Tabs* group = node.as_tabs()) {
    size_t last = group->panels.empty() ? 0 : group->panels.size() - 1;
    if (group->active_ix <= last) return false;
    group->active_ix = last;
    return true;
  }
  Split& split = *node.as_split();
  check_sizes(split);
  bool changed = false;
  for (PaneNode& child : split.children) changed |= normalize_node(child);
  changed |= drop_empty_children(split);
  changed |= lift_single_children(split);
  changed |= merge_same_axis(split);
  return changed;
}

bool collapse_root(PaneTree& tree) {
  if (!tree.allow_root_collapse) return false;
  Split* split = tree.root.as_split();
  if (!split || split->children.size() != 1) return false;
  PaneNode only = std::move(split->children.front());
  tree.root = std::move(only);
  return true;
}

bool run_normalize_passes(PaneTree& tree) {
  bool any = false;
  for (int pass = 0; pass < kMaxNormalizePasses; ++pass) {
    bool changed = normalize_node(tree.root);
    changed |= collapse_root(tree);
    if (!changed) return any;
    any = true;
  }
  support::log::emit(support::log::Level::Warn, kNormalizeTarget,
                     "PaneTree::normalize exhausted " + std::to_string(kMaxNormalizePasses) +
                         " passes without reaching a fixpoint; the tree may still contain an empty container, a "
                         "single-child split, same-axis split nesting, or an unclamped Tabs active_ix",
                     {{"passes", std::to_string(kMaxNormalizePasses)}});
  return any;
}

}  // namespace

bool PaneTree::normalize_reporting() { return run_normalize_passes(*this); }

}  // namespace dedo_rive::dock::layout
