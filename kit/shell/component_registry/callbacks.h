// Script functions the shell calls with plain data (a token click, a token hover, a token's chip):
// a weak handle to the runtime and the callback's id, so a held callback never keeps the runtime
// alive.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "kit/shell/component_registry/data_value.h"
#include "support/error.h"
#include "zoda/base/rc.h"
#include "zoda/element/any_element.h"
#include "zoda/fwd.h"

namespace rizi_vivuz::engine::quickjs {
class ShellRuntime;
}

namespace rizi_vivuz::component_registry {

struct ComponentCallback {
  zoda::WeakRc<engine::quickjs::ShellRuntime> runtime;
  uint64_t id = 0;

  // Calls the function with each value as one argument; its result is dropped. Fails when the
  // runtime has gone, the delivery is stale or the function throws or answers other than plain
  // data.
  std::expected<void, support::Error> invoke_data_with(std::span<const ComponentDataValue> values,
                                                       zoda::Window& window, zoda::App& app) const;
};

inline constexpr std::string_view RUNTIME_RELEASED_TEXT = "component callback runtime has been released";
inline constexpr std::string_view ELEMENT_CALLBACK_RUNNING_TEXT = "component element callback is already running";

// A script function that answers an element (a token's chip). Its running flag, shared by its
// copies, refuses a second call while one is in progress: the script's description of the first
// is still being recorded.
struct ComponentElementCallback {
  zoda::WeakRc<engine::quickjs::ShellRuntime> runtime;
  uint64_t id = 0;
  std::shared_ptr<bool> running = std::make_shared<bool>(false);

  static ComponentElementCallback from_runtime(const zoda::Rc<engine::quickjs::ShellRuntime>& runtime, uint64_t id);

  // The function's element for `values` (each one argument), the handlers it registers kept for
  // as long as the window shows the frame it is drawn in; nothing when it answers null.
  std::expected<std::optional<zoda::AnyElement>, support::Error> build_interactive_data_with(
      std::span<const ComponentDataValue> values, zoda::Window& window, zoda::App& app) const;
};

}  // namespace rizi_vivuz::component_registry
