/*
 * Converts script values into host-side plain data and back. Inbound, data_from_js sorts a value
 * by kind and hands containers to data_object or data_array, which call it again one level deeper;
 * one DataBudget travels through the whole walk, so siblings and nested values spend from the same
 * allowance. The inner steps report failure as false, and component_data_from_js turns that into
 * an EngineResult error. Outbound, component_data_into_js visits the stored variant and builds
 * fresh script values from it. The small Owned structs release engine references when a step
 * returns early.
 */
#include "kit/shell/engine/quickjs/component_data.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <string_view>

#include <fmt/core.h>

#include "kit/shell/engine/quickjs/conversion_budget.h"

namespace rizi_vivuz::engine::quickjs {

namespace {

using component_registry::ComponentDataMember;
using component_registry::ComponentDataValue;

// The engine's class ids of ordinary objects and arrays (fixed in its build: the first two).
constexpr JSClassID PLAIN_OBJECT_CLASS = 1;
constexpr JSClassID ARRAY_CLASS = 2;

// Every step below writes into the value it is given and answers false with the engine's
// exception pending: the conversion builds its result in place instead of moving results up.
bool data_from_js(JSContext* ctx, JSValueConst v, uint32_t depth, DataBudget& budget, ComponentDataValue& out);

// Answers false so a failing step can throw and return in one statement. The text goes through
// "%s", so a percent sign in it is not read as a format.
bool component_data_type_error(JSContext* ctx, const char* text) {
  JS_ThrowTypeError(ctx, "%s", text);
  return false;
}

bool component_data_range_error(JSContext* ctx, const char* text) {
  JS_ThrowRangeError(ctx, "%s", text);
  return false;
}

// Owns one script value for the span of a conversion step.
struct OwnedValue {
  JSContext* ctx;
  JSValue value;
  // Freeing JS_EXCEPTION does nothing, so a failed call's result may be held here and tested with
  // failed() afterwards.
  ~OwnedValue() { JS_FreeValue(ctx, value); }
  bool failed() const { return JS_IsException(value); }
};

// Starts empty, so a failed listing leaves nothing to release. The atoms hold their own references
// and must go before the array that stores them.
struct OwnedPropertyNames {
  JSContext* ctx;
  JSPropertyEnum* names = nullptr;
  uint32_t count = 0;
  ~OwnedPropertyNames() {
    for (uint32_t i = 0; i < count; ++i) JS_FreeAtom(ctx, names[i].atom);
    js_free(ctx, names);
  }
};

// The text of a string value into `out`, counted against the budget's text allowance; a string
// longer than what is left is refused before it is copied.
bool data_text(JSContext* ctx, JSValueConst v, DataBudget& budget, std::string& out) {
  const char* exceeded = "component delegate strings exceed the byte limit";
  // The min keeps the unsigned subtraction from wrapping once the allowance is overspent. With
  // 1,048,570 bytes used, 6 are left, and a string of length 7 is refused here.
  size_t left = PLAIN_DATA_MAX_STRING_BYTES - std::min(budget.string_bytes, PLAIN_DATA_MAX_STRING_BYTES);
  if (string_length(ctx, v) > left) return component_data_range_error(ctx, exceeded);
  size_t length = 0;
  const char* text = JS_ToCStringLen(ctx, &length, v);
  if (!text) return false;
  out.assign(text, length);
  JS_FreeCString(ctx, text);
  budget.string_bytes += length;
  // Checks again with the byte length of the UTF-8 copy, which can be larger than the length
  // tested before copying. Landing exactly on the limit is accepted.
  return budget.string_bytes <= PLAIN_DATA_MAX_STRING_BYTES || component_data_range_error(ctx, exceeded);
}

// The keys that mark shell handles and elements; every key of every object is tested, so the
// length decides first.
bool is_shell_handle_key(std::string_view key) {
  switch (key.size()) {
    case 4: return key == "__id";
    case 8: return key == "__handle";
    case 22: return key == "__componentStateHandle";
    default: return false;
  }
}

// JS_GetOwnProperty hands over references to the value, getter and setter. All three start as
// undefined so the destructor is valid even if nothing was filled in.
struct OwnedDescriptor {
  JSContext* ctx;
  JSPropertyDescriptor d{0, JS_UNDEFINED, JS_UNDEFINED, JS_UNDEFINED};
  ~OwnedDescriptor() {
    JS_FreeValue(ctx, d.value);
    JS_FreeValue(ctx, d.getter);
    JS_FreeValue(ctx, d.setter);
  }
};

// The checks ask the engine itself (prototype, own keys, own descriptors), never the global
// `Object`, which a script may replace: what is accepted cannot be changed from script.
bool data_object(JSContext* ctx, JSValueConst v, uint32_t depth, DataBudget& budget, ComponentDataValue& out) {
  {
    OwnedValue proto{ctx, JS_GetPrototype(ctx, v)};
    if (proto.failed()) return false;
    if (!JS_IsNull(proto.value)) {
      if (!budget.object_prototype) {
        OwnedValue intrinsic{ctx, JS_GetClassProto(ctx, PLAIN_OBJECT_CLASS)};
        // The pointer outlives the reference dropped here because it is only compared, never
        // followed; the context keeps its own Object.prototype alive.
        budget.object_prototype = JS_IsObject(intrinsic.value) ? JS_VALUE_GET_PTR(intrinsic.value) : nullptr;
      }
      if (!JS_IsObject(proto.value) || JS_VALUE_GET_PTR(proto.value) != budget.object_prototype)
        return component_data_type_error(ctx, "component delegate objects must have Object.prototype or null prototype");
    }
  }
  // Enumerability is read from each key's descriptor below, which is fetched anyway.
  OwnedPropertyNames names{ctx};
  if (JS_GetOwnPropertyNames(ctx, &names.names, &names.count, v, JS_GPN_STRING_MASK | JS_GPN_SYMBOL_MASK) < 0)
    return false;
  // The engine lists symbol keys after every string key: the last key tells.
  if (names.count > 0) {
    // The listing includes non-enumerable keys, so a hidden symbol key also refuses the object.
    OwnedValue last{ctx, JS_AtomToValue(ctx, names.names[names.count - 1].atom)};
    if (JS_IsSymbol(last.value)) return component_data_type_error(ctx, "component delegate objects cannot contain symbol keys");
  }

  auto& members = out.value.emplace<ComponentDataValue::Object>();
  members.reserve(names.count);
  for (uint32_t i = 0; i < names.count; ++i) {
    JSAtom atom = names.names[i].atom;
    OwnedDescriptor descriptor{ctx};
    int found = JS_GetOwnProperty(ctx, &descriptor.d, v, atom);
    if (found < 0) return false;
    // Gone meanwhile (a proxy), or not enumerable: not part of the data.
    if (found == 0) {
      descriptor.d = JSPropertyDescriptor{0, JS_UNDEFINED, JS_UNDEFINED, JS_UNDEFINED};
      continue;
    }
    if (!(descriptor.d.flags & JS_PROP_ENUMERABLE)) continue;
    // Only enumerable keys are counted, across all objects of the conversion: the 1,024th passes
    // and the 1,025th is refused.
    if (++budget.keys > PLAIN_DATA_MAX_KEYS)
      return component_data_range_error(ctx, "component delegate objects contain too many keys");
    ComponentDataMember& member = members.emplace_back();
    {
      // An integer key arrives as an atom too and becomes text here, so {1: "a"} yields the key
      // "1". Key text spends the same byte allowance as string values.
      OwnedValue key_value{ctx, JS_AtomToString(ctx, atom)};
      if (key_value.failed() || !data_text(ctx, key_value.value, budget, member.key)) return false;
    }
    // Must come before the recursion: an accessor's descriptor carries no value, so it would
    // otherwise pass as Null.
    if (descriptor.d.flags & JS_PROP_GETSET)
      return component_data_type_error(ctx, "component delegate objects cannot contain accessors");
    if (is_shell_handle_key(member.key))
      return component_data_type_error(ctx, "component delegate data cannot contain shell handles or elements");
    // The descriptor's value: no getter of the object runs.
    if (!data_from_js(ctx, descriptor.d.value, depth + 1, budget, member.value)) return false;
  }
  return true;
}

// Reads the length once and then exactly that many items. A hole normally reads as undefined and
// becomes Null, so [1, , 3] gives 1, Null, 3. The 10,000-item bound limits the reservation, while
// the value budget, which counts the array itself, stops the walk sooner: at most 4,095 items fit.
bool data_array(JSContext* ctx, JSValueConst v, uint32_t depth, DataBudget& budget, ComponentDataValue& out) {
  auto length = bridge_array_len(ctx, v);
  if (!length) return false;
  auto& items = out.value.emplace<ComponentDataValue::Array>();
  try {
    items.reserve(*length);
  } catch (const std::bad_alloc&) {
    return component_data_range_error(ctx, "component delegate array is too large");
  }
  for (uint32_t i = 0; i < *length; ++i) {
    OwnedValue item{ctx, JS_GetPropertyUint32(ctx, v, i)};
    if (item.failed() || !data_from_js(ctx, item.value, depth + 1, budget, items.emplace_back())) return false;
  }
  return true;
}

bool data_from_js(JSContext* ctx, JSValueConst v, uint32_t depth, DataBudget& budget, ComponentDataValue& out) {
  // The top value has depth 0 when called from PlainDataArguments, so depth 16 is still accepted
  // and 17 is refused. Testing before the recursion also bounds the native stack and ends cyclic
  // data.
  if (depth > PLAIN_DATA_MAX_DEPTH) return component_data_range_error(ctx, "component delegate data is nested too deeply");
  if (budget.values >= PLAIN_DATA_MAX_VALUES)
    return component_data_range_error(ctx, "component delegate data contains too many values");
  ++budget.values;

  switch (JS_VALUE_GET_TAG(v)) {
    case JS_TAG_NULL:
    // Undefined and null both become Null, so an undefined value comes back to script as null.
    case JS_TAG_UNDEFINED: out.value.emplace<ComponentDataValue::Null>(); return true;
    case JS_TAG_BOOL: out.value.emplace<bool>(JS_VALUE_GET_BOOL(v) != 0); return true;
    case JS_TAG_INT: out.value.emplace<double>(JS_VALUE_GET_INT(v)); return true;
    case JS_TAG_STRING: {
      std::string& text = out.value.emplace<std::string>();
      return data_text(ctx, v, budget, text);
    }
    default: break;
  }
  // Integers were handled in the switch, so this is the floating-point case. NaN and the
  // infinities are refused here.
  if (JS_IsNumber(v)) {
    double d = 0;
    if (JS_ToFloat64(ctx, &d, v) < 0) return false;
    if (!std::isfinite(d)) return component_data_type_error(ctx, "component delegate numbers must be finite");
    out.value.emplace<double>(d);
    return true;
  }
  if (!JS_IsObject(v)) return component_data_type_error(ctx, "component delegate callbacks may return only plain data");
  // The engine's ordinary objects and arrays, told by class without asking further.
  JSClassID class_id = JS_GetClassID(v);
  if (class_id == PLAIN_OBJECT_CLASS) return data_object(ctx, v, depth, budget, out);
  if (class_id == ARRAY_CLASS) return data_array(ctx, v, depth, budget, out);
  // Functions and promises are told apart first to get their own messages; data_object would
  // otherwise refuse them only for their prototype. An ordinary Date does fall through to that
  // prototype check.
  if (JS_IsFunction(ctx, v)) return component_data_type_error(ctx, "component delegate data cannot contain functions");
  if (static_cast<int>(JS_PromiseState(ctx, JSValue(v))) >= 0)
    return component_data_type_error(ctx, "component delegate data cannot contain promises");
  // JS_IsArray looks through a proxy, so a proxied array reaches data_array although its class id
  // differs. A negative answer means the test itself threw, as for a revoked proxy.
  int is_array = JS_IsArray(ctx, v);
  if (is_array < 0) return false;
  if (is_array) return data_array(ctx, v, depth, budget, out);
  return data_object(ctx, v, depth, budget, out);
}

}  // namespace

EngineResult<uint32_t> bridge_array_len(JSContext* ctx, JSValueConst array) {
  auto thrown = [] { return std::unexpected(EngineError::exception()); };
  OwnedValue length{ctx, JS_GetPropertyStr(ctx, array, "length")};
  if (length.failed()) return thrown();
  if (!JS_IsNumber(length.value)) return (component_data_type_error(ctx, "array length is not a number"), thrown());
  double n = 0;
  if (JS_ToFloat64(ctx, &n, length.value) < 0) return thrown();
  // Refuses 2.5, -1 and NaN, while -0 passes as 0. Together with the limit below, this makes the
  // final cast to uint32_t exact.
  if (!std::isfinite(n) || n < 0 || std::trunc(n) != n)
    return (component_data_type_error(ctx, "array length must be a finite non-negative integer"), thrown());
  if (n > BRIDGE_ARRAY_LIMIT) {
    std::string text = fmt::format("array has {:.0f} items, over the {:.0f}-item bridge limit", n, BRIDGE_ARRAY_LIMIT);
    return (component_data_range_error(ctx, text.c_str()), thrown());
  }
  return static_cast<uint32_t>(n);
}

EngineResult<ComponentDataValue> component_data_from_js(JSContext* ctx, JSValueConst v, uint32_t depth,
                                                        DataBudget& budget) {
  EngineResult<ComponentDataValue> out(std::in_place);
  // A failure deep in the walk leaves a partly built value in `out`; it is dropped here and never
  // reaches the caller.
  if (!data_from_js(ctx, v, depth, budget, *out)) return std::unexpected(EngineError::exception());
  return out;
}

EngineResult<JSValue> component_data_into_js(JSContext* ctx, const ComponentDataValue& value) {
  struct Visit {
    JSContext* ctx;
    EngineResult<JSValue> operator()(ComponentDataValue::Null) const { return JS_NULL; }
    EngineResult<JSValue> operator()(bool b) const { return JS_NewBool(ctx, b); }
    EngineResult<JSValue> operator()(double d) const {
      // Whole numbers in the int32 range return as engine integers: 3.0 becomes 3, while
      // 2147483648 stays a float. The range test must precede the cast, which is undefined for
      // values that do not fit.
      if (std::trunc(d) == d && d >= -2147483648.0 && d <= 2147483647.0) return JS_NewInt32(ctx, static_cast<int32_t>(d));
      return JS_NewFloat64(ctx, d);
    }
    EngineResult<JSValue> operator()(const std::string& s) const {
      JSValue out = JS_NewStringLen(ctx, s.data(), s.size());
      if (JS_IsException(out)) return std::unexpected(EngineError::exception());
      return out;
    }
    EngineResult<JSValue> operator()(const ComponentDataValue::Array& items) const {
      JSValue array = JS_NewArray(ctx);
      if (JS_IsException(array)) return std::unexpected(EngineError::exception());
      for (size_t i = 0; i < items.size(); ++i) {
        auto item = component_data_into_js(ctx, items[i]);
        // JS_SetPropertyUint32 takes over the item even when it fails, so only the array is freed
        // here. Releasing the array also releases the items already stored in it.
        if (!item || JS_SetPropertyUint32(ctx, array, static_cast<uint32_t>(i), *item) < 0) {
          JS_FreeValue(ctx, array);
          return std::unexpected(item ? EngineError::exception() : item.error());
        }
      }
      return array;
    }
    EngineResult<JSValue> operator()(const ComponentDataValue::Object& members) const {
      JSValue object = JS_NewObjectProto(ctx, JS_NULL);
      if (JS_IsException(object)) return std::unexpected(EngineError::exception());
      for (const ComponentDataMember& member : members) {
        auto item = component_data_into_js(ctx, member.value);
        if (!item) {
          JS_FreeValue(ctx, object);
          return std::unexpected(item.error());
        }
        JSAtom key = JS_NewAtomLen(ctx, member.key.data(), member.key.size());
        // The define call consumes the item whether or not it succeeds, but not the atom. If the
        // atom could not be made, the call is skipped and the item still has to be freed here.
        int defined = key == JS_ATOM_NULL ? -1 : JS_DefinePropertyValue(ctx, object, key, *item, JS_PROP_C_W_E);
        if (key == JS_ATOM_NULL) JS_FreeValue(ctx, *item);
        else JS_FreeAtom(ctx, key);
        if (defined < 0) {
          JS_FreeValue(ctx, object);
          return std::unexpected(EngineError::exception());
        }
      }
      return object;
    }
  };
  return std::visit(Visit{ctx}, value.value);
}

// The list itself is depth 0 and its items depth 1. Conversion comes first, so a value that is
// both unconvertible and not a list reports the conversion error. The items are then moved out of
// the converted value, not copied.
EngineResult<PlainDataArguments> PlainDataArguments::from_js(JSContext* ctx, JSValueConst value) {
  DataBudget budget;
  auto data = component_data_from_js(ctx, value, 0, budget);
  if (!data) return std::unexpected(data.error());
  auto* list = std::get_if<ComponentDataValue::Array>(&data->value);
  if (!list) {
    component_data_type_error(ctx, "state operation expects an argument array");
    return std::unexpected(EngineError::exception());
  }
  return PlainDataArguments{std::move(*list)};
}

}  // namespace rizi_vivuz::engine::quickjs
