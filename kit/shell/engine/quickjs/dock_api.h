// The dock interface of scripts: `DockArea.new`, the area's queries and immediate changes, its
// layout events, releasing it, and the three edits (add a panel, remove one, load a saved
// layout) that are checked at the call and applied once the call has returned, in order, with
// the other queued nested-view operations.
#pragma once

#include <quickjs.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kit/base/dock/state.h"
#include "kit/shell/engine/quickjs/engine_error.h"
#include "kit/shell/engine/quickjs/nested_views.h"
#include "support/json.h"

namespace rizi_vivuz::engine::quickjs::dock_api {

// The twenty natives of the area and of `DockArea` (`__dock_area_new` ... `__dock_release`).
EngineResult<void> install(JSContext* ctx);
// `__dock_area_element` and `__dock_content`, which push description nodes.
EngineResult<void> install_elements(JSContext* ctx);

// What `add_panel` takes besides the view.
struct PanelOptions {
  std::string name;
  std::string placement = "center";
  std::optional<float> size;
  bool closable = true;
  bool zoomable = true;
  bool visible = true;
};

// The queued edits.
struct LoadEdit final : DockEdit {
  dedo_rive::dock::state::DockAreaState state;
  Result<void> apply(ShellRuntime& runtime, uint64_t dock, zoda::Window& window, zoda::App& app) override;
};
struct AddPanelEdit final : DockEdit {
  std::string qualified_name;
  PanelOptions options;
  uint32_t view_token = 0;
  Result<void> apply(ShellRuntime& runtime, uint64_t dock, zoda::Window& window, zoda::App& app) override;
};
struct RemovePanelEdit final : DockEdit {
  uint64_t panel = 0;
  Result<void> apply(ShellRuntime& runtime, uint64_t dock, zoda::Window& window, zoda::App& app) override;
};

// A JSON value as a script value: numbers that are 32-bit integers as such, members in order.
EngineResult<JSValue> to_js(JSContext* ctx, const support::json::Value& value);

}  // namespace rizi_vivuz::engine::quickjs::dock_api
