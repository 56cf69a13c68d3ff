// Script values built from bytes (deep nesting, cycles, shared parts, holes, functions and other
// refused kinds among them) become plain JSON data: nothing crashes, a refusal leaves an
// exception, and what is accepted nests at most 64 levels and reads back as the same data.
#include <quickjs.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/shell/host/script_json.h"
#include "tests/fuzz/script_values.h"

namespace {

namespace host = rizi_vivuz::engine::quickjs::host;

void tojson_fuzz_check(bool ok) {
  if (!ok) std::abort();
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
  JSContext* ctx = fuzz::script_context();
  fuzz::FuzzBytes in{std::string_view(reinterpret_cast<const char*>(data), size)};
  std::vector<JSValue> made;
  JSValue value = fuzz::script_graph(ctx, in, 0, made);
  auto json = host::to_json(ctx, value);
  fuzz::release_graph(ctx, made);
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
