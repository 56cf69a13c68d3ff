/*
 * Runs script sleeps, timers and spawned tasks as registered tasks, and puts the four natives for
 * them on the global object. Each native checks its arguments first and registers its task after
 * that, so a refused call leaves nothing behind. Timers and sleeps then go on in a detached
 * coroutine that waits on the background executor, takes its turn with the window, asks whether
 * the task is still ready, and only then enters script. Spawn instead calls its body at once and
 * lets reactions on the returned promise end the task. Whichever path is taken, the task has to be
 * finished or cancelled at its end, because registered tasks count against a limit.
 */
#include "kit/shell/scheduler/timers.h"

#include "kit/shell/clock.h"
#include "kit/shell/engine/quickjs/application_context.h"
#include "kit/shell/engine/quickjs/calls.h"
#include "kit/shell/engine/quickjs/context_object.h"
#include "kit/shell/engine/quickjs/faults.h"
#include "kit/shell/engine/quickjs/native_scope.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/scheduler/closing.h"
#include "kit/shell/scheduler/drain.h"
#include "kit/shell/scheduler/task.h"
#include "kit/shell/scheduler/turns.h"
#include "kit/shell/engine/quickjs/sandbox.h"
#include "support/log.h"

namespace rizi_vivuz::engine::quickjs::scheduler {

namespace {

constexpr std::string_view sleep_label = "cx.sleep(ms)";
constexpr std::string_view spawn_label = "cx.spawn(fn)";
constexpr std::string_view after_label = "cx.timer.after(ms, fn)";
constexpr std::string_view every_label = "cx.timer.every(ms, fn)";

// The engine's own conversion refuses a wrong kind of argument.
bool number_argument(JSContext* ctx, JSValueConst value, double* out) {
  // JS_ToFloat64 alone would turn the string "5" into 5 and run an object's valueOf; this check
  // refuses both. NaN and the infinities are numbers, so they pass here and go on to duration.
  if (!JS_IsNumber(value)) {
    JS_ThrowTypeError(ctx, "not a number");
    return false;
  }
  return JS_ToFloat64(ctx, out, value) == 0;
}

// A timer's loop: wait, take its turn, check, tick through the window, again for `every`. The
// interval counts from the end of one tick, so ticks never overlap.
zoda::Async<void> run_timer(Host host, TaskRef task, zoda::Duration interval, bool repeat,
                            zoda::Rc<TaskBinding> binding) {
  for (;;) {
    zoda::Task<void> wait = host.app.background_executor().timer(interval);
    co_await wait;
    // Even at an interval of zero the window's own work comes first.
    co_await take_turn(host);
    // Asked after both waits, because an answer from before them could be stale by the time the
    // handler runs.
    if (!ready(*task)) break;
    // A repeating timer copies the handler so that the next tick finds it again. A single one
    // moves it out, which leaves the task's callback empty.
    Kept handler = repeat ? task->callback : std::exchange(task->callback, {});
    if (!handler) break;
    // A handler the watchdog stopped would be stopped again at every tick: such a timer ends. One
    // that merely throws keeps ticking.
    zoda::Rc<ShellRuntime> runtime = host.runtime.upgrade();
    // The watchdog's count before the tick, compared with the count after it: 3 before and 4 after
    // means this tick was interrupted. The strong reference is dropped before the script runs, so
    // this coroutine does not keep the runtime alive through the tick.
    uint64_t interrupts = runtime ? runtime->watchdog().interrupts : 0;
    runtime = {};
    resume(host, task, [handler = std::move(handler), binding](JSContext* ctx) -> EngineResult<void> {
      auto fn = handler.restore(ctx);
      if (!fn) return std::unexpected(fn.error());
      auto cx = context_object(ctx, ContextBinding{ContextBinding::Task{binding}});
      if (!cx) {
        // The restored function is owned here, so this early way out has to release it too.
        JS_FreeValue(ctx, *fn);
        return std::unexpected(cx.error());
      }
      JSValue arg = *cx;
      JSValue r = JS_Call(ctx, *fn, JS_UNDEFINED, 1, &arg);
      // JS_Call only borrows the function and its arguments, so both are released here before the
      // result is looked at, whether the call threw or not.
      JS_FreeValue(ctx, arg);
      JS_FreeValue(ctx, *fn);
      if (JS_IsException(r)) return std::unexpected(EngineError::exception());
      JS_FreeValue(ctx, r);
      return {};
    });
    runtime = host.runtime.upgrade();
    // With the runtime gone there is no count to compare, and the tick is not taken as stopped.
    bool stopped = runtime && runtime->watchdog().interrupts != interrupts;
    runtime = {};
    if (stopped) cancel(task->id);
    if (!repeat || stopped) break;
  }
  // Each way out of the loop ends up here: a task no longer ready, an empty handler, a single tick
  // done, or a stopped handler.
  finish(task);
}

// The common body of `after` and `every`, which differ only in the label and in whether the loop
// repeats. The script gets back a handle made from the task's id.
JSValue schedule(JSContext* ctx, int argc, JSValueConst* argv, bool repeat) {
  ServeApplication serve(ctx);
  std::string_view label = repeat ? every_label : after_label;
  double ms = 0;
  // A missing argument is read as undefined, so a call with no arguments throws "not a number"
  // instead of starting a timer of zero length.
  if (!number_argument(ctx, argc > 0 ? argv[0] : JS_UNDEFINED, &ms)) return JS_EXCEPTION;
  JSValueConst handler = argc > 1 ? argv[1] : JS_UNDEFINED;
  if (!JS_IsFunction(ctx, handler)) return JS_ThrowTypeError(ctx, "not a function");
  auto interval = duration(label, ms);
  if (!interval) return interval.error().throw_into(ctx);
  auto live = host(label);
  if (!live) return live.error().throw_into(ctx);
  auto owner = owner_from_options(ctx, argc > 2 ? argv[2] : JS_UNDEFINED);
  if (!owner) return owner.error().throw_into(ctx);
  // The values in argv are borrowed for this call only; Kept holds the handler for the later
  // ticks. Registration can be refused, which the script sees as a RangeError.
  auto task = try_register(TaskState::make(label, std::move(*owner), Kept(ctx, handler)));
  if (!task) return JS_ThrowRangeError(ctx, "%s", task.error().c_str());
  zoda::Rc<TaskBinding> binding = (*task)->binding();
  uint64_t id = (*task)->id;
  // The coroutine takes its parameters by value. It is detached and outlives this call, so
  // references to these locals would dangle.
  live->app.foreground_executor().spawn(run_timer(*live, *task, *interval, repeat, std::move(binding))).detach();
  JSValue handle = handle_object(ctx, id);
  if (JS_IsException(handle)) cancel(id);  // a timer its script cannot hold would tick unstoppably
  return handle;
}

JSValue timer_after(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) { return schedule(ctx, argc, argv, false); }
JSValue timer_every(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) { return schedule(ctx, argc, argv, true); }

// The reaction to a spawned body's promise: magic 0 when it was fulfilled, 1 when it was rejected,
// with the task's id in data[0]. A rejection is reported only while the task is not done. That
// question has to come before finish_id, or the task would look done each time.
JSValue spawn_settled(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int magic, JSValue* data) {
  int64_t id = 0;
  // The id was made with JS_NewInt64, so this conversion has a plain number to work on and its
  // result needs no check.
  JS_ToInt64(ctx, &id, data[0]);
  // Reactions hold the id; the task is looked up again, so a cancelled one is known.
  if (magic == 1 && !is_done(static_cast<uint64_t>(id))) {
    std::string text = describe_value(ctx, argc > 0 ? argv[0] : JS_UNDEFINED);
    MIRVO_ERROR(scheduler_log_target, "unhandled rejection in zoda.spawn: {}", text);
    note_fault(ctx, std::string(spawn_label), std::move(text));
  }
  finish_id(static_cast<uint64_t>(id));
  return JS_UNDEFINED;
}

// Calls the body inside the caller's own turn, up to its first await, with no timer or take_turn
// before it. A body that throws does not make the call throw: the error is logged and noted, and
// the script still gets its handle.
JSValue spawn(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  ServeApplication serve(ctx);
  JSValueConst body = argc > 0 ? argv[0] : JS_UNDEFINED;
  if (!JS_IsFunction(ctx, body)) return JS_ThrowTypeError(ctx, "not a function");
  auto owner = owner_from_options(ctx, argc > 1 ? argv[1] : JS_UNDEFINED);
  if (!owner) return owner.error().throw_into(ctx);
  // The body is called below within this same call, so the task has no callback to keep.
  auto registered = try_register(TaskState::make(spawn_label, std::move(*owner), Kept()));
  if (!registered) return JS_ThrowRangeError(ctx, "%s", registered.error().c_str());
  TaskRef task = std::move(*registered);
  // Every way out before the body's promise takes the task over finishes it: a task left
  // registered would count against the runtime's limit until its generation went.
  JSValue handle = handle_object(ctx, task->id);
  if (JS_IsException(handle)) {
    finish(task);
    return handle;
  }
  auto cx = context_object(ctx, ContextBinding{ContextBinding::Task{task->binding()}});
  if (!cx) {
    finish(task);
    JS_FreeValue(ctx, handle);
    return JS_EXCEPTION;
  }
  JSValue arg = *cx;
  JSValue result = JS_Call(ctx, body, JS_UNDEFINED, 1, &arg);
  JS_FreeValue(ctx, arg);
  if (JS_IsException(result)) {
    // Taking the exception clears it from the context, which lets this native return the handle as
    // a normal result.
    JSValue exc = JS_GetException(ctx);
    std::string text = describe_value(ctx, exc);
    JS_FreeValue(ctx, exc);
    MIRVO_ERROR(scheduler_log_target, "error in zoda.spawn: {}", text);
    note_fault(ctx, std::string(spawn_label), std::move(text));
    finish(task);
    return handle;
  }
  // JS_PromiseState is negative for anything but a promise. With `() => 5` the work is already
  // over, so the task ends here; an object that merely has a `then` method is not waited for
  // either.
  if (!JS_IsObject(result) || static_cast<int>(JS_PromiseState(ctx, result)) < 0) {
    JS_FreeValue(ctx, result);
    finish(task);
    return handle;
  }
  JSValue id = JS_NewInt64(ctx, static_cast<int64_t>(task->id));
  // Both functions carry their own copy of the id and differ only in the magic value, 0 for
  // fulfilled and 1 for rejected.
  JSValue reactions[2] = {JS_NewCFunctionData(ctx, &spawn_settled, 1, 0, 1, &id),
                          JS_NewCFunctionData(ctx, &spawn_settled, 1, 1, 1, &id)};
  bool made = !JS_IsException(reactions[0]) && !JS_IsException(reactions[1]);
  JSValue then = made ? JS_GetPropertyStr(ctx, result, "then") : JS_EXCEPTION;
  JSValue chained = JS_IsException(then) ? JS_EXCEPTION : JS_Call(ctx, then, result, 2, reactions);
  // Freeing an exception marker does nothing, so these releases hold whether or not the steps
  // above succeeded.
  JS_FreeValue(ctx, then);
  JS_FreeValue(ctx, reactions[0]);
  JS_FreeValue(ctx, reactions[1]);
  JS_FreeValue(ctx, result);
  // Without reactions nothing would end the task later, so it is finished here. The pending
  // exception goes to the caller although the body has already run.
  if (JS_IsException(chained)) {
    finish(task);
    JS_FreeValue(ctx, handle);
    return JS_EXCEPTION;
  }
  JS_FreeValue(ctx, chained);
  return handle;
}

// Resolves a sleep's promise with no value.
EngineResult<void> call_resolve(JSContext* ctx, const Kept& resolve) {
  auto fn = resolve.restore(ctx);
  if (!fn) return std::unexpected(fn.error());
  JSValue r = JS_Call(ctx, *fn, JS_UNDEFINED, 0, nullptr);
  JS_FreeValue(ctx, *fn);
  if (JS_IsException(r)) return std::unexpected(EngineError::exception());
  JS_FreeValue(ctx, r);
  return {};
}

// A sleep during a synchronous close: the close loop polls it, since the executor does not run.
void sleep_during_synchronous_close(TaskRef task, zoda::Instant deadline) {
  // The poller holds its own reference to the task. It returns false until the deadline has
  // passed, and true once the task is finished.
  add_synchronous_close_poller([task, deadline](ShellRuntime& runtime) {
    if (clock::now() < deadline) return false;
    std::optional<scope::ViewHandle> owner;
    if (ready(*task, &owner)) {
      Kept resolve = std::exchange(task->callback, {});
      if (resolve) {
        // The task's context may be gone by now, so the runtime is asked about the pointer before
        // it is used; the main context stands in for a missing one.
        ApplicationContext* context = runtime.has_context(task->context) ? task->context : &runtime.main_context();
        auto settled = runtime.with_js_in(*context, [&](JSContext* ctx) { return call_resolve(ctx, resolve); });
        if (!settled) MIRVO_WARN(scheduler_log_target, "error settling View.close sleep: {}", settled.error().message());
      }
    }
    finish(task);
    return true;
  });
}

// Follows the same order as a timer's single tick. If the task is no longer ready, it is finished
// without resolving, and this coroutine leaves the promise pending.
zoda::Async<void> run_sleep(Host host, TaskRef task, zoda::Duration length) {
  zoda::Task<void> wait = host.app.background_executor().timer(length);
  co_await wait;
  co_await take_turn(host);
  if (ready(*task)) {
    Kept resolve = std::exchange(task->callback, {});
    if (resolve) {
      resume(host, task, [resolve = std::move(resolve)](JSContext* ctx) { return call_resolve(ctx, resolve); });
    }
  }
  finish(task);
}

JSValue sleep(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  ServeApplication serve(ctx);
  double ms = 0;
  JSValueConst given = argc > 0 ? argv[0] : JS_UNDEFINED;
  // No argument, or undefined, means 0 ms. Null is not undefined, so it is refused as not a
  // number.
  if (!JS_IsUndefined(given) && !number_argument(ctx, given, &ms)) return JS_EXCEPTION;
  auto length = duration(sleep_label, ms);
  if (!length) return length.error().throw_into(ctx);
  auto live = host(sleep_label);
  if (!live) return live.error().throw_into(ctx);
  JSValue settlers[2];
  JSValue promise = JS_NewPromiseCapability(ctx, settlers);
  if (JS_IsException(promise)) return promise;
  // A sleep takes no options, so its owner is the view of the innermost call scope, held weakly so
  // that sleeping does not keep the view alive.
  std::optional<WeakView> owner;
  if (auto view = scope::current_view()) owner = view->downgrade();
  auto task = try_register(TaskState::make(sleep_label, std::move(owner), Kept(ctx, settlers[0])));
  // Only the resolve function is kept, in the task; the reject function is never used. Both
  // references are released before the check, so a refused registration leaks neither.
  JS_FreeValue(ctx, settlers[0]);
  JS_FreeValue(ctx, settlers[1]);
  if (!task) {
    JS_FreeValue(ctx, promise);
    return JS_ThrowRangeError(ctx, "%s", task.error().c_str());
  }
  if (synchronous_close_active()) {
    // The deadline is a fixed instant because the poller is asked repeatedly: 50 ms asked for at
    // 1000 ms ends at 1050 ms.
    sleep_during_synchronous_close(*task, clock::now() + *length);
    return promise;
  }
  live->app.foreground_executor().spawn(run_sleep(*live, *task, *length)).detach();
  return promise;
}

}  // namespace

EngineResult<void> install(JSContext* ctx) {
  struct Native {
    const char* name;
    JSCFunction* fn;
    int length;
  };
  // The number is the function's `length` as script sees it; for the timers it counts ms, fn and
  // the options.
  const Native natives[] = {{"__sleep", &sleep, 1}, {"__spawn", &spawn, 2}, {"__timer_after", &timer_after, 3},
                            {"__timer_every", &timer_every, 3}};
  JSValue global = JS_GetGlobalObject(ctx);
  for (const Native& n : natives) {
    // JS_SetPropertyStr takes over the function value even when it fails, so only the global
    // object is left to release. Natives set before a failure stay defined.
    if (JS_SetPropertyStr(ctx, global, n.name, JS_NewCFunction(ctx, n.fn, n.name, n.length)) < 0) {
      JS_FreeValue(ctx, global);
      return std::unexpected(EngineError::exception());
    }
  }
  JS_FreeValue(ctx, global);
  return {};
}

}  // namespace rizi_vivuz::engine::quickjs::scheduler
