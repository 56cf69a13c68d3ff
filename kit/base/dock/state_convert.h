// Between pane trees and their saved form. Saving turns each group into a "TabPanel" record of
// its panels' own dumps and each split into a "StackPanel" record; node ids are not saved.
// Loading builds every node afresh (new ids) and asks a `PanelBuilder` for each panel; a bare
// panel is always wrapped in a tab group, nested groups are flattened, and a split found among a
// group's children is built as one panel.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "kit/base/dock/layout/node.h"
#include "kit/base/dock/state.h"

namespace dedo_rive::dock::state_convert {

using layout::NodeId;
using layout::PaneNode;
using layout::PanelId;
using state::PanelInfo;
using state::PanelState;

// What saving asks about live panels. The dock area answers for the panels it holds: for an id
// it does not know, the empty name, false and the default state.
class PanelSource {
 public:
  virtual ~PanelSource() = default;
  virtual std::string panel_name(PanelId panel) const = 0;
  virtual bool is_visible(PanelId panel) const = 0;
  virtual PanelState dump(PanelId panel) const = 0;
};

// What loading asks to create a panel: `info` is always `state.info`. Answers the new panel's id.
class PanelBuilder {
 public:
  virtual ~PanelBuilder() = default;
  virtual PanelId build(const PanelState& state, const PanelInfo& info) = 0;
};

// A group: "TabPanel", its panels' dumps in tab order, `tabs` with its active index. A split:
// "StackPanel", its children, `stack` with each child's size (0.0 for none) and the saved axis
// (0 side by side).
PanelState node_to_state(const PaneNode& node, const PanelSource& source);

// A `stack` record becomes a split (sizes that are positive finite numbers fixed, surplus
// entries ignored; axis 0 side by side, anything else stacked); a `tabs` record a group of
// `collect_tab_panels` of its children with its active index as stored; a `panel` record named
// "TabPanel" an empty group; any other panel a group holding that one built panel.
PaneNode build_node(const PanelState& state, PanelBuilder& builder);

// The panels of a group's child records in order: nested groups flattened, "TabPanel" panel
// records skipped, anything else (a split included) built as one panel.
std::vector<PanelId> collect_tab_panels(std::span<const PanelState> children, PanelBuilder& builder);

}  // namespace dedo_rive::dock::state_convert

namespace dedo_rive::dock {
using state_convert::PanelBuilder;
using state_convert::PanelSource;
}  // namespace dedo_rive::dock
