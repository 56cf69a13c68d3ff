// Lists scrolled in a window of the headless test platform, 800 by 800:
//   - BM_VirtualListScroll100k: a script's 100,000-row `v_virtual_list` (20 px rows) scrolled 50
//     rows a frame by the wheel; `script_entries_per_frame` counts the script's renders and item
//     renderer calls per frame (at most two are allowed), `list_ms_per_frame` the script and
//     materializing time;
//   - BM_KitVirtualListScroll100k: the same list filled by C++, for the script's share;
//   - BM_ListNewRows1000: a script's `list` of 1,000 rows of three heights scrolled through to its
//     last row; `entries_per_new_row` counts the script's entries per row that came into view
//     (the rows the renderer was first asked for), `frames` the wheel events it took.
#include <benchmark/benchmark.h>
#include <quickjs.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bench/common/smoke.h"
#include "kit/base/init.h"
#include "kit/base/virtual_list/virtual_list.h"
#include "kit/shell/app/application.h"
#include "kit/shell/engine/quickjs/engine_error.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/materialize/materialize.h"
#include "kit/shell/policy/policy.h"
#include "kit/shell/scope/scope.h"
#include "kit/shell/view/script_view.h"
#include "tests/shell/temp_tree.h"
#include "zoda/app/context.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/platform/input.h"
#include "zoda_test/app.h"
#include "zoda_test/platform.h"

// A namespace of its own: the shell benchmarks share one unity source.
namespace lists_bench {

namespace qjs = rizi_vivuz::engine::quickjs;
namespace scope = rizi_vivuz::scope;
using rizi_vivuz::view::ScriptView;

constexpr const char* virtual_app = R"(import { View, div } from "zoda";
import { v_virtual_list } from "dedo-rive";
export default class Rows extends View {
  render(cx) {
    return div().size_full().child(v_virtual_list("rows", 100000, 20, i => "r" + i, (range, cx) => {
      const out = [];
      for (let i = range.start; i < range.end; i++) out.push(div().h(20).w_full().bg(i % 2 ? "#336699" : "#993366"));
      return out;
    }).size_full());
  }
}
)";

constexpr const char* list_app = R"(import { View, div, list } from "zoda";
globalThis.seen = new Set();
export default class Rows extends View {
  render(cx) {
    return div().size_full().child(list("rows", 1000, i => "r" + i, (i, cx) => {
      seen.add(i);
      return div().h(20 + (i % 3) * 10).w_full().bg(i % 2 ? "#336699" : "#993366");
    }).size_full());
  }
}
)";

constexpr float kRow = 20;
constexpr size_t kKitRows = 100000;

struct Root {
  std::optional<zoda::AnyView> child;
  std::optional<zoda::Entity<Root>> self;
  dedo_rive::VirtualListScrollHandle scroll;
  dedo_rive::ItemSizes sizes = dedo_rive::make_item_sizes(
      std::vector<zoda::Size<zoda::Pixels>>(kKitRows, zoda::Size<zoda::Pixels>{zoda::px(0), zoda::px(kRow)}));

  zoda::AnyElement render(zoda::Window&, zoda::Context<Root>&) {
    if (child) return zoda::element::into_any_element(zoda::AnyView(*child).into_element());
    dedo_rive::VirtualList rows = dedo_rive::virtual_list::virtual_list(
        *self, "rows", dedo_rive::virtual_list::Axis::Vertical, sizes,
        [](Root&, zoda::IndexRange range, zoda::Window&, zoda::Context<Root>&) {
          std::vector<zoda::Div> out;
          for (size_t i = range.start; i < range.end; ++i) {
            zoda::Div row = zoda::div();
            row.style().size.height = zoda::Length(zoda::px(kRow));
            row.style().size.width = zoda::Length(zoda::relative(1.0f));
            row.style().background = zoda::style::Fill{
                zoda::Background::from(zoda::color::rgb(i % 2 ? 0x336699 : 0x993366).to_hsla())};
            out.push_back(std::move(row));
          }
          return out;
        });
    (void)std::move(rows).track_scroll(scroll);
    (void)rows.size_full();
    return zoda::element::into_any_element(std::move(rows));
  }
};

// The window, showing the script's view or the kit's list filled by C++.
struct Scene {
  shell_test::TempTree folder;
  zoda_test::app::TestApp t;
  zoda::Rc<qjs::ShellRuntime> rt = *qjs::ShellRuntime::new_isolated_with_components_and_dependency_store({}, {});
  std::optional<qjs::ViewObject> object;
  std::optional<zoda::Entity<ScriptView>> view;
  std::optional<zoda::WindowHandle<Root>> window;
  std::optional<zoda::Entity<Root>> root;
  rizi_vivuz::view::BuildView saved_build = rizi_vivuz::view::build_view_port();
  rizi_vivuz::view::MaterializeSnapshot saved_materialize = rizi_vivuz::view::materialize_port();

  explicit Scene(const char* app_source) {
    folder.file("main.js", app_source ? app_source : "export default class Empty {}");
    rizi_vivuz::materialize::install();
    t.update([](zoda::App& app) { dedo_rive::init(app); });
    window = t.open_window<Root>([&](zoda::Window& win, zoda::App& app) {
      std::optional<zoda::AnyView> child;
      if (app_source) {
        auto frame = scope::push(&win, &app, scope::Phase::Event, std::nullopt, rt.downgrade(),
                                 rizi_vivuz::policy::default_policy(), {});
        auto type = qjs::load_app(*rt, folder.path(), "main.js");
        object = *qjs::construct(*rt, *type);
        view = app.new_entity<ScriptView>([&](auto&) {
          return ScriptView::make(rt, *object, rizi_vivuz::policy::default_policy());
        });
        child = zoda::AnyView(*view);
      }
      root = app.new_entity<Root>([&](auto&) { return Root{std::move(child), std::nullopt}; });
      root->update(app, [&](Root& r, zoda::Context<Root>&) { r.self = *root; });
      return *root;
    });
    t.platform_window(*window).simulate_resize({zoda::px(800), zoda::px(800)}, 1.0f);
    t.run_until_parked();
    frame();
  }
  ~Scene() {
    view.reset();
    t.update([&](zoda::App& app) { root->update(app, [](Root& r, zoda::Context<Root>&) { r.self.reset(); }); });
    root.reset();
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
  // The frame the platform asks for, and the work after it.
  void frame() {
    t.platform_window(*window).simulate_frame_request();
    t.run_until_parked();
  }
  // The wheel over the list, then the frame it causes.
  void scroll(float pixels) {
    (void)t.platform_window(*window).simulate_input(
        zoda::ScrollWheelEvent{{zoda::px(400), zoda::px(400)}, zoda::ScrollDelta::pixels(0, -pixels), {}});
    t.run_until_parked();
    frame();
  }
  uint64_t script_entries() const { return rt->metrics().script_renders + rt->metrics().frame_scripts; }
  // The number the script's `expression` gives, or -1.
  int64_t script_number(const char* expression) {
    auto n = rt->with_js_in(*object->app(), [&](JSContext* ctx) -> qjs::EngineResult<int64_t> {
      JSValue v = JS_Eval(ctx, expression, std::strlen(expression), "<bench>", JS_EVAL_TYPE_GLOBAL);
      int64_t out = -1;
      if (JS_ToInt64(ctx, &out, v) != 0) out = -1;
      JS_FreeValue(ctx, v);
      return out;
    });
    return n ? *n : -1;
  }
};


void BM_VirtualListScroll100k(benchmark::State& state) {
  Scene scene(virtual_app);
  const uint64_t entries = scene.script_entries();
  const uint64_t ns = scene.rt->metrics().script_render_ns + scene.rt->metrics().materialize_ns;
  int64_t frames = 0;
  for (auto _ : state) {
    // Down to near the end, then back to the top.
    scene.scroll((frames / 950) % 2 == 0 ? 50 * kRow : -50 * kRow);
    ++frames;
  }
  const double n = frames ? static_cast<double>(frames) : 1;
  state.counters["script_entries_per_frame"] = static_cast<double>(scene.script_entries() - entries) / n;
  state.counters["list_ms_per_frame"] =
      static_cast<double>(scene.rt->metrics().script_render_ns + scene.rt->metrics().materialize_ns - ns) / n / 1e6;
}
BENCHMARK(BM_VirtualListScroll100k)->Unit(benchmark::kMillisecond);

void BM_KitVirtualListScroll100k(benchmark::State& state) {
  Scene scene(nullptr);
  int64_t frames = 0;
  for (auto _ : state) {
    scene.scroll((frames / 950) % 2 == 0 ? 50 * kRow : -50 * kRow);
    ++frames;
  }
}
BENCHMARK(BM_KitVirtualListScroll100k)->Unit(benchmark::kMillisecond);

void BM_ListNewRows1000(benchmark::State& state) {
  uint64_t entries = 0;
  double rows = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Scene scene(list_app);
    const uint64_t before = scene.script_entries();
    const int64_t shown = scene.script_number("seen.size");
    state.ResumeTiming();
    // A page a wheel event: the list moves at most past the rows it has measured, so it takes
    // more events than pages to reach the end (the last row seen ends it).
    int64_t seen = shown;
    for (int step = 0; step < 400 && seen < 1000; ++step) {
      scene.scroll(800);
      ++frames;
      state.PauseTiming();
      seen = scene.script_number("seen.size");
      state.ResumeTiming();
    }
    state.PauseTiming();
    entries += scene.script_entries() - before;
    rows += static_cast<double>(seen - shown);  // the rows that came into view while scrolling
    state.ResumeTiming();
  }
  state.counters["entries_per_new_row"] = rows ? static_cast<double>(entries) / rows : 0;
  state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ListNewRows1000)->Unit(benchmark::kMillisecond)->Iterations(bench_common::rounds(3));

}  // namespace lists_bench
