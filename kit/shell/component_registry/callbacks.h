// Script functions the shell calls with plain data (a token click, a token hover): a weak handle
// to the runtime and the callback's id, so a held callback never keeps the runtime alive.
#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "kit/shell/component_registry/data_value.h"
#include "support/error.h"
#include "zoda/base/rc.h"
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

}  // namespace rizi_vivuz::component_registry
