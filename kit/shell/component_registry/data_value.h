// Plain data exchanged with registered components: null, booleans, finite numbers, texts,
// arrays and objects whose keys keep their insertion order.
#pragma once

#include <string>
#include <variant>
#include <vector>

namespace rizi_vivuz::component_registry {

struct ComponentDataMember;

struct ComponentDataValue {
  struct Null {
    friend bool operator==(Null, Null) = default;
  };
  using Array = std::vector<ComponentDataValue>;
  using Object = std::vector<ComponentDataMember>;

  // In this order: null, boolean, number (always finite), string, array, object.
  std::variant<Null, bool, double, std::string, Array, Object> value;

  friend bool operator==(const ComponentDataValue& a, const ComponentDataValue& b);
};

struct ComponentDataMember {
  std::string key;
  ComponentDataValue value;
  friend bool operator==(const ComponentDataMember&, const ComponentDataMember&) = default;
};

inline bool operator==(const ComponentDataValue& a, const ComponentDataValue& b) { return a.value == b.value; }

}  // namespace rizi_vivuz::component_registry
