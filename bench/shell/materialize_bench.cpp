// Script views drawn through the materializer against the same work done directly, on a
// description of 1,000 boxes in 50 rows (three styles and a hover style each, a click handler on
// every tenth), in a window of the headless test platform:
//   - BM_RecordSnapshot1000: the script's render into a description snapshot; `arena_allocations`
//     counts the growths of the description's own storage per render after the first renders;
//   - BM_DrawSnapshot1000 against BM_DirectTree1000: a frame of the unchanged snapshot
//     (materialize, layout, prepaint, paint) and of the same tree built with the framework's
//     builders;
//   - BM_Controls1000 against BM_DirectControls1000: the same frame for 500 labelled buttons and
//     500 labelled checkboxes, drawn from a snapshot and built with the kit's controls directly;
//   - BM_TableFrame2500 against BM_TableFrame2500Kit: the same frame for a table of 500 rows of
//     4 cells (2,500 nodes under its body), drawn from a snapshot and built with the kit's table
//     parts directly;
//   - BM_Motion200 against BM_Rest200: a frame of 200 bars each running a width transition, and
//     the same frame with every transition at rest;
//   - BM_SpinLayer20: a frame of a view hosted by the shell root in which only 20 spinning icons
//     turn, drawn by the root's spin layer: `materializations` counts the walks it made (none);
//   - BM_ClickDispatch against BM_BareCallClickPayload: a click delivered to a script handler
//     (lookup, frame, payload, cx, call, drain) and a bare engine calling an empty function with
//     the same payload object.
#include <benchmark/benchmark.h>

#include <quickjs.h>

#include <cstring>
#include <optional>
#include <string>

#include "kit/base/button/button.h"
#include "kit/base/button/checkbox.h"
#include "kit/base/display/table.h"
#include "kit/base/init.h"
#include "kit/base/styled.h"
#include "kit/shell/app/application.h"
#include "kit/shell/engine/quickjs/payloads.h"
#include "kit/shell/engine/quickjs/recording.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/materialize/materialize.h"
#include "kit/shell/materialize/spins.h"
#include "kit/shell/policy/policy.h"
#include "kit/shell/root/shell_root.h"
#include "kit/shell/scope/scope.h"
#include "kit/shell/view/script_view.h"
#include "tests/shell/temp_tree.h"
#include "zoda/app/context.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/interactivity.h"
#include "zoda/elements/text.h"
#include "zoda_test/app.h"
#include "zoda_test/platform.h"
#include "zoda/window/window.h"

// A namespace of its own: the shell benchmarks share one unity source.
namespace materialize_bench {

namespace qjs = rizi_vivuz::engine::quickjs;
namespace scope = rizi_vivuz::scope;
using rizi_vivuz::view::ScriptView;

constexpr const char* boxes_app = R"(import { View, div } from "zoda";
import { v_flex, h_flex } from "dedo-rive";
export default class Boxes extends View {
  render(cx) {
    const root = v_flex().gap(2);
    for (let r = 0; r < 50; r++) {
      const row = h_flex().gap(2);
      for (let c = 0; c < 20; c++) {
        const i = r * 20 + c;
        const box = div().w(12).h(12).bg(i % 2 ? "#336699" : "#993366").hover((s) => s.bg("#ffffff"));
        if (i % 10 === 0) box.on_click(() => {});
        row.child(box);
      }
      root.child(row);
    }
    return root;
  }
}
)";

// 500 labelled buttons and 500 labelled checkboxes in 50 rows.
constexpr const char* controls_app = R"(import { View } from "zoda";
import { v_flex, h_flex, Button, Checkbox } from "dedo-rive";
export default class Controls extends View {
  render(cx) {
    const root = v_flex().gap(2);
    for (let r = 0; r < 50; r++) {
      const row = h_flex().gap(2);
      for (let c = 0; c < 20; c++) {
        const i = r * 20 + c;
        const control = i % 2 ? Checkbox.new("c" + i).checked(i % 4 === 1).on_change(() => {})
                              : Button.new("b" + i).on_click(() => {});
        row.child(control.w(30).h(12).bg("#336699").child("x" + i));
      }
      root.child(row);
    }
    return root;
  }
}
)";

// A table of 500 rows of 4 cells, every row clickable.
constexpr const char* table_app = R"(import { View } from "zoda";
import { Table, TableBody, TableRow, TableCell } from "dedo-rive";
export default class Rows extends View {
  render(cx) {
    const body = TableBody.new("body");
    for (let r = 1; r <= 500; r++) {
      const row = TableRow.new("r" + r, r).flex().flex_row().on_click(() => {});
      for (let c = 1; c <= 4; c++) row.child(TableCell.new("c" + r + "-" + c, c).w(40).h(1).bg("#336699"));
      body.child(row);
    }
    return Table.new("table").row_count(500).column_count(4).child(body);
  }
}
)";

// 200 bars with a width transition; `wide` moves every target at once. The course is long
// enough to run through the whole benchmark.
constexpr const char* motion_app = R"(import { View, div } from "zoda";
import { v_flex } from "dedo-rive";
globalThis.wide = false;
export default class Bars extends View {
  render(cx) {
    const root = v_flex().gap(1);
    for (let i = 0; i < 200; i++)
      root.child(div().w(wide ? 300 : 100).h(2).bg("#336699")
        .transition("width", { duration: 86400000, easing: "linear" }));
    return root;
  }
}
)";

// The root of the bench window: a script view, or the direct tree.
struct Root {
  std::optional<zoda::AnyView> child;
  zoda::AnyElement (*direct)() = nullptr;
  zoda::AnyElement render(zoda::Window&, zoda::Context<Root>&);
};

zoda::AnyElement direct_tree() {
  zoda::Div root = dedo_rive::v_flex();
  root.style().gap = {zoda::DefiniteLength(zoda::px(2)), zoda::DefiniteLength(zoda::px(2))};
  for (int r = 0; r < 50; ++r) {
    zoda::Div row = dedo_rive::h_flex();
    row.style().gap = {zoda::DefiniteLength(zoda::px(2)), zoda::DefiniteLength(zoda::px(2))};
    for (int c = 0; c < 20; ++c) {
      const int i = r * 20 + c;
      zoda::Div box = zoda::div();
      box.style().size.width = zoda::Length(zoda::px(12));
      box.style().size.height = zoda::Length(zoda::px(12));
      box.style().background = zoda::style::Fill{zoda::Background::from(
          zoda::color::rgb(i % 2 ? 0x336699 : 0x993366).to_hsla())};
      auto hover = std::make_unique<zoda::StyleRefinement>();
      hover->background = zoda::style::Fill{zoda::Background::from(zoda::color::rgb(0xffffff).to_hsla())};
      box.interactivity().hover_style = std::move(hover);
      if (i % 10 == 0) {
        auto clickable = std::move(box).id(zoda::ElementId::named_integer("rizi-vivuz", uint64_t(i)));
        clickable.interactivity().on_click([](const zoda::ClickEvent&, zoda::Window&, zoda::App&) {});
        row.children_list().emplace_back(zoda::element::into_any_element(std::move(clickable)));
      } else {
        row.children_list().emplace_back(zoda::element::into_any_element(std::move(box)));
      }
    }
    root.children_list().emplace_back(zoda::element::into_any_element(std::move(row)));
  }
  return zoda::element::into_any_element(std::move(root));
}

// The controls application's tree built with the kit's controls directly.
zoda::AnyElement direct_controls() {
  auto gap = [](zoda::Div& d) {
    d.style().gap = {zoda::DefiniteLength(zoda::px(2)), zoda::DefiniteLength(zoda::px(2))};
  };
  zoda::Div root = dedo_rive::v_flex();
  gap(root);
  const zoda::Hsla fill = zoda::color::rgb(0x336699).to_hsla();
  auto styled = [&](auto&& control, int i) {
    control.style().size.width = zoda::Length(zoda::px(30));
    control.style().size.height = zoda::Length(zoda::px(12));
    control.style().background = zoda::style::Fill{zoda::Background::from(fill)};
    return zoda::element::into_any_element(std::move(control).child(zoda::SharedString("x" + std::to_string(i))));
  };
  for (int r = 0; r < 50; ++r) {
    zoda::Div row = dedo_rive::h_flex();
    gap(row);
    for (int c = 0; c < 20; ++c) {
      const int i = r * 20 + c;
      if (i % 2) {
        using dedo_rive::CheckedState;
        row.children_list().emplace_back(styled(
            dedo_rive::Checkbox(zoda::SharedString("c" + std::to_string(i)))
                .checked(i % 4 == 1 ? CheckedState::Checked : CheckedState::Unchecked)
                .on_change([](bool, zoda::Window&, zoda::App&) {}),
            i));
      } else {
        row.children_list().emplace_back(styled(
            dedo_rive::Button(zoda::SharedString("b" + std::to_string(i)))
                .on_click([](const zoda::ClickEvent&, zoda::Window&, zoda::App&) {}),
            i));
      }
    }
    root.children_list().emplace_back(zoda::element::into_any_element(std::move(row)));
  }
  return zoda::element::into_any_element(std::move(root));
}

// The table application's tree built with the kit's table parts directly.
zoda::AnyElement direct_table() {
  const zoda::Hsla fill = zoda::color::rgb(0x336699).to_hsla();
  dedo_rive::TableBody body(zoda::ElementId(zoda::SharedString("body")));
  for (size_t r = 1; r <= 500; ++r) {
    dedo_rive::TableRow row(zoda::SharedString("r" + std::to_string(r)), r);
    row.style().display = zoda::style::Display::Flex;
    row.style().flex_direction = zoda::style::FlexDirection::Row;
    row.interactivity().on_click([](const zoda::ClickEvent&, zoda::Window&, zoda::App&) {});
    for (size_t c = 1; c <= 4; ++c) {
      dedo_rive::TableCell cell(zoda::SharedString("c" + std::to_string(r) + "-" + std::to_string(c)), c);
      cell.style().size.width = zoda::Length(zoda::px(40));
      cell.style().size.height = zoda::Length(zoda::px(1));
      cell.style().background = zoda::style::Fill{zoda::Background::from(fill)};
      row.children_list().emplace_back(zoda::element::into_any_element(std::move(cell)));
    }
    body.children_list().emplace_back(zoda::element::into_any_element(std::move(row)));
  }
  dedo_rive::Table table(zoda::ElementId(zoda::SharedString("table")));
  (void)std::move(table).row_count(500).column_count(4);
  table.children_list().emplace_back(zoda::element::into_any_element(std::move(body)));
  return zoda::element::into_any_element(std::move(table));
}

zoda::AnyElement Root::render(zoda::Window&, zoda::Context<Root>&) {
  if (!child) return direct();
  return zoda::element::into_any_element(zoda::AnyView(*child).into_element());
}

// A window of the test platform with the boxes application's view, or the direct tree.
struct Bench {
  shell_test::TempTree folder;
  zoda_test::app::TestApp t;
  zoda::Rc<qjs::ShellRuntime> rt = *qjs::ShellRuntime::new_isolated_with_components_and_dependency_store({}, {});
  std::optional<qjs::ViewObject> object;
  std::optional<zoda::Entity<ScriptView>> view;
  std::optional<zoda::WindowHandle<Root>> window;
  std::optional<zoda::Entity<Root>> root;
  rizi_vivuz::view::BuildView saved_build = rizi_vivuz::view::build_view_port();
  rizi_vivuz::view::MaterializeSnapshot saved_materialize = rizi_vivuz::view::materialize_port();

  explicit Bench(bool script, const char* app_source = boxes_app, zoda::AnyElement (*direct)() = direct_tree) {
    folder.file("main.js", app_source);
    rizi_vivuz::materialize::install();
    t.update([](zoda::App& app) { dedo_rive::init(app); });
    window = t.open_window<Root>([&](zoda::Window& win, zoda::App& app) {
      auto frame = scope::push(&win, &app, scope::Phase::Event, std::nullopt, rt.downgrade(),
                               rizi_vivuz::policy::default_policy(), {});
      auto type = qjs::load_app(*rt, folder.path(), "main.js");
      object = *qjs::construct(*rt, *type);
      std::optional<zoda::AnyView> child;
      if (script) {
        view = app.new_entity<ScriptView>([&](auto&) {
          return ScriptView::make(rt, *object, rizi_vivuz::policy::default_policy());
        });
        child = zoda::AnyView(*view);
      }
      root = app.new_entity<Root>([&](auto&) { return Root{std::move(child), direct}; });
      return *root;
    });
    t.platform_window(*window).simulate_resize({zoda::px(800), zoda::px(800)}, 1.0f);
    t.run_until_parked();
    draw();
  }
  ~Bench() {
    view.reset();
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
  // One frame in which the root (and the script view, which keeps its snapshot) draw again.
  void draw() {
    t.update([&](zoda::App& app) {
      app.notify(root->entity_id());
      if (view) app.notify(view->entity_id());
      (void)app.update_window(*window, [](zoda::AnyView, zoda::Window& w, zoda::App& a) { w.draw(a).clear(a); });
    });
  }
};

void BM_RecordSnapshot1000(benchmark::State& state) {
  Bench bench(true);
  // Two snapshots live as a script view keeps them: the one shown and the one before it.
  std::optional<qjs::Snapshot> shown, previous;
  uint64_t growths = 0;
  int64_t renders = 0;
  bench.t.update([&](zoda::App& app) {
    (void)app.update_window(*bench.window, [&](zoda::AnyView, zoda::Window& win, zoda::App& inner) {
      auto render = [&] {
        const uint64_t before = bench.rt->recording().description.borrow()->storage_growths();
        auto built = qjs::build_snapshot(bench.rt, *bench.object, std::nullopt, rizi_vivuz::policy::default_policy(),
                                         win, inner);
        if (!built) {
          state.SkipWithError(built.error().message().c_str());
          return uint64_t{0};
        }
        const uint64_t grown = (*built)->description.storage_growths() - before;
        previous = std::exchange(shown, std::move(*built));
        return grown;
      };
      for (int warm = 0; warm < 3; ++warm) (void)render();
      for (auto _ : state) {
        growths += render();
        ++renders;
      }
    });
  });
  state.counters["arena_allocations"] = renders ? static_cast<double>(growths) / static_cast<double>(renders) : 0;
  state.counters["nodes"] = shown ? static_cast<double>((*shown)->description.node_count()) : 0;
  shown.reset();
  previous.reset();
}
BENCHMARK(BM_RecordSnapshot1000)->Unit(benchmark::kMillisecond);

void BM_DrawSnapshot1000(benchmark::State& state) {
  Bench bench(true);
  const uint64_t renders = bench.rt->metrics().script_renders;
  for (auto _ : state) bench.draw();
  if (bench.rt->metrics().script_renders != renders) state.SkipWithError("the snapshot was rendered again");
}
BENCHMARK(BM_DrawSnapshot1000)->Unit(benchmark::kMillisecond);

void BM_DirectTree1000(benchmark::State& state) {
  Bench bench(false);
  for (auto _ : state) bench.draw();
}
BENCHMARK(BM_DirectTree1000)->Unit(benchmark::kMillisecond);

void BM_Controls1000(benchmark::State& state) {
  Bench bench(true, controls_app, direct_controls);
  const uint64_t renders = bench.rt->metrics().script_renders;
  for (auto _ : state) bench.draw();
  if (bench.rt->metrics().script_renders != renders) state.SkipWithError("the snapshot was rendered again");
}
BENCHMARK(BM_Controls1000)->Unit(benchmark::kMillisecond);

void BM_DirectControls1000(benchmark::State& state) {
  Bench bench(false, controls_app, direct_controls);
  for (auto _ : state) bench.draw();
}
BENCHMARK(BM_DirectControls1000)->Unit(benchmark::kMillisecond);

void BM_TableFrame2500(benchmark::State& state) {
  Bench bench(true, table_app, direct_table);
  const uint64_t renders = bench.rt->metrics().script_renders;
  // A render that ran out of its budget shows the failure surface: nothing of the table to time.
  bool failed = renders == 0;
  bench.t.update([&](zoda::App& app) { failed = failed || bench.view->read(app).failure.has_value(); });
  if (failed) return state.SkipWithError("the table did not render");
  for (auto _ : state) bench.draw();
  if (bench.rt->metrics().script_renders != renders) state.SkipWithError("the snapshot was rendered again");
}
BENCHMARK(BM_TableFrame2500)->Unit(benchmark::kMillisecond);

void BM_TableFrame2500Kit(benchmark::State& state) {
  Bench bench(false, table_app, direct_table);
  for (auto _ : state) bench.draw();
}
BENCHMARK(BM_TableFrame2500Kit)->Unit(benchmark::kMillisecond);
// The motion application, its bars at rest or (after one change of target) moving; every frame
// is a quarter of a 60 Hz frame later.
void motion_frames(benchmark::State& state, bool moving) {
  Bench bench(true, motion_app);
  if (moving) {
    (void)bench.rt->with_js_in(*bench.object->app(), [](JSContext* ctx) -> qjs::EngineResult<int> {
      JS_FreeValue(ctx, JS_Eval(ctx, "wide = true", 11, "<bench>", JS_EVAL_TYPE_GLOBAL));
      return 0;
    });
    bench.t.update([&](zoda::App& app) { rizi_vivuz::view::mark_dirty(app, *bench.view); });
    bench.draw();
  }
  const uint64_t renders = bench.rt->metrics().script_renders;
  for (auto _ : state) {
    bench.t.advance_clock(zoda::Duration::milliseconds(4));
    bench.draw();
  }
  if (bench.rt->metrics().script_renders != renders) state.SkipWithError("the script rendered again");
}

void BM_Motion200(benchmark::State& state) { motion_frames(state, true); }
BENCHMARK(BM_Motion200)->Unit(benchmark::kMillisecond);

void BM_Rest200(benchmark::State& state) { motion_frames(state, false); }
BENCHMARK(BM_Rest200)->Unit(benchmark::kMillisecond);

// 20 spinning icons in a view the shell root hosts.
constexpr const char* spin_app = R"(import { View, svg } from "zoda";
import { h_flex } from "dedo-rive";
export default class Spinners extends View {
  render(cx) {
    const row = h_flex().gap(4);
    for (let i = 0; i < 20; i++) row.child(svg("icon.svg").size(16).spin(1000));
    return row;
  }
}
)";

struct SpinBench {
  shell_test::TempTree folder;
  zoda_test::app::TestApp t;
  zoda::Rc<qjs::ShellRuntime> rt = *qjs::ShellRuntime::new_isolated_with_components_and_dependency_store({}, {});
  zoda::Rc<rizi_vivuz::policy::Policy> policy = zoda::make_rc<rizi_vivuz::policy::Policy>();
  std::optional<zoda::Entity<ScriptView>> view;
  std::optional<zoda::Entity<rizi_vivuz::root::ShellRoot>> root;
  std::optional<zoda::WindowHandle<rizi_vivuz::root::ShellRoot>> window;
  rizi_vivuz::view::BuildView saved_build = rizi_vivuz::view::build_view_port();
  rizi_vivuz::view::MaterializeSnapshot saved_materialize = rizi_vivuz::view::materialize_port();

  SpinBench() {
    folder.file("main.js", spin_app);
    folder.file("icon.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><rect width="8" height="16"/></svg>)");
    rizi_vivuz::materialize::install();
    t.update([](zoda::App& app) { dedo_rive::init(app); });
    window = t.open_window<rizi_vivuz::root::ShellRoot>([&](zoda::Window& win, zoda::App& app) {
      auto frame = scope::push(&win, &app, scope::Phase::Task, std::nullopt, rt.downgrade(), policy, {});
      auto type = qjs::load_app(*rt, folder.path(), "main.js");
      auto object = *qjs::construct(*rt, *type);
      (void)qjs::initialize(*rt, object);
      view = app.new_entity<ScriptView>([&](auto&) { return ScriptView::make(rt, std::move(object), policy); });
      root = app.new_entity<rizi_vivuz::root::ShellRoot>([&](rizi_vivuz::root::ShellRoot::Context& cx) {
        return rizi_vivuz::root::ShellRoot::with_application(zoda::AnyView(*view), folder.path(), "main.js", policy,
                                                             win, cx);
      });
      return *root;
    });
    t.platform_window(*window).simulate_resize({zoda::px(800), zoda::px(200)}, 1.0f);
    t.run_until_parked();
    frame();
    frame();
  }
  ~SpinBench() {
    view.reset();
    root.reset();
    t.update([&](zoda::App& app) {
      (void)app.update_window(*window, [](zoda::AnyView, zoda::Window& w, zoda::App&) { w.remove_window(); });
    });
    t.run_until_parked();
    rt = {};
    t.dispatcher().shutdown();
    rizi_vivuz::view::build_view_port() = saved_build;
    rizi_vivuz::view::materialize_port() = saved_materialize;
  }
  // The wake-up the layer asked for, and the frame it brings.
  void frame() {
    t.advance_clock(zoda::Duration::milliseconds(100));
    t.run_until_parked();
    t.platform_window(*window).simulate_frame_request();
    t.run_until_parked();
  }
};

void BM_SpinLayer20(benchmark::State& state) {
  SpinBench bench;
  if (rizi_vivuz::materialize::SPINS[bench.view->entity_id().as_u64()].size() != 20)
    state.SkipWithError("the icons are not in the spin layer");
  const uint64_t walks = bench.rt->metrics().materializations;
  const uint64_t renders = bench.rt->metrics().script_renders;
  for (auto _ : state) bench.frame();
  state.counters["materializations"] = static_cast<double>(bench.rt->metrics().materializations - walks);
  if (bench.rt->metrics().script_renders != renders) state.SkipWithError("the script rendered again");
}
BENCHMARK(BM_SpinLayer20)->Unit(benchmark::kMicrosecond);

constexpr const char* empty_handler = "(function (event, cx) {})";

void BM_ClickDispatch(benchmark::State& state) {
  zoda_test::app::TestApp t;
  struct Blank {
    zoda::AnyElement render(zoda::Window&, zoda::Context<Blank>&) { return zoda::element::into_any_element(zoda::div()); }
  };
  auto window = t.open_window<Blank>([](zoda::Window&, zoda::App& app) {
    return app.new_entity<Blank>([](zoda::Context<Blank>&) { return Blank{}; });
  });
  auto rt = *qjs::ShellRuntime::new_isolated_with_components_and_dependency_store({}, {});
  auto generation = *rt->new_application_generation();
  qjs::ApplicationContext* app = *rt->new_application_context(generation);
  qjs::Kept handler = *rt->with_js_in(*app, [](JSContext* ctx) -> qjs::EngineResult<qjs::Kept> {
    JSValue f = JS_Eval(ctx, empty_handler, std::strlen(empty_handler), "<bench>", JS_EVAL_TYPE_GLOBAL);
    qjs::Kept k(ctx, f);
    JS_FreeValue(ctx, f);
    return k;
  });
  uint64_t id = 0;
  {
    auto& arena = *rt->callbacks().borrow_mut();
    (void)arena.begin();
    id = arena.push({std::nullopt, std::move(handler), std::nullopt, generation});
    arena.commit();
  }
  const zoda::ClickEvent click{};
  t.update([&](zoda::App& a) {
    (void)a.update_window(window, [&](zoda::AnyView, zoda::Window& w, zoda::App& inner) {
      for (auto _ : state) rt->dispatch_click(id, click, w, inner);
    });
  });
  rt = {};
  t.dispatcher().shutdown();
}
BENCHMARK(BM_ClickDispatch);

void BM_BareCallClickPayload(benchmark::State& state) {
  JSRuntime* rt = JS_NewRuntime();
  JSContext* ctx = JS_NewContext(rt);
  JSValue f = JS_Eval(ctx, empty_handler, std::strlen(empty_handler), "<bench>", JS_EVAL_TYPE_GLOBAL);
  for (auto _ : state) {
    JSValue payload = *qjs::click_payload(ctx, 1, {});
    JSValue r = JS_Call(ctx, f, JS_UNDEFINED, 1, &payload);
    benchmark::DoNotOptimize(r);
    JS_FreeValue(ctx, r);
    JS_FreeValue(ctx, payload);
  }
  JS_FreeValue(ctx, f);
  JS_FreeContext(ctx);
  JS_FreeRuntime(rt);
}
BENCHMARK(BM_BareCallClickPayload);

}  // namespace materialize_bench
