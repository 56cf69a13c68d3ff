// Script values built from bytes (deep nesting, cycles, holes, functions and other refused
// kinds among them) become plain JSON data: nothing crashes, a refusal leaves an exception, and
// what is accepted nests at most 64 levels and reads back as the same data.
#include <quickjs.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "kit/shell/host/script_json.h"
#include "tests/fuzz/script_values.h"

namespace {

namespace host = rizi_vivuz::engine::quickjs::host;

void tojson_fuzz_check(bool ok) {
  if (!ok) std::abort();
}

// Containers made so far (each held once more by `made`), for references back into the value:
// cycles and shared parts.
JSValue tojson_fuzz_value(JSContext* ctx, fuzz::FuzzBytes& in, int depth, std::vector<JSValue>& made) {
  static constexpr double numbers[] = {1.5, -0.0, 9007199254740992.0, 9007199254740994.0, 1e300, -2147483649.0,
                                       std::numeric_limits<double>::infinity(),
                                       std::numeric_limits<double>::quiet_NaN()};
  uint8_t kind = in.byte();
  kind = depth > 80 ? kind % 6 : kind % 14;
  if (kind < 6) return fuzz::script_scalar(ctx, in, kind, 100000, numbers);
  switch (kind) {
    case 6:
    case 7: {
      JSValue array = JS_NewArray(ctx);
      made.push_back(JS_DupValue(ctx, array));
      uint8_t n = in.byte() % 6;
      for (uint32_t i = 0; i < n; ++i) {
        uint8_t hole = in.byte();
        if (hole % 7 == 0) continue;  // a hole
        JS_SetPropertyUint32(ctx, array, i, tojson_fuzz_value(ctx, in, depth + 1, made));
      }
      if (in.byte() % 17 == 0) JS_SetPropertyStr(ctx, array, "length", JS_NewInt32(ctx, 10001));
      return array;
    }
    case 8:
    case 9:
    case 10: {
      JSValue object = JS_NewObject(ctx);
      made.push_back(JS_DupValue(ctx, object));
      static constexpr const char* keys[] = {"a", "b", "0", "__proto__", "k"};
      fuzz::script_members(ctx, object, in, keys, [&] { return tojson_fuzz_value(ctx, in, depth + 1, made); });
      return object;
    }
    case 11: {
      // A reference to a container made earlier: shared, or a cycle when it is an ancestor.
      if (made.empty()) return JS_NULL;
      return JS_DupValue(ctx, made[in.byte() % made.size()]);
    }
    case 12: {
      // A long chain, to reach the nesting limit.
      uint8_t levels = in.byte() % 72;
      JSValue v = JS_NewInt32(ctx, 1);
      for (uint8_t i = 0; i < levels; ++i) {
        JSValue wrap = JS_NewArray(ctx);
        JS_SetPropertyUint32(ctx, wrap, 0, v);
        v = wrap;
      }
      return v;
    }
    default: {
      static constexpr const char* sources[] = {"(() => 1)", "Symbol('s')", "10n", "new Date(0)",
                                                "({m() {}, u: undefined})", "new Map([[1, 2]])"};
      return fuzz::script_evaluated(ctx, in, sources);
    }
  }
}

uint32_t tojson_fuzz_depth(const support::json::Value& v) {
  uint32_t deepest = 0;
  if (const auto* a = v.as_array())
    for (const auto& item : *a) deepest = std::max(deepest, tojson_fuzz_depth(item) + 1);
  if (const auto* o = v.as_object())
    for (const auto& member : *o) deepest = std::max(deepest, tojson_fuzz_depth(member.value) + 1);
  return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::ScriptEngine engine;
  JSContext* ctx = engine.ctx;
  fuzz::FuzzBytes in{std::string_view(reinterpret_cast<const char*>(data), size)};
  std::vector<JSValue> made;
  JSValue value = tojson_fuzz_value(ctx, in, 0, made);
  auto json = host::to_json(ctx, value);
  // Cycles through the containers are broken before they are released.
  for (JSValue container : made) {
    JSPropertyEnum* names = nullptr;
    uint32_t count = 0;
    if (JS_GetOwnPropertyNames(ctx, &names, &count, container, JS_GPN_STRING_MASK) == 0) {
      for (uint32_t i = 0; i < count; ++i) JS_DeleteProperty(ctx, container, names[i].atom, 0);
      host::free_property_names(ctx, names, count);
    }
    JS_FreeValue(ctx, container);
  }
  JS_FreeValue(ctx, value);
  if (!json) {
    JSValue error = JS_GetException(ctx);
    tojson_fuzz_check(!JS_IsUninitialized(error) && !JS_IsNull(error));
    JS_FreeValue(ctx, error);
    return 0;
  }
  tojson_fuzz_check(tojson_fuzz_depth(*json) <= host::json_depth_limit);
  auto back = support::json::parse(support::json::to_string(*json));
  tojson_fuzz_check(back.has_value() && *back == *json);
  return 0;
}
