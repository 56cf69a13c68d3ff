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

// The engine's class ids of ordinary objects and arrays (fixed in its build: the first two).
constexpr JSClassID PLAIN_OBJECT_CLASS = 1;
constexpr JSClassID ARRAY_CLASS = 2;

EngineResult<ComponentDataValue> component_data_array(JSContext* ctx, JSValueConst v, uint32_t depth,
                                                      DataBudget& budget);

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

struct OwnedDescriptor {
  JSContext* ctx;
  JSPropertyDescriptor d{};
  ~OwnedDescriptor() {
    JS_FreeValue(ctx, d.value);
    JS_FreeValue(ctx, d.getter);
    JS_FreeValue(ctx, d.setter);
  }
};

// The checks ask the engine itself (prototype, own keys, own descriptors), never the global
// `Object`, which a script may replace: what is accepted cannot be changed from script.
EngineResult<ComponentDataValue> component_data_object(JSContext* ctx, JSValueConst v, uint32_t depth,
                                                       DataBudget& budget, bool plain_class) {
  {
    OwnedValue proto{ctx, JS_GetPrototype(ctx, v)};
    if (proto.failed()) return std::unexpected(EngineError::exception());
    if (!JS_IsNull(proto.value)) {
      if (!budget.object_prototype) {
        OwnedValue intrinsic{ctx, JS_GetClassProto(ctx, PLAIN_OBJECT_CLASS)};
        budget.object_prototype = JS_IsObject(intrinsic.value) ? JS_VALUE_GET_PTR(intrinsic.value) : nullptr;
      }
      if (!JS_IsObject(proto.value) || JS_VALUE_GET_PTR(proto.value) != budget.object_prototype)
        return component_data_type_error(ctx, "component delegate objects must have Object.prototype or null prototype");
    }
  }
  // An ordinary object's enumerability comes with its keys, read from its shape without running
  // anything; other objects (proxies) are asked key by key below.
  OwnedPropertyNames names{ctx};
  int key_flags = JS_GPN_STRING_MASK | JS_GPN_SYMBOL_MASK | (plain_class ? JS_GPN_SET_ENUM : 0);
  if (JS_GetOwnPropertyNames(ctx, &names.names, &names.count, v, key_flags) < 0)
    return std::unexpected(EngineError::exception());
  // The engine lists symbol keys after every string key: the last key tells.
  if (names.count > 0) {
    OwnedValue last{ctx, JS_AtomToValue(ctx, names.names[names.count - 1].atom)};
    if (JS_IsSymbol(last.value)) return component_data_type_error(ctx, "component delegate objects cannot contain symbol keys");
  }

  ComponentDataValue::Object members;
  members.reserve(names.count);
  for (uint32_t i = 0; i < names.count; ++i) {
    JSAtom atom = names.names[i].atom;
    if (plain_class && !names.names[i].is_enumerable) continue;
    OwnedDescriptor descriptor{ctx};
    int found = JS_GetOwnProperty(ctx, &descriptor.d, v, atom);
    if (found < 0) return std::unexpected(EngineError::exception());
    // Gone meanwhile (a proxy), or not enumerable: not part of the data.
    if (found == 0) {
      descriptor.d = JSPropertyDescriptor{0, JS_UNDEFINED, JS_UNDEFINED, JS_UNDEFINED};
      continue;
    }
    if (!(descriptor.d.flags & JS_PROP_ENUMERABLE)) continue;
    if (++budget.keys > PLAIN_DATA_MAX_KEYS)
      return component_data_range_error(ctx, "component delegate objects contain too many keys");
    OwnedValue key_value{ctx, JS_AtomToString(ctx, atom)};
    if (key_value.failed()) return std::unexpected(EngineError::exception());
    auto key = component_data_text(ctx, key_value.value);
    if (!key) return std::unexpected(key.error());
    if (!component_data_add_bytes(budget, key->size()))
      return component_data_range_error(ctx, "component delegate strings exceed the byte limit");
    if (descriptor.d.flags & JS_PROP_GETSET)
      return component_data_type_error(ctx, "component delegate objects cannot contain accessors");
    if (is_shell_handle_key(*key))
      return component_data_type_error(ctx, "component delegate data cannot contain shell handles or elements");
    // The descriptor's value: no getter of the object runs.
    auto converted = component_data_from_js(ctx, descriptor.d.value, depth + 1, budget);
    if (!converted) return std::unexpected(converted.error());
    members.emplace_back(std::move(*key), std::move(*converted));
  }
  return ComponentDataValue{std::move(members)};
}

EngineResult<ComponentDataValue> component_data_array(JSContext* ctx, JSValueConst v, uint32_t depth,
                                                      DataBudget& budget) {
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
  // The engine's ordinary objects and arrays, told by class without asking further.
  JSClassID class_id = JS_IsObject(v) ? JS_GetClassID(v) : 0;
  if (class_id == PLAIN_OBJECT_CLASS) return component_data_object(ctx, v, depth, budget, true);
  if (class_id == ARRAY_CLASS) return component_data_array(ctx, v, depth, budget);
  if (JS_IsFunction(ctx, v)) return component_data_type_error(ctx, "component delegate data cannot contain functions");
  if (JS_IsObject(v) && static_cast<int>(JS_PromiseState(ctx, JSValue(v))) >= 0)
    return component_data_type_error(ctx, "component delegate data cannot contain promises");
  int is_array = JS_IsArray(ctx, v);
  if (is_array < 0) return std::unexpected(EngineError::exception());
  if (is_array) return component_data_array(ctx, v, depth, budget);
  if (JS_IsObject(v)) return component_data_object(ctx, v, depth, budget, false);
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

EngineResult<PlainDataArguments> PlainDataArguments::from_js(JSContext* ctx, JSValueConst value) {
  DataBudget budget;
  auto data = component_data_from_js(ctx, value, 0, budget);
  if (!data) return std::unexpected(data.error());
  auto* list = std::get_if<ComponentDataValue::Array>(&data->value);
  if (!list) return component_data_type_error(ctx, "state operation expects an argument array");
  return PlainDataArguments{std::move(*list)};
}

}  // namespace rizi_vivuz::engine::quickjs
