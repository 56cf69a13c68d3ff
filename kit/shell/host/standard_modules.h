// The usual server-side modules, gated by capabilities: `console` (a global and a module),
// `fs/promises` (files beneath granted roots), `os` (platform facts) and `process` (running a
// command, asking the host to exit). Slow work returns a promise and runs in the background;
// everything that can be refused up front is thrown at once.
#pragma once

#include <quickjs.h>

#include <optional>
#include <string_view>

#include "kit/shell/engine/quickjs/engine_error.h"

namespace rizi_vivuz::engine::quickjs::standard {

// The global `console`, then the `process` global with `run` and `exit`.
EngineResult<void> install(JSContext* ctx);

// The module named `name` when it is one of these ("console", "fs/promises", "os", "process");
// nullptr with the exception pending when it could not be declared; none for other names.
std::optional<JSModuleDef*> load_module(JSContext* ctx, std::string_view name);

}  // namespace rizi_vivuz::engine::quickjs::standard
