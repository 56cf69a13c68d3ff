// The controls tests' page: a headless 400 x 300 window whose page div logs every left press
// that reaches it ("ancestor"), holding an 80 x 30 slot at (20, 20) for the control the test
// builds. The accessibility bridge is active from the start; `tree` reads what it was last told.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../overlay/overlay_window.h"
#include "zoda/accessibility/tree.h"
#include "zoda/elements/div_element.h"
#include "zoda/platform/input.h"

namespace kit_controls_test {

using zoda::AnyElement;
using zoda::App;
using zoda::Window;
using zoda::accessibility::Node;
using zoda::accessibility::NodeId;
using Lines = std::vector<std::string>;

// The slot's middle, where presses go.
inline constexpr float kSlotX = 20, kSlotY = 20, kSlotW = 80, kSlotH = 30;
inline constexpr float kMidX = kSlotX + kSlotW / 2, kMidY = kSlotY + kSlotH / 2;

struct ControlPage : kit_overlay_test::OverlayWindow {
  using Build = zoda::Callback<AnyElement(Lines& log)>;

  Lines log;
  // The control in the slot; nothing while unset.
  std::optional<Build> control;
  // What the accessibility bridge was told, applied in order.
  std::map<NodeId, Node> nodes;
  NodeId a11y_focus = zoda::accessibility::ROOT_NODE_ID;
  size_t applied = 0;

  void show() {
    open_sized([this](Window&, App&) { return page(); });
    apply(t.platform_window(*handle).simulate_a11y_activation());
    t.run_until_parked();
    draw();
  }
  // Shows `build` in the slot from the next frame on.
  template <class F>
  void set(F build) {
    control = Build(std::move(build));
    (void)redraw();
  }

  AnyElement page() {
    zoda::element::Stateful<zoda::Div> root = zoda::div().id("page");
    root.size_full();
    root.interactivity().on_mouse_down(zoda::MouseButton::Left,
                                       [this](const zoda::MouseDownEvent&, Window&, App&) { log.push_back("ancestor"); });
    zoda::Div slot = kit_overlay_test::box(kSlotW, kSlotH, kSlotX, kSlotY);
    if (control) slot.children_list().emplace_back((*control)(log));
    root.children_list().emplace_back(zoda::element::into_any_element(std::move(slot)));
    return zoda::element::into_any_element(std::move(root));
  }

  void send(zoda::PlatformInput input) {
    (void)t.platform_window(*handle).simulate_input(std::move(input));
    t.run_until_parked();
    draw();
  }
  void move_to(float x, float y) { send(zoda::MouseMoveEvent{kit_overlay_test::at(x, y), std::nullopt, {}}); }
  void mouse_down(float x, float y) {
    send(zoda::MouseDownEvent{zoda::MouseButton::Left, kit_overlay_test::at(x, y), {}, 1, false});
  }
  void mouse_up(float x, float y) {
    send(zoda::MouseUpEvent{zoda::MouseButton::Left, kit_overlay_test::at(x, y), {}, 1});
  }
  // A left click in the slot's middle; answers what it logged.
  Lines click() {
    move_to(kMidX, kMidY);
    mouse_down(kMidX, kMidY);
    mouse_up(kMidX, kMidY);
    return std::exchange(log, {});
  }

  std::optional<zoda::FocusId> focused() {
    std::optional<zoda::FocusId> id;
    in_window([&](Window& window, App&) { id = window.focused_id(); });
    return id;
  }
  // Tab navigation's next stop, then a frame.
  void focus_next() {
    in_window([](Window& window, App& app) { window.focus_next(app); });
    t.run_until_parked();
    draw();
  }
  void blur() {
    in_window([](Window& window, App&) { window.blur(); });
    t.run_until_parked();
    draw();
  }

  // The nodes reachable from the window's root in what the bridge was told.
  std::vector<std::pair<NodeId, const Node*>> tree() {
    auto& updates = t.platform_window(*handle).a11y_updates();
    for (; applied < updates.size(); ++applied) apply(std::move(updates[applied]));
    std::vector<std::pair<NodeId, const Node*>> out;
    std::vector<NodeId> pending{zoda::accessibility::ROOT_NODE_ID};
    while (!pending.empty()) {
      NodeId id = pending.back();
      pending.pop_back();
      auto found = nodes.find(id);
      if (found == nodes.end()) continue;
      out.emplace_back(id, &found->second);
      pending.insert(pending.end(), found->second.children.begin(), found->second.children.end());
    }
    return out;
  }
  // The node carrying `label`, if the tree has one.
  std::optional<std::pair<NodeId, Node>> labelled(std::string_view label) {
    for (const auto& [id, node] : tree())
      if (node->label == label) return std::pair<NodeId, Node>(id, *node);
    return std::nullopt;
  }
  std::optional<Node> with_role(zoda::accessibility::Role role) {
    for (const auto& [id, node] : tree())
      if (node->role == role) return *node;
    return std::nullopt;
  }

 private:
  void apply(zoda::Box box) {
    if (!box.is<zoda::accessibility::TreeUpdate>()) return;
    auto& update = box.downcast<zoda::accessibility::TreeUpdate>();
    for (auto& [id, node] : update.nodes) nodes[id] = std::move(node);
    a11y_focus = update.focus;
  }
};

// A change callback that logs the value it is told.
inline zoda::Callback<void(bool, Window&, App&)> reporter(Lines& log) {
  return [&log](bool value, Window&, App&) { log.push_back(value ? "true" : "false"); };
}

}  // namespace kit_controls_test
