/*
 * Runs host work for script and settles a JS promise with the result. An operation registers a
 * task that holds the promise's two settlers, then a coroutine on the foreground executor waits
 * for pool work, a host future or a polled actor. Once the result is there, the coroutine takes a
 * turn and passes the result to `complete`, which settles only if the task is still wanted and
 * finishes it in either case. During a synchronous close, awaited futures run on their own thread
 * instead, and a poller of the close settles them.
 */
#include "kit/shell/scheduler/background.h"

#include <condition_variable>
#include <deque>
#include <thread>

#include "kit/shell/engine/quickjs/application_context.h"
#include "kit/shell/engine/quickjs/calls.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/engine/quickjs/host_module_loader.h"
#include "kit/shell/scheduler/closing.h"
#include "kit/shell/scheduler/drain.h"
#include "kit/shell/scheduler/pool.h"
#include "kit/shell/scheduler/turns.h"
#include "support/log.h"
#include "zoda/base/error.h"

namespace rizi_vivuz::engine::quickjs::scheduler {

namespace {

constexpr zoda::Duration owner_check_interval = zoda::Duration::milliseconds(25);
constexpr zoda::Duration actor_check_interval = zoda::Duration::milliseconds(10);

// `promise` is an owned reference: the entry points return it to script, and no one else frees it.
struct Registered {
  TaskRef task;
  Host host;
  JSValue promise;
};

// Steps 1 to 6 of every kind: the host context, the promise, the owner, the task and its
// registration. A refusal is thrown and JS_EXCEPTION comes back in `promise`.
std::optional<Registered> register_operation(JSContext* ctx, std::string_view label, std::function<void()> cancel_work,
                                             JSValue* thrown) {
  // Asked before anything is allocated, so a refusal here leaves no promise behind.
  auto live = host(label);
  if (!live) {
    *thrown = live.error().throw_into(ctx);
    return std::nullopt;
  }
  // Filled as resolve, then reject. Both are owned references and have to be freed on every path
  // once the promise exists.
  JSValue settlers[2];
  JSValue promise = JS_NewPromiseCapability(ctx, settlers);
  if (JS_IsException(promise)) {
    *thrown = promise;
    return std::nullopt;
  }
  std::optional<WeakView> owner;
  // Outside a view's scope there is no owner, and `watch_owner` then never cancels the task for a
  // lost view.
  if (auto view = scope::current_view()) owner = view->downgrade();
  TaskState task = TaskState::make(label, std::move(owner), Kept(ctx, settlers[0]));
  task.with_rejection(Kept(ctx, settlers[1]));
  // Has to be set before `try_register`, which takes the task away.
  task.cancel_work = std::move(cancel_work);
  JS_FreeValue(ctx, settlers[0]);
  JS_FreeValue(ctx, settlers[1]);
  auto registered = try_register(std::move(task));
  if (!registered) {
    // On a refusal the promise never reaches script, so its reference is dropped here and the
    // caller returns the RangeError instead.
    JS_FreeValue(ctx, promise);
    *thrown = JS_ThrowRangeError(ctx, "%s", registered.error().c_str());
    return std::nullopt;
  }
  return Registered{std::move(*registered), std::move(*live), promise};
}

// The one completion path: a wanted outcome settles the promise inside the call's window; an
// unwanted one is dropped. The task is finished either way.
void complete(const Host& host, const TaskRef& task, Settled outcome) {
  std::optional<scope::ViewHandle> owner;
  if (ready(*task, &owner)) {
    // The settlers leave the task before any script runs, so the closure alone holds them and the
    // later `finish` finds none.
    PromiseSettlers settlers{std::exchange(task->callback, {}), std::exchange(task->rejection, {})};
    if (!task->policy) zoda::fatal("a ready scheduler task must retain its policy");
    resume(host, task, [settlers = std::move(settlers), outcome = std::move(outcome)](JSContext* ctx) mutable {
      // An error rejects. A value is still only a maker at this point: it builds its JSValue here,
      // where a context exists, because the work itself may have run on a pool thread without one.
      if (!outcome) return settle_body(ctx, settlers, std::unexpected(outcome.error()));
      auto to_js = [&](JSContext* c) { return (*outcome)(c); };
      return settle_body(ctx, settlers, ConvertSettled(to_js));
    });
  }
  // Also reached when the task was no longer ready; the promise is then left unsettled.
  finish(task);
}

// Taking the callback by value keeps it in the coroutine's frame for as long as the pool needs it.
zoda::Async<Settled> call_work(zoda::Callback<Settled()> work) { co_return work(); }

// Host and task come by value, since the entry point that spawned this returns before the first
// result. Without an outcome from the pool the task is finished and its promise stays pending.
zoda::Async<void> run_blocking(Host host, TaskRef task, zoda::Callback<Settled()> work) {
  std::optional<Settled> outcome = co_await pool::run(host.app.foreground_executor(), call_work(std::move(work)));
  if (!outcome) {
    finish(task);
    co_return;
  }
  // The task can be cancelled during this wait, which is why `complete` asks `ready` only
  // afterwards.
  co_await take_turn(host);
  complete(host, task, std::move(*outcome));
}

// Cancels the work once its owner view is gone; ends with the task.
zoda::Async<void> watch_owner(Host host, TaskRef task) {
  for (;;) {
    zoda::Task<void> wait = host.app.background_executor().timer(owner_check_interval);
    co_await wait;
    // A task that ended by itself stops the watcher before the owner is looked at, so its cancel
    // work is not run late.
    if (task->cancelled || task->done || !task->policy || (task->generation && !task->generation->live)) co_return;
    if (!task->owner || task->owner->upgrade()) continue;
    // The flag goes up before the cancel work runs, so code which that work sets off already sees
    // a cancelled task. `finish` is left to `run_blocking`, which calls it once the pool work
    // returns.
    task->cancelled = true;
    task->run_cancel_work();
    task->callback.reset();
    task->rejection.reset();
    co_return;
  }
}

// ---- awaiting

// The race between a host future and its cancellation: whichever comes first decides.
struct Race {
  std::mutex mutex;
  // The outer optional says whether the race is decided, the inner one whether there is an outcome
  // to deliver.
  std::optional<std::optional<HostOutcome>> result;  // set once: an outcome, or none when cancelled
  zoda::Waker waiter;

  // The first call wins and later ones change nothing, so a cancellation and a finishing future
  // may call this from different threads in any order.
  void decide(std::optional<HostOutcome> value) {
    zoda::Waker waker;
    {
      std::lock_guard lock(mutex);
      if (result) return;
      result.emplace(std::move(value));
      // Moved out under the lock but woken after it is released: the woken coroutine locks the
      // same mutex in `await_resume`.
      waker = std::move(waiter);
    }
    std::move(waker).wake();
  }
  // Leaves the race undecided again, unlike `await_resume`, so a second call returns none.
  std::optional<std::optional<HostOutcome>> take() {
    std::lock_guard lock(mutex);
    return std::exchange(result, std::nullopt);
  }
};

struct RaceAwaiter {
  std::shared_ptr<Race> race;
  bool await_ready() {
    std::lock_guard lock(race->mutex);
    return race->result.has_value();
  }
  template <class P>
  bool await_suspend(std::coroutine_handle<P> frame) {
    zoda::Waker waker = zoda::task::suspend_at(frame);
    std::lock_guard lock(race->mutex);
    // Checked again under the lock: a decision that fell between `await_ready` and here found no
    // waiter to wake. Returning false resumes the coroutine at once instead of leaving it asleep
    // for good.
    if (race->result) return false;
    race->waiter = std::move(waker);
    return true;
  }
  std::optional<HostOutcome> await_resume() {
    std::lock_guard lock(race->mutex);
    // Only the inner value is moved out. `result` stays set, so a late `decide` is still ignored.
    return std::move(*race->result);
  }
};

zoda::Async<void> run_future(std::shared_ptr<Race> race, zoda::Async<HostOutcome> future) {
  {
    // The lock covers only this check and is gone before the co_await, so the mutex is never held
    // across a suspension.
    std::lock_guard lock(race->mutex);
    if (race->result) co_return;  // cancelled before the future started
  }
  HostOutcome outcome = co_await std::move(future);
  race->decide(std::move(outcome));
}

zoda::Async<void> run_awaiting(Host host, TaskRef task, std::shared_ptr<Race> race, zoda::Async<HostOutcome> future) {
  // The host's work runs where its host put it, so waiting for it holds no thread of the pool:
  // waits that last (a copy's next command, a folder's next change) never starve the pool's
  // blocking work. A cancelled call drops the race, and with it the unfinished host future.
  std::optional<zoda::Task<void>> racing = host.app.background_executor().spawn(run_future(race, std::move(future)));
  // Named, not a braced temporary of the awaiting statement: g++ 12 destroys such a temporary
  // twice, and the second release of its shared handle freed the race under the frame.
  RaceAwaiter awaiter{race};
  std::optional<HostOutcome> outcome = co_await awaiter;
  // Let go before the wait for a turn, so nothing of the race's task is kept through it.
  racing.reset();
  if (!outcome) {
    finish(task);
    co_return;
  }
  co_await take_turn(host);
  // The outcome is plain C++ data until now. The conversion runs when the promise is settled, and
  // a failed one, which leaves its exception pending in the context, is reported as an engine
  // error.
  complete(host, task, attach_conversion<host_modules::HostValue>(
                           std::move(*outcome), [](JSContext* ctx, host_modules::HostValue v) -> EngineResult<JSValue> {
                             JSValue js = host_modules::into_js(ctx, v);
                             if (JS_IsException(js)) return std::unexpected(EngineError::exception());
                             return js;
                           }));
}

// Drives one future to its end on the calling thread, with a run queue of its own.
struct LocalLoop {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<zoda::Runnable> queue;
};
// Each copy shares ownership of the loop, so a waker that outlives `block_on_this_thread` still
// has a valid queue to push to; what it pushes then is not run.
struct LocalSchedule {
  std::shared_ptr<LocalLoop> loop;
  void operator()(zoda::Runnable runnable) const {
    {
      std::lock_guard lock(loop->mutex);
      loop->queue.push_back(std::move(runnable));
    }
    loop->ready.notify_one();
  }
};

void block_on_this_thread(zoda::Async<void> future) {
  auto loop = std::make_shared<LocalLoop>();
  zoda::Task<void> task(zoda::task::ScheduledTask<LocalSchedule>::spawn(std::move(future), {}, false, LocalSchedule{loop}));
  // Each pass runs one step of the future. When it suspends, the thread sleeps until a waker
  // queues the next step; the predicate covers steps queued before the wait as well as spurious
  // wakeups.
  while (!task.is_finished()) {
    zoda::Runnable next;
    {
      std::unique_lock lock(loop->mutex);
      loop->ready.wait(lock, [&] { return !loop->queue.empty(); });
      next = std::move(loop->queue.front());
      loop->queue.pop_front();
    }
    // Run outside the lock, because a step may schedule the next one, and that locks the same
    // mutex.
    std::move(next).run();
  }
}

// An awaited host call started during a synchronous close: a thread of its own runs the race,
// and a poller of the close picks the result up.
void await_during_synchronous_close(TaskRef task, std::shared_ptr<Race> race, zoda::Async<HostOutcome> future) {
  try {
    // The detached thread holds the race but neither the task nor the runtime: it only decides the
    // race, and touching JS is left to the poller below.
    std::thread(
        [race, future = std::move(future)]() mutable { block_on_this_thread(run_future(race, std::move(future))); })
        .detach();
  } catch (const std::system_error& e) {
    // std::thread throws when no thread can be started. Deciding the race with an error turns that
    // into a rejection, where an undecided race would keep the poller waiting.
    race->decide(HostOutcome(std::unexpected(std::string("could not start a thread for the host call: ") + e.what())));
  }
  add_synchronous_close_poller([task, race](ShellRuntime& runtime) {
    std::optional<std::optional<HostOutcome>> result;
    {
      std::lock_guard lock(race->mutex);
      // False keeps the poller for another round; true, returned below, means it is done.
      if (!race->result) return false;
    }
    result = race->take();
    // An empty inner result means cancelled. As in `complete`, an unwanted outcome finishes the
    // task without settling.
    if (!*result || !ready(*task)) {
      finish(task);
      return true;
    }
    PromiseSettlers settlers{std::exchange(task->callback, {}), std::exchange(task->rejection, {})};
    // The task's context may have been closed meanwhile, so the pointer is used only if the
    // runtime still knows it; otherwise the main context settles the promise.
    ApplicationContext* context = runtime.has_context(task->context) ? task->context : &runtime.main_context();
    auto settled = runtime.with_js_in(*context, [&](JSContext* ctx) {
      return settle_awaited(ctx, settlers.resolve, settlers.reject, **result);
    });
    // A failed settlement is only logged, and the task is finished all the same.
    if (!settled) MIRVO_WARN(scheduler_log_target, "error settling View.close host call: {}", settled.error().message());
    finish(task);
    return true;
  });
}

// Polls once at once, then every 10 ms. Only an outcome ends the loop, so a poll has to return one
// in the end even for a cancelled task; `complete` then drops it.
zoda::Async<void> poll_actor(Host host, TaskRef task, ActorPoll poll) {
  for (;;) {
    if (std::optional<Settled> outcome = poll()) {
      co_await take_turn(host);
      complete(host, task, std::move(*outcome));
      co_return;
    }
    zoda::Task<void> wait = host.app.background_executor().timer(actor_check_interval);
    co_await wait;
  }
}

}  // namespace

// No cancel work and no owner watch: once started, the work runs to its end, and a result nobody
// wants any more is dropped in `complete`.
JSValue blocking_settled(JSContext* ctx, std::string_view label, zoda::Callback<Settled()> work) {
  JSValue thrown = JS_UNDEFINED;
  auto op = register_operation(ctx, label, nullptr, &thrown);
  if (!op) return thrown;
  op->host.app.foreground_executor().spawn(run_blocking(op->host, op->task, std::move(work))).detach();
  return op->promise;
}

JSValue blocking_cancellable_settled(JSContext* ctx, std::string_view label, std::function<void()> cancel,
                                     zoda::Callback<Settled()> work) {
  JSValue thrown = JS_UNDEFINED;
  auto op = register_operation(ctx, label, std::move(cancel), &thrown);
  if (!op) return thrown;
  const zoda::ForegroundExecutor& fg = op->host.app.foreground_executor();
  // The watcher runs beside the work and notices a lost view within about 25 ms, the length of its
  // timer. Both coroutines share the task, so whichever ends first is seen by the other.
  fg.spawn(watch_owner(op->host, op->task)).detach();
  fg.spawn(run_blocking(op->host, op->task, std::move(work))).detach();
  return op->promise;
}

JSValue awaiting(JSContext* ctx, std::string_view label, zoda::Async<HostOutcome> future) {
  // Made before registration because the cancel work needs it: cancelling decides the race with
  // none, which wakes the waiting coroutine.
  auto race = std::make_shared<Race>();
  JSValue thrown = JS_UNDEFINED;
  auto op = register_operation(ctx, label, [race] { race->decide(std::nullopt); }, &thrown);
  if (!op) return thrown;
  // Both branches consume the race and the future, and script gets the same promise either way.
  if (synchronous_close_active()) {
    await_during_synchronous_close(op->task, std::move(race), std::move(future));
    return op->promise;
  }
  op->host.app.foreground_executor().spawn(run_awaiting(op->host, op->task, std::move(race), std::move(future))).detach();
  return op->promise;
}

void DeferredCompletion::complete(Outcome<void> outcome) && {
  // Success carries no value, so it resolves with undefined; an error rejects with its own
  // message.
  Settled settled = outcome ? Settled(ScriptValueMaker([](JSContext*) -> EngineResult<JSValue> { return JS_UNDEFINED; }))
                            : Settled(std::unexpected(std::move(outcome.error())));
  if (task_->done) return;  // a late completion changes nothing
  // Qualified because the member of the same name hides the free function. This settles directly,
  // without the turn the coroutines wait for.
  scheduler::complete(host_, task_, std::move(settled));
}

// For callers that already have a resolve and reject pair: no promise is made, and a refusal comes
// back as a value rather than as a pending JS exception.
std::expected<DeferredCompletion, Refusal> deferred(JSContext* ctx, std::string_view label, JSValueConst resolve,
                                                    JSValueConst reject) {
  auto live = host(label);
  if (!live) return std::unexpected(live.error());
  std::optional<WeakView> owner;
  if (auto view = scope::current_view()) owner = view->downgrade();
  TaskState task = TaskState::make(label, std::move(owner), Kept(ctx, resolve));
  task.with_rejection(Kept(ctx, reject));
  auto registered = try_register(std::move(task));
  if (!registered) return std::unexpected(Refusal{Refusal::Kind::Range, registered.error()});
  return DeferredCompletion(std::move(*registered), std::move(*live));
}

JSValue actor_settled(JSContext* ctx, std::string_view label, ActorPoll poll) {
  JSValue thrown = JS_UNDEFINED;
  auto op = register_operation(ctx, label, nullptr, &thrown);
  if (!op) return thrown;
  op->host.app.foreground_executor().spawn(poll_actor(op->host, op->task, std::move(poll))).detach();
  return op->promise;
}

// Has neither task nor promise, so no cancellation reaches it and script learns nothing of the
// result. `then` runs only if the pool ran the work.
zoda::Async<void> detached_erased(Host host, zoda::Callback<void()> work, zoda::Callback<void()> then) {
  struct Done {};
  // Captures nothing and takes the callback as a parameter: a coroutine's parameters live in its
  // frame, while captures would go with the closure.
  auto body = [](zoda::Callback<void()> w) -> zoda::Async<Done> {
    w();
    co_return Done{};
  };
  std::optional<Done> ran = co_await pool::run(host.app.foreground_executor(), body(std::move(work)));
  if (ran) then();
}

bool in_synchronous_close() { return synchronous_close_active(); }

}  // namespace rizi_vivuz::engine::quickjs::scheduler
