#include "kit/shell/component_registry/callbacks.h"

#include <vector>

#include "kit/shell/engine/quickjs/shell_runtime.h"

namespace rizi_vivuz::component_registry {

std::expected<void, support::Error> ComponentCallback::invoke_data_with(std::span<const ComponentDataValue> values,
                                                                        zoda::Window& window, zoda::App& app) const {
  zoda::Rc<engine::quickjs::ShellRuntime> strong = runtime.upgrade();
  if (!strong) return std::unexpected(support::Error("component callback runtime has been released"));
  std::vector<engine::quickjs::ComponentDatum> data(values.begin(), values.end());
  auto result = strong->dispatch_component_event(id, data, window, app);
  if (!result) return std::unexpected(std::move(result.error()));
  return {};
}

}  // namespace rizi_vivuz::component_registry
