// The declared arguments of registered components and the validated values their constructors
// and state operations receive.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace rizi_vivuz::component_registry {

struct ArgumentSchema {
  struct String {};
  struct FiniteNumber {};
  struct Boolean {};
  struct Element {};
  struct Entity {
    std::string kind;
  };
  struct Function {};
  struct OneOf {
    std::vector<std::string> allowed;
  };
  struct Array {
    std::shared_ptr<const ArgumentSchema> inner;
  };
  struct Optional {
    std::shared_ptr<const ArgumentSchema> inner;
  };
  std::variant<String, FiniteNumber, Boolean, Element, Entity, Function, OneOf, Array, Optional> kind;

  static ArgumentSchema array_of(ArgumentSchema inner) { return {Array{std::make_shared<const ArgumentSchema>(std::move(inner))}}; }
  static ArgumentSchema optional(ArgumentSchema inner) {
    return {Optional{std::make_shared<const ArgumentSchema>(std::move(inner))}};
  }
};

struct ArgumentDescriptor {
  ArgumentSchema schema;
  std::string name;  // used in messages
};

// How messages name a schema: "a string", "an array of a finite number", "`a`, `b`", ...
std::string schema_name(const ArgumentSchema& schema);

struct ComponentArgument {
  struct Element {
    uint32_t node = 0;
    friend bool operator==(Element, Element) = default;
  };
  struct Entity {
    uint64_t handle = 0;
    friend bool operator==(Entity, Entity) = default;
  };
  struct Function {
    uint64_t callback = 0;  // id in the runtime's callback arena
    friend bool operator==(Function, Function) = default;
  };
  struct OneOf {
    std::string text;
    friend bool operator==(const OneOf&, const OneOf&) = default;
  };
  using Array = std::vector<ComponentArgument>;
  struct Optional {
    std::shared_ptr<const ComponentArgument> value;  // null when absent
    friend bool operator==(const Optional& a, const Optional& b) {
      return a.value && b.value ? *a.value == *b.value : a.value == b.value;
    }
  };
  std::variant<std::string, double, bool, Element, Entity, Function, OneOf, Array, Optional> value;

  friend bool operator==(const ComponentArgument&, const ComponentArgument&) = default;
};

// Appends the element node ids inside a validated argument, in order.
void collect_component_elements(const ComponentArgument& argument, std::vector<uint32_t>& out);

}  // namespace rizi_vivuz::component_registry
