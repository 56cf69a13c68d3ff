// Neighbours of the shell runtime that later parts of the shell fill in: the registered
// components, the Git dependency store, and the teardown work of the scheduler, the entity store
// and the interaction layer. Until then each is an empty stand-in.
#pragma once

#include <quickjs.h>

#include <cstdint>
#include <expected>
#include <string>
#include <memory>
#include <string_view>

#include "support/error.h"
#include "zoda/base/box.h"
#include "zoda/base/callback.h"
#include "zoda/fwd.h"

namespace rizi_vivuz::component_registry {

// Host-registered components, fixed when the runtime is built.
struct FrozenComponentRegistry {
  // The source of the registered-component module, given the runtime's private state name.
  std::string module_source(std::string_view /*state_proof_name*/) const { return {}; }
};

}  // namespace rizi_vivuz::component_registry

namespace rizi_vivuz::dependencies {

// Where the applications' Git dependencies live.
struct GitDependencyStore {
  std::string root;
  static std::expected<GitDependencyStore, support::Error> for_user();
};

}  // namespace rizi_vivuz::dependencies

namespace rizi_vivuz::engine::quickjs {

// Work the runtime's neighbours do at teardown and on host events; empty callbacks do nothing.
struct RuntimeHooks {
  zoda::Callback<void()> flush_component_state_releases;
  zoda::Callback<void()> cancel_tasks;
  zoda::Callback<void()> retire_panel_classes;
  zoda::Callback<void()> clear_entities;
};

// The interaction layer's delivery of a host event to a recorded callback.
class HostEventDispatch {
 public:
  virtual ~HostEventDispatch() = default;
  virtual void dispatch(uint64_t callback, zoda::Box payload, zoda::Window& window, zoda::App& app) = 0;
};

}  // namespace rizi_vivuz::engine::quickjs
