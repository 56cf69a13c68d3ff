/*
 * Walks the recursive argument types: one function turns a schema into the words used in messages,
 * the other gathers element nodes from a validated value. Both descend through arrays and
 * optionals and stop at the plain kinds.
 */
#include "kit/shell/component_registry/arguments.h"

namespace rizi_vivuz::component_registry {

std::string schema_name(const ArgumentSchema& schema) {
  struct Visit {
    std::string operator()(const ArgumentSchema::String&) const { return "a string"; }
    std::string operator()(const ArgumentSchema::FiniteNumber&) const { return "a finite number"; }
    std::string operator()(const ArgumentSchema::Boolean&) const { return "a boolean"; }
    std::string operator()(const ArgumentSchema::Element&) const { return "an Element"; }
    std::string operator()(const ArgumentSchema::Entity& e) const { return "a " + e.kind + " entity"; }
    std::string operator()(const ArgumentSchema::Function&) const { return "a function"; }
    std::string operator()(const ArgumentSchema::OneOf& o) const {
      std::string out;
      for (const std::string& text : o.allowed) {
        if (!out.empty()) out += ", ";
        out += "`" + text + "`";
      }
      return out;
    }
    // Nested names are joined as they are: an optional array of strings reads "an optional an
    // array of a string". The inner schema must not be null.
    std::string operator()(const ArgumentSchema::Array& a) const { return "an array of " + schema_name(*a.inner); }
    std::string operator()(const ArgumentSchema::Optional& o) const { return "an optional " + schema_name(*o.inner); }
  };
  return std::visit(Visit{}, schema.kind);
}

// Appends without clearing and keeps duplicates. An array holding element 3, an absent optional
// and an optional element 7 adds 3, then 7; entities, functions and plain values add nothing.
void collect_component_elements(const ComponentArgument& argument, std::vector<uint32_t>& out) {
  if (auto* element = std::get_if<ComponentArgument::Element>(&argument.value)) {
    out.push_back(element->node);
  } else if (auto* array = std::get_if<ComponentArgument::Array>(&argument.value)) {
    for (const ComponentArgument& item : *array) collect_component_elements(item, out);
  } else if (auto* optional = std::get_if<ComponentArgument::Optional>(&argument.value)) {
    if (optional->value) collect_component_elements(*optional->value, out);
  }
}

}  // namespace rizi_vivuz::component_registry
