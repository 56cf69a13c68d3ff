/*
 * Turns the script arguments of a component call into typed values in two stages. Conversion sorts
 * each script value by its shape and charges it to counters shared by the whole nested value.
 * Validation then compares the converted arguments with the declared schemas, asking the host
 * about elements, entities, state handles and functions. Failures in either stage leave a pending
 * script exception and come back as an engine error.
 */
#include "kit/shell/engine/quickjs/component_arguments.h"

#include <algorithm>
#include <cmath>

#include <fmt/core.h>

#include "kit/shell/engine/quickjs/component_data.h"
#include "kit/shell/engine/quickjs/conversion_budget.h"
#include "kit/shell/engine/quickjs/values.h"
#include "kit/shell/description/arena.h"

namespace rizi_vivuz::engine::quickjs {

namespace {

using component_registry::ArgumentSchema;
using component_registry::ComponentArgument;

// Limits that were exceeded raise a RangeError, and values of the wrong shape or state raise a
// TypeError. The text goes through "%s" so that a percent sign in it is not read as a format.
std::unexpected<EngineError> argument_error(JSContext* ctx, bool range, const std::string& text) {
  if (range) JS_ThrowRangeError(ctx, "%s", text.c_str());
  else JS_ThrowTypeError(ctx, "%s", text.c_str());
  return std::unexpected(EngineError::exception());
}

// A property read as a whole number in [0, max]; none when absent or of another form.
EngineResult<std::optional<double>> argument_whole_property(JSContext* ctx, JSValueConst object, const char* name,
                                                            double max) {
  JSValue v = JS_GetPropertyStr(ctx, object, name);
  if (JS_IsException(v)) return std::unexpected(EngineError::exception());
  std::optional<double> out;
  if (JS_IsNumber(v)) {
    double d = 0;
    JS_ToFloat64(ctx, &d, v);
    // For example, 7 is accepted, while 7.5, -1, NaN and anything above max give none rather than
    // an error, which lets the caller go on to try another form.
    if (std::isfinite(d) && d >= 0 && d <= max && std::trunc(d) == d) out = d;
  }
  JS_FreeValue(ctx, v);
  return out;
}

// A string's text within what is left of the list's text allowance; a longer one is refused
// before it is copied.
EngineResult<std::string> argument_text(JSContext* ctx, JSValueConst string, ArgumentCount& count) {
  // The min keeps the unsigned subtraction from wrapping: once the count has reached the limit,
  // what is left is 0 and not a huge number.
  size_t left = ARGUMENT_MAX_TEXT_BYTES - std::min(count.text_bytes, ARGUMENT_MAX_TEXT_BYTES);
  auto text = text_within(ctx, string, left);
  if (!text) return std::unexpected(text.error());
  if (!*text)
    return argument_error(ctx, true,
                          fmt::format("component arguments hold more than {} bytes of text", ARGUMENT_MAX_TEXT_BYTES));
  count.text_bytes += (*text)->size();
  return std::move(**text);
}

std::unexpected<EngineError> expects(JSContext* ctx, std::string_view callee, std::string_view argument,
                                     const ArgumentSchema& schema) {
  return argument_error(ctx, false, fmt::format("{}({}) expects {}", callee, argument, component_registry::schema_name(schema)));
}

}  // namespace

// Sorts one script value into an argument by trying the forms in a fixed order: text, function,
// slot, array, element, entity, component state, and last plain bridged data. Arrays recurse with
// depth + 1 and the same count, so the value and text limits hold across all nesting levels and
// not per array.
EngineResult<Argument> component_argument_from_js(JSContext* ctx, JSValueConst v, uint32_t depth,
                                                  ArgumentCount& count) {
  if (depth > ARGUMENT_MAX_DEPTH) return argument_error(ctx, true, "component arguments are nested too deeply");
  // The check comes before the increment, so exactly ARGUMENT_MAX_VALUES values pass and the next
  // one is refused. An array counts as one value in addition to its items.
  if (count.values >= ARGUMENT_MAX_VALUES)
    return argument_error(ctx, true, "component arguments contain too many nested values");
  ++count.values;
  if (JS_IsString(v)) {
    auto text = argument_text(ctx, v, count);
    if (!text) return std::unexpected(text.error());
    return Argument{value::Bridged::string(std::move(*text))};
  }
  // Functions are objects too in QuickJS, so this test has to come before the object branch, or a
  // handler would be probed for marker properties instead of being kept.
  if (JS_IsFunction(ctx, v)) return Argument{Kept(ctx, v)};
  if (JS_IsObject(v)) {
    // Reading a property can run a getter or a proxy trap, so each of these lookups may throw and
    // is checked before its value is used.
    JSValue slot = JS_GetPropertyStr(ctx, v, "__slot");
    if (JS_IsException(slot)) return std::unexpected(EngineError::exception());
    double d = 0;
    bool is_slot = JS_IsNumber(slot) && JS_ToFloat64(ctx, &d, slot) == 0 && std::isfinite(d) && d >= 0 && d <= 65535;
    JS_FreeValue(ctx, slot);
    if (is_slot) return Argument{Argument::Slot{static_cast<uint16_t>(d)}};

    int is_array = JS_IsArray(ctx, v);
    // JS_IsArray answers -1 when it throws, as it does for a revoked proxy, so the negative case
    // must be handled before the result is used as a truth value.
    if (is_array < 0) return std::unexpected(EngineError::exception());
    if (is_array) {
      auto length = bridge_array_len(ctx, v);
      if (!length) return std::unexpected(length.error());
      Argument::Array items;
      items.reserve(*length);
      for (uint32_t i = 0; i < *length; ++i) {
        JSValue item = JS_GetPropertyUint32(ctx, v, i);
        if (JS_IsException(item)) return std::unexpected(EngineError::exception());
        auto converted = component_argument_from_js(ctx, item, depth + 1, count);
        // The item is freed before the conversion result is checked, which covers both the failing
        // and the successful path.
        JS_FreeValue(ctx, item);
        if (!converted) return std::unexpected(converted.error());
        items.push_back(std::move(*converted));
      }
      return Argument{std::move(items)};
    }
    // The bound is the largest uint32_t, so the cast below cannot overflow. The marker order
    // matters as well: an object carrying both __id and __handle becomes an element.
    auto id = argument_whole_property(ctx, v, "__id", 4294967295.0);
    if (!id) return std::unexpected(id.error());
    if (*id) return Argument{Argument::Element{static_cast<uint32_t>(**id)}};
    // The bound is the largest double below 2^64. The next double up is 2^64 itself, and casting
    // that to uint64_t would be undefined.
    auto handle = argument_whole_property(ctx, v, "__handle", 18446744073709549568.0);
    if (!handle) return std::unexpected(handle.error());
    if (*handle) return Argument{Argument::Entity{static_cast<uint64_t>(**handle)}};
    auto state = argument_whole_property(ctx, v, "__componentStateHandle", 18446744073709549568.0);
    if (!state) return std::unexpected(state.error());
    if (*state) {
      JSValue proof = JS_GetPropertyStr(ctx, v, "__componentStateProof");
      if (JS_IsException(proof)) return std::unexpected(EngineError::exception());
      std::optional<std::string> proof_text;
      // A state handle counts only together with a textual proof, whose bytes are charged to the
      // same text allowance. Without one, the object falls through and is bridged like ordinary
      // data.
      if (JS_IsString(proof)) {
        auto text = argument_text(ctx, proof, count);
        if (!text) {
          JS_FreeValue(ctx, proof);
          return std::unexpected(text.error());
        }
        proof_text = std::move(*text);
      }
      JS_FreeValue(ctx, proof);
      if (proof_text) return Argument{Argument::ComponentState{static_cast<uint64_t>(**state), std::move(*proof_text)}};
    }
  }
  auto bridged = bridge(ctx, v);
  if (!bridged) return std::unexpected(bridged.error());
  return Argument{std::move(*bridged)};
}

// Checks a whole argument list against its declaration. The result has one entry per declared
// argument, in order. With two declared and one given, the second is validated as a null pointer:
// an optional one becomes an empty Optional, any other fails. Surplus arguments are refused before
// any single one is looked at.
EngineResult<std::vector<ComponentArgument>> validate_component_arguments(
    const ArgumentHost& host, JSContext* ctx, std::string_view callee,
    std::span<const component_registry::ArgumentDescriptor> declared, std::span<const Argument> given) {
  if (given.size() > declared.size()) {
    return argument_error(ctx, false, fmt::format("{}(...) expects at most {} argument{}", callee, declared.size(),
                                                  declared.size() == 1 ? "" : "s"));
  }
  std::vector<ComponentArgument> out;
  out.reserve(declared.size());
  for (size_t i = 0; i < declared.size(); ++i) {
    auto argument = validate_component_argument(host, ctx, callee, declared[i], i < given.size() ? &given[i] : nullptr);
    if (!argument) return std::unexpected(argument.error());
    out.push_back(std::move(*argument));
  }
  return out;
}

EngineResult<ComponentArgument> validate_component_argument(const ArgumentHost& host, JSContext* ctx,
                                                            std::string_view callee,
                                                            const component_registry::ArgumentDescriptor& declared,
                                                            const Argument* given) {
  if (auto* optional = std::get_if<ArgumentSchema::Optional>(&declared.schema.kind)) {
    auto* bridged = given ? std::get_if<value::Bridged>(&given->value) : nullptr;
    // A missing argument and an explicit nil both mean an empty Optional. Functions, elements and
    // other non-bridged forms leave bridged null and go on to the inner schema.
    if (!given || (bridged && bridged->is_nil())) return ComponentArgument{ComponentArgument::Optional{}};
    auto inner = validate_component_argument_kind(host, ctx, callee, declared.name, *optional->inner, *given);
    if (!inner) return std::unexpected(inner.error());
    return ComponentArgument{ComponentArgument::Optional{std::make_shared<const ComponentArgument>(std::move(*inner))}};
  }
  if (!given) return expects(ctx, callee, declared.name, declared.schema);
  return validate_component_argument_kind(host, ctx, callee, declared.name, declared.schema, *given);
}

// Checks one present argument against one schema by visiting the schema's kind. Array and optional
// schemas call back into this function with their inner schema, keeping the same callee and
// argument name, so an error deep in a list still names the outer argument.
EngineResult<ComponentArgument> validate_component_argument_kind(const ArgumentHost& host, JSContext* ctx,
                                                                 std::string_view callee, std::string_view argument,
                                                                 const ArgumentSchema& schema, const Argument& given) {
  // Null for functions, slots, elements, entities, states and arrays, so the text, number, boolean
  // and one-of checks reject those without testing for them.
  const auto* bridged = std::get_if<value::Bridged>(&given.value);
  struct Visit {
    const ArgumentHost& host;
    JSContext* ctx;
    std::string_view callee;
    std::string_view argument;
    const ArgumentSchema& schema;
    const Argument& given;
    const value::Bridged* bridged;

    EngineResult<ComponentArgument> mismatch() const { return expects(ctx, callee, argument, schema); }

    EngineResult<ComponentArgument> operator()(const ArgumentSchema::String&) const {
      if (const std::string* s = bridged ? bridged->if_string() : nullptr) return ComponentArgument{*s};
      return mismatch();
    }
    EngineResult<ComponentArgument> operator()(const ArgumentSchema::FiniteNumber&) const {
      const double* n = bridged ? bridged->if_number() : nullptr;
      // NaN and the infinities are numbers to the script but are refused here with the same
      // message as a wrong type.
      if (n && std::isfinite(*n)) return ComponentArgument{*n};
      return mismatch();
    }
    EngineResult<ComponentArgument> operator()(const ArgumentSchema::Boolean&) const {
      const bool* b = bridged ? std::get_if<bool>(&bridged->value) : nullptr;
      if (b) return ComponentArgument{*b};
      return mismatch();
    }
    EngineResult<ComponentArgument> operator()(const ArgumentSchema::Element&) const {
      const auto* element = std::get_if<Argument::Element>(&given.value);
      if (!element) return mismatch();
      const spec::SpecNode* node = host.description.node(element->node);
      // The node lookup has to come first, because the attached case below reads the component
      // name from the node. An element that is already attached or claimed is refused with its own
      // message, not the general mismatch.
      if (!node) return argument_error(ctx, false, spec::SpecError{spec::SpecError::Kind::StaleElement, {}}.message());
      if (host.description.is_attached(element->node)) {
        return argument_error(ctx, false,
                              spec::SpecError{spec::SpecError::Kind::AlreadyAttached, node->component.name()}.message());
      }
      if (host.description.is_claimed(element->node))
        return argument_error(ctx, false, spec::SpecError{spec::SpecError::Kind::SlotTargetTaken, {}}.message());
      return ComponentArgument{ComponentArgument::Element{element->node}};
    }
    EngineResult<ComponentArgument> operator()(const ArgumentSchema::Entity& entity) const {
      if (const auto* handle = std::get_if<Argument::Entity>(&given.value)) {
        if (host.entity_kind(handle->handle) == entity.kind) return ComponentArgument{ComponentArgument::Entity{handle->handle}};
        return mismatch();
      }
      if (const auto* state = std::get_if<Argument::ComponentState>(&given.value)) {
        // The proof is compared before the host is asked about the handle, so a wrong proof gives
        // the plain mismatch and reveals nothing about the state. A matching state leaves as an
        // Entity, in the same form as a direct entity handle.
        if (state->proof != host.state_proof) return mismatch();
        auto kind = host.state_kind(state->handle);
        if (!kind) return argument_error(ctx, false, kind.error());
        if (*kind == entity.kind) return ComponentArgument{ComponentArgument::Entity{state->handle}};
      }
      return mismatch();
    }
    EngineResult<ComponentArgument> operator()(const ArgumentSchema::Function&) const {
      const auto* function = std::get_if<Kept>(&given.value);
      if (!function) return mismatch();
      // Validation has an effect on the host here: the function is registered as soon as its
      // argument is reached, in argument order, and the result carries what the registration
      // returned.
      return ComponentArgument{ComponentArgument::Function{host.register_function(*function)}};
    }
    EngineResult<ComponentArgument> operator()(const ArgumentSchema::OneOf& one_of) const {
      if (const std::string* s = bridged ? bridged->if_string() : nullptr) {
        for (const std::string& allowed : one_of.allowed)
          if (allowed == *s) return ComponentArgument{ComponentArgument::OneOf{*s}};
      }
      return mismatch();
    }
    EngineResult<ComponentArgument> operator()(const ArgumentSchema::Array& array) const {
      // Only converted script arrays match. An empty one passes with no items, and the first item
      // that fails ends the check with its error.
      const auto* items = std::get_if<Argument::Array>(&given.value);
      if (!items) return mismatch();
      ComponentArgument::Array out;
      out.reserve(items->size());
      for (const Argument& item : *items) {
        // Inside an array an optional element does not take null: each item goes to the kind check.
        auto checked = validate_component_argument_kind(host, ctx, callee, argument, *array.inner, item);
        if (!checked) return std::unexpected(checked.error());
        out.push_back(std::move(*checked));
      }
      return ComponentArgument{std::move(out)};
    }
    EngineResult<ComponentArgument> operator()(const ArgumentSchema::Optional& optional) const {
      // Reached for an optional nested in another schema. Nil gets no special treatment here, so
      // for an array of optional strings ["a", null] fails on its second item, while "a" is
      // wrapped in a filled Optional.
      auto inner = validate_component_argument_kind(host, ctx, callee, argument, *optional.inner, given);
      if (!inner) return std::unexpected(inner.error());
      return ComponentArgument{ComponentArgument::Optional{std::make_shared<const ComponentArgument>(std::move(*inner))}};
    }
  };
  return std::visit(Visit{host, ctx, callee, argument, schema, given, bridged}, schema.kind);
}

}  // namespace rizi_vivuz::engine::quickjs
