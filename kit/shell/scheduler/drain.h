// Promise jobs run only at fixed points: after every entry into script (the ordinary drain, at
// most 100,000 jobs), while a nested view is made (the transactional drain, at most 10,000, past
// which the runtime is disabled), and right after a render, in a task of its own owned by the
// rendered view. Nested-view operations a job queues are applied between jobs; those of a job
// that threw are discarded.
#pragma once

#include <quickjs.h>

#include <cstddef>
#include <optional>
#include <string>

#include "kit/shell/engine/quickjs/engine_error.h"
#include "kit/shell/engine/quickjs/kept.h"
#include "kit/shell/scope/scope.h"
#include "support/error.h"
#include "zoda/fwd.h"

namespace rizi_vivuz::host_modules {
struct HostValue;
}

namespace rizi_vivuz::engine::quickjs {
class ShellRuntime;
}

namespace rizi_vivuz::engine::quickjs::scheduler {

inline constexpr size_t ordinary_drain_limit = 100000;
inline constexpr size_t transactional_drain_limit = 10000;

// Applies the runtime's queued nested-view operations; the error text when that fails. The
// interaction layer installs it; until then queued operations simply wait.
using NestedViewFlush = std::optional<std::string> (*)(ShellRuntime& runtime, zoda::Window& window, zoda::App& app);
NestedViewFlush& nested_view_flush_port();

void drain_runtime_jobs(ShellRuntime& runtime, zoda::Window& window, zoda::App& app);
// Nothing on success, else the runtime's failure or the job queue's.
std::optional<support::Error> drain_jobs_transactionally(ShellRuntime& runtime, zoda::Window& window, zoda::App& app);
// Runs what a render left pending in a task owned by the rendered view, once the render returned.
void drain_after_render(ShellRuntime& runtime, const scope::ViewHandle& view, scope::PolicyRef policy,
                        zoda::Window& window, zoda::App& app);

// The text reporting a thrown or rejected value: an Error's message (and stack), a string as it
// is, anything else as its JSON text or, failing that, the engine's rendering.
std::string describe_value(JSContext* ctx, JSValueConst value);

// Settles an awaited host call's promise with its value or error text; a missing function (the
// task was cancelled) settles nothing.
EngineResult<void> settle_awaited(JSContext* ctx, const Kept& resolve, const Kept& reject,
                                  const std::expected<host_modules::HostValue, std::string>& result);

}  // namespace rizi_vivuz::engine::quickjs::scheduler
