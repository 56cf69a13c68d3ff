// Application generations and closing: retiring a generation stops everything it started; a
// root view gets one bounded final call of its `close(cx)`, whose promise the close waits for,
// either as an application task (polled every 5 ms) or synchronously while the application quits
// (1 ms sleeps, with pollers standing in for the executor that does not run meanwhile).
#pragma once

#include <quickjs.h>

#include <functional>
#include <optional>

#include "kit/shell/engine/quickjs/kept.h"
#include "kit/shell/policy/policy.h"
#include "kit/shell/runtime/application_generation.h"
#include "kit/shell/scope/scope.h"
#include "zoda/app/async_app.h"

namespace rizi_vivuz::engine::quickjs {
class ShellRuntime;
}

namespace rizi_vivuz::engine::quickjs::scheduler {

// Retires a generation: no longer live, and every task of it cancelled.
void cancel_application_generation(runtime::ApplicationGeneration& generation);

// One poll of work started during a synchronous close; true once it is done.
using SyncClosePoller = std::function<bool(ShellRuntime& runtime)>;
// Whether a synchronous close is in progress on this thread.
bool synchronous_close_active();
// Adds a poller to the synchronous close in progress; false when there is none.
bool add_synchronous_close_poller(SyncClosePoller poller);
// Runs every poller once; keeps those not done after any added meanwhile.
void poll_synchronous_close(ShellRuntime& runtime);

// What a close reads of the mounted application; the shell root implements it.
class CloseTarget {
 public:
  virtual ~CloseTarget() = default;
  // The root's loaded view, if any, with its policy and generation.
  virtual std::optional<scope::ViewHandle> loaded_view(zoda::App& app) = 0;
  // The view's script instance (the object whose `close` is called).
  virtual Kept instance(zoda::App& app, const scope::ViewHandle& view) = 0;
  virtual scope::PolicyRef policy(zoda::App& app, const scope::ViewHandle& view) = 0;
  virtual runtime::ApplicationGenerationRef generation(zoda::App& app, const scope::ViewHandle& view) = 0;
  // Releases everything the generation holds (callbacks, templates, tasks, retained entities)
  // and retires it.
  virtual void release_generation(zoda::App& app, const runtime::ApplicationGenerationRef& generation) = 0;
};

struct Closing {
  std::shared_ptr<CloseTarget> target;
  scope::ViewHandle view;
  scope::PolicyRef policy;
  runtime::ApplicationGenerationRef generation;
  Kept promise;  // what close(cx) returned, when it was a promise

  // Whether the close still waits for its promise.
  bool pending(ShellRuntime& runtime, zoda::Window& window, zoda::App& app);
};

std::optional<Closing> start_close(ShellRuntime& runtime, std::shared_ptr<CloseTarget> target, zoda::Instant deadline,
                                   zoda::Window& window, zoda::App& app);
// Deadlines are instants of the shell's clock (kit/shell/clock.h), which the sandbox also reads.
// Completes once the close settled or its deadline passed and the generation was released.
zoda::Task<void> close(zoda::Rc<ShellRuntime> runtime, std::shared_ptr<CloseTarget> target, zoda::Instant deadline,
                       zoda::Window& window, zoda::App& app);
// Returns once the close settled or its deadline passed and the generation was released; a
// nested synchronous close is fatal. Between polls the thread sleeps 1 ms (tests put a sleep of
// their own in place; nullptr restores it).
using SynchronousCloseSleep = void (*)();
void set_synchronous_close_sleep(SynchronousCloseSleep sleep);
void close_now(ShellRuntime& runtime, std::shared_ptr<CloseTarget> target, zoda::Instant deadline,
               zoda::Window& window, zoda::App& app);

}  // namespace rizi_vivuz::engine::quickjs::scheduler
