// A host-module call carrying 1,000 {k, v} objects against a bare native function walking or
// building the same objects with the engine's own calls: the bridge's cost per direction.
#include <benchmark/benchmark.h>

#include <quickjs.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kit/shell/engine/quickjs/host_module_loader.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/host_modules/host_modules.h"
#include "kit/shell/policy/policy.h"
#include "kit/shell/scope/scope.h"

namespace {

namespace qjs = rizi_vivuz::engine::quickjs;
namespace hm = rizi_vivuz::host_modules;

// The length in setup_source is written out as 1000, so a change here must be made there too, or
// the two directions carry different loads and the item rate is wrong.
constexpr int item_count = 1000;

// Yields the same data as the script's `items` array: entry 3 is {"key-3", 4.5} in both. Keeping
// the formulas equal is what makes the In and Out figures comparable.
std::vector<std::pair<std::string, double>> bench_items() {
  std::vector<std::pair<std::string, double>> items;
  for (int i = 0; i < item_count; ++i) items.emplace_back("key-" + std::to_string(i), i * 1.5);
  return items;
}

// Reads every {k, v} into native data, as a host function receiving them would.
JSValue bare_take(JSContext* ctx, JSValueConst, int, JSValueConst* argv) {
  // The vector is local, so its allocation and the key copies are part of the measured floor.
  std::vector<std::pair<std::string, double>> items;
  JSValue length = JS_GetPropertyStr(ctx, argv[0], "length");
  uint32_t n = 0;
  JS_ToUint32(ctx, &n, length);
  items.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    JSValue item = JS_GetPropertyUint32(ctx, argv[0], i);
    JSValue k = JS_GetPropertyStr(ctx, item, "k");
    JSValue v = JS_GetPropertyStr(ctx, item, "v");
    size_t len = 0;
    // The engine lends this UTF-8 buffer until JS_FreeCString, so the std::string copy has to come
    // first.
    const char* text = JS_ToCStringLen(ctx, &len, k);
    double number = 0;
    JS_ToFloat64(ctx, &number, v);
    items.emplace_back(std::string(text, len), number);
    JS_FreeCString(ctx, text);
    JS_FreeValue(ctx, k);
    JS_FreeValue(ctx, v);
    JS_FreeValue(ctx, item);
  }
  benchmark::DoNotOptimize(items.data());
  return JS_NULL;
}

// Builds the 1,000 objects from native data.
JSValue bare_give(JSContext* ctx, JSValueConst, int, JSValueConst*) {
  // Built during the first call and kept, so later calls time the engine's object creation and not
  // the formatting of keys.
  static const auto items = bench_items();
  JSValue array = JS_NewArray(ctx);
  for (uint32_t i = 0; i < items.size(); ++i) {
    JSValue item = JS_NewObject(ctx);
    // Defining a property takes over the reference to the value passed in, as JS_SetPropertyUint32
    // does with `item` below. That is why nothing is freed in this loop; a JS_FreeValue here would
    // release a reference the array still counts on.
    JS_DefinePropertyValueStr(ctx, item, "k", JS_NewStringLen(ctx, items[i].first.data(), items[i].first.size()),
                              JS_PROP_C_W_E);
    JS_DefinePropertyValueStr(ctx, item, "v", JS_NewFloat64(ctx, items[i].second), JS_PROP_C_W_E);
    JS_SetPropertyUint32(ctx, array, i, item);
  }
  return array;
}

// The native counterpart of the script's array, with `k` set before `v` as in bare_give.
hm::HostValue host_items() {
  hm::HostValue::Array array;
  for (auto& [k, v] : bench_items()) {
    hm::HostObject o;
    o.field("k", hm::HostValue(k)).field("v", hm::HostValue(v));
    array.push_back(std::move(o).build());
  }
  return hm::HostValue(std::move(array));
}

// The array and both host functions become globals once, before the measured loop, so building the
// input is not timed. run_calls later finds each function by its global name.
constexpr const char* setup_source =
    "globalThis.items = Array.from({length: 1000}, (_, i) => ({k: 'key-' + i, v: i * 1.5}));\n"
    "globalThis.host_take = __host_function('bench', 'take');\n"
    "globalThis.host_give = __host_function('bench', 'give');\n";

// One shell runtime with the `bench` host module and both bare functions; `body(rt, policy)` runs
// the measured loop.
template <class Body>
void with_bench_runtime(Body body) {
  auto rt = *qjs::ShellRuntime::new_isolated_with_components_and_dependency_store({}, {});
  // Static, so the captureless `give` handler can name it, and const, so returning it cannot move
  // the items out and leave the next call with an empty array.
  static const hm::HostValue given = host_items();
  auto policy = zoda::make_rc<rizi_vivuz::policy::Policy>(
      rizi_vivuz::policy::Policy().with_module_unchecked(hm::HostModule("bench")
                                                             .function("take",
                                                                       [](const hm::HostArguments& a) -> hm::HostResult<hm::HostValue> {
                                                                         // The handler does no work of its own on the
                                                                         // converted arguments, which leaves the conversion
                                                                         // and the call as what is timed.
                                                                         benchmark::DoNotOptimize(a.values.data());
                                                                         return hm::HostValue();
                                                                       })
                                                             .function("give", [](const hm::HostArguments&) -> hm::HostResult<hm::HostValue> {
                                                               return given;
                                                             })));
  (void)rt->with_js([&](JSContext* ctx) -> qjs::EngineResult<void> {
    JSValue global = JS_GetGlobalObject(ctx);
    JS_SetPropertyStr(ctx, global, "bare_take", JS_NewCFunction(ctx, &bare_take, "bare_take", 1));
    JS_SetPropertyStr(ctx, global, "bare_give", JS_NewCFunction(ctx, &bare_give, "bare_give", 0));
    JS_FreeValue(ctx, JS_Eval(ctx, setup_source, std::strlen(setup_source), "<bench>", JS_EVAL_TYPE_GLOBAL));
    JS_FreeValue(ctx, global);
    return {};
  });
  body(rt, policy);
}

// Each call is an event of its own, under a frame with the module's policy: the watchdog times
// script by its frame and stops an event past half a second, so one frame around the whole loop
// would be stopped part-way.
void run_calls(benchmark::State& state, const char* function, bool pass_items) {
  with_bench_runtime([&](auto& rt, auto& policy) {
    for (auto _ : state) {
      // Carries the error text out of the lambda, whose result is discarded. The benchmark loop
      // can be left only from its own body, so the skip and the break wait until with_js has
      // returned.
      std::string failed;
      // The frame sits in a local of the loop body, so it covers the with_js call and ends with
      // the iteration. Bare functions run under the same frame, so its cost is in both sides of
      // the comparison.
      auto frame = rizi_vivuz::scope::push(nullptr, nullptr, rizi_vivuz::scope::Phase::Event, std::nullopt,
                                           rt.downgrade(), policy, {});
      (void)rt->with_js([&](JSContext* ctx) -> qjs::EngineResult<void> {
        JSValue global = JS_GetGlobalObject(ctx);
        JSValue fn = JS_GetPropertyStr(ctx, global, function);
        JSValue items = JS_GetPropertyStr(ctx, global, "items");
        // With an argument count of 0 the array is still looked up but not passed, so all four
        // benchmarks do the same property reads.
        JSValue r = JS_Call(ctx, fn, JS_UNDEFINED, pass_items ? 1 : 0, &items);
        if (JS_IsException(r)) {
          // Fetching the exception also clears it from the context. The conversion to text can
          // itself fail and give null, hence the "?".
          JSValue error = JS_GetException(ctx);
          const char* text = JS_ToCString(ctx, error);
          failed = std::string("the call threw: ") + (text ? text : "?");
          JS_FreeCString(ctx, text);
          JS_FreeValue(ctx, error);
        }
        // Fine after a throw as well: the exception marker holds no reference, so freeing it does
        // nothing.
        JS_FreeValue(ctx, r);
        JS_FreeValue(ctx, items);
        JS_FreeValue(ctx, fn);
        JS_FreeValue(ctx, global);
        return {};
      });
      if (!failed.empty()) {
        state.SkipWithError(failed.c_str());
        break;
      }
    }
  });
  // Counts objects, not calls: 500 iterations report 500,000 items.
  state.SetItemsProcessed(state.iterations() * item_count);
}

void BM_HostCall1000_In(benchmark::State& state) { run_calls(state, "host_take", true); }
void BM_BareWalk1000_In(benchmark::State& state) { run_calls(state, "bare_take", true); }
void BM_HostCall1000_Out(benchmark::State& state) { run_calls(state, "host_give", false); }
void BM_BareWalk1000_Out(benchmark::State& state) { run_calls(state, "bare_give", false); }
BENCHMARK(BM_HostCall1000_In);
BENCHMARK(BM_BareWalk1000_In);
BENCHMARK(BM_HostCall1000_Out);
BENCHMARK(BM_BareWalk1000_Out);

}  // namespace
