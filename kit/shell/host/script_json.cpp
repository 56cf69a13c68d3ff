#include "kit/shell/host/script_json.h"

#include <cmath>
#include <new>

#include <fmt/core.h>

#include "kit/shell/engine/quickjs/host_module_loader.h"
#include "kit/shell/engine/quickjs/recording.h"
#include "kit/shell/engine/quickjs/values.h"

namespace rizi_vivuz::engine::quickjs::host {

namespace {

constexpr double exact_integer_limit = 9007199254740992.0;  // 2^53

std::unexpected<EngineError> thrown() { return std::unexpected(EngineError::exception()); }

// The own enumerable string-keyed members of an object, in the engine's order, with undefined
// members and functions left out.
EngineResult<support::json::Value> object_to_json(JSContext* ctx, JSValueConst object, uint32_t depth) {
  JSPropertyEnum* names = nullptr;
  uint32_t count = 0;
  if (JS_GetOwnPropertyNames(ctx, &names, &count, object, JS_GPN_STRING_MASK | JS_GPN_ENUM_ONLY) < 0) return thrown();
  support::json::Value::Object members;
  EngineResult<support::json::Value> out = support::json::Value();
  for (uint32_t i = 0; i < count && out; ++i) {
    JSValue member = JS_GetProperty(ctx, object, names[i].atom);
    if (JS_IsException(member)) {
      out = thrown();
      break;
    }
    if (!JS_IsUndefined(member) && !JS_IsFunction(ctx, member)) {
      auto converted = to_json(ctx, member, depth + 1);
      if (converted) {
        const char* key = JS_AtomToCString(ctx, names[i].atom);
        if (key) {
          std::string name(key);
          JS_FreeCString(ctx, key);
          replace_lone_surrogates(name);
          members.push_back({std::move(name), std::move(*converted)});
        } else {
          out = thrown();
        }
      } else {
        out = std::unexpected(converted.error());
      }
    }
    JS_FreeValue(ctx, member);
  }
  free_property_names(ctx, names, count);
  if (!out) return out;
  return support::json::Value(std::move(members));
}

EngineResult<support::json::Value> array_to_json(JSContext* ctx, JSValueConst array, uint32_t depth) {
  auto length = host_modules::bridge_array_len(ctx, array);
  if (!length) return std::unexpected(length.error());
  support::json::Value::Array items;
  try {
    items.reserve(*length);
  } catch (const std::bad_alloc&) {
    return std::unexpected(throw_range_error(
        ctx, fmt::format("array could not be reserved within the {}-item bridge limit", host_modules::array_bridge_limit)));
  }
  for (uint32_t i = 0; i < *length; ++i) {
    JSValue item = JS_GetPropertyUint32(ctx, array, i);
    if (JS_IsException(item)) return thrown();
    auto converted = to_json(ctx, item, depth + 1);
    JS_FreeValue(ctx, item);
    if (!converted) return converted;
    items.push_back(std::move(*converted));
  }
  return support::json::Value(std::move(items));
}

}  // namespace

EngineResult<support::json::Value> to_json(JSContext* ctx, JSValueConst value, uint32_t depth) {
  if (depth > json_depth_limit)
    return std::unexpected(throw_type_error(
        ctx, "value nests more than 64 levels deep; the store holds plain data and cannot hold a reference cycle"));
  if (JS_IsNull(value) || JS_IsUndefined(value)) return support::json::Value();
  int tag = JS_VALUE_GET_TAG(value);
  if (tag == JS_TAG_INT) return support::json::Value(static_cast<long long>(JS_VALUE_GET_INT(value)));
  if (JS_IsBool(value)) return support::json::Value(JS_ToBool(ctx, value) != 0);
  if (JS_IsNumber(value)) {
    double f = 0;
    JS_ToFloat64(ctx, &f, value);
    if (std::fabs(f) <= exact_integer_limit && std::trunc(f) == f)
      return support::json::Value(static_cast<long long>(f));  // -0 becomes 0
    if (std::isfinite(f)) return support::json::Value(f);
    return std::unexpected(throw_type_error(ctx, "NaN and Infinity have no JSON form and cannot be stored"));
  }
  if (JS_IsString(value)) {
    // Stored text must read back: a lone surrogate would make the store's file unreadable.
    auto text = value_text(ctx, value);
    if (!text) return std::unexpected(text.error());
    return support::json::Value(std::move(*text));
  }
  if (JS_IsArray(ctx, value) > 0) return array_to_json(ctx, value, depth);
  if (JS_IsFunction(ctx, value))
    return std::unexpected(throw_type_error(ctx, "a function cannot be stored; the store holds data, not behaviour"));
  if (JS_IsObject(value)) return object_to_json(ctx, value, depth);
  return std::unexpected(throw_type_error(
      ctx, "unsupported value; the store holds null, booleans, numbers, strings, arrays and plain objects"));
}

std::string printable(JSContext* ctx, JSValueConst value) {
  if (JS_IsString(value)) {
    size_t size = 0;
    const char* text = JS_ToCStringLen(ctx, &size, value);
    if (!text) {
      JS_FreeValue(ctx, JS_GetException(ctx));
      return "[unprintable]";
    }
    std::string out(text, size);
    JS_FreeCString(ctx, text);
    replace_lone_surrogates(out);  // console lines stay UTF-8 too
    return out;
  }
  if (JS_IsUndefined(value)) return "undefined";
  if (JS_IsFunction(ctx, value)) return "[function]";
  auto json = to_json(ctx, value);
  if (!json) {
    JS_FreeValue(ctx, JS_GetException(ctx));
    return "[unprintable]";
  }
  return support::json::to_string(*json);
}

std::vector<std::string> printables(JSContext* ctx, int argc, JSValueConst* argv) {
  std::vector<std::string> texts;
  texts.reserve(argc > 0 ? static_cast<size_t>(argc) : 1);
  texts.push_back(printable(ctx, argc > 0 ? argv[0] : JS_UNDEFINED));
  for (int i = 1; i < argc; ++i) texts.push_back(printable(ctx, argv[i]));
  return texts;
}

std::string line(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& text : texts) {
    if (!out.empty() || &text != &texts.front()) out += ' ';
    out += text;
  }
  return out;
}

JSValue uint8_array(JSContext* ctx, std::string bytes) {
  auto* owned = new std::string(std::move(bytes));
  JSValue buffer = JS_NewArrayBuffer(
      ctx, reinterpret_cast<uint8_t*>(owned->data()), owned->size(),
      [](JSRuntime*, void* opaque, void*) { delete static_cast<std::string*>(opaque); }, owned, false);
  if (JS_IsException(buffer)) {
    delete owned;
    return buffer;
  }
  JSValue arguments[3] = {buffer, JS_NewInt32(ctx, 0), JS_NewInt64(ctx, static_cast<int64_t>(owned->size()))};
  JSValue array = JS_NewTypedArray(ctx, 3, arguments, JS_TYPED_ARRAY_UINT8);
  JS_FreeValue(ctx, buffer);
  return array;
}

BytesOf uint8_array_bytes(JSContext* ctx, JSValueConst value, std::string& out) {
  if (!JS_IsObject(value)) return BytesOf::NotUint8Array;
  JSValue global = JS_GetGlobalObject(ctx);
  JSValue constructor = JS_GetPropertyStr(ctx, global, "Uint8Array");
  JS_FreeValue(ctx, global);
  int is = JS_IsInstanceOf(ctx, value, constructor);
  JS_FreeValue(ctx, constructor);
  if (is < 0) return BytesOf::Failed;
  if (is == 0) return BytesOf::NotUint8Array;
  size_t offset = 0, length = 0, per_element = 0;
  JSValue buffer = JS_GetTypedArrayBuffer(ctx, value, &offset, &length, &per_element);
  if (JS_IsException(buffer)) return BytesOf::Failed;
  size_t size = 0;
  uint8_t* data = JS_GetArrayBuffer(ctx, &size, buffer);
  JS_FreeValue(ctx, buffer);
  if (!data) {
    JS_FreeValue(ctx, JS_GetException(ctx));
    return BytesOf::Detached;
  }
  if (offset + length > size) return BytesOf::Detached;
  out.assign(reinterpret_cast<const char*>(data) + offset, length);
  return BytesOf::Bytes;
}

namespace {

JSClassID g_holder_class = 0;

void finalize_holder(JSRuntime*, JSValue value) {
  delete static_cast<std::shared_ptr<void>*>(JS_GetOpaque(value, g_holder_class));
}

const JSClassDef holder_class_def = {"HostHolder", &finalize_holder, nullptr, nullptr, nullptr};

}  // namespace

JSValue holder_object(JSContext* ctx, std::shared_ptr<void> value) {
  JSRuntime* rt = JS_GetRuntime(ctx);
  if (g_holder_class == 0) JS_NewClassID(&g_holder_class);
  if (!JS_IsRegisteredClass(rt, g_holder_class) && JS_NewClass(rt, g_holder_class, &holder_class_def) < 0)
    return JS_EXCEPTION;
  JSValue object = JS_NewObjectClass(ctx, static_cast<int>(g_holder_class));
  if (JS_IsException(object)) return object;
  JS_SetOpaque(object, new std::shared_ptr<void>(std::move(value)));
  return object;
}

const std::shared_ptr<void>& held(JSValueConst holder) {
  return *static_cast<std::shared_ptr<void>*>(JS_GetOpaque(holder, g_holder_class));
}

void free_property_names(JSContext* ctx, JSPropertyEnum* names, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) JS_FreeAtom(ctx, names[i].atom);
  js_free(ctx, names);
}

std::string text_of(const support::json::Value& json) {
  if (const std::string* s = json.as_string()) return *s;
  return support::json::to_string(json);
}

}  // namespace rizi_vivuz::engine::quickjs::host
