// The panel registry: an application global from panel name to the factory that rebuilds such a
// panel from its saved state. Loading a dock layout asks it for every saved panel; a name nobody
// registered, or a factory that cannot use the state, gets none, and the loader falls back.
//
//   register_panel(cx, "Terminal", zoda::make_rc<PanelFactoryFn>(
//       [](PanelBuildArgs args, Window& window, App& app) -> std::optional<PanelHandle> { ... }));
//
// Registering a name again replaces its factory (a reloaded script class takes over that way).
// A factory runs on its own reference, so it may register further panels; it runs while the
// dock area is being updated, so it must not read or update the dock area it is given (that
// would be a second lease) but may keep the handle. UI thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "kit/base/dock/panel.h"
#include "zoda/base/callback.h"
#include "zoda/base/rc.h"

namespace dedo_rive::dock::dock_area {
class DockArea;
}

namespace dedo_rive::dock::registry {

using panel::PanelHandle;
using state::PanelInfo;
using state::PanelState;
using zoda::App;
using zoda::Window;

// What a factory builds from; the state and its info are borrowed for the call.
struct PanelBuildArgs {
  zoda::WeakEntity<dock_area::DockArea> dock_area;
  const PanelState& state;
  const PanelInfo& info;  // `state.info`; its `panel` variant holds the panel's own data
};

using PanelFactoryFn = zoda::Callback<std::optional<PanelHandle>(PanelBuildArgs args, Window& window, App& app)>;
using PanelFactory = zoda::Rc<PanelFactoryFn>;

struct PanelRegistry {
  std::unordered_map<std::string, PanelFactory> factories;

  // Installs an empty registry unless one is installed.
  static void init(App& app);
  // The installed registry (fatal when none is).
  static PanelRegistry& global_mut(App& app);
  // The factory's answer for `name`, none when nothing is registered under it. The registry
  // must be installed.
  static std::optional<PanelHandle> build_panel(std::string_view name, PanelBuildArgs args, Window& window, App& app);
};

// Installs the registry when needed and stores `factory` under `name`, replacing any.
void register_panel(App& app, std::string_view name, PanelFactory factory);

}  // namespace dedo_rive::dock::registry

namespace dedo_rive::dock {
using registry::PanelBuildArgs;
using registry::PanelFactory;
using registry::PanelFactoryFn;
using registry::PanelRegistry;
using registry::register_panel;
}  // namespace dedo_rive::dock
