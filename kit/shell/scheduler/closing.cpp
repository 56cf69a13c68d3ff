/*
 * Gives a root view's script one last call of its close method, waits for the promise it returns
 * until a deadline, and then has the generation retired. start_close makes the call and hands back
 * a Closing; the two drivers, close and close_now, ask its pending in a loop, one from a coroutine
 * between window updates, the other blocking the thread. The thread-local list of pollers exists
 * just while close_now runs, and its existence is what marks a synchronous close.
 */
#include "kit/shell/scheduler/closing.h"

#include <chrono>
#include <thread>
#include <vector>

#include "kit/shell/clock.h"
#include "kit/shell/engine/quickjs/application_context.h"
#include "kit/shell/engine/quickjs/context_object.h"
#include "kit/shell/engine/quickjs/sandbox.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/engine/quickjs/values.h"
#include "kit/shell/scheduler/drain.h"
#include "kit/shell/scheduler/task.h"
#include "support/log.h"
#include "zoda/app/async_app.h"
#include "zoda/base/error.h"
#include "zoda/window/window.h"

namespace rizi_vivuz::engine::quickjs::scheduler {

namespace {

constexpr zoda::Duration task_close_poll = zoda::Duration::milliseconds(5);

// Engaged from start to end of close_now. An empty list still means a close is in progress, so
// test the optional and not the size.
thread_local std::optional<std::vector<SyncClosePoller>> t_synchronous_close;

void sleep_one_millisecond() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
SynchronousCloseSleep g_sleep = &sleep_one_millisecond;

// The application context of a generation, or the runtime's first one.
ApplicationContext& context_of(ShellRuntime& runtime, const runtime::ApplicationGenerationRef& generation) {
  if (ApplicationContext* app = runtime.context_for(generation)) return *app;
  return runtime.main_context();
}

zoda::Async<void> close_loop(Closing closing, zoda::Rc<ShellRuntime> runtime, zoda::Instant deadline,
                             zoda::AnyWindowHandle window, zoda::AsyncApp cx) {
  for (;;) {
    if (clock::now() >= deadline) break;
    bool waiting = false;
    auto updated = cx.update_window(window, [&](zoda::AnyView, zoda::Window& w, zoda::App& a) {
      waiting = closing.pending(*runtime, w, a);
    });
    // A window that can no longer be updated ends the wait just as a settled promise does; the
    // release below still has to run.
    if (!updated || !waiting) break;
    zoda::Task<void> pause = cx.background_executor().timer(task_close_poll);
    co_await pause;
  }
  if (zoda::Rc<zoda::AppCell> cell = cx.app_handle().upgrade()) {
    cx.update([&](zoda::App& app) { closing.target->release_generation(app, closing.generation); });
  } else {
    // Without the application only the tasks are left to stop; the rest goes with the runtime.
    cancel_application_generation(*closing.generation);
  }
}

}  // namespace

void set_synchronous_close_sleep(SynchronousCloseSleep sleep) { g_sleep = sleep ? sleep : &sleep_one_millisecond; }

void cancel_application_generation(runtime::ApplicationGeneration& generation) {
  MIRVO_TRACE(scheduler_log_target, "retiring shell application generation {}", generation.number);
  // Retired first, so code that a cancellation runs already finds the generation not live.
  generation.retire();
  cancel_generation(generation);
}

bool synchronous_close_active() { return t_synchronous_close.has_value(); }

bool add_synchronous_close_poller(SyncClosePoller poller) {
  if (!t_synchronous_close) return false;
  t_synchronous_close->push_back(std::move(poller));
  return true;
}

void poll_synchronous_close(ShellRuntime& runtime) {
  if (!t_synchronous_close) return;
  // Taking the list out lets a poller add another without disturbing the iteration. Polling A, B
  // and C where A adds D and B is done leaves D, A, C, and D gets its first poll in the next
  // round.
  std::vector<SyncClosePoller> pollers = std::exchange(*t_synchronous_close, {});
  std::vector<SyncClosePoller> waiting;
  for (SyncClosePoller& poller : pollers)
    if (!poller(runtime)) waiting.push_back(std::move(poller));
  if (!t_synchronous_close) return;  // the close ended meanwhile: what is left is dropped
  for (SyncClosePoller& poller : waiting) t_synchronous_close->push_back(std::move(poller));
}

std::optional<Closing> start_close(ShellRuntime& runtime, std::shared_ptr<CloseTarget> target, zoda::Instant deadline,
                                   zoda::Window& window, zoda::App& app) {
  std::optional<scope::ViewHandle> view = target->loaded_view(app);
  if (!view) return std::nullopt;
  runtime::ApplicationGenerationRef generation = target->generation(app, *view);
  if (!generation || generation->close_deadline || !generation->live) return std::nullopt;
  scope::PolicyRef policy = target->policy(app, *view);
  Kept instance = target->instance(app, *view);
  // Set before any script runs, so a close requested again, even from inside the script's own
  // close, stops at the check above.
  generation->close_deadline = deadline;

  Closing closing{std::move(target), *view, policy, generation, Kept()};
  // The frame lasts to the end of the function, so the drain at the bottom runs under this view,
  // policy and generation too.
  scope::CallScopeGuard frame =
      scope::push(&window, &app, scope::Phase::Task, *view, runtime.weak_self(), policy, generation);
  // Past the deadline, or with a failed runtime, the script is not called, yet a Closing is still
  // returned so that the caller goes on to release the generation.
  if (clock::now() < deadline) {
    std::optional<std::string> error;
    if (runtime.failure()) {
      error = *runtime.failure();
    } else {
      // If 2 nested operations are waiting and the call adds 3 before it throws, the truncation
      // below takes the list from 5 back to 2.
      size_t noted = runtime.pending_nested_len();
      auto binding = zoda::make_rc<TaskBinding>();
      // Weak references: a script that stores its context object must not keep the view or the
      // generation alive through it.
      binding->owner = view->downgrade();
      binding->has_application_generation = true;
      binding->application_generation = generation.downgrade();
      auto called = runtime.with_js_in(context_of(runtime, generation), [&](JSContext* ctx) -> EngineResult<Kept> {
        auto object = instance.restore(ctx);
        if (!object) return std::unexpected(object.error());
        JSValue method = JS_GetPropertyStr(ctx, *object, "close");
        if (JS_IsException(method)) {
          JS_FreeValue(ctx, *object);
          return std::unexpected(EngineError::exception());
        }
        if (!JS_IsFunction(ctx, method)) {
          JS_FreeValue(ctx, method);
          JS_FreeValue(ctx, *object);
          return Kept();
        }
        auto cx = context_object(ctx, ContextBinding{ContextBinding::Task{binding}});
        if (!cx) {
          JS_FreeValue(ctx, method);
          JS_FreeValue(ctx, *object);
          return std::unexpected(cx.error());
        }
        JSValue arg = *cx;
        JSValue result = JS_Call(ctx, method, *object, 1, &arg);
        JS_FreeValue(ctx, arg);
        JS_FreeValue(ctx, method);
        JS_FreeValue(ctx, *object);
        if (JS_IsException(result)) return std::unexpected(EngineError::exception());
        Kept kept;
        // The state is negative for an object that is not a promise, so a plain return value
        // leaves nothing to wait for.
        if (JS_IsObject(result) && static_cast<int>(JS_PromiseState(ctx, result)) >= 0) kept = Kept(ctx, result);
        JS_FreeValue(ctx, result);
        return kept;
      });
      if (called) closing.promise = std::move(*called);
      else error = called.error().message();
      if (error) runtime.truncate_pending_nested(noted);
    }
    if (error) MIRVO_WARN(scheduler_log_target, "error in View.close: {}", *error);
  }
  drain_runtime_jobs(runtime, window, app);
  return closing;
}

bool Closing::pending(ShellRuntime& runtime, zoda::Window& window, zoda::App& app) {
  scope::CallScopeGuard frame =
      scope::push(&window, &app, scope::Phase::Task, view, runtime.weak_self(), policy, generation);
  // Pollers come first, then the jobs: a promise settled by a poller has its continuations run in
  // the same round, and the state read below can already show the result.
  poll_synchronous_close(runtime);
  drain_runtime_jobs(runtime, window, app);
  if (!promise) return false;
  auto state = runtime.with_js_in(context_of(runtime, generation), [&](JSContext* ctx) -> EngineResult<int> {
    auto p = promise.restore(ctx);
    if (!p) return std::unexpected(p.error());
    JSPromiseStateEnum s = JS_PromiseState(ctx, *p);
    if (s == JS_PROMISE_REJECTED) {
      JSValue reason = JS_PromiseResult(ctx, *p);
      JS_FreeValue(ctx, *p);
      // Throwing the reason turns the rejection into a pending exception, which reaches the
      // warning below as an error with a message. JS_Throw takes over the reference, hence no free
      // of reason.
      JS_Throw(ctx, reason);
      return std::unexpected(EngineError::exception());
    }
    JS_FreeValue(ctx, *p);
    return s == JS_PROMISE_PENDING ? 1 : 0;
  });
  if (!state) {
    MIRVO_WARN(scheduler_log_target, "error in View.close: {}", state.error().message());
    return false;
  }
  return *state == 1;
}

zoda::Task<void> close(zoda::Rc<ShellRuntime> runtime, std::shared_ptr<CloseTarget> target, zoda::Instant deadline,
                       zoda::Window& window, zoda::App& app) {
  // The script's close is called before this function returns; only the waiting is left to the
  // spawned task.
  std::optional<Closing> closing = start_close(*runtime, std::move(target), deadline, window, app);
  if (!closing) return zoda::Task<void>::ready();
  zoda::AsyncApp cx = app.to_async();
  return cx.foreground_executor().spawn(close_loop(std::move(*closing), std::move(runtime), deadline, window.handle(), cx));
}

void close_now(ShellRuntime& runtime, std::shared_ptr<CloseTarget> target, zoda::Instant deadline,
               zoda::Window& window, zoda::App& app) {
  // A nested call would replace the outer close's pollers, and its End would clear the list the
  // outer loop still relies on.
  if (t_synchronous_close) zoda::fatal("nested synchronous close");
  t_synchronous_close.emplace();
  // Covers the early return as well. Pollers still unfinished when it runs are dropped with the
  // list.
  struct End {
    ~End() { t_synchronous_close.reset(); }
  } end;
  std::optional<Closing> closing = start_close(runtime, std::move(target), deadline, window, app);
  if (!closing) return;
  while (clock::now() < deadline && closing->pending(runtime, window, app)) g_sleep();
  closing->target->release_generation(app, closing->generation);
}

}  // namespace rizi_vivuz::engine::quickjs::scheduler
