// Panels for the dock's conversions without a dock area: each built panel keeps the state it was
// built from and dumps exactly that, as a panel nobody can rebuild does. Shared by the dock
// tests, the dock state fuzz target and the dock benchmarks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

}  // namespace dock_fake
