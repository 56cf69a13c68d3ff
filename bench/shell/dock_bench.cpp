// A script's dock area in a window of the headless test platform, 1600 by 1000:
//   - BM_DockChromeFrame20 against BM_DockBareSkinFrame20: a frame in which the area and its 20
//     tab groups draw again while nothing about them changed, once with the script's tab bars
//     (every one reused from the chrome's cache: `chrome_calls` counts the handler's entries) and
//     once with the same area and panels on the kit's bare skin;
//     BM_DockNativeBarsFrame20 draws the same bars built by C++ on the kit's skin, which shows
//     what the bars themselves cost;
//   - BM_DockDumpLoad100 against BM_DockKitDumpLoad100: a 100-panel layout dumped and loaded
//     again by the script (`area.load(area.dump())` in an event call, the edit applied by the
//     flush), and the same area's dump, text and load made by the kit itself, whose registry
//     rebuilds the same 100 panels through the script's class, each `deserialize` call included.
#include <benchmark/benchmark.h>

#include <quickjs.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "kit/base/dock/dock_area.h"
#include "kit/base/dock/state.h"
#include "kit/base/dock/tab_group.h"
#include "kit/base/init.h"
#include "kit/shell/app/application.h"
#include "kit/shell/engine/quickjs/application_context.h"
#include "kit/shell/engine/quickjs/interaction_layer.h"
#include "kit/shell/engine/quickjs/nested_views.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/entities/entity_store.h"
#include "kit/shell/materialize/materialize.h"
#include "kit/shell/policy/policy.h"
#include "kit/shell/scope/scope.h"
#include "kit/shell/view/script_view.h"
#include "support/json.h"
#include "tests/shell/temp_tree.h"
#include "zoda/app/context.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/text.h"
#include "zoda_test/app.h"
#include "zoda_test/platform.h"

// A namespace of its own: the shell benchmarks share one unity source.
namespace dock_bench {

namespace qjs = rizi_vivuz::engine::quickjs;
namespace scope = rizi_vivuz::scope;
namespace state = dedo_rive::dock::state;
using rizi_vivuz::view::ScriptView;
using support::json::Value;

// Panels that keep a number through a saved layout; the area's tab bars are 60 px tabs with the
// panel's name, the active one highlighted, each selecting and dragging its tab.
constexpr const char* dock_app = R"(import { View, div } from "zoda";
import { DockArea, dock_area } from "dedo-rive";
globalThis.chromeCalls = 0;
globalThis.restored = 0;
class Pane extends View {
  init() { this.n = 0; }
  serialize() { return { n: this.n }; }
  deserialize(data) { this.n = data.n; restored++; }
  render() { return div().size_full().bg("#336699"); }
}
globalThis.register = () => DockArea.register_panel("Pane", Pane);
globalThis.open = (layout) => { globalThis.area = DockArea.new("bench"); area.load(layout); };
export default class Bench extends View {
  render(cx) {
    if (!globalThis.area) return div().size_full();
    return div().size_full().child(dock_area(area).size_full().tab_bar((group) => {
      chromeCalls++;
      const bar = div().flex().flex_row().h(24).flex_none().bg("#0f172a");
      group.tabs.forEach((tab, i) => bar.child(div().w(60).h(24).text_color("#ffffff")
        .bg(i === group.active_index ? "#2563eb" : "#1e293b").select_tab(group, i).drag_tab(group, i).child("Pane")));
      return bar;
    }));
  }
}
)";

// A centre of four columns of five tab groups, `per_group` panels of the class in each.
std::string layout(std::string_view panel, int per_group) {
  state::DockAreaState s;
  s.center = state::PanelState("StackPanel");
  state::PanelInfo::Stack columns{{}, 0};
  int next = 0;
  for (int c = 0; c < 4; ++c) {
    state::PanelState column("StackPanel");
    state::PanelInfo::Stack rows{{}, 1};
    for (int r = 0; r < 5; ++r) {
      state::PanelState group("TabPanel");
      for (int i = 0; i < per_group; ++i, ++next) {
        state::PanelState p(panel);
        p.info.variant = state::PanelInfo::Panel{Value(Value::Object{{"n", Value(next)}})};
        group.children.push_back(std::move(p));
      }
      group.info.variant = state::PanelInfo::Tabs{0};
      column.children.push_back(std::move(group));
      rows.sizes.push_back(0);
    }
    column.info.variant = std::move(rows);
    s.center.children.push_back(std::move(column));
    columns.sizes.push_back(0);
  }
  s.center.info.variant = std::move(columns);
  return state::to_json(s);
}

// The script's tab bars built by C++ as a skin of the kit: the same boxes, texts, clicks and drags.
struct Ghost {
  zoda::AnyElement render(zoda::Window&, zoda::Context<Ghost>&) { return zoda::element::into_any_element(zoda::div()); }
};
struct NativeTabBars final : dedo_rive::dock::TabGroupRenderer {
  static zoda::style::Fill fill(uint32_t rgb) {
    return zoda::style::Fill{zoda::Background::from(zoda::color::rgb(rgb).to_hsla())};
  }
  zoda::AnyElement render_tab_bar(const dedo_rive::dock::TabGroupContext& group, zoda::Window&, zoda::App&) override {
    zoda::Div bar = zoda::div();
    bar.style().display = zoda::style::Display::Flex;
    bar.style().flex_direction = zoda::style::FlexDirection::Row;
    bar.style().size.height = zoda::Length(zoda::px(24));
    bar.style().flex_shrink = 0.0f;
    bar.style().background = fill(0x0f172a);
    for (size_t i = 0; i < group.panels.size(); ++i) {
      zoda::element::Stateful<zoda::Div> tab = zoda::div().id(zoda::ElementId::integer(i));
      tab.style().size.width = zoda::Length(zoda::px(60));
      tab.style().size.height = zoda::Length(zoda::px(24));
      tab.style().background = fill(i == group.active_index ? 0x2563eb : 0x1e293b);
      tab.interactivity().on_click([select = group.callbacks.select_tab, i](const zoda::ClickEvent&, zoda::Window& w,
                                                                              zoda::App& a) { (*select)(i, w, a); });
      if (std::optional<dedo_rive::dock::DragPanel> drag = group.drag_panel(i))
        tab.interactivity().on_drag(*drag, [](const dedo_rive::dock::DragPanel&, zoda::Point<zoda::Pixels>, zoda::Window&,
                                              zoda::App& a) {
          return zoda::AnyView(a.new_entity<Ghost>([](zoda::Context<Ghost>&) { return Ghost{}; }));
        });
      bar.children_list().push_back(
          zoda::element::into_any_element(std::move(tab).child(zoda::element::into_any_element(zoda::SharedString("Pane")))));
    }
    return zoda::element::into_any_element(std::move(bar));
  }
};

struct Root {
  zoda::AnyView child;
  zoda::AnyElement render(zoda::Window&, zoda::Context<Root>&) {
    return zoda::element::into_any_element(zoda::AnyView(child).into_element());
  }
};

// The script's view in the window, its area opened on the layout; the dock natives are the
// interaction layer's, installed before the runtime.
struct Scene {
  qjs::InteractionLayer layer;
  shell_test::TempTree folder;
  zoda_test::app::TestApp t;
  zoda::Rc<qjs::ShellRuntime> rt = *qjs::ShellRuntime::new_isolated_with_components_and_dependency_store({}, {});
  scope::PolicyRef policy = zoda::make_rc<rizi_vivuz::policy::Policy>();
  std::optional<qjs::ViewObject> object;
  std::optional<zoda::Entity<ScriptView>> view;
  std::optional<zoda::WindowHandle<Root>> window;
  std::optional<zoda::Entity<dedo_rive::dock::DockArea>> area;
  rizi_vivuz::view::BuildView saved_build = rizi_vivuz::view::build_view_port();
  rizi_vivuz::view::MaterializeSnapshot saved_materialize = rizi_vivuz::view::materialize_port();
  bool ok = false;

  explicit Scene(int per_group) {
    folder.file("main.js", dock_app);
    rizi_vivuz::materialize::install();
    t.update([](zoda::App& app) { dedo_rive::init(app); });
    window = t.open_window<Root>([&](zoda::Window& win, zoda::App& app) {
      auto frame = scope::push(&win, &app, scope::Phase::Event, std::nullopt, rt.downgrade(), policy, {});
      auto type = qjs::load_app(*rt, folder.path(), "main.js");
      object = *qjs::construct(*rt, *type);
      view = app.new_entity<ScriptView>([&](auto&) { return ScriptView::make(rt, *object, policy); });
      return app.new_entity<Root>([&](auto&) { return Root{zoda::AnyView(*view)}; });
    });
    t.platform_window(*window).simulate_resize({zoda::px(1600), zoda::px(1000)}, 1.0f);
    t.run_until_parked();
    const std::optional<std::string> name = call("register()");
    ok = name && call("open(" + layout(std::string_view(*name).substr(1, name->size() - 2), per_group) + ")");
    if (!ok) return;
    t.update([&](zoda::App& app) {
      rizi_vivuz::view::mark_dirty(app, *view);
      if (auto handle = call_in_app("area.__dock"))
        area = rt->entity_store().dock(std::stoull(*handle));
    });
    frame();
    ok = area.has_value();
  }
  ~Scene() {
    area.reset();
    view.reset();
    t.update([&](zoda::App& app) {
      (void)app.update_window(*window, [](zoda::AnyView, zoda::Window& w, zoda::App&) { w.remove_window(); });
    });
    t.run_until_parked();
    object.reset();
    rt = {};
    t.dispatcher().shutdown();
    rizi_vivuz::view::build_view_port() = saved_build;
    rizi_vivuz::view::materialize_port() = saved_materialize;
  }

  // `source` as JSON, evaluated in the application's context (no host call of its own).
  std::optional<std::string> call_in_app(std::string_view source) {
    auto r = rt->with_js_in(*object->app(), [&](JSContext* ctx) -> qjs::EngineResult<std::string> {
      JSValue v = JS_Eval(ctx, source.data(), source.size(), "<bench>", JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_STRICT);
      if (JS_IsException(v)) return std::unexpected(qjs::EngineError::exception());
      JSValue json = JS_JSONStringify(ctx, v, JS_UNDEFINED, JS_UNDEFINED);
      JS_FreeValue(ctx, v);
      std::string out = "undefined";
      if (JS_IsString(json)) {
        const char* s = JS_ToCString(ctx, json);
        out = s;
        JS_FreeCString(ctx, s);
      }
      JS_FreeValue(ctx, json);
      return out;
    });
    if (!r) return std::nullopt;
    return *r;
  }
  // `source` in an event call of the view, as a click handler runs, and the flush after it.
  std::optional<std::string> call(std::string_view source) {
    std::optional<std::string> out;
    in_window([&](zoda::Window& w, zoda::App& app) {
      auto frame = scope::push(&w, &app, scope::Phase::Event, *view, rt.downgrade(), policy, object->application_generation);
      out = call_in_app(source);
      if (out && !qjs::flush_pending_nested_views(*rt, w, app)) out.reset();
    });
    return out;
  }
  template <class F>
  void in_window(F&& f) {
    t.update([&](zoda::App& app) {
      (void)app.update_window(*window, [&](zoda::AnyView, zoda::Window& w, zoda::App& a) { f(w, a); });
    });
  }
  void frame() {
    t.platform_window(*window).simulate_frame_request();
    t.run_until_parked();
  }
  // The area and every tab group asked to draw again, with nothing about them changed.
  void redraw_area() {
    t.update([&](zoda::App& app) {
      app.notify(area->entity_id());
      for (const auto& [node, group] : area->read(app).tab_groups) app.notify(group.entity.entity_id());
    });
    frame();
  }
  size_t groups() {
    size_t n = 0;
    t.update([&](zoda::App& app) { n = area->read(app).tab_groups.size(); });
    return n;
  }
  // The kit's bare skin for the area and for the groups it already made, or the C++ tab bars.
  void use_bare_skin(bool native_bars = false) {
    t.update([&](zoda::App& app) {
      area->update(app, [](dedo_rive::dock::DockArea& a, auto&) {
        a.renderer = std::make_shared<dedo_rive::dock::BareDockArea>();
      });
      for (const auto& [node, group] : area->read(app).tab_groups)
        group.entity.update(app, [&](dedo_rive::dock::TabGroup& g, auto&) {
          if (native_bars)
            g.renderer = std::make_shared<NativeTabBars>();
          else
            g.renderer = std::make_shared<dedo_rive::dock::BareTabGroup>();
        });
    });
  }
};

enum class Skin { Script, Bare, Native };

template <Skin skin>
void frame_of_20_groups(benchmark::State& bench) {
  Scene scene(2);
  if (!scene.ok || scene.groups() != 20) return bench.SkipWithError("the area did not open with 20 groups");
  if (skin != Skin::Script) scene.use_bare_skin(skin == Skin::Native);
  scene.redraw_area();
  const uint64_t calls = std::stoull(*scene.call_in_app("chromeCalls"));
  const uint64_t frame_scripts = scene.rt->metrics().frame_scripts;
  for (auto _ : bench) scene.redraw_area();
  if (skin == Skin::Script) {
    bench.counters["chrome_calls"] = static_cast<double>(std::stoull(*scene.call_in_app("chromeCalls")) - calls);
    bench.counters["frame_scripts"] = static_cast<double>(scene.rt->metrics().frame_scripts - frame_scripts);
  }
}
void BM_DockChromeFrame20(benchmark::State& bench) { frame_of_20_groups<Skin::Script>(bench); }
void BM_DockBareSkinFrame20(benchmark::State& bench) { frame_of_20_groups<Skin::Bare>(bench); }
// Not a target: where the script's frame spends beyond the bare skin's, the same bars in C++.
void BM_DockNativeBarsFrame20(benchmark::State& bench) { frame_of_20_groups<Skin::Native>(bench); }
BENCHMARK(BM_DockChromeFrame20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DockBareSkinFrame20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DockNativeBarsFrame20)->Unit(benchmark::kMicrosecond);

void BM_DockDumpLoad100(benchmark::State& bench) {
  Scene scene(5);
  if (!scene.ok || scene.call("area.panels().length") != "100") return bench.SkipWithError("no 100 panels");
  const uint64_t restored = std::stoull(*scene.call_in_app("restored"));
  for (auto _ : bench)
    if (!scene.call("area.load(area.dump())")) bench.SkipWithError("the layout did not load");
  if (scene.call("area.panels().length") != "100") bench.SkipWithError("the panels did not come back");
  bench.counters["deserialize_calls"] = benchmark::Counter(
      static_cast<double>(std::stoull(*scene.call_in_app("restored")) - restored), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DockDumpLoad100)->Unit(benchmark::kMillisecond);

void BM_DockKitDumpLoad100(benchmark::State& bench) {
  Scene scene(5);
  if (!scene.ok || scene.call("area.panels().length") != "100") return bench.SkipWithError("no 100 panels");
  const uint64_t restored = std::stoull(*scene.call_in_app("restored"));
  for (auto _ : bench) {
    scene.in_window([&](zoda::Window& w, zoda::App& app) {
      auto frame = scope::push(&w, &app, scope::Phase::Event, *scene.view, scene.rt.downgrade(), scene.policy,
                               scene.object->application_generation);
      scene.area->update(app, [&](dedo_rive::dock::DockArea& a, zoda::Context<dedo_rive::dock::DockArea>& cx) {
        auto parsed = state::parse_dock_area_state(state::to_json(a.dump(cx.app())));
        if (!parsed || !a.load(std::move(*parsed), w, cx)) bench.SkipWithError("the layout did not load");
      });
    });
  }
  if (scene.call("area.panels().length") != "100") bench.SkipWithError("the panels did not come back");
  bench.counters["deserialize_calls"] = benchmark::Counter(
      static_cast<double>(std::stoull(*scene.call_in_app("restored")) - restored), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DockKitDumpLoad100)->Unit(benchmark::kMillisecond);

}  // namespace dock_bench
