// The module scripts import registered components from: state classes that create retained
// states and forward their methods to the runtime's natives, and element constructors whose
// results become element builders.
#include <string>
#include <string_view>

#include "kit/shell/engine/quickjs/ports.h"
#include "support/json.h"

namespace rizi_vivuz::component_registry {

namespace {

// A double-quoted script string literal (a JSON string reads as one).
void append_literal(std::string& out, std::string_view text) { support::json::write_string(out, text); }

}  // namespace

std::string FrozenComponentRegistry::module_source(std::string_view state_proof_name) const {
  std::string out = "const __stateHandles = new WeakMap();\nconst __stateProof = ";
  append_literal(out, state_proof_name);
  out +=
      ";\nfunction __unwrapState(value) {\n"
      "if (__stateHandles.has(value)) return { __componentStateHandle: __stateHandles.get(value), "
      "__componentStateProof: __stateProof };\n"
      "if (Array.isArray(value)) return value.map(__unwrapState);\n"
      "return value;\n"
      "}\n";
  for (const StateDescriptor& state : states) {
    out += "function " + state.name + "(...args) { const handle = globalThis.__zoda_components[";
    append_literal(out, state.name);
    out += "](args); const value = Object.freeze({";
    for (const StateMethodDescriptor& method : state.methods) {
      append_literal(out, method.name);
      out += ": (...args) => globalThis.__zoda_components[";
      append_literal(out, state.name + "." + method.name);
      out += "](__stateProof, handle, args),";
    }
    out += "}); __stateHandles.set(value, handle); return value; }\nexport { " + state.name + " };\n";
  }
  for (const RegisteredComponent& component : components)
    for (const ConstructorDescriptor& constructor : component.constructors) {
      out += "function " + constructor.name + "(...args) { return globalThis.__zoda.__element(globalThis.__zoda_components[";
      append_literal(out, constructor.name);
      out += "](args.map(__unwrapState))); }\nexport { " + constructor.name + " };\n";
    }
  return out;
}

}  // namespace rizi_vivuz::component_registry
