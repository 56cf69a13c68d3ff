/*
 * Compares the application generation of the calling context with that of the innermost host-call
 * frame and, when they differ, pushes a task-phase frame for the context's application, held until
 * this object goes.
 */
#include "kit/shell/engine/quickjs/native_scope.h"

#include "kit/shell/engine/quickjs/application_context.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/policy/policy.h"

namespace rizi_vivuz::engine::quickjs {

ServeApplication::ServeApplication(JSContext* ctx) {
  ApplicationContext* record = ApplicationContext::of(ctx);
  if (!record || !record->generation) return;
  bool foreign = false;
  zoda::Window* window = nullptr;
  zoda::App* app = nullptr;
  scope::inspect_innermost([&](const scope::Frame& f) {
    foreign = !ptr_eq(f.application_generation, record->generation);
    window = f.window;
    app = f.app;
  });
  if (!foreign) return;  // no frame, or the frame is this application's own
  // The record's own window wins; without one the innermost frame's window stays, as its app does.
  if (record->window) window = record->window;
  scope::PolicyRef policy = record->policy ? record->policy : policy::default_policy();
  guard_.emplace(scope::push(window, app, scope::Phase::Task, record->view, record->runtime->weak_self(),
                             std::move(policy), record->generation));
}

}  // namespace rizi_vivuz::engine::quickjs
