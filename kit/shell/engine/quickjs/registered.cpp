// Constructors of registered components: the node a host-registered component builds from the
// script's arguments.
#include <fmt/core.h>

#include <algorithm>

#include "kit/shell/engine/quickjs/recording.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "support/log.h"

namespace rizi_vivuz::engine::quickjs {

EngineResult<uint32_t> ShellRuntime::construct_registered(JSContext* ctx, uint32_t registry_id, uint32_t constructor,
                                                          const Arguments& args) {
  const component_registry::ConstructorDescriptor& descriptor =
      components_.components[registry_id].constructors[constructor];
  if (descriptor.deprecated && std::find(reported_deprecations_.begin(), reported_deprecations_.end(),
                                         descriptor.name) == reported_deprecations_.end()) {
    reported_deprecations_.push_back(descriptor.name);
    MIRVO_WARN("rizi_vivuz::runtime", "JavaScript component export `{}` is deprecated; use `{}`. {}", descriptor.name,
               descriptor.deprecated->replacement, descriptor.deprecated->note);
  }
  if (hooks_.flush_component_state_releases) hooks_.flush_component_state_releases();
  size_t pending = callbacks_.borrow()->pending_count();
  // On any refusal the handlers this call registered go with it.
  auto refuse = [&](EngineError error) {
    callbacks_.borrow_mut()->truncate_pending(pending);
    return std::unexpected(std::move(error));
  };
  std::vector<component_registry::ComponentArgument> validated;
  {
    auto description = recording_->description.borrow();
    auto no_entity = [](uint64_t) -> std::optional<std::string> { return std::nullopt; };
    auto no_state = [](uint64_t) -> std::expected<std::optional<std::string>, std::string> { return std::nullopt; };
    auto register_function = [&](const Kept& f) { return register_callback(f); };
    ArgumentHost host{*description, no_entity, state_proof_name_, no_state, register_function};
    auto r = validate_component_arguments(host, ctx, descriptor.name, descriptor.parameters,
                                          std::span<const Argument>(args.items.begin(), args.items.size()));
    if (!r) return refuse(r.error());
    validated = std::move(*r);
  }
  std::vector<uint32_t> elements;
  for (const component_registry::ComponentArgument& a : validated) component_registry::collect_component_elements(a, elements);
  for (size_t i = 0; i < elements.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (elements[j] == elements[i])
        return refuse(throw_type_error(ctx, fmt::format("{}(...) cannot consume element {} twice", descriptor.name, elements[i])));
  auto payload = descriptor.factory ? descriptor.factory(validated)
                                    : std::expected<std::shared_ptr<const void>, std::string>(nullptr);
  if (!payload) return refuse(throw_type_error(ctx, payload.error()));
  for (uint32_t element : elements) {
    spec::SpecResult claimed = recording_->description.borrow_mut()->claim(element);
    if (claimed.error) return refuse(throw_type_error(ctx, claimed.error->message()));
  }
  if (hooks_.flush_component_state_releases) hooks_.flush_component_state_releases();
  return push_node(spec::Component::registered(
      spec::RegisteredSpec{spec::intern(descriptor.name), std::move(*payload), registry_id}));
}

}  // namespace rizi_vivuz::engine::quickjs
