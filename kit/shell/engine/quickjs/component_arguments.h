// Arguments of registered components: script values converted with depth and count limits, then
// checked against the component's declared schema with the messages scripts see.
#pragma once

#include <quickjs.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kit/shell/component_registry/arguments.h"
#include "kit/shell/engine/quickjs/engine_error.h"
#include "kit/shell/engine/quickjs/kept.h"
#include "kit/shell/value.h"
#include "zoda/base/callback.h"

namespace rizi_vivuz::spec {
class SpecArena;
}

namespace rizi_vivuz::engine::quickjs {

inline constexpr uint32_t ARGUMENT_MAX_DEPTH = 32;
inline constexpr size_t ARGUMENT_MAX_VALUES = 10000;
inline constexpr size_t ARGUMENT_MAX_TEXT_BYTES = 16u << 20;

// Shared by every value of one argument list: the values converted and the bytes of text copied
// (a repeated reference counts each time).
struct ArgumentCount {
  size_t values = 0;
  size_t text_bytes = 0;
};

// One script argument after conversion, before validation.
struct Argument {
  struct Element {
    uint32_t node = 0;
  };
  struct Entity {
    uint64_t handle = 0;
  };
  struct ComponentState {
    uint64_t handle = 0;
    std::string proof;
  };
  struct Slot {
    uint16_t index = 0;
  };
  using Array = std::vector<Argument>;
  // In this order: bridged value, function (kept with its engine runtime), element, entity,
  // component state, array, template slot.
  std::variant<value::Bridged, Kept, Element, Entity, ComponentState, Array, Slot> value;
};

EngineResult<Argument> component_argument_from_js(JSContext* ctx, JSValueConst value, uint32_t depth,
                                                  ArgumentCount& count);

// What validation needs of the runtime: the description being recorded, the entity store, the
// retained component states and the callback arena.
struct ArgumentHost {
  const spec::SpecArena& description;
  // The kind of an entity in the entity store; none for an unknown handle.
  zoda::FnRef<std::optional<std::string>(uint64_t)> entity_kind;
  // The runtime's proof for component-state handles.
  std::string_view state_proof;
  // The kind of a retained component state, or an error text when the store is in use.
  zoda::FnRef<std::expected<std::optional<std::string>, std::string>(uint64_t)> state_kind;
  // Registers a kept function with the innermost frame's view, runtime and application load.
  zoda::FnRef<uint64_t(const Kept&)> register_function;
};

EngineResult<std::vector<component_registry::ComponentArgument>> validate_component_arguments(
    const ArgumentHost& host, JSContext* ctx, std::string_view callee,
    std::span<const component_registry::ArgumentDescriptor> declared, std::span<const Argument> given);
EngineResult<component_registry::ComponentArgument> validate_component_argument(
    const ArgumentHost& host, JSContext* ctx, std::string_view callee, const component_registry::ArgumentDescriptor& declared,
    const Argument* given);
EngineResult<component_registry::ComponentArgument> validate_component_argument_kind(
    const ArgumentHost& host, JSContext* ctx, std::string_view callee, std::string_view argument,
    const component_registry::ArgumentSchema& schema, const Argument& given);

}  // namespace rizi_vivuz::engine::quickjs
