/*
 * Forwards calls from components to script functions by callback id. Each call first turns the
 * weak runtime handle into a strong one, fails with a fixed text if the runtime has gone, and
 * otherwise hands the values to the runtime's dispatcher.
 */
#include "kit/shell/component_registry/callbacks.h"

#include <string>
#include <vector>

#include "kit/shell/engine/quickjs/shell_runtime.h"

namespace rizi_vivuz::component_registry {

std::expected<void, support::Error> ComponentCallback::invoke_data_with(std::span<const ComponentDataValue> values,
                                                                        zoda::Window& window, zoda::App& app) const {
  // Held until return, so the runtime cannot be destroyed in the middle of its own dispatch.
  zoda::Rc<engine::quickjs::ShellRuntime> strong = runtime.upgrade();
  if (!strong) return std::unexpected(support::Error(std::string(RUNTIME_RELEASED_TEXT)));
  std::vector<engine::quickjs::ComponentDatum> data(values.begin(), values.end());
  auto result = strong->dispatch_component_event(id, data, window, app);
  if (!result) return std::unexpected(std::move(result.error()));
  return {};
}

ComponentElementCallback ComponentElementCallback::from_runtime(const zoda::Rc<engine::quickjs::ShellRuntime>& runtime,
                                                                uint64_t id) {
  // The flag is new here: copies of this callback block one another, but a second callback made
  // from the same id does not.
  return ComponentElementCallback{runtime.downgrade(), id, std::make_shared<bool>(false)};
}

std::expected<std::optional<zoda::AnyElement>, support::Error> ComponentElementCallback::build_interactive_data_with(
    std::span<const ComponentDataValue> values, zoda::Window& window, zoda::App& app) const {
  if (*running) return std::unexpected(support::Error(std::string(ELEMENT_CALLBACK_RUNNING_TEXT)));
  *running = true;
  // Clears the flag on every way out, including the released-runtime error below; otherwise one
  // failure would refuse all later calls.
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{*running};
  zoda::Rc<engine::quickjs::ShellRuntime> strong = runtime.upgrade();
  if (!strong) return std::unexpected(support::Error(std::string(RUNTIME_RELEASED_TEXT)));
  return strong->dispatch_inline_element_data(id, values, true, window, app);
}

}  // namespace rizi_vivuz::component_registry
