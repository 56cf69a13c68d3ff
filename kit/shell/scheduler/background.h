// Background operations: a native that has to wait returns a promise at once, registers a task
// for it, lets the waiting happen off the UI thread and settles the promise later on the UI
// thread, in the window the call came from, once the task proves still wanted (not cancelled or
// done, its policy held, its generation live, its owner view alive).
//
// Seven kinds:
//   blocking              work on the shell's pool; its outcome is dropped when unwanted
//   blocking_cancellable  as blocking, plus a 25 ms watcher that cancels when the owner goes
//   awaiting              a host future raced against a cancellation signal, as a background
//                         task that holds no pool thread; a cancel drops the unfinished future
//                         (during a synchronous close on a thread of its own, picked up by a poller)
//   deferred              a one-shot completion whoever holds it calls on the UI thread
//   actor_blocking,
//   actor_deferred        an ActorCompletion an actor thread settles, polled every 10 ms
//   detached_on           work on the pool, then a continuation on the UI thread; no task
//
// Natives call these from inside a host call with their engine context and an operation label
// written like the script call ("fs.readFile(path)"). The promise comes back, or JS_EXCEPTION
// with the refusal pending.
#pragma once

#include <quickjs.h>

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "kit/shell/engine/quickjs/engine_error.h"
#include "kit/shell/scheduler/task.h"
#include "zoda/async/async.h"
#include "zoda/base/callback.h"

namespace rizi_vivuz::host_modules {
struct HostValue;
}

namespace rizi_vivuz::engine::quickjs::scheduler {

// Work ends with a value of its own type or an error text.
template <class T>
using Outcome = std::expected<T, std::string>;

// A settled value waiting to become a script value on the UI thread. Dropping it unconverted
// releases what it holds (an open socket is closed).
using ScriptValueMaker = zoda::Callback<EngineResult<JSValue>(JSContext*)>;
using Settled = Outcome<ScriptValueMaker>;

// The outcome of `work()` with `convert(JSContext*, T) -> EngineResult<JSValue>` attached.
template <class T, class Convert>
Settled attach_conversion(Outcome<T> outcome, Convert convert) {
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  return ScriptValueMaker([value = std::move(*outcome), convert](JSContext* ctx) mutable {
    return convert(ctx, std::move(value));
  });
}

// Type-erased cores.
JSValue blocking_settled(JSContext* ctx, std::string_view label, zoda::Callback<Settled()> work);
JSValue blocking_cancellable_settled(JSContext* ctx, std::string_view label, std::function<void()> cancel,
                                     zoda::Callback<Settled()> work);

// `work() -> Outcome<T>` runs on the pool; `convert` makes the script value on the UI thread.
template <class T, class Work, class Convert>
JSValue blocking(JSContext* ctx, std::string_view label, Work work, Convert convert) {
  return blocking_settled(ctx, label, [work = std::move(work), convert]() mutable -> Settled {
    return attach_conversion<T>(work(), convert);
  });
}

// As blocking; `cancel` runs on the UI thread when the task is cancelled (it shares a flag with
// the work, which polls it).
template <class T, class Work, class Convert>
JSValue blocking_cancellable(JSContext* ctx, std::string_view label, std::function<void()> cancel, Work work,
                             Convert convert) {
  return blocking_cancellable_settled(ctx, label, std::move(cancel), [work = std::move(work), convert]() mutable -> Settled {
    return attach_conversion<T>(work(), convert);
  });
}

// A host future: the asynchronous work of a host module's async function.
using HostOutcome = Outcome<host_modules::HostValue>;
JSValue awaiting(JSContext* ctx, std::string_view label, zoda::Async<HostOutcome> future);

// The completion of a `deferred` operation: called once, on the UI thread, with success or an
// error text. Dropped uncalled, the task stays registered until a cancellation removes it.
class DeferredCompletion {
 public:
  DeferredCompletion(TaskRef task, Host host) : task_(std::move(task)), host_(std::move(host)) {}
  void complete(Outcome<void> outcome) &&;
  uint64_t task_id() const { return task_->id; }

 private:
  TaskRef task_;
  Host host_;
};
// Registers a task for the promise whose `resolve` and `reject` the native made itself.
std::expected<DeferredCompletion, Refusal> deferred(JSContext* ctx, std::string_view label, JSValueConst resolve,
                                                    JSValueConst reject);

// The sending end of a one-slot channel an actor thread settles; safe to use from any thread.
// Dropping it unsent closes the channel: the operation rejects with "actor stopped before
// completing the operation".
template <class T>
class ActorCompletion {
 public:
  struct Slot {
    std::mutex mutex;
    std::optional<Outcome<T>> outcome;
    bool closed = false;
  };
  explicit ActorCompletion(std::shared_ptr<Slot> slot) : slot_(std::move(slot)) {}
  ActorCompletion(ActorCompletion&&) noexcept = default;
  ActorCompletion& operator=(ActorCompletion&&) noexcept = default;
  ~ActorCompletion() { close(); }
  // Offers the outcome without waiting; a taken slot or a gone receiver drops it.
  void settle(Outcome<T> outcome) && {
    if (!slot_) return;
    {
      std::lock_guard lock(slot_->mutex);
      if (!slot_->outcome && !slot_->closed) slot_->outcome.emplace(std::move(outcome));
    }
    close();
  }

 private:
  void close() {
    if (!slot_) return;
    std::lock_guard lock(slot_->mutex);
    slot_->closed = true;
    slot_ = nullptr;
  }
  std::shared_ptr<Slot> slot_;
};

inline constexpr const char* actor_stopped_text = "actor stopped before completing the operation";

// The UI side of an actor operation: polled every 10 ms until the slot is filled or closed.
using ActorPoll = std::function<std::optional<Settled>()>;
JSValue actor_settled(JSContext* ctx, std::string_view label, ActorPoll poll);

template <class T, class Convert>
std::pair<JSValue, std::optional<ActorCompletion<T>>> actor_operation(JSContext* ctx, std::string_view label,
                                                                      Convert convert) {
  auto slot = std::make_shared<typename ActorCompletion<T>::Slot>();
  JSValue promise = actor_settled(ctx, label, [slot, convert]() -> std::optional<Settled> {
    std::lock_guard lock(slot->mutex);
    if (slot->outcome) return attach_conversion<T>(std::move(*slot->outcome), convert);
    if (slot->closed) return Settled(std::unexpected(std::string(actor_stopped_text)));
    return std::nullopt;
  });
  if (JS_IsException(promise)) return {promise, std::nullopt};
  return {promise, ActorCompletion<T>(std::move(slot))};
}
// `WebSocket.read()`: the actor answers with an incoming message.
template <class T, class Convert>
std::pair<JSValue, std::optional<ActorCompletion<T>>> actor_blocking(JSContext* ctx, std::string_view label,
                                                                     Convert convert) {
  return actor_operation<T>(ctx, label, convert);
}
// `WebSocket.write(data)`, `WebSocket.close()`: the actor answers with nothing.
struct Nothing {};
inline std::pair<JSValue, std::optional<ActorCompletion<Nothing>>> actor_deferred(JSContext* ctx,
                                                                                  std::string_view label) {
  return actor_operation<Nothing>(ctx, label, [](JSContext*, Nothing) -> EngineResult<JSValue> { return JS_UNDEFINED; });
}

// Runs `work` on the pool, then `continuation(outcome)` on the UI thread: no task, no promise, no
// limit. Answers true.
template <class T>
bool detached_on(const Host& host, zoda::Callback<Outcome<T>()> work, zoda::Callback<void(Outcome<T>)> continuation);

// Work the synchronous close picks up: an awaited host call started while one is in progress.
bool in_synchronous_close();

// ---- template bodies

zoda::Async<void> detached_erased(Host host, zoda::Callback<void()> work, zoda::Callback<void()> then);

template <class T>
bool detached_on(const Host& host, zoda::Callback<Outcome<T>()> work, zoda::Callback<void(Outcome<T>)> continuation) {
  auto result = std::make_shared<std::optional<Outcome<T>>>();
  host.app.foreground_executor()
      .spawn(detached_erased(
          host, [result, work = std::move(work)]() mutable { result->emplace(work()); },
          [result, continuation = std::move(continuation)]() mutable {
            if (*result) continuation(std::move(**result));
          }))
      .detach();
  return true;
}

}  // namespace rizi_vivuz::engine::quickjs::scheduler
