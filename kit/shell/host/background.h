// How host natives hand slow work to the script scheduler. A native checks its arguments on the
// UI thread, then passes a one-shot piece of work that runs on a background thread and ends
// with an outcome: a value, turned into a script value back on the UI thread, or a failure text
// that rejects the promise with an Error. The entries are the script scheduler's; tests may put
// their own in place, and an entry left empty makes its natives refuse with a TypeError naming
// their call.
#pragma once

#include <quickjs.h>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "zoda/base/callback.h"

namespace rizi_vivuz::engine::quickjs::host {

// Makes the outcome's script value on the UI thread; JS_EXCEPTION with the exception pending
// when that fails.
using ToScript = zoda::Callback<JSValue(JSContext*)>;
using Outcome = std::expected<ToScript, std::string>;
using Work = zoda::Callback<Outcome()>;

// Settles a promise the native made itself: no text for success (undefined), else the failure.
using DeferredCompletion = zoda::Callback<void(std::optional<std::string> error)>;

// Work started on behalf of no task: it runs in the background and its continuation runs on the
// UI thread with the failure text, if any.
using DetachedWork = zoda::Callback<std::optional<std::string>()>;
using DetachedContinuation = zoda::Callback<void(std::optional<std::string> error)>;
// Starts detached work with the host of the call that asked for it; false when it could not
// start. Copies keep that host.
using DetachedStarter = std::function<bool(DetachedWork, DetachedContinuation)>;

// The answer an actor thread gives for one operation, once; settling never waits. Dropped
// unsettled, the operation rejects with "actor stopped before completing the operation".
class ActorSettler {
 public:
  virtual ~ActorSettler() = default;
  virtual void settle(Outcome outcome) = 0;
};
using ActorCompletion = std::unique_ptr<ActorSettler>;

struct BackgroundOperations {
  // Each answers the promise, or JS_EXCEPTION with the refusal pending.
  JSValue (*blocking)(JSContext* ctx, std::string_view label, Work work) = nullptr;
  // As blocking; `cancel` runs on the UI thread when the task is cancelled (its owner view
  // released, its application unloaded).
  JSValue (*blocking_cancellable)(JSContext* ctx, std::string_view label, zoda::Callback<void()> cancel,
                                  Work work) = nullptr;
  // A task for a promise whose resolve and reject functions the native made; the completion
  // settles it and must be called on the UI thread. None with the refusal pending.
  std::optional<DeferredCompletion> (*deferred)(JSContext* ctx, std::string_view label, JSValueConst resolve,
                                                JSValueConst reject) = nullptr;
  // An operation an actor thread answers: the promise, with its completion in `completion`.
  JSValue (*actor)(JSContext* ctx, std::string_view label, ActorCompletion& completion) = nullptr;
  // The host of the current call as a starter of detached work; none outside a live host call.
  std::optional<DetachedStarter> (*detached_host)(std::string_view label) = nullptr;
};

// The process's entries: the script scheduler's operations, unless a test put its own in place.
BackgroundOperations& background_operations();
// The script scheduler's operations.
BackgroundOperations scheduler_operations();

// The three starts through the entries, refusing while an entry is empty.
JSValue start_blocking(JSContext* ctx, std::string_view label, Work work);
JSValue start_cancellable(JSContext* ctx, std::string_view label, zoda::Callback<void()> cancel, Work work);
JSValue start_actor(JSContext* ctx, std::string_view label, ActorCompletion& completion);
std::optional<DeferredCompletion> start_deferred(JSContext* ctx, std::string_view label, JSValueConst resolve,
                                                 JSValueConst reject);

}  // namespace rizi_vivuz::engine::quickjs::host
