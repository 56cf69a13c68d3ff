/*
 * Runs the engine's queued promise jobs in bounded loops and applies nested view operations after
 * each job that succeeds. The ordinary and the transactional loop share run_one and flush_nested
 * and differ in what a used-up budget means: the first logs and leaves the rest queued, the second
 * returns an error. After a render the work is put off to a registered task, which later enters
 * the ordinary loop in a window update of its own. The remaining functions put script values into
 * words and settle the promise of an awaited host call.
 */
#include "kit/shell/scheduler/drain.h"

#include <fmt/core.h>

#include "kit/shell/engine/quickjs/application_context.h"
#include "kit/shell/engine/quickjs/faults.h"
#include "kit/shell/engine/quickjs/host_module_loader.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/engine/quickjs/values.h"
#include "kit/shell/scheduler/task.h"
#include "kit/shell/view/script_view.h"
#include "support/log.h"
#include "zoda/app/async_app.h"
#include "zoda/window/window.h"

namespace rizi_vivuz::engine::quickjs::scheduler {

namespace {


std::optional<std::string> flush_nested(ShellRuntime& runtime, zoda::Window& window, zoda::App& app) {
  if (NestedViewFlush flush = nested_view_flush_port()) return flush(runtime, window, app);
  return std::nullopt;
}

// The pending exception of the context a job ran in, described and cleared.
std::string take_job_exception(JSContext* ctx) {
  if (!ctx) return "a promise job failed outside any context";
  JSValue exc = JS_GetException(ctx);
  std::string text = describe_value(ctx, exc);
  JS_FreeValue(ctx, exc);
  return text;
}

// A continuation that threw rejected the promise it was to settle; nobody handling that by the end
// of the drain is what reports the failure.
void report_unhandled(ShellRuntime& runtime, std::string_view what) {
  if (runtime.failure()) return;
  for (const Kept& reason : runtime.take_unhandled_rejections()) {
    // app must not be dereferenced before has_context has confirmed it.
    ApplicationContext* app = reason.context() ? ApplicationContext::of(reason.context()) : nullptr;
    if (!app || !runtime.has_context(app)) continue;  // its application was unloaded meanwhile
    std::string text;
    auto described = runtime.with_js_in(*app, [&](JSContext* ctx) -> EngineResult<void> {
      auto value = reason.restore(ctx);
      if (!value) return std::unexpected(value.error());
      text = describe_value(ctx, *value);
      JS_FreeValue(ctx, *value);
      return {};
    });
    if (!described) text = described.error().message();
    MIRVO_ERROR(scheduler_log_target, "{}: {}", what, text);
    if (app->generation) note_fault(*app, "a promise continuation", std::move(text));
  }
}

// Each run of a job is an entry into the engine: the runtime lock, epoch and heap watch apply.
ShellRuntime::Job run_one(ShellRuntime& runtime) {
  // A job that threw is still a successful entry: its outcome and context travel in job, and the
  // caller takes the exception out of that context.
  ShellRuntime::Job job;
  auto entered = runtime.with_js([&](JSContext*) -> EngineResult<void> {
    job = runtime.execute_pending_job();
    return {};
  });
  if (!entered) return {};
  return job;
}

void deferred_step(const TaskRef& task, zoda::Window& window, zoda::App& app) {
  // The task holds its runtime weakly, as time passes between registration and this step; the
  // strong reference here keeps it for the whole drain.
  zoda::Rc<ShellRuntime> runtime = task->runtime.upgrade();
  if (!runtime) {
    MIRVO_DEBUG(scheduler_log_target, "deferred drain dropped: the shell runtime has shut down");
    return;
  }
  std::optional<scope::ViewHandle> owner;
  if (!ready(*task, &owner) || !owner) {
    MIRVO_DEBUG(scheduler_log_target, "deferred drain dropped: its owner or policy was cancelled");
    return;
  }
  scope::CallScopeGuard frame = scope::push(&window, &app, scope::Phase::Task, std::move(owner), task->runtime,
                                            task->policy, task->generation);
  drain_runtime_jobs(*runtime, window, app);
}

zoda::Async<void> deferred_drain(zoda::AnyWindowHandle window, zoda::AsyncApp app, TaskRef task) {
  auto updated = app.update_window(window, [&](zoda::AnyView, zoda::Window& w, zoda::App& a) { deferred_step(task, w, a); });
  if (!updated) MIRVO_DEBUG(scheduler_log_target, "deferred drain dropped: {}", updated.error().to_string());
  // Reached on both paths, so a window that is gone does not leave the task registered; coming
  // last, it keeps the task registered while its jobs run.
  finish(task);
  co_return;
}

}  // namespace

NestedViewFlush& nested_view_flush_port() {
  static NestedViewFlush port = nullptr;
  return port;
}

void drain_runtime_jobs(ShellRuntime& runtime, zoda::Window& window, zoda::App& app) {
  if (runtime.failure()) return;
  // Applies what was queued before this drain. An error here ends the drain with the jobs
  // untouched, whereas an error after a job, further down, ends it only if the runtime has failed.
  if (auto error = flush_nested(runtime, window, app)) {
    MIRVO_ERROR(scheduler_log_target, "error applying a nested view operation: {}", *error);
    return;
  }
  for (size_t n = 0; n < ordinary_drain_limit; ++n) {
    // Noted afresh for each job, so a throw discards the operations of that job alone.
    size_t noted = runtime.pending_nested_len();
    ShellRuntime::Job job = run_one(runtime);
    if (job.outcome == ShellRuntime::JobOutcome::None) {
      // Reported once the queue is empty, not after each job, because a later job may still attach
      // a handler.
      report_unhandled(runtime, "error in a promise continuation");
      return;
    }
    if (job.outcome == ShellRuntime::JobOutcome::Threw) {
      runtime.truncate_pending_nested(noted);
      std::string text = take_job_exception(job.context);
      MIRVO_ERROR(scheduler_log_target, "error in a promise continuation: {}", text);
      note_fault(job.context, "a promise continuation", std::move(text));
      continue;
    }
    if (auto error = flush_nested(runtime, window, app)) {
      MIRVO_ERROR(scheduler_log_target, "error applying a nested view operation: {}", *error);
      if (runtime.failure()) return;
    }
  }
  report_unhandled(runtime, "error in a promise continuation");
  // A queue that emptied on exactly the last turn also arrives here, so running out of turns does
  // not prove that jobs are left.
  if (runtime.is_job_pending())
    MIRVO_ERROR(scheduler_log_target,
                "stopped draining promise jobs after {}: a continuation is queueing work faster than it completes. "
                "The remaining jobs run at the next entry point.",
                ordinary_drain_limit);
}

// Returns an error only when the runtime has failed or the budget runs out with jobs left. A job
// that throws, or a nested operation that fails without failing the runtime, is logged and the
// loop goes on. Unlike the ordinary drain, there is no flush before the first job.
std::optional<support::Error> drain_jobs_transactionally(ShellRuntime& runtime, zoda::Window& window, zoda::App& app) {
  if (runtime.failure()) return support::Error(*runtime.failure());
  for (size_t n = 0; n < transactional_drain_limit; ++n) {
    size_t noted = runtime.pending_nested_len();
    ShellRuntime::Job job = run_one(runtime);
    if (job.outcome == ShellRuntime::JobOutcome::None) {
      report_unhandled(runtime, "error in a transactional promise continuation");
      return std::nullopt;
    }
    if (job.outcome == ShellRuntime::JobOutcome::Threw) {
      runtime.truncate_pending_nested(noted);
      MIRVO_ERROR(scheduler_log_target, "error in a transactional promise continuation: {}", take_job_exception(job.context));
      continue;
    }
    if (auto error = flush_nested(runtime, window, app)) {
      if (runtime.failure()) return support::Error(*runtime.failure());
      MIRVO_ERROR(scheduler_log_target, "error applying a nested view operation: {}", *error);
    }
  }
  if (runtime.is_job_pending()) return runtime.fail_job_queue();
  return std::nullopt;
}

void drain_after_render(ShellRuntime& runtime, const scope::ViewHandle& view, scope::PolicyRef policy,
                        zoda::Window& window, zoda::App& app) {
  if (runtime.failure() || !runtime.is_job_pending()) return;
  // The task settles no promise, hence the empty Kept; through it, losing the owner or the policy
  // can stop the drain before it starts. If registration is refused, the jobs stay queued for
  // another drain.
  TaskState task = TaskState::make("deferred render drain", view.downgrade(), Kept());
  task.policy = std::move(policy);
  task.runtime = runtime.weak_self();
  task.runtime_key = &runtime;
  auto registered = try_register(std::move(task));
  if (!registered) {
    MIRVO_ERROR(scheduler_log_target, "deferred drain dropped: {}", registered.error());
    return;
  }
  zoda::AsyncApp cx = app.to_async();
  cx.foreground_executor().spawn(deferred_drain(window.handle(), cx, std::move(*registered))).detach();
}

// Tries an error's own description, then a string as it is, then JSON, then a debug form: {a: 1}
// gives {"a":1}, while a function has no JSON and falls through to the last. An exception pending
// on entry can be lost on the way, so take it out first, as take_job_exception does.
std::string describe_value(JSContext* ctx, JSValueConst value) {
  if (JS_IsError(ctx, value)) {
    JS_Throw(ctx, JS_DupValue(ctx, value));
    return describe(ctx, EngineError::exception());
  }
  if (JS_IsString(value)) return shown_text(ctx, value).value_or("");
  JSValue json = JS_JSONStringify(ctx, value, JS_UNDEFINED, JS_UNDEFINED);
  if (JS_IsString(json)) {
    std::string text = shown_text(ctx, json).value_or("");
    JS_FreeValue(ctx, json);
    return text;
  }
  JS_FreeValue(ctx, json);
  // Stringifying a cyclic object throws, and that exception must not stay pending for the next
  // engine call.
  JSValue stray = JS_GetException(ctx);
  JS_FreeValue(ctx, stray);
  return debug_form(ctx, value);
}

EngineResult<void> settle_awaited(JSContext* ctx, const Kept& resolve, const Kept& reject,
                                  const std::expected<host_modules::HostValue, std::string>& result) {
  if (!result) {
    // An empty function means there is nobody to tell, which counts as success; resolve is treated
    // alike below.
    if (!reject) return {};
    auto fn = reject.restore(ctx);
    if (!fn) return std::unexpected(fn.error());
    JSValue error = JS_NewError(ctx);
    // JS_SetPropertyStr takes over the new string, so just the error object is freed later.
    JS_SetPropertyStr(ctx, error, "message", JS_NewStringLen(ctx, result.error().data(), result.error().size()));
    JSValue r = JS_Call(ctx, *fn, JS_UNDEFINED, 1, &error);
    JS_FreeValue(ctx, error);
    JS_FreeValue(ctx, *fn);
    if (JS_IsException(r)) return std::unexpected(EngineError::exception());
    JS_FreeValue(ctx, r);
    return {};
  }
  if (!resolve) return {};
  auto fn = resolve.restore(ctx);
  if (!fn) return std::unexpected(fn.error());
  JSValue value = host_modules::into_js(ctx, *result);
  // A value that cannot be converted calls neither function; the exception stays pending for the
  // caller.
  if (JS_IsException(value)) {
    JS_FreeValue(ctx, *fn);
    return std::unexpected(EngineError::exception());
  }
  JSValue r = JS_Call(ctx, *fn, JS_UNDEFINED, 1, &value);
  JS_FreeValue(ctx, value);
  JS_FreeValue(ctx, *fn);
  if (JS_IsException(r)) return std::unexpected(EngineError::exception());
  JS_FreeValue(ctx, r);
  return {};
}

}  // namespace rizi_vivuz::engine::quickjs::scheduler
