// Panels for the dock's conversions without a dock area: each built panel keeps the state it was
// built from and dumps exactly that, as a panel nobody can rebuild does. Shared by the dock
// tests, the dock state fuzz target and the dock benchmarks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/base/dock/layout/pane_tree.h"
#include "kit/base/dock/state_convert.h"

namespace dock_fake {

using dedo_rive::dock::PanelBuilder;
using dedo_rive::dock::PanelId;
using dedo_rive::dock::PanelInfo;
using dedo_rive::dock::PanelSource;
using dedo_rive::dock::PanelState;

class FakePanels final : public PanelSource, public PanelBuilder {
 public:
  // Panel ids count up from here, apart from any node id a test is likely to see.
  static constexpr uint64_t kFirstId = 1000;

  PanelId build(const PanelState& state, const PanelInfo&) override {
    states_.push_back(state);
    return PanelId{kFirstId + states_.size() - 1};
  }
  std::string panel_name(PanelId panel) const override {
    const PanelState* s = find(panel);
    return s ? s->panel_name : std::string();
  }
  bool is_visible(PanelId panel) const override { return find(panel) != nullptr; }
  PanelState dump(PanelId panel) const override {
    const PanelState* s = find(panel);
    return s ? *s : PanelState();
  }

  // Every state built so far, in the order of the builds.
  const std::vector<PanelState>& built() const { return states_; }
  void clear() { states_.clear(); }

 private:
  const PanelState* find(PanelId panel) const {
    uint64_t n = static_cast<uint64_t>(panel);
    if (n < kFirstId || n - kFirstId >= states_.size()) return nullptr;
    return &states_[n - kFirstId];
  }
  std::vector<PanelState> states_;
};

// Loads every region of `state` with `panels` as the builder (the centre without root collapse,
// the docks with it; each tree normalised) and saves it again with `panels` as the source, as a
// dock area's load and dump do. `trees`, when given, receives the loaded trees in the order
// centre, left, right, bottom.
inline dedo_rive::dock::DockAreaState load_and_save(const dedo_rive::dock::DockAreaState& state, FakePanels& panels,
                                                    std::vector<dedo_rive::dock::PaneTree>* trees = nullptr) {
  using dedo_rive::dock::DockState;
  using dedo_rive::dock::PaneTree;
  using dedo_rive::dock::state_convert::node_to_state;
  dedo_rive::dock::DockAreaState out;
  out.version = state.version;
  PaneTree centre = PaneTree::from_state(state.center, false, panels);
  out.center = node_to_state(centre.root, panels);
  if (trees) trees->push_back(std::move(centre));
  auto dock = [&](const std::optional<DockState>& in, std::optional<DockState>& saved) {
    if (!in) return;
    PaneTree tree = PaneTree::from_state(in->panel, true, panels);
    saved = DockState{node_to_state(tree.root, panels), in->placement, in->size, in->open};
    if (trees) trees->push_back(std::move(tree));
  };
  dock(state.left_dock, out.left_dock);
  dock(state.right_dock, out.right_dock);
  dock(state.bottom_dock, out.bottom_dock);
  return out;
}

}  // namespace dock_fake
