// The engine under the shell against a bare engine: the same loop and the same empty call, so
// the shell's limits, watchdog and doorway show as the difference between each pair. Beside
// them, costs hostile scripts made bounded: a built-in loop over a dense array (which polls the
// watchdog), one console line of a large object (which is converted under a budget), and the
// ordinary string, BigInt and regular-expression work a mod does (whose built-ins charge the
// watchdog's counter).
#include <benchmark/benchmark.h>

#include <quickjs.h>

#include <cstring>

#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "support/log.h"

namespace {

namespace qjs = rizi_vivuz::engine::quickjs;

constexpr const char* loop_source =
    "function loop(n) { let s = 0; for (let i = 0; i < n; i++) { s = (s + i * 3) | 0; } return s; }\n"
    "function empty() {}\n";
constexpr int loop_turns = 100000;

JSValue global_function(JSContext* ctx, const char* name) {
  JSValue global = JS_GetGlobalObject(ctx);
  JSValue fn = JS_GetPropertyStr(ctx, global, name);
  JS_FreeValue(ctx, global);
  return fn;
}

// A bare runtime and context, as the engine's own command-line runner would make them.
struct Bare {
  JSRuntime* rt = JS_NewRuntime();
  JSContext* ctx = JS_NewContext(rt);
  Bare() {
    JSValue v = JS_Eval(ctx, loop_source, std::strlen(loop_source), "<bench>", JS_EVAL_TYPE_GLOBAL);
    JS_FreeValue(ctx, v);
  }
  ~Bare() {
    JS_FreeContext(ctx);
    JS_FreeRuntime(rt);
  }
};

// An application context of a shell runtime, with the same functions.
struct Shell {
  zoda::Rc<qjs::ShellRuntime> rt;
  qjs::ApplicationContext* app = nullptr;
  Shell() {
    rt = *qjs::ShellRuntime::new_isolated_with_components_and_dependency_store({}, {});
    app = *rt->new_application_context(*rt->new_application_generation());
    eval(loop_source);
  }
  void eval(const char* source) {
    (void)rt->with_js_in(*app, [source](JSContext* ctx) -> qjs::EngineResult<void> {
      JS_FreeValue(ctx, JS_Eval(ctx, source, std::strlen(source), "<bench>", JS_EVAL_TYPE_GLOBAL));
      return {};
    });
  }
};

void BM_PureLoopBare(benchmark::State& state) {
  Bare bare;
  JSValue loop = global_function(bare.ctx, "loop");
  JSValue n = JS_NewInt32(bare.ctx, loop_turns);
  for (auto _ : state) {
    JSValue r = JS_Call(bare.ctx, loop, JS_UNDEFINED, 1, &n);
    benchmark::DoNotOptimize(r);
    JS_FreeValue(bare.ctx, r);
  }
  JS_FreeValue(bare.ctx, loop);
  state.SetItemsProcessed(state.iterations() * loop_turns);
}
BENCHMARK(BM_PureLoopBare);

void BM_PureLoopShell(benchmark::State& state) {
  Shell shell;
  for (auto _ : state) {
    auto r = shell.rt->with_js_in(*shell.app, [](JSContext* ctx) -> qjs::EngineResult<int32_t> {
      JSValue loop = global_function(ctx, "loop");
      JSValue n = JS_NewInt32(ctx, loop_turns);
      JSValue v = JS_Call(ctx, loop, JS_UNDEFINED, 1, &n);
      JS_FreeValue(ctx, loop);
      int32_t out = 0;
      JS_ToInt32(ctx, &out, v);
      JS_FreeValue(ctx, v);
      return out;
    });
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * loop_turns);
}
BENCHMARK(BM_PureLoopShell);

void BM_BareCall(benchmark::State& state) {
  Bare bare;
  JSValue empty = global_function(bare.ctx, "empty");
  for (auto _ : state) {
    JSValue r = JS_Call(bare.ctx, empty, JS_UNDEFINED, 0, nullptr);
    benchmark::DoNotOptimize(r);
    JS_FreeValue(bare.ctx, r);
  }
  JS_FreeValue(bare.ctx, empty);
}
BENCHMARK(BM_BareCall);

// Entering, calling an empty script function (kept from an earlier entry), leaving.
void BM_EngineEntry(benchmark::State& state) {
  Shell shell;
  qjs::Kept empty = *shell.rt->with_js_in(*shell.app, [](JSContext* ctx) -> qjs::EngineResult<qjs::Kept> {
    JSValue fn = global_function(ctx, "empty");
    qjs::Kept k(ctx, fn);
    JS_FreeValue(ctx, fn);
    return k;
  });
  for (auto _ : state) {
    auto r = shell.rt->with_js_in(*shell.app, [&](JSContext* ctx) -> qjs::EngineResult<void> {
      auto fn = empty.restore(ctx);
      if (!fn) return std::unexpected(fn.error());
      JSValue v = JS_Call(ctx, *fn, JS_UNDEFINED, 0, nullptr);
      JS_FreeValue(ctx, *fn);
      if (JS_IsException(v)) return std::unexpected(qjs::EngineError::exception());
      JS_FreeValue(ctx, v);
      return {};
    });
    benchmark::DoNotOptimize(r);
  }
  empty.reset();
}
BENCHMARK(BM_EngineEntry);

// Runs `call` (a global function's name) in the shell context once per iteration.
void call_loop(benchmark::State& state, Shell& shell, const char* call) {
  for (auto _ : state) {
    auto r = shell.rt->with_js_in(*shell.app, [&](JSContext* ctx) -> qjs::EngineResult<void> {
      JSValue fn = global_function(ctx, call);
      JSValue v = JS_Call(ctx, fn, JS_UNDEFINED, 0, nullptr);
      JS_FreeValue(ctx, fn);
      bool threw = JS_IsException(v);
      JS_FreeValue(ctx, v);
      if (threw) return std::unexpected(qjs::EngineError::exception());
      return {};
    });
    if (!r) state.SkipWithError(r.error().message().c_str());
  }
}

// `includes` of a missing value over a dense array of 10^6 numbers.
void BM_ArrayIncludes1M(benchmark::State& state) {
  Shell shell;
  shell.eval("const dense = Array.from({ length: 1e6 }, (_, i) => i);\n"
             "globalThis.includes_missing = () => dense.includes(-1);\n");
  call_loop(state, shell, "includes_missing");
  state.SetItemsProcessed(state.iterations() * 1'000'000);
}
BENCHMARK(BM_ArrayIncludes1M);

// Searches of a 4 KiB text: words that are there and one that is not, from the start, the end
// and an offset.
void BM_StringSearch(benchmark::State& state) {
  Shell shell;
  shell.eval("const text = ('The quick brown fox jumps over the lazy dog, again and again; ' +\n"
             "  'lorem ipsum dolor sit amet, consectetur adipiscing elit. ').repeat(34);\n"
             "globalThis.search = () => text.indexOf('lazy cat') + text.indexOf('elit.', 2000) +\n"
             "  text.lastIndexOf('quick') + text.includes('jumps over the lazy dog, again and again; x') +\n"
             "  text.startsWith('lorem', 62) + text.endsWith('elit. ');\n");
  call_loop(state, shell, "search");
}
BENCHMARK(BM_StringSearch);

// A mod's everyday text work: a CSV line split and joined, replacements, case, padding and
// repetition, trimming, a JSON round trip, a locale sort of 100 names, normalisation, URI
// coding, spreading a string, a regular expression and a BigInt product printed.
void BM_StringWork(benchmark::State& state) {
  Shell shell;
  shell.eval("const line = Array.from({ length: 100 }, (_, i) => 'field' + i).join(',');\n"
             "const text = 'The quick brown fox jumps over the lazy dog. '.repeat(20);\n"
             "const names = Array.from({ length: 100 }, (_, i) => 'name ' + ((i * 7919) % 1000));\n"
             "const data = { title: 'Mirvo', tags: names.slice(0, 20), size: { w: 80, h: 24 } };\n"
             "globalThis.work = () => [\n"
             "  line.split(',').join(';').length, text.replaceAll(' ', '_').length,\n"
             "  text.replace('fox', '[$&]').length, text.toUpperCase().toLowerCase().length,\n"
             "  '7'.padStart(6, '0') + 'ab'.repeat(8) + 'x'.padEnd(20), '  padded \\t\\n'.trim(),\n"
             "  JSON.parse(JSON.stringify(data)).title, names.slice().sort((a, b) => a.localeCompare(b))[0],\n"
             "  'caf\\u00e9 \\u00c5ngstr\\u00f6m'.normalize('NFD').normalize('NFC'),\n"
             "  decodeURIComponent(encodeURIComponent('a b/c?d=\\u00e9')), [...'spread me'].length,\n"
             "  /l+o/.test(text), text.replace(/o/g, '0').length, (12345678901234567890n * 987654321n).toString(),\n"
             "].length;\n");
  call_loop(state, shell, "work");
}
BENCHMARK(BM_StringWork);

void drop_line(void*, support::log::Level, std::string_view line) { benchmark::DoNotOptimize(line.data()); }

// One console.log of an object of 1,000 members, logging enabled, into a sink that drops it.
void BM_ConsoleLog1000(benchmark::State& state) {
  support::log::set_filter(support::log::Filter::parse("info"));
  support::log::set_sink(&drop_line, nullptr);
  Shell shell;
  shell.eval("const wide = {}; for (let i = 0; i < 1000; i++) wide['member' + i] = i % 3 ? i : 'text ' + i;\n"
             "globalThis.log_wide = () => console.log(wide);\n");
  call_loop(state, shell, "log_wide");
  support::log::set_sink(nullptr, nullptr);
}
BENCHMARK(BM_ConsoleLog1000);

}  // namespace
