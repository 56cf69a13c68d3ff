// The interaction layer: 1,000 nested-view updates applied by one flush of the queue against the
// same operations applied one by one without it, the script calls that queue them, reading a
// 1 KiB text field's value against a native returning a 1 KiB string, a text field's "change"
// reaching a script handler, an action dispatched by a handler reaching an action handler, and a
// chord bound among 500 script bindings reaching its handler (against `BM_BareCall`).
#include <benchmark/benchmark.h>

#include <quickjs.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/shell/blank_view.h"
#include "kit/base/init.h"
#include "kit/shell/action/shell_action.h"
#include "kit/base/input/input_base.h"
#include "zoda/async/subscription.h"
#include "kit/shell/app/instantiate.h"
#include "kit/shell/engine/quickjs/context_object.h"
#include "kit/shell/engine/quickjs/interaction_layer.h"
#include "kit/shell/engine/quickjs/nested_views.h"
#include "kit/shell/entities/entity_store.h"
#include "kit/shell/policy/policy.h"
#include "kit/shell/scheduler/drain.h"
#include "kit/shell/view/script_view.h"
#include "zoda/app/app.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/interactivity.h"
#include "zoda/window/window.h"
#include "zoda/window/window_handles.h"
#include "zoda/platform/input.h"
#include "zoda/platform/keystroke.h"
#include "zoda_test/app.h"
#include "zoda_test/platform.h"

namespace {

namespace qjs = rizi_vivuz::engine::quickjs;
namespace scope = rizi_vivuz::scope;
using shell_bench::Blank;

constexpr const char* views_app = R"js(
import { View, div } from "zoda";
class Leaf extends View {
  init() { this.value = 0; globalThis.leaf = this; }
  update(props) { this.value = props; }
  render() { return div(); }
}
globalThis.Leaf = Leaf;
export default class Root extends View {
  render() { return div(); }
}
)js";

// One application shown in a headless window, with the interaction layer.
struct Scene {
  qjs::InteractionLayer layer;
  zoda_test::app::TestApp t;
  zoda::WindowHandle<Blank> handle;
  zoda::Rc<qjs::ShellRuntime> rt;
  scope::PolicyRef policy = zoda::make_rc<rizi_vivuz::policy::Policy>();
  std::optional<zoda::Entity<rizi_vivuz::view::ScriptView>> root;
  rizi_vivuz::runtime::ApplicationGenerationRef generation;
  qjs::ApplicationContext* context = nullptr;

  Scene()
      : handle(t.open_window<Blank>([](zoda::Window&, zoda::App& app) {
          return app.new_entity<Blank>([](zoda::Context<Blank>&) { return Blank{}; });
        })) {
    rt = *qjs::ShellRuntime::new_isolated_with_components_and_dependency_store({}, {});
    char pattern[] = "/tmp/shell-bench-XXXXXX";
    std::filesystem::path folder = mkdtemp(pattern);
    std::ofstream(folder / "main.js") << views_app;
    t.update([](zoda::App& app) { dedo_rive::init(app); });
    in_window([&](zoda::Window& window, zoda::App& app) {
      auto frame = scope::push(&window, &app, scope::Phase::Event, std::nullopt, rt.downgrade(), policy, {});
      auto type = qjs::load_app(*rt, folder, "main.js");
      generation = type->application_generation;
      root = *qjs::instantiate_view_with_policy(*rt, *type, policy, window, app);
      context = root->read(app).object.app();
    });
    std::filesystem::remove_all(folder);
  }
  ~Scene() {
    root.reset();
    t.run_until_parked();
    rt = {};
    t.dispatcher().shutdown();
  }
  template <class F>
  void in_window(F f) {
    t.update([&](zoda::App& app) {
      app.update_window(handle, [&](zoda::AnyView, zoda::Window& w, zoda::App& a) { f(w, a); });
    });
  }
  // `f(window, app)` in an event frame of the root view, as a handler runs.
  template <class F>
  void in_handler(F f) {
    in_window([&](zoda::Window& window, zoda::App& app) {
      auto frame = scope::push(&window, &app, scope::Phase::Event, root, rt.downgrade(), policy, generation);
      f(window, app, frame.generation());
    });
  }
  // `source` run in the application with `cx` bound to the handler's call.
  void script(const std::string& source, zoda::Window& window, zoda::App& app, uint64_t call) {
    (void)rt->with_js_in(*context, [&](JSContext* ctx) -> qjs::EngineResult<void> {
      auto cx = qjs::context_object(ctx, qjs::ContextBinding{qjs::ContextBinding::Call{call}});
      JSValue global = JS_GetGlobalObject(ctx);
      JS_SetPropertyStr(ctx, global, "cx", *cx);
      JS_FreeValue(ctx, global);
      JSValue v = JS_Eval(ctx, source.data(), source.size(), "<bench>", JS_EVAL_TYPE_GLOBAL);
      JS_FreeValue(ctx, v);
      return {};
    });
    (void)window;
    (void)app;
  }
};

// A scene with one nested view, and 1,000 updates of it made ready.
struct Updates : Scene {
  static constexpr int count = 1000;
  uint32_t token = 0;
  qjs::Kept props;
  Updates() {
    in_handler([&](zoda::Window& window, zoda::App& app, uint64_t call) {
      script("globalThis.child = cx.new(Leaf)", window, app, call);
      qjs::scheduler::drain_runtime_jobs(*rt, window, app);
    });
    props = *rt->with_js_in(*context, [](JSContext* ctx) -> qjs::EngineResult<qjs::Kept> { return qjs::Kept(ctx, JS_NewInt32(ctx, 7)); });
  }
  qjs::NestedOperation update() {
    qjs::NestedOperation op;
    op.kind = qjs::NestedOperation::Kind::Update;
    op.runtime = rt->weak_self();
    op.provenance = qjs::NestedViewProvenance{policy, generation};
    op.token = token;
    op.props = props;
    return op;
  }
};

void BM_NestedFlush1000(benchmark::State& state) {
  Updates u;
  for (auto _ : state)
    u.in_handler([&](zoda::Window& window, zoda::App& app, uint64_t) {
      for (int i = 0; i < Updates::count; ++i) qjs::queue_nested_operation(*u.rt, u.update());
      benchmark::DoNotOptimize(qjs::flush_pending_nested_views(*u.rt, window, app));
    });
  state.SetItemsProcessed(state.iterations() * Updates::count);
}
BENCHMARK(BM_NestedFlush1000)->Unit(benchmark::kMillisecond);

void BM_NestedDirect1000(benchmark::State& state) {
  Updates u;
  for (auto _ : state)
    u.in_handler([&](zoda::Window& window, zoda::App& app, uint64_t) {
      for (int i = 0; i < Updates::count; ++i) {
        qjs::NestedOperation op = u.update();
        benchmark::DoNotOptimize(qjs::apply_nested_operation(op, window, app));
      }
    });
  state.SetItemsProcessed(state.iterations() * Updates::count);
}
BENCHMARK(BM_NestedDirect1000)->Unit(benchmark::kMillisecond);

// The script side: 1,000 `set_props` calls checked and queued by a handler, then the drain.
void BM_NestedQueue1000(benchmark::State& state) {
  Updates u;
  const std::string source = "for (let i = 0; i < 1000; i++) child.set_props(i);";
  for (auto _ : state)
    u.in_handler([&](zoda::Window& window, zoda::App& app, uint64_t call) {
      u.script(source, window, app, call);
      qjs::scheduler::drain_runtime_jobs(*u.rt, window, app);
    });
  state.SetItemsProcessed(state.iterations() * Updates::count);
}
BENCHMARK(BM_NestedQueue1000)->Unit(benchmark::kMillisecond);

// ---- a text field's value

constexpr size_t kib = 1024;

JSValue bare_string(JSContext* ctx, JSValueConst, int, JSValueConst*) {
  static const std::string text(kib, 'x');
  return JS_NewStringLen(ctx, text.data(), text.size());
}

void value_loop(benchmark::State& state, const char* call) {
  Scene s;
  const std::string source = std::string("{ let n = 0; for (let i = 0; i < 1000; i++) n += ") + call + ".length; n }";
  s.in_handler([&](zoda::Window& window, zoda::App& app, uint64_t c) {
    s.script("globalThis.field = __input_state_new(null, 'x'.repeat(1024))", window, app, c);
  });
  (void)s.rt->with_js_in(*s.context, [](JSContext* ctx) -> qjs::EngineResult<void> {
    JSValue global = JS_GetGlobalObject(ctx);
    JS_SetPropertyStr(ctx, global, "__bare_string", JS_NewCFunction(ctx, &bare_string, "__bare_string", 0));
    JS_FreeValue(ctx, global);
    return {};
  });
  for (auto _ : state)
    s.in_handler([&](zoda::Window& window, zoda::App& app, uint64_t c) { s.script(source, window, app, c); });
  state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_EntityValue1k(benchmark::State& state) { value_loop(state, "__input_value(field)"); }
BENCHMARK(BM_EntityValue1k)->Unit(benchmark::kMicrosecond);

void BM_BareString1k(benchmark::State& state) { value_loop(state, "__bare_string()"); }
BENCHMARK(BM_BareString1k)->Unit(benchmark::kMicrosecond);

// ---- a state's event delivered to a script handler

using InputState = rizi_vivuz::entities::InputState;
using InputEvent = dedo_rive::input::InputEvent;

// The input the script made as `field` (with `setup` run after it), as the store holds it.
zoda::Entity<InputState> scripted_input(Scene& s, const std::string& setup) {
  s.in_handler([&](zoda::Window& window, zoda::App& app, uint64_t c) {
    s.script("globalThis.field = __input_state_new(null, ''); globalThis.changes = 0;" + setup, window, app, c);
  });
  std::optional<zoda::Entity<InputState>> input;
  s.in_window([&](zoda::Window&, zoda::App&) {
    int64_t handle = 0;
    (void)s.rt->with_js_in(*s.context, [&](JSContext* ctx) -> qjs::EngineResult<void> {
      JSValue global = JS_GetGlobalObject(ctx);
      JSValue field = JS_GetPropertyStr(ctx, global, "field");
      JS_ToInt64Ext(ctx, &handle, field);
      JS_FreeValue(ctx, field);
      JS_FreeValue(ctx, global);
      return {};
    });
    input = s.rt->entity_store().input(static_cast<uint64_t>(handle), std::nullopt);
  });
  return *input;
}

// The input's "change" emitted as the kit does, in an update of its own.
void emit_changes(benchmark::State& state, Scene& s, const zoda::Entity<InputState>& input) {
  const InputEvent change{InputEvent::Kind::Change};
  for (auto _ : state)
    s.t.update([&](zoda::App& app) {
      input.update(app, [&](InputState&, zoda::Context<InputState>& cx) { cx.emit(change); });
    });
  state.SetItemsProcessed(state.iterations());
}

// The change handed by the window to the subscription, which calls a script handler in an event
// frame of its view and drains the jobs.
void BM_ChangeDispatch(benchmark::State& state) {
  Scene s;
  zoda::Entity<InputState> input = scripted_input(s, "__input_on(field, 'change', () => { changes++; })");
  emit_changes(state, s, input);
}
BENCHMARK(BM_ChangeDispatch);

// The same update, emit and hand-over to a native listener: the framework's part of it.
void BM_ChangeEmitNative(benchmark::State& state) {
  Scene s;
  zoda::Entity<InputState> input = scripted_input(s, "");
  std::optional<zoda::Subscription> subscription;
  s.in_window([&](zoda::Window& window, zoda::App& app) {
    subscription = window.subscribe<InputEvent>(
        input, app, [](const auto&, const InputEvent& e, zoda::Window&, zoda::App&) { benchmark::DoNotOptimize(e); });
  });
  emit_changes(state, s, input);
}
BENCHMARK(BM_ChangeEmitNative);

// ---- actions and bound chords

// Shell actions delivered to one script action handler, as an element's `on_action` would.
struct Actions : Scene {
  uint64_t handler = 0;
  uint64_t sender = 0;  // a click handler that dispatches "go"
  zoda::Window* shown = nullptr;
  Actions() {
    auto kept = [&](const char* source) {
      return *rt->with_js_in(*context, [source](JSContext* ctx) -> qjs::EngineResult<qjs::Kept> {
        JSValue f = JS_Eval(ctx, source, std::strlen(source), "<bench>", JS_EVAL_TYPE_GLOBAL);
        qjs::Kept k(ctx, f);
        JS_FreeValue(ctx, f);
        return k;
      });
    };
    qjs::Kept fn = kept("globalThis.heard = 0; (function (action, cx) { heard++; })");
    qjs::Kept send = kept("(function (event, cx) { __dispatch_action('go'); })");
    {
      auto& arena = *rt->callbacks().borrow_mut();
      (void)arena.begin();
      handler = arena.push({std::nullopt, std::move(fn), std::nullopt, generation});
      sender = arena.push({std::nullopt, std::move(send), std::nullopt, generation});
      arena.commit();
    }
    // The application's listener runs inside the dispatch, in the window the action was sent to.
    in_window([&](zoda::Window& window, zoda::App&) { shown = &window; });
    t.update([&](zoda::App& app) {
      app.on_action<rizi_vivuz::action::ShellAction>([this](const rizi_vivuz::action::ShellAction& a, zoda::App& inner) {
        rt->dispatch_action(handler, std::string_view(a.action), *shown, inner);
      });
    });
    in_window([](zoda::Window& window, zoda::App& app) { window.draw(app).clear(app); });
  }
  int32_t heard() {
    return *rt->with_js_in(*context, [](JSContext* ctx) -> qjs::EngineResult<int32_t> {
      JSValue global = JS_GetGlobalObject(ctx);
      JSValue v = JS_GetPropertyStr(ctx, global, "heard");
      int32_t n = 0;
      JS_ToInt32(ctx, &n, v);
      JS_FreeValue(ctx, v);
      JS_FreeValue(ctx, global);
      return n;
    });
  }
};

// `window.dispatch_action` from a click handler until the action handler has run.
void BM_ActionRoundtrip(benchmark::State& state) {
  Actions a;
  const zoda::ClickEvent click{};
  for (auto _ : state) {
    a.in_window([&](zoda::Window& window, zoda::App& app) { a.rt->dispatch_click(a.sender, click, window, app); });
    a.t.run_until_parked();
  }
  if (a.heard() != static_cast<int32_t>(state.iterations())) state.SkipWithError("an action did not arrive");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ActionRoundtrip);

// A key press matched among 500 bindings a script installed, until the bound action's handler ran.
void BM_BoundChord500(benchmark::State& state) {
  Actions a;
  a.in_handler([&](zoda::Window& window, zoda::App& app, uint64_t call) {
    a.script("const list = []; const mods = ['ctrl-', 'alt-', 'ctrl-shift-'];"
             "for (let i = 0; i < 499; i++) list.push({keystroke: mods[i % 3] + String.fromCharCode(97 + i % 26) +"
             " (i % 7 == 0 ? ' ' + String.fromCharCode(97 + (i / 7 | 0) % 26) : ''), action: 'a' + i});"
             "list.push({keystroke: 'ctrl-k', action: 'chord'}); __bind_keys(list)",
             window, app, call);
  });
  const zoda::KeyDownEvent press{*zoda::Keystroke::parse("ctrl-k")};
  for (auto _ : state) {
    (void)a.t.platform_window(a.handle).simulate_input(press);
    a.t.run_until_parked();
  }
  if (a.heard() != static_cast<int32_t>(state.iterations())) state.SkipWithError("a chord did not arrive");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BoundChord500);

}  // namespace
