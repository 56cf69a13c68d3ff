// The application's own screens as the window runs them, on the headless test platform:
// - mods_palette_keystroke: one character typed into the command palette, over its full entry
//   list: the query's filter and the render that follows, up to the element description the
//   window lays out. The palette's script is run as it ships, through a copy whose query takes
//   the next of a typed word's prefixes at every render. Target: at most 4 ms, a quarter of a
//   60 Hz frame, so typing never drops a frame.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "kit/shell/app/application.h"
#include "kit/shell/app/stand_ins.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/view/script_view.h"
#include "src/mods/mod_host.h"
#include "src/mods/module.h"
#include "src/mods/request.h"
#include "src/settings/effective.h"
#include "zoda_test/app.h"
#include "zoda_test/draws_nothing.h"

namespace {

namespace fs = std::filesystem;
namespace qjs = rizi_vivuz::engine::quickjs;
namespace mods = mirvo_app::mods;

struct Blank : zoda_test::DrawsNothing<Blank> {};

// The palette's module beside a copy that types: each render takes the next prefix of the
// words below as the query.
constexpr const char* typing_copy =
    "import Palette, { normalQuery } from './palette.js';\n"
    "const typed = ['s', 'sp', 'spl', 'spli', 'split', 'split ', 'split d', 'split do', 'z', 'zo', 'zoo', 'zoom',\n"
    "               't', 'th', 'the', 'them', 'theme', 'n', 'ne', 'new', 'new ', 'new t', 'new ta', 'new tab'];\n"
    "let at = 0;\n"
    "export default class Typing extends Palette {\n"
    "  render(cx) {\n"
    "    this.query = normalQuery(typed[at++ % typed.length]);\n"
    "    this.selected = 0;\n"
    "    this.offset = 0;\n"
    "    return super.render(cx);\n"
    "  }\n"
    "}\n";

void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

void mods_palette_keystroke(benchmark::State& state) {
  std::string home = (fs::temp_directory_path() / "mirvo-screens-bench-XXXXXX").string();
  if (!::mkdtemp(home.data())) std::abort();
  ::setenv("MIRVO_APP_HOME", home.c_str(), 1);
  const std::string folder = home + "/mods/palette-typing";
  fs::create_directories(folder);
  fs::copy_file(std::string(SHIPPED_FRAME) + "/palette/main.js", folder + "/palette.js");
  write_file(folder + "/main.js", typing_copy);

  mods::forget_request_channel();
  std::optional<mods::RequestReceiver> requests(mods::install_request_channel());
  mirvo_app::settings::install(mirvo_app::settings::Settings{});
  {
    zoda_test::TestApp t;
    auto window = t.open_window<Blank>([](zoda::Window&, zoda::App& app) {
      return app.new_entity<Blank>([](zoda::Context<Blank>&) { return Blank{}; });
    });
    zoda::Rc<qjs::ShellRuntime> runtime = *qjs::ShellRuntime::new_isolated_with_components_and_dependency_store({}, {});
    auto world = std::make_shared<mods::World>();
    std::shared_ptr<mods::ModHost> host;
    t.update([&](zoda::App& app) { host = std::make_shared<mods::ModHost>(app.to_async(), runtime, world); });
    std::optional<std::string> failed;
    host->bind(window, [&](uint64_t, std::string error) { failed = std::move(error); });
    mods::set_module_host({.world = world});
    auto view = host->load({"palette-typing", *support::json::parse(R"({"overlay":"palette"})")}, folder);
    t.run_until_parked();
    auto shown = view ? host->script_view(*view) : std::nullopt;
    if (!view || failed || !shown) {
      state.SkipWithError(failed ? failed->c_str() : "the palette did not load");
    } else {
      auto script = shown->downcast<rizi_vivuz::view::ScriptView>();
      std::string last;
      for (auto _ : state) {
        t.in_window(window, [&](zoda::Window& w, zoda::App& app) {
          const rizi_vivuz::view::ScriptView& v = script->read(app);
          auto snapshot = qjs::build_snapshot(runtime, v.object, *script, v.policy, w, app);
          if (!snapshot) {
            state.SkipWithError("the palette did not render");
            return;
          }
          benchmark::DoNotOptimize(*snapshot);
        });
      }
      // What one render described, so that a run shows it drew the filtered rows.
      t.in_window(window, [&](zoda::Window& w, zoda::App& app) {
        const rizi_vivuz::view::ScriptView& v = script->read(app);
        if (auto snapshot = qjs::build_snapshot(runtime, v.object, *script, v.policy, w, app))
          last = qjs::description_text(**snapshot);
      });
      state.counters["description_bytes"] = static_cast<double>(last.size());
      host->close(*view, 0);
    }
    t.run_until_parked();
    host.reset();
    runtime = {};
    mods::forget_module_host();
  }
  mods::forget_request_channel();
  ::unsetenv("MIRVO_APP_HOME");
  std::error_code ignored;
  fs::remove_all(home, ignored);
}
BENCHMARK(mods_palette_keystroke)->Unit(benchmark::kMillisecond);

}  // namespace
