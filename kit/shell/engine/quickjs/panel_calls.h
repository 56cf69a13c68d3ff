// The calls by which a script panel saves and restores its state when a dock persists its
// layout: the panel object's optional `serialize` and `deserialize` methods, each run as an entry
// into the engine of the panel's own context.
#pragma once

#include <optional>

#include "kit/shell/engine/quickjs/kept.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "support/json.h"

namespace rizi_vivuz::engine::quickjs {

// The panel's saved state: what `serialize()` returned as plain data, or none when it has no such
// method or returned null or undefined. A method that is no function, a throw or data that is
// not plain fails with the engine's description.
Result<std::optional<support::json::Value>> call_panel_serialize(ShellRuntime& runtime, const Kept& panel);
// `deserialize(saved)` when the panel has such a method; its result is discarded.
Result<void> call_panel_deserialize(ShellRuntime& runtime, const Kept& panel, const support::json::Value& saved);

}  // namespace rizi_vivuz::engine::quickjs
