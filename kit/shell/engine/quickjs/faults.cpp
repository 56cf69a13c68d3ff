/*
 * Stores the latest fault in the application, then calls the host hook with that application, so
 * the hook finds the new state there. A render that clears a fault tells the host the same way.
 * The overload for an engine context passes on a fault only when the context's application has a
 * `generation`.
 */
#include "kit/shell/engine/quickjs/faults.h"

#include <utility>

#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/scope/scope.h"
#include "zoda/app/app.h"

namespace rizi_vivuz::engine::quickjs {

namespace {

void tell_host(const ApplicationContext& app) {
  if (app.runtime && app.runtime->hooks().application_fault) app.runtime->hooks().application_fault(&app);
}

}  // namespace

void note_fault(ApplicationContext& app, std::string what, std::string text, bool load) {
  // A disabled application's every entry fails with its failure, which says it all already.
  if (app.failure) return;
  app.fault = Fault{std::move(what), std::move(text), load};
  tell_host(app);
  if (!app.root_view) return;
  zoda::App* redraw = nullptr;
  // With no call in progress `redraw` stays null, and the fault is kept without a redraw.
  scope::inspect_innermost([&](const scope::Frame& f) { redraw = f.app; });
  if (redraw) redraw->notify(*app.root_view);
}

void note_fault(JSContext* ctx, std::string what, std::string text) {
  ApplicationContext* app = ctx ? ApplicationContext::of(ctx) : nullptr;
  if (app && app->generation) note_fault(*app, std::move(what), std::move(text));
}

void rendered_cleanly(ApplicationContext& app, bool first) {
  const bool had = app.fault && !app.fault->load;
  if (had) app.fault.reset();
  if (had || first) tell_host(app);
}

}  // namespace rizi_vivuz::engine::quickjs
