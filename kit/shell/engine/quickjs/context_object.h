// The `cx` object handed to every script callback, and the binding that decides when it may
// still be used: during one host call (Call), during any host call (Async), or while its task's
// application generation lives (Task).
#pragma once

#include <quickjs.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "kit/shell/engine/quickjs/engine_error.h"
#include "kit/shell/runtime/application_generation.h"
#include "kit/shell/scope/scope.h"
#include "zoda/base/rc.h"

namespace rizi_vivuz::engine::quickjs {

class ShellRuntime;

// What a task's cx checks: the application generation of the task, if it has one; and the view
// that owns the task, if any.
struct TaskBinding {
  bool has_application_generation = false;
  zoda::WeakRc<runtime::ApplicationGeneration> application_generation;
  std::optional<zoda::WeakEntity<view::ScriptView>> owner;
};

struct ContextBinding {
  struct Call {
    uint64_t generation = 0;
  };
  struct Async {};
  struct Task {
    zoda::Rc<TaskBinding> task;
  };
  std::variant<Call, Async, Task> kind;

  // Empty when the binding may be used now, else the TypeError's message.
  const char* check() const;
};

inline constexpr const char* stale_call_cx_text =
    "cx is no longer valid: it was captured during an earlier call and used later. Use cx.spawn or take cx from the "
    "callback arguments instead.";
inline constexpr const char* no_host_call_cx_text =
    "this cx has no host call to speak for. An async cx works inside the task that owns it — from a handler the "
    "scheduler resumed — not from a bare promise callback or after the task was cancelled.";
inline constexpr const char* retired_task_cx_text =
    "this cx belongs to a build of the script that was reloaded or closed; its tasks have to stop";

// Builds a cx: an object holding the binding, over the context's one prototype made with its first
// cx from the prelude's `__zoda.__context_members(check)` (each member calls `check(this)`), with
// the natives notify, stop_propagation, propagate and phase added and `cx.timer` made on first use.
EngineResult<JSValue> context_object(JSContext* ctx, ContextBinding binding);

// Queues a re-render of the nested view with `handle` on `view`'s runtime, or answers why not.
// The interaction layer installs it; until then `cx.notify(entity)` is refused.
using NestedViewNotify = std::optional<std::string> (*)(ShellRuntime& runtime, const scope::ViewHandle& view,
                                                        uint64_t handle);
NestedViewNotify& nested_view_notify_port();

// The native behind `cx.phase()`: the innermost host call's phase name, "none" outside.
JSValue phase_native(JSContext* ctx, JSValueConst this_val, int argc, JSValueConst* argv);

// The classes a runtime needs before its first context.
void register_context_classes(JSRuntime* rt);

}  // namespace rizi_vivuz::engine::quickjs
