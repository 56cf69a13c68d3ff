// Neighbours of the shell runtime that later parts of the shell fill in: the registered
// components, and the teardown work of the scheduler, the entity store and the interaction
// layer. Until then each is an empty stand-in.
#pragma once

#include <quickjs.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/shell/component_registry/arguments.h"
#include "kit/shell/component_registry/data_value.h"
#include "kit/shell/component_registry/shared_function.h"
#include "support/error.h"
#include "zoda/base/box.h"
#include "zoda/base/callback.h"
#include "zoda/fwd.h"

namespace rizi_vivuz::component_registry {

// One method a registered component declares: its arguments, and a check of their validated
// values that answers an error text or nothing.
struct MethodDescriptor {
  std::string name;
  std::vector<ArgumentDescriptor> arguments;
  SharedFunction<std::optional<std::string>(const std::vector<ComponentArgument>&)> check;
};

// One constructor a registered component exports: its arguments, and the factory that turns
// their validated values into the payload its materializer reads, or an error text.
struct ConstructorDescriptor {
  struct Deprecation {
    std::string replacement;
    std::string note;
  };
  std::string name;
  std::optional<Deprecation> deprecated;
  std::vector<ArgumentDescriptor> parameters;
  SharedFunction<std::expected<std::shared_ptr<const void>, std::string>(const std::vector<ComponentArgument>&)>
      factory;
};

class ComponentMaterializer;  // kit/shell/component_registry/materializer.h

struct RegisteredComponent {
  std::string name;
  std::vector<MethodDescriptor> methods;
  std::vector<ConstructorDescriptor> constructors;
  // What draws its nodes; a component without one fails to render.
  std::shared_ptr<const ComponentMaterializer> materializer;
};

class RetainedStateStore;

// What a state operation does once the store is given back, inside the current host call: its
// result as plain data, or an error text.
using StateEffect = std::function<std::expected<ComponentDataValue, std::string>(zoda::Window&, zoda::App&)>;

// One method of a registered state class, run on the state under a handle with plain-data
// arguments. Unless `any_phase`, it changes the state and is refused during render and layout.
struct StateMethodDescriptor {
  std::string name;
  std::vector<ArgumentDescriptor> arguments;
  bool any_phase = false;
  SharedFunction<std::expected<StateEffect, std::string>(const RetainedStateStore&, uint64_t handle,
                                                        const std::vector<ComponentDataValue>& arguments)>
      operation;
};

// A state class scripts create retained states of: its constructor's arguments and factory
// (run inside the current host call), and its methods.
struct StateDescriptor {
  std::string name;
  std::vector<ArgumentDescriptor> parameters;
  SharedFunction<std::expected<std::shared_ptr<void>, std::string>(const std::vector<ComponentArgument>&,
                                                                   zoda::Window&, zoda::App&)>
      factory;
  std::vector<StateMethodDescriptor> methods;
};

// Host-registered components, fixed when the runtime is built. A copy of a descriptor copies its
// names and argument lists; the host functions and materializers it holds are shared.
struct FrozenComponentRegistry {
  std::vector<RegisteredComponent> components;
  std::vector<StateDescriptor> states;

  // The source of the registered-component module, given the runtime's private state name;
  // only the fixed prologue when nothing is registered.
  std::string module_source(std::string_view state_proof_name) const;
  // The method `name` of the component at `registry_id`, by exact name.
  const MethodDescriptor* method(uint32_t registry_id, std::string_view name) const {
    if (registry_id >= components.size()) return nullptr;
    for (const MethodDescriptor& m : components[registry_id].methods)
      if (m.name == name) return &m;
    return nullptr;
  }
};

}  // namespace rizi_vivuz::component_registry

namespace rizi_vivuz::engine::quickjs {

struct ApplicationContext;

// Work the runtime's neighbours do at teardown and on host events; empty callbacks do nothing.
struct RuntimeHooks {
  zoda::Callback<void()> flush_component_state_releases;
  zoda::Callback<void()> cancel_tasks;
  zoda::Callback<void()> retire_panel_classes;
  zoda::Callback<void()> clear_entities;
  // An application's fault was noted or cleared, or it was disabled (its `failure`): what a host
  // shows of it beside its view (faults.h).
  zoda::Callback<void(const ApplicationContext*)> application_fault;
};

// The interaction layer's delivery of a host event to a recorded callback.
class HostEventDispatch {
 public:
  virtual ~HostEventDispatch() = default;
  virtual void dispatch(uint64_t callback, zoda::Box payload, zoda::Window& window, zoda::App& app) = 0;
};

}  // namespace rizi_vivuz::engine::quickjs
