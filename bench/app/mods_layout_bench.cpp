// The main layout's mods as the window runs them, on the headless test platform:
// - mirvo_terminals_reader_1000: one `terminals()` call of a copy over 1,000 terminal records,
//   the world's JSON converted for the script (another value each time); beside it
// - quickjs_json_parse_1000: the engine's own JSON.parse of the same records' text, in the same
//   runtime and the same copy's context. Target: the reader at most 1.5 times the parse.
// - mirvo_terminals_reader_1000_kept: the reader while the slot is unchanged, the answer the
//   copy keeps.
// - mods_main_layout_frame: the main layout's eight mods (twelve copies, with a pane header for
//   each of the active tab's four panes) over 50 spaces of 4 tabs and 200 agents, every copy
//   rendered in one frame up to the element description the window lays out, with the rows its
//   lists show: the sidebar's lists told their 440 px height, lazy lists' items filling it.
//   Target: at most 8 ms, half a 60 Hz frame.
//   Counter engine_heap_added_mib: the engine's heap after the copies loaded and drew their
//   first frame, less before.
// - mods_main_layout_nine_copies: the same with one pane header, the main layout's nine copies;
//   its engine_heap_added_mib has the target: at most 12 MiB.
// - mods_main_layout_agent_change: the same world after one agent's status change, rendering only
//   the copies that read a slot that changed (those reading `agents`).
#include <benchmark/benchmark.h>
#include <quickjs.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kit/shell/app/application.h"
#include "kit/shell/app/stand_ins.h"
#include "kit/shell/engine/quickjs/interaction_layer.h"
#include "kit/shell/engine/quickjs/kept.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/view/script_view.h"
#include "src/mods/instance.h"
#include "src/mods/mod_host.h"
#include "src/mods/module.h"
#include "src/mods/request.h"
#include "src/mods/shared.h"
#include "src/mods/shipped.h"
#include "src/mods/world.h"
#include "src/settings/effective.h"
#include "support/json.h"
#include "tests/app/mod_scripts/rows_in_view.h"
#include "zoda_test/app.h"
#include "zoda_test/draws_nothing.h"

namespace {

namespace qjs = rizi_vivuz::engine::quickjs;
namespace fs = std::filesystem;
namespace json = support::json;
namespace mods = mirvo_app::mods;

struct LayoutBenchWindow : zoda_test::DrawsNothing<LayoutBenchWindow> {};

const char* const layout_bench_statuses[] = {"working", "blocked", "done", "idle"};

// One core terminal record as the window stores it: the core's fields, the status as a word,
// the agent's report and the program.
std::string layout_bench_terminal(int i) {
  const std::string n = std::to_string(i);
  return R"({"address":"t)" + n + R"(","id":"term-)" + n + R"(","machine":null,"state":"live","pid":)" +
         std::to_string(20000 + i) + R"(,"title":"claude: fixing the build )" + n + R"(","cwd":"/home/me/src/project-)" +
         std::to_string(i % 40) + R"(","cols":120,"rows":40,"status":")" + layout_bench_statuses[i % 4] +
         R"(","report":{"state":")" + layout_bench_statuses[i % 4] +
         R"(","message":"Editing src/window/draw.cpp","at":1767000000000,"tokens":)" + std::to_string(1000 * i) +
         R"(},"program":{"key":"claude","name":"Claude Code","icon":"icons/claude.svg","tint":false},"parent":null})";
}

// The engine's heap, as the runtime counts it.
double engine_heap_mib(qjs::ShellRuntime& runtime) {
  JSMemoryUsage usage;
  JS_ComputeMemoryUsage(runtime.engine(), &usage);
  return double(usage.malloc_size) / (1024.0 * 1024.0);
}

// A fresh home folder under the temporary folder, the application's home while the bench runs.
std::string layout_bench_home(const char* name) {
  std::string home = (fs::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
  if (!::mkdtemp(home.data())) std::abort();
  ::setenv("MIRVO_APP_HOME", home.c_str(), 1);
  return home;
}

void layout_bench_write(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A test application with one window and the mods' script runtime bound to it.
struct LayoutBenchHost {
  zoda_test::TestApp t;
  // The window's natives, as the application installs them at start; before the runtime.
  qjs::InteractionLayer layer;
  std::optional<zoda::WindowHandle<LayoutBenchWindow>> window;
  zoda::Rc<qjs::ShellRuntime> runtime;
  std::shared_ptr<mods::World> world = std::make_shared<mods::World>();
  std::shared_ptr<mods::ModHost> host;
  std::optional<mods::RequestReceiver> requests;
  std::optional<std::string> failed;

  LayoutBenchHost() {
    mods::forget_request_channel();
    requests.emplace(mods::install_request_channel());
    mirvo_app::settings::install(mirvo_app::settings::Settings{});
    window = t.open_window<LayoutBenchWindow>([](zoda::Window&, zoda::App& app) {
      return app.new_entity<LayoutBenchWindow>([](zoda::Context<LayoutBenchWindow>&) { return LayoutBenchWindow{}; });
    });
    runtime = *qjs::ShellRuntime::new_isolated_with_components_and_dependency_store({}, {});
    t.update([&](zoda::App& app) { host = std::make_shared<mods::ModHost>(app.to_async(), runtime, world); });
    host->bind(*window, [&](uint64_t, std::string error) { failed = std::move(error); });
    mods::set_module_host({.world = world});
  }
  ~LayoutBenchHost() {
    t.run_until_parked();
    host.reset();
    runtime = {};
    mods::forget_module_host();
    mods::forget_shared_store();
    mods::forget_request_channel();
  }

  // The loaded copy's script view, or none with `failed` saying why; `id` takes its view id.
  std::optional<zoda::Entity<rizi_vivuz::view::ScriptView>> load(const std::string& name, json::Value props,
                                                                  const std::string& folder, uint64_t* id = nullptr) {
    auto view = host->load({name, std::move(props)}, folder);
    t.run_until_parked();
    auto shown = view ? host->script_view(*view) : std::nullopt;
    if (!shown || failed) {
      if (!failed) failed = name + " did not load";
      return std::nullopt;
    }
    if (id) *id = *view;
    return shown->downcast<rizi_vivuz::view::ScriptView>();
  }
};

// A copy that hands the bench a function over `terminals()` and one over JSON.parse.
constexpr const char* reader_bench_script =
    "import { View, div } from 'zoda';\n"
    "import { terminals } from 'mirvo';\n"
    "globalThis.benchTerminals = () => terminals().length;\n"
    "globalThis.benchParse = (text) => JSON.parse(text).length;\n"
    "export default class ReaderBench extends View {\n"
    "  render() { return div(); }\n"
    "}\n";

// Runs the copy's global function `name` over `argument` (undefined when empty) once per
// iteration; the answer must be 1,000 records. With `fresh`, the slot holds another value before
// each call (outside the time), so that the reader converts it anew rather than giving the
// answer the copy keeps.
void reader_bench_run(benchmark::State& state, const char* name, bool with_text, bool fresh = false) {
  const std::string home = layout_bench_home("mirvo-reader-bench");
  layout_bench_write(fs::path(home) / "mods/reader-bench/main.js", reader_bench_script);
  {
    LayoutBenchHost b;
    std::string records = "[";
    for (int i = 0; i < 1000; ++i) {
      if (i) records += ',';
      records += layout_bench_terminal(i);
    }
    records += "]";
    b.world->store_counted("terminals", *json::parse(records));
    const std::string text = json::to_string(*b.world->get("terminals"));
    // The same records but for the first one's title, to store in turn with them.
    json::Value other = *b.world->get("terminals");
    if (json::Value* title = (*other.as_array())[0].find("title")) *title = json::Value("another title");
    const json::Value first = *b.world->get("terminals");
    bool flipped = false;
    auto script = b.load("reader-bench", json::Value(), home + "/mods/reader-bench");
    if (!script) {
      state.SkipWithError(b.failed->c_str());
    } else {
      b.t.in_window(*b.window, [&](zoda::Window&, zoda::App& app) {
        qjs::ApplicationContext* context = script->read(app).object.app();
        if (!context) {
          state.SkipWithError("no script context");
          return;
        }
        qjs::Kept function, argument;
        (void)b.runtime->with_js_in(*context, [&](JSContext* ctx) -> qjs::EngineResult<bool> {
          JSValue global = JS_GetGlobalObject(ctx);
          JSValue found = JS_GetPropertyStr(ctx, global, name);
          function = qjs::Kept(ctx, found);
          JS_FreeValue(ctx, found);
          JS_FreeValue(ctx, global);
          JSValue string = JS_NewStringLen(ctx, text.data(), text.size());
          argument = qjs::Kept(ctx, string);
          JS_FreeValue(ctx, string);
          return true;
        });
        int64_t length = 0;
        for (auto _ : state) {
          if (fresh) {
            state.PauseTiming();
            b.world->store_counted("terminals", flipped ? first : other);
            flipped = !flipped;
            state.ResumeTiming();
          }
          auto called = b.runtime->with_js_in(*context, [&](JSContext* ctx) -> qjs::EngineResult<int64_t> {
            JSValue fn = *function.restore(ctx);
            JSValue arg = with_text ? *argument.restore(ctx) : JS_UNDEFINED;
            JSValue answer = JS_Call(ctx, fn, JS_UNDEFINED, with_text ? 1 : 0, &arg);
            JS_FreeValue(ctx, arg);
            JS_FreeValue(ctx, fn);
            if (JS_IsException(answer)) return std::unexpected(qjs::EngineError::exception());
            int64_t n = 0;
            JS_ToInt64(ctx, &n, answer);
            JS_FreeValue(ctx, answer);
            return n;
          });
          if (!called) {
            state.SkipWithError(std::string(called.error().message()).c_str());
            break;
          }
          length = *called;
        }
        if (length != 1000) state.SkipWithError("not 1,000 records");
        state.counters["text_bytes"] = double(text.size());
        function.reset();
        argument.reset();
      });
    }
  }
  ::unsetenv("MIRVO_APP_HOME");
  std::error_code ignored;
  fs::remove_all(home, ignored);
}

void mirvo_terminals_reader_1000(benchmark::State& state) { reader_bench_run(state, "benchTerminals", false, true); }
BENCHMARK(mirvo_terminals_reader_1000)->Unit(benchmark::kMillisecond);

// The same call while the slot is unchanged: the answer the copy keeps, in a new array.
void mirvo_terminals_reader_1000_kept(benchmark::State& state) { reader_bench_run(state, "benchTerminals", false); }
BENCHMARK(mirvo_terminals_reader_1000_kept)->Unit(benchmark::kMillisecond);

void quickjs_json_parse_1000(benchmark::State& state) { reader_bench_run(state, "benchParse", true); }
BENCHMARK(quickjs_json_parse_1000)->Unit(benchmark::kMillisecond);

// The world of a busy window: 50 spaces of 4 tabs, an agent in each tab's pane, the first
// space's first tab split in four panes (the other three panes hold shells).
void publish_layout_world(mods::World& world, const std::string& home) {
  std::string spaces = "[", agents = "[", panes = "[", terminals = "[";
  int seq = 0;
  for (int s = 0; s < 50; ++s) {
    const std::string sid = std::string("s").append(std::to_string(s));
    spaces += std::string(s ? "," : "") + R"({"id":")" + sid + R"(","index":)" + std::to_string(s + 1) +
              R"(,"name":"space )" + std::to_string(s) + R"(","named":true,"folder":")" + home +
              R"(","machine":null,"branch":"main","active":)" + (s == 0 ? "true" : "false") + R"(,"status":")" +
              layout_bench_statuses[s % 4] + R"(","tabs":[)";
    for (int t = 0; t < 4; ++t) {
      const std::string tid = sid + "t" + std::to_string(t);
      const bool active = s == 0 && t == 0;
      const int count = active ? 4 : 1;
      spaces += std::string(t ? "," : "") + R"({"id":")" + tid + R"(","index":)" + std::to_string(t + 1) +
                R"(,"name":"tab )" + std::to_string(t) + R"(","named":true,"active":)" + (t == 0 ? "true" : "false") +
                R"(,"status":")" + layout_bench_statuses[(s + t) % 4] + R"(","panes":)" + std::to_string(count) +
                R"(,"zoomed":false,"settled":false,"settled_at":null,"changed_at":null})";
      for (int p = 0; p < count; ++p) {
        const std::string pid = "p" + tid + "-" + std::to_string(p);
        const std::string address = "a" + tid + "-" + std::to_string(p);
        const bool agent = p == 0;
        if (agent) {
          agents += std::string(seq ? "," : "") + R"({"address":")" + address + R"(","pane":")" + pid +
                    R"(","space":")" + sid + R"(","space_name":"space )" + std::to_string(s) + R"(","tab":")" + tid +
                    R"(","tab_index":)" + std::to_string(t + 1) + R"(,"tab_name":"tab )" + std::to_string(t) +
                    R"(","status":")" + layout_bench_statuses[(s + t) % 4] +
                    R"(","app":null,"program":{"key":"claude","name":"Claude Code","icon":null,"tint":false},"title":"claude )" +
                    std::to_string(seq) + R"(","seq":)" + std::to_string(seq) + R"(,"pinned":)" +
                    (seq % 17 == 0 ? "true" : "false") + R"(,"focused":)" + (active ? "true" : "false") + "}";
          ++seq;
        }
        panes += std::string(panes.size() > 1 ? "," : "") + R"({"pane":")" + pid + R"(","terminal":")" + address +
                 R"(","tab":")" + tid + R"(","title":")" + (agent ? "claude" : "zsh") + R"(","cwd":")" + home +
                 R"(","branch":"main","status":)" + (agent ? std::string("\"").append(layout_bench_statuses[(s + t) % 4]).append("\"") : std::string("null")) +
                 R"(,"app":null,"focused":)" + (active && p == 0 ? "true" : "false") + R"(,"zoomed":false})";
        terminals += std::string(terminals.size() > 1 ? "," : "") + R"({"address":")" + address +
                     R"(","state":"live","status":)" + (agent ? "\"working\"" : "null") + "}";
      }
    }
    spaces += "]}";
  }
  world.store_counted("spaces", *json::parse(spaces + "]"));
  world.store_counted("agents", *json::parse(agents + "]"));
  world.store_counted("panes", *json::parse(panes + "]"));
  world.store_counted("terminals", *json::parse(terminals + "]"));
  world.store_counted("focused", *json::parse(R"({"space":"s0","tab":"s0t0","pane":"ps0t0-0","terminal":"as0t0-0",)"
                                              R"("shown":null,"agent":"as0t0-0","cwd":")" + home + "\"}"));
  world.store_counted("window", *json::parse(R"({"platform":"linux","titlebar":"none","buttons":true,)"
                                             R"("maximized":false,"fullscreen":false,"active":true})"));
}

// With `one_change`, each frame follows one agent's status change and renders only the copies
// that read a slot it changed, as the window does; else every copy renders.
void main_layout_frames(benchmark::State& state, bool one_change, int pane_headers = 4) {
  const std::string home = layout_bench_home("mirvo-layout-bench");
  // The shipped mods' files, from the table the application carries.
  for (const mods::ShippedFile& file : mods::shipped_mods())
    layout_bench_write(fs::path(home) / "mods" / std::string(file.path), file.bytes);
  {
    LayoutBenchHost b;
    publish_layout_world(*b.world, home);
    std::vector<std::pair<std::string, std::string>> copies = {
        {"workspace-chrome", "null"}, {"workspace-chrome", R"({"footer":true})"}, {"spaces", "null"},
        {"agents", "null"},           {"tabs", "null"},                          {"workspace-status", "null"},
        {"files", "null"},            {"changes", "null"}};
    for (int p = 0; p < pane_headers; ++p) copies.push_back({"pane", R"({"pane":"ps0t0-)" + std::to_string(p) + "\"}"});
    std::vector<zoda::Entity<rizi_vivuz::view::ScriptView>> scripts;
    std::vector<uint64_t> ids;
    const double heap_before = engine_heap_mib(*b.runtime);
    for (const auto& [name, props] : copies) {
      uint64_t id = 0;
      auto script = b.load(name, *json::parse(props), home + "/mods/" + name, &id);
      if (!script) break;
      scripts.push_back(*script);
      ids.push_back(id);
    }
    b.world->set_shown(std::set<uint64_t>(ids.begin(), ids.end()));
    if (scripts.size() != copies.size()) {
      state.SkipWithError(b.failed ? b.failed->c_str() : "a mod did not load");
    } else {
      size_t bytes = 0;
      // Each mod's share of a frame, summed over its copies, to show where a frame's time goes.
      std::map<std::string, std::chrono::nanoseconds> spent;
      size_t rendered = 0;
      bool selective = false;  // only the copies whose slots changed
      auto frame = [&](bool measure) {
        b.t.in_window(*b.window, [&](zoda::Window& w, zoda::App& app) {
          for (size_t i = 0; i < scripts.size(); ++i) {
            if (selective && !b.world->changed(ids[i])) continue;
            ++rendered;
            const auto start = std::chrono::steady_clock::now();
            const rizi_vivuz::view::ScriptView& v = scripts[i].read(app);
            auto snapshot = qjs::build_snapshot(b.runtime, v.object, scripts[i], v.policy, w, app);
            std::vector<mod_rows::ListRows> rows;
            if (snapshot) rows = mod_rows::rows_in_view(*b.runtime, **snapshot, {}, w, app);
            spent[copies[i].first] += std::chrono::steady_clock::now() - start;
            if (!snapshot) state.SkipWithError(std::string(snapshot.error().message()).c_str());
            else if (measure) bytes += mod_rows::text_with_rows(**snapshot, rows).size();
          }
        });
      };
      // The first frame's work the scripts start (Git looks, the folder listing) settles first,
      // and the lists learn their height as the window tells it after a frame.
      frame(false);
      b.t.run_until_parked();
      b.t.in_window(*b.window, [&](zoda::Window& w, zoda::App& app) {
        for (size_t i = 0; i < scripts.size(); ++i) {
          const rizi_vivuz::view::ScriptView& v = scripts[i].read(app);
          auto snapshot = qjs::build_snapshot(b.runtime, v.object, scripts[i], v.policy, w, app);
          if (snapshot) mod_rows::tell_laid_out(*b.runtime, **snapshot, {}, 252, w, app);
        }
      });
      b.t.run_until_parked();
      state.counters["engine_heap_added_mib"] = engine_heap_mib(*b.runtime) - heap_before;
      // One agent of the active tab's pane turns between working and blocked.
      json::Value agents = *b.world->get("agents");
      json::Value other = agents;
      if (json::Value* status = (*other.as_array())[0].find("status")) *status = json::Value("blocked");
      bool flipped = false;
      for (size_t i = 0; i < ids.size(); ++i) (void)b.world->changed(ids[i]);
      spent.clear();
      rendered = 0;
      selective = one_change;
      for (auto _ : state) {
        if (one_change) {
          state.PauseTiming();
          b.world->store_counted("agents", flipped ? agents : other);
          flipped = !flipped;
          state.ResumeTiming();
        }
        frame(false);
      }
      state.counters["rendered_per_frame"] = double(rendered) / double(std::max<int64_t>(state.iterations(), 1));
      selective = false;
      for (const auto& [name, time] : spent)
        state.counters[name + "_ms"] =
            std::chrono::duration<double, std::milli>(time).count() / double(std::max<int64_t>(state.iterations(), 1));
      frame(true);
      state.counters["copies"] = double(scripts.size());
      state.counters["description_bytes"] = double(bytes);
    }
  }
  ::unsetenv("MIRVO_APP_HOME");
  std::error_code ignored;
  fs::remove_all(home, ignored);
}
void mods_main_layout_frame(benchmark::State& state) { main_layout_frames(state, false); }
BENCHMARK(mods_main_layout_frame)->Unit(benchmark::kMillisecond);

void mods_main_layout_agent_change(benchmark::State& state) { main_layout_frames(state, true); }
BENCHMARK(mods_main_layout_agent_change)->Unit(benchmark::kMillisecond);

// The nine copies of the main layout with one pane header, for their engine heap.
void mods_main_layout_nine_copies(benchmark::State& state) { main_layout_frames(state, false, 1); }
BENCHMARK(mods_main_layout_nine_copies)->Unit(benchmark::kMillisecond);

}  // namespace
