#include "kit/shell/engine/quickjs/dispatch_core.h"

#include <fmt/core.h>

#include <optional>
#include <utility>
#include <vector>

#include "kit/shell/engine/quickjs/context_object.h"
#include "kit/shell/engine/quickjs/drawing_views.h"
#include "kit/shell/engine/quickjs/faults.h"
#include "kit/shell/policy/policy.h"
#include "kit/shell/scheduler/drain.h"
#include "kit/shell/view/script_view.h"
#include "support/log.h"
#include "zoda/app/app.h"

namespace rizi_vivuz::engine::quickjs {

namespace {

struct DrawnView {
  zoda::EntityId view;
  scope::PolicyRef policy;
};
thread_local std::vector<DrawnView> DRAWN_VIEWS;

}  // namespace

DrawingViewScope::DrawingViewScope(zoda::EntityId view, scope::PolicyRef policy) {
  DRAWN_VIEWS.push_back({view, std::move(policy)});
}

DrawingViewScope::~DrawingViewScope() { DRAWN_VIEWS.pop_back(); }

std::optional<scope::PolicyRef> drawing_view_policy(zoda::EntityId view) {
  for (auto it = DRAWN_VIEWS.rbegin(); it != DRAWN_VIEWS.rend(); ++it)
    if (it->view == view) return it->policy;
  return std::nullopt;
}

}  // namespace rizi_vivuz::engine::quickjs

namespace rizi_vivuz::engine::quickjs::dispatch {

namespace {

// The context a handler of `generation` was made in: the application's own, or the
// construction context for one registered outside any application. A handler whose function
// comes from any other context, or from another engine runtime, has none: no handler runs inside
// another application's host call.
ApplicationContext* handler_context(ShellRuntime& runtime, const Delivery& delivery) {
  const Kept& function = delivery.function;
  if (!function || function.runtime() != runtime.engine()) return nullptr;
  ApplicationContext* app = delivery.application_generation ? runtime.context_for(delivery.application_generation)
                                                            : &runtime.main_context();
  return app && app->context == function.context() ? app : nullptr;
}

}  // namespace

std::expected<Delivery, Discard> find(ShellRuntime& runtime, uint64_t callback, zoda::App& app) {
  // The entry is copied and the arena given back at once: the handler may change it.
  std::optional<ShellRuntime::Callbacks::Entry> entry = runtime.callbacks().borrow()->get(callback);
  if (!entry) return std::unexpected(Discard::Superseded);
  Delivery d;
  if (entry->application_generation) {
    if (!(*entry->application_generation)->live) return std::unexpected(Discard::Retired);
    d.application_generation = *entry->application_generation;
  }
  if (entry->owner) {
    std::optional<zoda::AnyEntity> owner = entry->owner->upgrade();
    std::optional<scope::ViewHandle> view = owner ? owner->downcast<view::ScriptView>() : std::nullopt;
    if (!view) return std::unexpected(Discard::Released);
    // A view being drawn is leased out for its render; its draw keeps its policy.
    if (const zoda::Box* value = app.entities().read_inner(view->entity_id()))
      d.policy = value->downcast<view::ScriptView>().policy;
    else if (std::optional<scope::PolicyRef> drawn = drawing_view_policy(view->entity_id()))
      d.policy = std::move(*drawn);
    else
      return std::unexpected(Discard::Released);
    d.view = std::move(view);
  } else {
    d.policy = policy::default_policy();
  }
  d.function = std::move(entry->callback);
  return d;
}

std::string discard_text(Discard discard, std::string_view label, uint64_t callback) {
  switch (discard) {
    case Discard::Superseded:
      if (label == "component") return fmt::format("component callback {} belongs to a superseded render", callback);
      return fmt::format("{} callback {} belongs to a superseded render pass", label, callback);
    case Discard::Retired: return fmt::format("{} callback {} belongs to a retired application", label, callback);
    case Discard::Released: return fmt::format("{} callback {} owner has been released", label, callback);
  }
  return {};
}

Result<void> deliver(ShellRuntime& runtime, const Delivery& delivery, zoda::Window& window, zoda::App& app,
                     BuildPayload payload, std::optional<ReadResult> read, bool drain, scope::Phase phase) {
  scope::CallScopeGuard frame = scope::push(&window, &app, phase, delivery.view, runtime.weak_self(),
                                            delivery.policy, delivery.application_generation);
  const uint64_t generation = frame.generation();
  Result<void> outcome;
  if (runtime.failure()) {
    outcome = std::unexpected(support::Error(*runtime.failure()));
  } else if (ApplicationContext* target = handler_context(runtime, delivery)) {
    outcome = runtime.with_js_in(*target, [&](JSContext* ctx) -> EngineResult<void> {
      auto function = delivery.function.restore(ctx);
      if (!function) return std::unexpected(function.error());
      CallArguments args(ctx);
      auto call = [&]() -> EngineResult<void> {
        if (auto built = payload(ctx, args); !built) return built;
        if (auto cx = args.push(context_object(ctx, ContextBinding{ContextBinding::Call{generation}})); !cx) return cx;
        JSValue result = JS_Call(ctx, *function, JS_UNDEFINED, args.count(), args.data());
        if (JS_IsException(result)) return std::unexpected(EngineError::exception());
        EngineResult<void> read_outcome;
        if (read) read_outcome = (*read)(ctx, result);
        JS_FreeValue(ctx, result);
        return read_outcome;
      };
      EngineResult<void> called = call();
      JS_FreeValue(ctx, *function);
      return called;
    });
  } else {
    outcome = std::unexpected(support::Error(unrelated_runtime_text));
  }
  if (drain) scheduler::drain_runtime_jobs(runtime, window, app);
  return outcome;
}

void log_failure(ShellRuntime& runtime, const Delivery& delivery, std::string_view label, const Result<void>& outcome) {
  if (outcome) return;
  MIRVO_ERROR(TARGET, "error in {} handler: {}", label, outcome.error().message());
  if (ApplicationContext* app = delivery.application_generation ? runtime.context_for(delivery.application_generation)
                                                                 : nullptr)
    note_fault(*app, fmt::format("the {} handler", label), outcome.error().message());
}

}  // namespace rizi_vivuz::engine::quickjs::dispatch
