// Component plain data against the floor: 1,000 `{k, v}` objects converted with every check of
// plain data, and the same walk with plain property reads. Each object is one conversion, as a
// delegate hands them over: 1,000 objects in one conversion would pass its 1,024-key budget.
#include <benchmark/benchmark.h>

#include <quickjs.h>

#include <cstring>

#include "kit/shell/engine/quickjs/component_data.h"

namespace {

namespace qjs = rizi_vivuz::engine::quickjs;

constexpr const char* plain_data_source =
    "(() => { const a = []; for (let i = 0; i < 1000; ++i) a.push({k: 'key' + i, v: i}); return a; })()";

struct PlainDataBare {
  JSRuntime* rt = JS_NewRuntime();
  JSContext* ctx = JS_NewContext(rt);
  JSValue items = JS_Eval(ctx, plain_data_source, std::strlen(plain_data_source), "<bench>", JS_EVAL_TYPE_GLOBAL);
  ~PlainDataBare() {
    JS_FreeValue(ctx, items);
    JS_FreeContext(ctx);
    JS_FreeRuntime(rt);
  }
};

void BM_PlainData1000(benchmark::State& state) {
  PlainDataBare bare;
  JSContext* ctx = bare.ctx;
  for (auto _ : state) {
    JSValue length = JS_GetPropertyStr(ctx, bare.items, "length");
    uint32_t n = 0;
    JS_ToUint32(ctx, &n, length);
    for (uint32_t i = 0; i < n; ++i) {
      JSValue item = JS_GetPropertyUint32(ctx, bare.items, i);
      qjs::DataBudget budget;
      auto data = qjs::component_data_from_js(ctx, item, 0, budget);
      JS_FreeValue(ctx, item);
      if (!data) state.SkipWithError("conversion failed");
      benchmark::DoNotOptimize(data);
    }
  }
}
BENCHMARK(BM_PlainData1000);

// The floor: the array's items read by index and each object's two keys read by name, the
// texts copied out as the conversion copies them.
void BM_BareWalk1000(benchmark::State& state) {
  PlainDataBare bare;
  JSContext* ctx = bare.ctx;
  for (auto _ : state) {
    JSValue length = JS_GetPropertyStr(ctx, bare.items, "length");
    uint32_t n = 0;
    JS_ToUint32(ctx, &n, length);
    size_t total = 0;
    for (uint32_t i = 0; i < n; ++i) {
      JSValue item = JS_GetPropertyUint32(ctx, bare.items, i);
      JSValue k = JS_GetPropertyStr(ctx, item, "k");
      JSValue v = JS_GetPropertyStr(ctx, item, "v");
      size_t len = 0;
      const char* text = JS_ToCStringLen(ctx, &len, k);
      std::string copy(text, len);
      JS_FreeCString(ctx, text);
      double d = 0;
      JS_ToFloat64(ctx, &d, v);
      total += copy.size() + static_cast<size_t>(d);
      JS_FreeValue(ctx, v);
      JS_FreeValue(ctx, k);
      JS_FreeValue(ctx, item);
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_BareWalk1000);

}  // namespace
