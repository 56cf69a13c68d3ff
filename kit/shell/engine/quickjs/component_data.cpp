#include "kit/shell/engine/quickjs/component_data.h"

#include <cmath>
#include <new>
#include <string>
#include <string_view>

#include <fmt/core.h>

namespace rizi_vivuz::engine::quickjs {

namespace {

using component_registry::ComponentDataMember;
using component_registry::ComponentDataValue;

std::unexpected<EngineError> component_data_type_error(JSContext* ctx, const char* text) {
  JS_ThrowTypeError(ctx, "%s", text);
  return std::unexpected(EngineError::exception());
}

std::unexpected<EngineError> component_data_range_error(JSContext* ctx, const char* text) {
  JS_ThrowRangeError(ctx, "%s", text);
  return std::unexpected(EngineError::exception());
}

// Owns one script value for the span of a conversion step.
struct OwnedValue {
  JSContext* ctx;
  JSValue value;
  ~OwnedValue() { JS_FreeValue(ctx, value); }
  bool failed() const { return JS_IsException(value); }
};

struct OwnedPropertyNames {
  JSContext* ctx;
  JSPropertyEnum* names = nullptr;
  uint32_t count = 0;
  ~OwnedPropertyNames() {
    for (uint32_t i = 0; i < count; ++i) JS_FreeAtom(ctx, names[i].atom);
    js_free(ctx, names);
  }
};

EngineResult<std::string> component_data_text(JSContext* ctx, JSValueConst v) {
  size_t length = 0;
  const char* text = JS_ToCStringLen(ctx, &length, v);
  if (!text) return std::unexpected(EngineError::exception());
  std::string out(text, length);
  JS_FreeCString(ctx, text);
  return out;
}

bool component_data_add_bytes(DataBudget& budget, size_t bytes) {
  budget.string_bytes += bytes;
  return budget.string_bytes <= PLAIN_DATA_MAX_STRING_BYTES;
}

// Calls `Object[method](value)` on the global `Object` as it stands now.
JSValue component_data_object_call(JSContext* ctx, JSValueConst object_ctor, const char* method, JSValueConst value) {
  OwnedValue fn{ctx, JS_GetPropertyStr(ctx, object_ctor, method)};
  if (fn.failed()) return JS_EXCEPTION;
  JSValueConst args[] = {value};
  return JS_Call(ctx, fn.value, object_ctor, 1, args);
}

EngineResult<ComponentDataValue> component_data_object(JSContext* ctx, JSValueConst v, uint32_t depth,
                                                       DataBudget& budget) {
  OwnedValue global{ctx, JS_GetGlobalObject(ctx)};
  OwnedValue object_ctor{ctx, JS_GetPropertyStr(ctx, global.value, "Object")};
  if (object_ctor.failed()) return std::unexpected(EngineError::exception());
  {
    OwnedValue proto{ctx, component_data_object_call(ctx, object_ctor.value, "getPrototypeOf", v)};
    if (proto.failed()) return std::unexpected(EngineError::exception());
    OwnedValue object_proto{ctx, JS_GetPropertyStr(ctx, object_ctor.value, "prototype")};
    if (object_proto.failed()) return std::unexpected(EngineError::exception());
    bool plain = JS_IsNull(proto.value) ||
                 (JS_IsObject(proto.value) && JS_IsObject(object_proto.value) &&
                  JS_VALUE_GET_PTR(proto.value) == JS_VALUE_GET_PTR(object_proto.value));
    if (!plain) return component_data_type_error(ctx, "component delegate objects must have Object.prototype or null prototype");
  }
  {
    OwnedValue symbols{ctx, component_data_object_call(ctx, object_ctor.value, "getOwnPropertySymbols", v)};
    if (symbols.failed()) return std::unexpected(EngineError::exception());
    OwnedValue length{ctx, JS_GetPropertyStr(ctx, symbols.value, "length")};
    if (length.failed()) return std::unexpected(EngineError::exception());
    double n = 0;
    if (JS_ToFloat64(ctx, &n, length.value) < 0) return std::unexpected(EngineError::exception());
    if (n != 0) return component_data_type_error(ctx, "component delegate objects cannot contain symbol keys");
  }
  OwnedValue descriptors{ctx, component_data_object_call(ctx, object_ctor.value, "getOwnPropertyDescriptors", v)};
  if (descriptors.failed()) return std::unexpected(EngineError::exception());

  OwnedPropertyNames names{ctx};
  if (JS_GetOwnPropertyNames(ctx, &names.names, &names.count, v, JS_GPN_STRING_MASK | JS_GPN_ENUM_ONLY) < 0)
    return std::unexpected(EngineError::exception());
  ComponentDataValue::Object members;
  for (uint32_t i = 0; i < names.count; ++i) {
    if (++budget.keys > PLAIN_DATA_MAX_KEYS)
      return component_data_range_error(ctx, "component delegate objects contain too many keys");
    JSAtom atom = names.names[i].atom;
    OwnedValue key_value{ctx, JS_AtomToString(ctx, atom)};
    if (key_value.failed()) return std::unexpected(EngineError::exception());
    auto key = component_data_text(ctx, key_value.value);
    if (!key) return std::unexpected(key.error());
    if (!component_data_add_bytes(budget, key->size()))
      return component_data_range_error(ctx, "component delegate strings exceed the byte limit");
    OwnedValue descriptor{ctx, JS_GetProperty(ctx, descriptors.value, atom)};
    if (descriptor.failed()) return std::unexpected(EngineError::exception());
    // A key enumerated a moment ago but gone from the descriptors (a proxy) reads as undefined.
    OwnedValue getter{ctx, JS_IsObject(descriptor.value) ? JS_GetPropertyStr(ctx, descriptor.value, "get") : JS_UNDEFINED};
    OwnedValue setter{ctx, JS_IsObject(descriptor.value) ? JS_GetPropertyStr(ctx, descriptor.value, "set") : JS_UNDEFINED};
    if (getter.failed() || setter.failed()) return std::unexpected(EngineError::exception());
    if (!JS_IsUndefined(getter.value) || !JS_IsUndefined(setter.value))
      return component_data_type_error(ctx, "component delegate objects cannot contain accessors");
    if (*key == "__componentStateHandle" || *key == "__handle" || *key == "__id")
      return component_data_type_error(ctx, "component delegate data cannot contain shell handles or elements");
    // The descriptor's value: no getter of the object runs.
    OwnedValue item{ctx, JS_IsObject(descriptor.value) ? JS_GetPropertyStr(ctx, descriptor.value, "value") : JS_UNDEFINED};
    if (item.failed()) return std::unexpected(EngineError::exception());
    auto converted = component_data_from_js(ctx, item.value, depth + 1, budget);
    if (!converted) return std::unexpected(converted.error());
    members.push_back(ComponentDataMember{std::move(*key), std::move(*converted)});
  }
  return ComponentDataValue{std::move(members)};
}

}  // namespace

EngineResult<uint32_t> bridge_array_len(JSContext* ctx, JSValueConst array) {
  OwnedValue length{ctx, JS_GetPropertyStr(ctx, array, "length")};
  if (length.failed()) return std::unexpected(EngineError::exception());
  if (!JS_IsNumber(length.value)) return component_data_type_error(ctx, "array length is not a number");
  double n = 0;
  if (JS_ToFloat64(ctx, &n, length.value) < 0) return std::unexpected(EngineError::exception());
  if (!std::isfinite(n) || n < 0 || std::trunc(n) != n)
    return component_data_type_error(ctx, "array length must be a finite non-negative integer");
  if (n > BRIDGE_ARRAY_LIMIT) {
    std::string text = fmt::format("array has {:.0f} items, over the {:.0f}-item bridge limit", n, BRIDGE_ARRAY_LIMIT);
    return component_data_range_error(ctx, text.c_str());
  }
  return static_cast<uint32_t>(n);
}

EngineResult<ComponentDataValue> component_data_from_js(JSContext* ctx, JSValueConst v, uint32_t depth,
                                                        DataBudget& budget) {
  if (depth > PLAIN_DATA_MAX_DEPTH) return component_data_range_error(ctx, "component delegate data is nested too deeply");
  if (budget.values >= PLAIN_DATA_MAX_VALUES)
    return component_data_range_error(ctx, "component delegate data contains too many values");
  ++budget.values;

  if (JS_IsNull(v) || JS_IsUndefined(v)) return ComponentDataValue{};
  if (JS_IsBool(v)) return ComponentDataValue{JS_ToBool(ctx, v) != 0};
  if (JS_IsNumber(v)) {
    double d = 0;
    if (JS_ToFloat64(ctx, &d, v) < 0) return std::unexpected(EngineError::exception());
    if (!std::isfinite(d)) return component_data_type_error(ctx, "component delegate numbers must be finite");
    return ComponentDataValue{d};
  }
  if (JS_IsString(v)) {
    auto text = component_data_text(ctx, v);
    if (!text) return std::unexpected(text.error());
    if (!component_data_add_bytes(budget, text->size()))
      return component_data_range_error(ctx, "component delegate strings exceed the byte limit");
    return ComponentDataValue{std::move(*text)};
  }
  if (JS_IsFunction(ctx, v)) return component_data_type_error(ctx, "component delegate data cannot contain functions");
  if (JS_IsObject(v) && static_cast<int>(JS_PromiseState(ctx, JSValue(v))) >= 0)
    return component_data_type_error(ctx, "component delegate data cannot contain promises");
  int is_array = JS_IsArray(ctx, v);
  if (is_array < 0) return std::unexpected(EngineError::exception());
  if (is_array) {
    auto length = bridge_array_len(ctx, v);
    if (!length) return std::unexpected(length.error());
    ComponentDataValue::Array items;
    try {
      items.reserve(*length);
    } catch (const std::bad_alloc&) {
      return component_data_range_error(ctx, "component delegate array is too large");
    }
    for (uint32_t i = 0; i < *length; ++i) {
      OwnedValue item{ctx, JS_GetPropertyUint32(ctx, v, i)};
      if (item.failed()) return std::unexpected(EngineError::exception());
      auto converted = component_data_from_js(ctx, item.value, depth + 1, budget);
      if (!converted) return std::unexpected(converted.error());
      items.push_back(std::move(*converted));
    }
    return ComponentDataValue{std::move(items)};
  }
  if (JS_IsObject(v)) return component_data_object(ctx, v, depth, budget);
  return component_data_type_error(ctx, "component delegate callbacks may return only plain data");
}

EngineResult<JSValue> component_data_into_js(JSContext* ctx, const ComponentDataValue& value) {
  struct Visit {
    JSContext* ctx;
    EngineResult<JSValue> operator()(ComponentDataValue::Null) const { return JS_NULL; }
    EngineResult<JSValue> operator()(bool b) const { return JS_NewBool(ctx, b); }
    EngineResult<JSValue> operator()(double d) const {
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

}  // namespace rizi_vivuz::engine::quickjs
