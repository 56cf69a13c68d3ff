// The display parts' window: the overlay tests' 400 x 300 headless window with an assistive
// client listening, so every drawn frame hands the platform the whole accessibility tree, and
// helpers that find nodes in the latest one.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "../overlay/overlay_window.h"
#include "zoda/accessibility/node.h"
#include "zoda/accessibility/tree.h"
#include "zoda/base/box.h"

namespace kit_display_test {

using zoda::accessibility::Node;
using zoda::accessibility::Role;
using zoda::accessibility::TreeUpdate;

struct DisplayWindow : kit_overlay_test::OverlayWindow {
  // Opens the window with `build` as its root view's render, then starts listening.
  template <class F>
  void show(F build) {
    open_sized(std::move(build));
    (void)t.platform_window(*handle).simulate_a11y_activation();
    t.run_until_parked();
    draw();
  }
  // Renders every view again and draws.
  void again() {
    in_window([](zoda::Window& window, zoda::App&) { window.refresh(); });
    draw();
  }
  // The tree of the latest frame.
  const TreeUpdate& tree() {
    std::vector<zoda::Box>& updates = t.platform_window(*handle).a11y_updates();
    if (updates.empty()) ADD_FAILURE() << "no accessibility tree was drawn";
    static const TreeUpdate kNone;
    return updates.empty() ? kNone : updates.back().downcast<TreeUpdate>();
  }
  // Every node of `role` in the latest tree, in tree order.
  std::vector<Node> with_role(Role role) {
    std::vector<Node> found;
    for (const auto& [id, node] : tree().nodes)
      if (node.role == role) found.push_back(node);
    return found;
  }
  // The one node labelled `label`, if there is exactly one.
  std::optional<Node> labelled(std::string_view label) {
    std::optional<Node> found;
    size_t count = 0;
    for (const auto& [id, node] : tree().nodes)
      if (node.label && *node.label == label) found = node, ++count;
    if (count > 1) ADD_FAILURE() << count << " nodes are labelled " << label;
    return count == 1 ? found : std::nullopt;
  }
  // The roles of the children of the node labelled `label`, in order.
  std::vector<Role> child_roles(std::string_view label) {
    std::vector<Role> roles;
    std::optional<Node> parent = labelled(label);
    if (!parent) return roles;
    for (zoda::accessibility::NodeId child : parent->children)
      for (const auto& [id, node] : tree().nodes)
        if (id == child) roles.push_back(node.role);
    return roles;
  }
};

}  // namespace kit_display_test
