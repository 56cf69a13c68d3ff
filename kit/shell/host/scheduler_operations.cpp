// The script scheduler's background operations behind the host natives' entries.
#include <memory>

#include "kit/shell/engine/quickjs/shell_runtime.h"  // the scheduler's records hold the runtime
#include "kit/shell/host/background.h"
#include "kit/shell/scheduler/background.h"

namespace rizi_vivuz::engine::quickjs::host {

namespace {

namespace sched = engine::quickjs::scheduler;

// A work outcome as the scheduler settles it: the script value made on the UI thread.
sched::Settled settled_of(Outcome outcome) {
  // A failed outcome carries only its text and needs no context, so it passes through unchanged.
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  return sched::ScriptValueMaker([make = std::move(*outcome)](JSContext* ctx) mutable -> EngineResult<JSValue> {
    JSValue value = make(ctx);
    // The maker reports failure through QuickJS's exception marker, which is turned here into the
    // error form the scheduler expects.
    if (JS_IsException(value)) return std::unexpected(EngineError::exception());
    return value;
  });
}

JSValue scheduler_blocking(JSContext* ctx, std::string_view label, Work work) {
  return sched::blocking_settled(ctx, label, [work = std::move(work)]() mutable { return settled_of(work()); });
}

JSValue scheduler_cancellable(JSContext* ctx, std::string_view label, zoda::Callback<void()> cancel, Work work) {
  // Sharing the callback makes the lambda below copyable, and its copies all call the same
  // callback.
  auto shared = std::make_shared<zoda::Callback<void()>>(std::move(cancel));
  return sched::blocking_cancellable_settled(ctx, label, [shared] { (*shared)(); },
                                             [work = std::move(work)]() mutable { return settled_of(work()); });
}

std::optional<DeferredCompletion> scheduler_deferred(JSContext* ctx, std::string_view label, JSValueConst resolve,
                                                     JSValueConst reject) {
  auto completion = sched::deferred(ctx, label, resolve, reject);
  if (!completion) {
    // The error becomes a pending exception, so callers of start_deferred, such as storage_flush,
    // can simply return the exception marker.
    completion.error().throw_into(ctx);
    return std::nullopt;
  }
  // Completing consumes the captured completion, so this may be called only once. No error means
  // success.
  return DeferredCompletion([c = std::move(*completion)](std::optional<std::string> error) mutable {
    std::move(c).complete(error ? sched::Outcome<void>(std::unexpected(std::move(*error))) : sched::Outcome<void>());
  });
}

// Lets code that knows only ActorSettler settle a scheduler completion. Settling moves the
// completion away, so each settler serves for one outcome.
class SchedulerSettler final : public ActorSettler {
 public:
  explicit SchedulerSettler(sched::ActorCompletion<ToScript> completion) : completion_(std::move(completion)) {}
  void settle(Outcome outcome) override {
    if (!outcome) return std::move(completion_).settle(std::unexpected(std::move(outcome.error())));
    std::move(completion_).settle(std::move(*outcome));
  }

 private:
  sched::ActorCompletion<ToScript> completion_;
};

JSValue scheduler_actor(JSContext* ctx, std::string_view label, ActorCompletion& completion) {
  auto [promise, slot] = sched::actor_operation<ToScript>(ctx, label, [](JSContext* c, ToScript make) -> EngineResult<JSValue> {
    JSValue value = make(c);
    if (JS_IsException(value)) return std::unexpected(EngineError::exception());
    return value;
  });
  // Without a slot the caller's completion stays untouched, while the promise value is returned in
  // both cases.
  if (slot) completion = std::make_unique<SchedulerSettler>(std::move(*slot));
  return promise;
}

std::optional<DetachedStarter> scheduler_detached_host(std::string_view label) {
  auto host = sched::host(label);
  if (!host) return std::nullopt;
  // The host is captured once and used for each start, which lets drive_store begin follow-up
  // writes from a continuation with the same starter.
  return DetachedStarter([host = std::move(*host)](DetachedWork work, DetachedContinuation continuation) {
    return sched::detached_on<bool>(
        host,
        [work = std::move(work)]() mutable -> sched::Outcome<bool> {
          // The two sides report in opposite ways: detached work answers an error text or nothing,
          // the scheduler a value or an error. The true stands for "no error", and the
          // continuation below turns it back into an empty optional.
          if (auto error = work()) return std::unexpected(std::move(*error));
          return true;
        },
        [continuation = std::move(continuation)](sched::Outcome<bool> outcome) mutable {
          continuation(outcome ? std::nullopt : std::optional<std::string>(std::move(outcome.error())));
        });
  });
}

}  // namespace

// Fills the entries the start functions and schedule_persist look up. If one is null, the start
// functions throw, while schedule_persist just returns.
BackgroundOperations scheduler_operations() {
  BackgroundOperations ops;
  ops.blocking = &scheduler_blocking;
  ops.blocking_cancellable = &scheduler_cancellable;
  ops.deferred = &scheduler_deferred;
  ops.actor = &scheduler_actor;
  ops.detached_host = &scheduler_detached_host;
  return ops;
}

}  // namespace rizi_vivuz::engine::quickjs::host
