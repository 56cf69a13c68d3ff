// `PlaceholderPanel`: what a layout shows for a saved panel that nobody could rebuild. It draws
// nothing, says it is "InvalidPanel", and dumps exactly the state it was made from, so that
// saving the layout again loses nothing. UI thread only.
#pragma once

#include <string>

#include "kit/base/dock/panel.h"
#include "zoda/element/any_element.h"

namespace dedo_rive::dock::placeholder_panel {

using panel::PanelHandle;
using state::PanelState;
using zoda::App;
using zoda::Context;
using zoda::Window;

inline constexpr std::string_view kInvalidPanelName = "InvalidPanel";

struct PlaceholderPanel : panel::Panel {
  PanelState state;  // never changes
  zoda::FocusHandle focus_handle_;

  // A new placeholder entity for a copy of `state`, with a fresh focus handle, as a panel handle.
  static PanelHandle build(const PanelState& state, App& app);

  std::string panel_name(const App&) const { return std::string(kInvalidPanelName); }
  PanelState dump(const App&) const { return state; }
  zoda::FocusHandle focus_handle(const App&) const { return focus_handle_; }
  zoda::AnyElement render(Window& window, Context<PlaceholderPanel>& cx);
};

}  // namespace dedo_rive::dock::placeholder_panel

namespace dedo_rive::dock {
using placeholder_panel::PlaceholderPanel;
}
