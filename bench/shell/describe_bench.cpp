// Describing elements through the prelude against floors in the same engine: a render of N
// styled nodes against the same tree built as plain script objects, one generated style method
// and one read of an unchanged theme against a bare native taking the same two numbers, and a
// template call against building the same 20 nodes directly.
#include <benchmark/benchmark.h>

#include <quickjs.h>

#include <cstring>
#include <optional>
#include <string>

#include "kit/shell/description/arena.h"
#include "kit/shell/engine/quickjs/recording.h"
#include "kit/shell/engine/quickjs/sandbox.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/policy/policy.h"
#include "kit/shell/scope/scope.h"

namespace {

namespace qjs = rizi_vivuz::engine::quickjs;
namespace scope = rizi_vivuz::scope;

constexpr const char* source = R"(
var z = __zoda;
// N nodes: a root, then rows of an h_flex holding a text.
function describe(n) {
  const root = z.v_flex().size_full().p_2().bg("#202020");
  for (let i = 1; i + 1 < n; i += 2)
    root.child(z.h_flex().items_center().gap(4).px_2().rounded("4px").child("row " + i));
  return root.__id;
}
class Plain {
  constructor(kind) { this.kind = kind; this.ops = []; this.children = []; }
  style(name) { this.ops.push(name); return this; }
  param(name, value) { this.ops.push(name, value); return this; }
  child(c) { this.children.push(typeof c === "string" ? new Plain("text").param("text", c) : c); return this; }
}
function plain(n) {
  const root = new Plain("v_flex").style("size_full").style("p_2").param("bg", "#202020");
  for (let i = 1; i + 1 < n; i += 2)
    root.child(new Plain("h_flex").style("items_center").param("gap", 4).style("px_2").param("rounded", "4px")
      .child("row " + i));
  return root;
}
function styles(k) {
  const e = z.div();
  for (let i = 0; i < k; i++) e.w_4();
}
var members = z.__context_members(() => {});
function themes(k) {
  for (let i = 0; i < k; i++) members.theme();
}
function bare(k) {
  const id = __div();
  for (let i = 0; i < k; i++) __bare_native(id, 4);
}
function card(title, subtitle, width) {
  return z.v_flex().w(width).p_2().gap(2)
    .child(z.h_flex().items_center().child(z.svg("icon.svg").size(16)).child(title))
    .child(z.div().text_sm().child(subtitle))
    .child(z.h_flex().gap(1).child(z.div().child("a")).child(z.div().child("b")).child(z.div().child("c")))
    .child(z.div().child(z.div().child("d")).child(z.div().child("e")).child(z.div().child("f")));
}
var cardTemplate = __template((title, subtitle, width) => card(title, subtitle, width));
function templated(k) { for (let i = 0; i < k; i++) cardTemplate("Title " + i, "Subtitle", 200); }
function direct(k) { for (let i = 0; i < k; i++) card("Title " + i, "Subtitle", 200); }
)";

JSValue bare_native(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  uint32_t a = 0, b = 0;
  if (argc < 2 || JS_ToUint32(ctx, &a, argv[0]) < 0 || JS_ToUint32(ctx, &b, argv[1]) < 0) return JS_EXCEPTION;
  benchmark::DoNotOptimize(a + b);
  return JS_UNDEFINED;
}

// An application of a shell runtime; every call is a render of its load, in a frame of its own
// (the watchdog's budget is per frame).
struct Render {
  zoda::Rc<qjs::ShellRuntime> rt = *qjs::ShellRuntime::new_isolated_with_components_and_dependency_store({}, {});
  rizi_vivuz::runtime::ApplicationGenerationRef generation = *rt->new_application_generation();
  qjs::ApplicationContext* app = *rt->new_application_context(generation);

  Render() {
    // A loaded machine must not cut the largest render short: the figure is its time, not the budget's.
    rt->watchdog().render_budget = zoda::Duration::seconds(60);
    rt->callbacks().borrow_mut()->begin();
    auto frame = render_frame();
    (void)rt->with_js_in(*app, [](JSContext* ctx) -> qjs::EngineResult<void> {
      JSValue global = JS_GetGlobalObject(ctx);
      JS_SetPropertyStr(ctx, global, "__bare_native", JS_NewCFunction(ctx, &bare_native, "__bare_native", 2));
      JS_FreeValue(ctx, global);
      JSValue v = JS_Eval(ctx, source, std::strlen(source), "<bench>", JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_STRICT);
      JS_FreeValue(ctx, v);
      return {};
    });
  }
  ~Render() { rt->callbacks().borrow_mut()->abort(); }

  // Calls the global `name` with `n`; the error's text when it threw.
  std::optional<std::string> call(const char* name, int32_t n) {
    auto frame = render_frame();
    auto r = rt->with_js_in(*app, [&](JSContext* ctx) -> qjs::EngineResult<void> {
      JSValue global = JS_GetGlobalObject(ctx);
      JSValue fn = JS_GetPropertyStr(ctx, global, name);
      JS_FreeValue(ctx, global);
      JSValue arg = JS_NewInt32(ctx, n);
      JSValue v = JS_Call(ctx, fn, JS_UNDEFINED, 1, &arg);
      JS_FreeValue(ctx, fn);
      if (JS_IsException(v)) return std::unexpected(qjs::EngineError::exception());
      JS_FreeValue(ctx, v);
      return {};
    });
    if (r) return std::nullopt;
    return r.error().message();
  }
  scope::CallScopeGuard render_frame() {
    return scope::push(nullptr, nullptr, scope::Phase::Render, std::nullopt, {}, {}, generation);
  }
  void reset() { rt->recording().description.borrow_mut()->reset(); }
};

void run(benchmark::State& state, const char* name, int32_t n, int64_t items) {
  Render render;
  for (auto _ : state) {
    if (auto error = render.call(name, n)) {
      state.SkipWithError(error->c_str());
      break;
    }
    render.reset();
  }
  state.SetItemsProcessed(state.iterations() * items);
}

void BM_DescribeNodes(benchmark::State& state) {
  run(state, "describe", static_cast<int32_t>(state.range(0)), state.range(0));
}
BENCHMARK(BM_DescribeNodes)->Arg(443)->Arg(2000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_PlainTree(benchmark::State& state) {
  run(state, "plain", static_cast<int32_t>(state.range(0)), state.range(0));
}
BENCHMARK(BM_PlainTree)->Arg(443)->Arg(2000)->Arg(10000)->Unit(benchmark::kMicrosecond);

constexpr int32_t calls = 1000;

// Per call: items are calls.
void BM_StyleNative(benchmark::State& state) { run(state, "styles", calls, calls); }
BENCHMARK(BM_StyleNative);

void BM_BareNative(benchmark::State& state) { run(state, "bare", calls, calls); }
BENCHMARK(BM_BareNative);

// cx.theme() while the theme does not change: the cached frozen object.
void BM_ThemeRead(benchmark::State& state) { run(state, "themes", calls, calls); }
BENCHMARK(BM_ThemeRead);

constexpr int32_t cards = 50;

void BM_TemplateCall(benchmark::State& state) { run(state, "templated", cards, cards); }
BENCHMARK(BM_TemplateCall)->Arg(20);

void BM_DirectBuild(benchmark::State& state) { run(state, "direct", cards, cards); }
BENCHMARK(BM_DirectBuild)->Arg(20);

}  // namespace

namespace {

// Preparing one application's context: name tables, natives, the prelude and the installers
// after it. `context_bytes` is the engine memory one prepared context holds.
void BM_PrepareContext(benchmark::State& state) {
  zoda::Rc<qjs::ShellRuntime> rt = *qjs::ShellRuntime::new_isolated_with_components_and_dependency_store({}, {});
  auto used = [&] {
    JSMemoryUsage usage;
    JS_ComputeMemoryUsage(rt->engine(), &usage);
    return usage.memory_used_size;
  };
  auto natives = [&] {
    JSMemoryUsage usage;
    JS_ComputeMemoryUsage(rt->engine(), &usage);
    return usage.c_func_count;
  };
  int64_t natives_before = natives();
  auto generation = *rt->new_application_generation();
  int64_t before = used();
  qjs::ApplicationContext* probe = *rt->new_application_context(generation);
  state.counters["context_bytes"] = static_cast<double>(used() - before);
  state.counters["native_functions"] = static_cast<double>(natives() - natives_before);
  rt->release_application_context(probe);
  for (auto _ : state) {
    qjs::ApplicationContext* app = *rt->new_application_context(generation);
    rt->release_application_context(app);
  }
}
BENCHMARK(BM_PrepareContext)->Unit(benchmark::kMillisecond);

}  // namespace
