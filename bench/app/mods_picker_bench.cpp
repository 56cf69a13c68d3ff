// The shipped "Go to…" popup over a large world:
// - mods_picker_render: one render of the picker (its script's render and the description the
//   window draws from) with 50 spaces of 10 tabs each, every tab with an agent in a pane and a
//   third of them with a sub-agent; under half a 60 Hz frame (8 ms). Every space has a status,
//   so no row folds away.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "kit/shell/app/stand_ins.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/view/script_view.h"
#include "src/mods/mod_host.h"
#include "src/mods/module.h"
#include "src/mods/request.h"
#include "src/mods/shared.h"
#include "src/mods/shipped.h"
#include "src/mods/world.h"
#include "src/settings/effective.h"
#include "support/json.h"
#include "zoda_test/app.h"
#include "zoda_test/draws_nothing.h"

namespace {

namespace qjs = rizi_vivuz::engine::quickjs;
namespace fs = std::filesystem;
namespace json = support::json;

// Measures how long one warm render of the picker mod takes over a synthetic world. The world is
// built as JSON text and stored in four slots, the picker's files are unpacked into a temporary
// home, and a headless app, script runtime and mod host are wired together to load them. The world
// is filled before the load, so the script finds its data from the start. Timed renders only build
// the snapshot; its text size is taken once afterwards. Teardown lets queued work finish, then
// releases the host before the runtime.
struct PickerWindow : zoda_test::DrawsNothing<PickerWindow> {};

// The world: 50 spaces of 10 tabs, one agent per tab; statuses spread over all four.
void publish_picker_world(mirvo_app::mods::World& world) {
  const char* statuses[] = {"blocked", "done", "working", "idle"};
  std::string spaces = "[", agents = "[", panes = "[", terminals = "[";
  for (int s = 0; s < 50; ++s) {
    const std::string sid = "s" + std::to_string(s);
    // Spaces and their tabs take statuses from the same table, shifted by the tab's number: space
    // 1 is "done" (1 % 4), and its tab 3 is "blocked" ((1 + 3) % 4).
    spaces += std::string(s ? "," : "") + R"({"id":")" + sid + R"(","index":)" + std::to_string(s + 1) +
              R"(,"name":"space )" + std::to_string(s) + R"(","named":true,"folder":"","machine":null,"branch":null,)" +
              R"("active":)" + (s == 0 ? "true" : "false") + R"(,"status":")" + statuses[s % 4] + R"(","tabs":[)";
    for (int t = 0; t < 10; ++t) {
      // This id ties the slots together. For s2t4 the agent and its terminal share the address
      // as2t4, and the agent and its pane share ps2t4, so a changed prefix must change in each
      // array.
      const std::string tid = sid + "t" + std::to_string(t);
      spaces += std::string(t ? "," : "") + R"({"id":")" + tid + R"(","index":)" + std::to_string(t + 1) +
                R"(,"name":"tab )" + std::to_string(t) + R"(","named":true,"active":)" + (t == 0 ? "true" : "false") +
                R"(,"status":")" + statuses[(s + t) % 4] + "\"}";
      // Agents, panes and terminals are flat arrays across all spaces, so only the very first
      // record (s and t both 0) goes without a comma; the tabs' array restarts in each space and
      // looks at t alone.
      agents += std::string(s || t ? "," : "") + R"({"address":"a)" + tid + R"(","pane":"p)" + tid + R"(","tab":")" + tid + R"(","status":")" +
                statuses[(s + t) % 4] + R"(","program":{"name":"Claude Code"}})";
      panes += std::string(s || t ? "," : "") + R"({"pane":"p)" + tid + R"(","terminal":"a)" + tid + R"(","tab":")" + tid +
               R"(","title":"","focused":false,"zoomed":false})";
      terminals += std::string(s || t ? "," : "") + R"({"address":"a)" + tid + R"(","state":"live"})";
      // Every third tab's agent has a sub-agent without a pane.
      if ((s + t) % 3 == 0) terminals += R"(,{"address":"c)" + tid + R"(","state":"live","parent":"a)" + tid + "\"}";
    }
    spaces += "]}";
  }
  world.store_counted("spaces", *json::parse(spaces + "]"));
  world.store_counted("agents", *json::parse(agents + "]"));
  world.store_counted("panes", *json::parse(panes + "]"));
  world.store_counted("terminals", *json::parse(terminals + "]"));
}

void mods_picker_render(benchmark::State& state) {
  // mkdtemp overwrites the X's in place, so from the next line on `home` holds the real folder
  // name.
  std::string home = (fs::temp_directory_path() / "mirvo-picker-bench-XXXXXX").string();
  if (!::mkdtemp(home.data())) std::abort();
  ::setenv("MIRVO_APP_HOME", home.c_str(), 1);
  // The shipped picker's files, from the table the application carries.
  for (const mirvo_app::mods::ShippedFile& file : mirvo_app::mods::shipped_mods()) {
    // The table's paths keep their picker/ prefix, so the files land in mods/picker under the
    // home, the folder given to load() below.
    if (!file.path.starts_with("picker/")) continue;
    const fs::path to = fs::path(home) / "mods" / std::string(file.path);
    fs::create_directories(to.parent_path());
    // The temporary stream closes at the end of this statement, so each file is fully written
    // before the mod loads.
    std::ofstream(to, std::ios::binary) << file.bytes;
  }
  {
    mirvo_app::mods::forget_request_channel();
    std::optional<mirvo_app::mods::RequestReceiver> requests(mirvo_app::mods::install_request_channel());
    mirvo_app::settings::install(mirvo_app::settings::Settings{});
    zoda_test::TestApp t;
    auto window = t.open_window<PickerWindow>([](zoda::Window&, zoda::App& app) {
      return app.new_entity<PickerWindow>([](zoda::Context<PickerWindow>&) { return PickerWindow{}; });
    });
    zoda::Rc<qjs::ShellRuntime> runtime = *qjs::ShellRuntime::new_isolated_with_components_and_dependency_store({}, {});
    auto world = std::make_shared<mirvo_app::mods::World>();
    std::shared_ptr<mirvo_app::mods::ModHost> host;
    t.update([&](zoda::App& app) { host = std::make_shared<mirvo_app::mods::ModHost>(app.to_async(), runtime, world); });
    std::optional<std::string> failed;
    // The callback writes to `failed` by reference, so the host is reset below while that local
    // still exists.
    host->bind(window, [&](uint64_t, std::string error) { failed = std::move(error); });
    mirvo_app::mods::set_module_host({.world = world});
    publish_picker_world(*world);
    auto loaded = host->load({"picker", json::Value()}, home + "/mods/picker");
    // Loading may leave work queued; it runs here, before the view and `failed` are looked at.
    t.run_until_parked();
    std::optional<zoda::AnyView> shown = loaded ? host->script_view(*loaded) : std::nullopt;
    if (!shown || failed) {
      state.SkipWithError(failed ? failed->c_str() : "the picker did not load");
    } else {
      auto script = shown->downcast<rizi_vivuz::view::ScriptView>();
      size_t bytes = 0;
      // With `measure` false the description's text is not built, which keeps that cost out of the
      // timed renders.
      auto render = [&](bool measure) {
        t.in_window(window, [&](zoda::Window& w, zoda::App& app) {
          const rizi_vivuz::view::ScriptView& v = script->read(app);
          auto snapshot = qjs::build_snapshot(runtime, v.object, *script, v.policy, w, app);
          if (!snapshot) state.SkipWithError(snapshot.error().message().c_str());
          else if (measure) bytes = qjs::description_text(**snapshot).size();
        });
      };
      for (auto _ : state) render(false);
      // Runs after the loop has ended, so it adds nothing to the reported time.
      render(true);
      state.counters["description_bytes"] = double(bytes);
    }
    host->close(*loaded, 0);
    t.run_until_parked();
    host.reset();
    runtime = {};
    // The benchmark library may call this function several times to settle the iteration count, so
    // what was installed for this run is dropped before the next.
    mirvo_app::mods::forget_module_host();
    mirvo_app::mods::forget_shared_store();
    mirvo_app::mods::forget_request_channel();
  }
  std::error_code ignored;
  // The error_code overload reports a failed removal without throwing, so a leftover folder does
  // not end the bench.
  fs::remove_all(home, ignored);
}
BENCHMARK(mods_picker_render)->Unit(benchmark::kMillisecond);

}  // namespace
