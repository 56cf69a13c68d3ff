// Script tasks: one record per piece of deferred script work (a sleep, a spawned body, a timer, a
// background operation, a deferred drain), the per-thread registry that holds every outstanding
// one with its per-runtime limit, cancelling one task or whole groups, and the way a ready task's
// job re-enters its window on the UI thread.
#pragma once

#include <quickjs.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/shell/engine/quickjs/context_object.h"
#include "kit/shell/engine/quickjs/kept.h"
#include "kit/shell/policy/policy.h"
#include "kit/shell/runtime/application_generation.h"
#include "kit/shell/scope/scope.h"
#include "zoda/app/async_app.h"
#include "zoda/base/callback.h"
#include "zoda/base/rc.h"

namespace rizi_vivuz::engine::quickjs {
class ShellRuntime;
struct ApplicationContext;
}  // namespace rizi_vivuz::engine::quickjs

namespace rizi_vivuz::engine::quickjs::scheduler {

using WeakView = zoda::WeakEntity<view::ScriptView>;

inline constexpr std::string_view scheduler_log_target = "rizi_vivuz::scheduler";

// Each application (one load, one engine context) has at most this many outstanding tasks of
// every kind: the applications of a window share its runtime, and one holding its allowance must
// leave every other able to start a timer. The runtime as a whole holds at most
// `task_limit_per_runtime`; past that only an application within its share of it (the limit over
// the applications holding tasks, never less than `task_share_floor`) starts another.
inline constexpr size_t task_limit_per_application = 1024;
inline constexpr size_t task_limit_per_runtime = 64 * task_limit_per_application;
inline constexpr size_t task_share_floor = 64;

struct TaskState {
  std::string label;  // the call that made the task, as the script wrote it
  zoda::WeakRc<ShellRuntime> runtime;
  const ShellRuntime* runtime_key = nullptr;  // what the limits count by; null without a runtime
  ApplicationContext* context = nullptr;  // where the task's script values live
  uint64_t application = 0;  // that context's serial, what its allowance counts by
  uint64_t id = 0;
  std::optional<WeakView> owner;
  scope::PolicyRef policy;  // empty once taken: the task can no longer run
  runtime::ApplicationGenerationRef generation;  // empty: none
  Kept callback;
  Kept rejection;
  std::function<void()> cancel_work;
  bool cancelled = false;
  bool done = false;

  // The next id, the innermost frame's policy (or the thread's default), runtime and generation.
  static TaskState make(std::string_view label, std::optional<WeakView> owner, Kept callback);
  void with_rejection(Kept reject) { rejection = std::move(reject); }
  zoda::Rc<TaskBinding> binding() const;
  // Takes the cancel action out and runs it.
  void run_cancel_work();
};

using TaskRef = zoda::Rc<TaskState>;

// The live host context of a call: the window and application it came from and its runtime.
struct Host {
  zoda::AnyWindowHandle window;
  zoda::AsyncApp app;
  zoda::WeakRc<ShellRuntime> runtime;
};

// Script-facing refusals carry their kind.
struct Refusal {
  enum class Kind : uint8_t { Type, Range };
  Kind kind = Kind::Type;
  std::string text;
  JSValue throw_into(JSContext* ctx) const;
};
template <class T>
using Refusable = std::expected<T, Refusal>;

// Milliseconds as a duration, or the refusal naming `label`.
Refusable<zoda::Duration> duration(std::string_view label, double ms);
// The shortest plain decimal that reads back as `ms` ("-1", "0.5", "NaN", "inf").
std::string plain_number(double ms);
// The innermost frame's host context, or the refusal naming `label`.
Refusable<Host> host(std::string_view label);
// The owner for a new task from the options argument.
Refusable<std::optional<WeakView>> owner_from_options(JSContext* ctx, JSValueConst opts);

// Registers the task, or answers the limit's text.
std::expected<TaskRef, std::string> try_register(TaskState task);
// A script object with `cancel` and `is_done`, closing over the id only.
JSValue handle_object(JSContext* ctx, uint64_t id);
// Ends a task normally: done, its callback, cancel action and policy dropped, unregistered.
void finish(const TaskRef& task);
// Finishes the registered task `id`, if it is still registered.
void finish_id(uint64_t id);
// Cancels the registered task `id`; nothing when it is not registered.
void cancel(uint64_t id);
// True when `id` is not registered, else its done flag.
bool is_done(uint64_t id);
// Whether the task may still run: not cancelled or done, its policy held, its generation live and
// its owner alive. The owner's strong handle comes back through `owner` when asked.
bool ready(const TaskState& task, std::optional<scope::ViewHandle>* owner = nullptr);

// Bulk cancellations: every registered task matching the key goes, with no message.
void cancel_runtime(const ShellRuntime* runtime);
void cancel_runtime_except(const ShellRuntime* runtime, const std::vector<uint64_t>& kept_ids);
void cancel_owner(const ShellRuntime* runtime, zoda::EntityId owner);
void cancel_policy(const scope::PolicyRef& policy);
void cancel_generation(const runtime::ApplicationGeneration& generation);

// What the registry holds now, for tests and the demo's counts.
size_t outstanding();
size_t outstanding_for(const ShellRuntime* runtime);
size_t outstanding_for(const ApplicationContext& application);
// The ids of a runtime's registered tasks (the snapshot a nested view's rollback keeps).
std::vector<uint64_t> ids_for(const ShellRuntime* runtime);
// The next task id this thread will hand out.
uint64_t next_task_id();

// A job that runs inside the engine in the task's context.
using Job = zoda::Callback<EngineResult<void>(JSContext*)>;
// Brings a ready task's job into an update of the host's window, under a task-phase frame of the
// task's owner, policy and generation, then drains promise jobs. A refused re-entry is logged and
// the job dropped unrun.
void resume(const Host& host, const TaskRef& task, Job job);

}  // namespace rizi_vivuz::engine::quickjs::scheduler
