// Host-registered components: the node a constructor builds from the script's arguments, the
// retained states of registered state classes, and the operations scripts run on them.
#include <fmt/core.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "kit/shell/engine/quickjs/component_data.h"
#include "kit/shell/engine/quickjs/recording.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/engine/quickjs/values.h"
#include "kit/shell/scope/scope.h"
#include "support/log.h"

namespace rizi_vivuz::engine::quickjs {

// Lends the validator what it needs to judge the arguments: the recording's description, the kinds
// of the retained states and a way to register functions. No element is claimed here, but function
// arguments can already be registered as callbacks by the time a later argument fails, which is
// why claim_registered keeps a mark to roll back to.
EngineResult<std::vector<component_registry::ComponentArgument>> ShellRuntime::validate_registered(
    JSContext* ctx, std::string_view callee, std::span<const component_registry::ArgumentDescriptor> declared,
    const Arguments& args) {
  // This shared borrow lasts until the function returns; claim_registered takes its mutable
  // borrows of the same description only after that.
  auto description = recording_->description.borrow();
  // Entities live in the entity store, which answers no kind until it is installed.
  auto entity_kind = [](uint64_t) -> std::optional<std::string> { return std::nullopt; };
  // Three answers are possible: an error while the store is mutably borrowed, no kind for a handle
  // the store does not know, or the kind's name. The name is copied into a string so that the
  // answer does not depend on the store.
  auto state_kind = [&](uint64_t handle) -> std::expected<std::optional<std::string>, std::string> {
    if (retained_states_.is_borrowed()) return std::unexpected("retained component state is already mutably borrowed");
    std::optional<std::string_view> kind = retained_states_.borrow()->kind(handle);
    return kind ? std::optional<std::string>(*kind) : std::nullopt;
  };
  auto register_function = [&](const Kept& f) { return register_callback(f); };
  ArgumentHost host{*description, entity_kind, state_proof_name_, state_kind, register_function};
  return validate_component_arguments(host, ctx, callee, declared,
                                      std::span<const Argument>(args.items.begin(), args.items.size()));
}

// Validates the arguments, then claims the elements inside them for the node about to be built.
// The order matters: duplicates and the caller's check are settled before the first claim, so a
// refusal from either leaves the elements unclaimed.
EngineResult<std::vector<component_registry::ComponentArgument>> ShellRuntime::claim_registered(
    JSContext* ctx, std::string_view callee, std::span<const component_registry::ArgumentDescriptor> declared,
    const Arguments& args,
    zoda::FnRef<std::optional<std::string>(const std::vector<component_registry::ComponentArgument>&)> check,
    std::optional<uint32_t> owner) {
  if (hooks_.flush_component_state_releases) hooks_.flush_component_state_releases();
  // The mark to roll back to: with 3 callbacks pending before the call and 2 registered by it, a
  // refusal cuts the list back to 3 and leaves the earlier ones alone.
  size_t pending = callbacks_.borrow()->pending_count();
  // On any refusal the handlers this call registered go with it.
  auto refuse = [&](EngineError error) {
    callbacks_.borrow_mut()->truncate_pending(pending);
    return std::unexpected(std::move(error));
  };
  auto checked = validate_registered(ctx, callee, declared, args);
  if (!checked) return refuse(checked.error());
  std::vector<component_registry::ComponentArgument> validated = std::move(*checked);
  std::vector<uint32_t> elements;
  for (const component_registry::ComponentArgument& a : validated) component_registry::collect_component_elements(a, elements);
  // Compares each element with those before it. For elements 4, 7, 4 the third matches the first,
  // and the script is told that element 4 cannot be consumed twice.
  for (size_t i = 0; i < elements.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (elements[j] == elements[i])
        return refuse(throw_type_error(ctx, fmt::format("{}(...) cannot consume element {} twice", callee, elements[i])));
  // The check returns a text to refuse and nothing to accept. construct_registered runs the
  // component's factory here, so a factory sees only arguments that passed validation.
  if (std::optional<std::string> refusal = check(validated)) return refuse(throw_type_error(ctx, *refusal));
  for (uint32_t element : elements) {
    spec::SpecResult claimed = recording_->description.borrow_mut()->claim(element, owner);
    if (claimed.error) return refuse(throw_type_error(ctx, claimed.error->message()));
  }
  return validated;
}

// Builds the node for one constructor call. The factory runs inside claim_registered as its check,
// and the node is pushed only once every element is claimed, so a refused call adds no node. Both
// indexes go straight into the registry's tables and must be in range.
EngineResult<uint32_t> ShellRuntime::construct_registered(JSContext* ctx, uint32_t registry_id, uint32_t constructor,
                                                          const Arguments& args) {
  const component_registry::ConstructorDescriptor& descriptor =
      components_.components[registry_id].constructors[constructor];
  // Warns once per name for the life of the runtime. The name is recorded before the arguments are
  // validated, so a call that is then refused has used up the warning.
  if (descriptor.deprecated && std::find(reported_deprecations_.begin(), reported_deprecations_.end(),
                                         descriptor.name) == reported_deprecations_.end()) {
    reported_deprecations_.push_back(descriptor.name);
    MIRVO_WARN("rizi_vivuz::runtime", "JavaScript component export `{}` is deprecated; use `{}`. {}", descriptor.name,
               descriptor.deprecated->replacement, descriptor.deprecated->note);
  }
  std::shared_ptr<const void> payload;
  // Adapts the factory to the check's form: the payload leaves through the captured variable and
  // only an error text is returned. A constructor without a factory is accepted with a null
  // payload.
  auto made = [&](const std::vector<component_registry::ComponentArgument>& validated) -> std::optional<std::string> {
    if (!descriptor.factory) return std::nullopt;
    auto built = descriptor.factory(validated);
    if (!built) return std::move(built.error());
    payload = std::move(*built);
    return std::nullopt;
  };
  auto claimed = claim_registered(ctx, descriptor.name, descriptor.parameters, args, made);
  if (!claimed) return std::unexpected(claimed.error());
  if (hooks_.flush_component_state_releases) hooks_.flush_component_state_releases();
  uint32_t node = push_node(spec::Component::registered(
      spec::RegisteredSpec{spec::intern(descriptor.name), std::move(payload), registry_id}));
  // claim_registered returns the arguments, not the element ids, so the ids are gathered again to
  // tie each element to its new parent node.
  std::vector<uint32_t> elements;
  for (const component_registry::ComponentArgument& a : *claimed) component_registry::collect_component_elements(a, elements);
  auto description = recording_->description.borrow_mut();
  for (uint32_t element : elements) description->hold(node, element);
  return node;
}

// Creates a retained state and returns the handle by which scripts refer to it later. Unlike a
// component constructor it claims no elements; it needs a current Window and App because the
// factory receives both.
EngineResult<uint64_t> ShellRuntime::create_registered_state(JSContext* ctx, uint32_t state, const Arguments& args) {
  const component_registry::StateDescriptor& descriptor = components_.states[state];
  if (hooks_.flush_component_state_releases) hooks_.flush_component_state_releases();
  auto validated = validate_registered(ctx, descriptor.name, descriptor.parameters, args);
  if (!validated) return std::unexpected(validated.error());
  // The result has two layers: the outer one is empty when no host call is live, the inner one
  // carries the factory's own error. Without a factory the inner value is a null pointer, which is
  // stored like any other state.
  auto made = scope::with_current([&](zoda::Window& window, zoda::App& app) {
    return descriptor.factory ? descriptor.factory(*validated, window, app)
                              : std::expected<std::shared_ptr<void>, std::string>(nullptr);
  });
  if (!made) return std::unexpected(throw_type_error(ctx, "retained component state can only be created during a live Window/App call"));
  if (!*made) return std::unexpected(throw_type_error(ctx, made->error()));
  // Tested after the factory has run and just before the mutable borrow, so that a conflict
  // reaches the script as a TypeError.
  if (retained_states_.is_borrowed()) return std::unexpected(throw_type_error(ctx, "retained component state is already borrowed"));
  // The state is stored with the application generation current at this moment. A refusal by the
  // store becomes a RangeError, unlike the TypeErrors above.
  auto handle = retained_states_.borrow_mut()->insert(descriptor.name, scope::current_application_generation(),
                                                       std::move(**made));
  if (!handle) return std::unexpected(throw_range_error(ctx, handle.error()));
  return *handle;
}

// Runs a method in two steps: the operation reads the store and returns an effect, then the effect
// runs with the Window and App. Unmet conditions throw a TypeError, while failures of the
// operation or its effect go through state_operation_error.
EngineResult<JSValue> ShellRuntime::run_state_operation(JSContext* ctx, uint32_t state, uint32_t method,
                                                        std::string_view, uint64_t handle,
                                                        const std::vector<component_registry::ComponentDataValue>& args) {
  const component_registry::StateMethodDescriptor& descriptor = components_.states[state].methods[method];
  std::optional<scope::Phase> phase = scope::current_phase();
  // Methods not marked any_phase pass in the Event and Task phases, and also when there is no
  // phase at all; that last case is left to the live-call test further down.
  if (!descriptor.any_phase && phase && *phase != scope::Phase::Event && *phase != scope::Phase::Task)
    return std::unexpected(throw_type_error(ctx, "state cannot be changed during render or layout"));
  if (hooks_.flush_component_state_releases) hooks_.flush_component_state_releases();
  // state_operation_error is called first because EngineError::exception() carries no text of its
  // own: it stands for the exception already pending in the context.
  auto failed = [&](std::string message) {
    state_operation_error(ctx, StateOperationFailure{std::nullopt, std::move(message)});
    return std::unexpected(EngineError::exception());
  };
  // Starts as an error because a default-constructed expected would hold an empty effect, which
  // counts as success below.
  std::expected<component_registry::StateEffect, std::string> effect = std::unexpected(std::string());
  {
    // The inner block ends the shared borrow before the effect runs, so an effect that needs the
    // store mutably does not collide with this call. Keep the effect outside it.
    if (retained_states_.is_borrowed())
      return std::unexpected(throw_type_error(ctx, "state registry is already borrowed"));
    auto store = retained_states_.borrow();
    effect = descriptor.operation ? descriptor.operation(*store, handle, args)
                                  : std::expected<component_registry::StateEffect, std::string>(std::unexpected(
                                        fmt::format("{} has no operation", descriptor.name)));
  }
  if (!effect) return failed(std::move(effect.error()));
  // An empty effect means there is nothing left to do, and the script receives the conversion of a
  // default ComponentDataValue.
  auto result = scope::with_current([&](zoda::Window& window, zoda::App& app) {
    return *effect ? (*effect)(window, app)
                   : std::expected<component_registry::ComponentDataValue, std::string>(component_registry::ComponentDataValue{});
  });
  if (!result) return std::unexpected(throw_type_error(ctx, "state operation requires a live host call"));
  if (!*result) return failed(std::move(result->error()));
  return component_data_into_js(ctx, **result);
}

}  // namespace rizi_vivuz::engine::quickjs
