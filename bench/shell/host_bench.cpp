// The shell host's file work and its loops: a source scan of 4,096 files eight folders deep
// and the declaration writer's walk of it against `find` over the same tree, the idle watcher's processor time over ten seconds on the
// real clock, the time from a save to the reload it causes, and a check of 200 modules against
// the same modules evaluated by a bare engine, and `mirvo-app check` of them as a process.
#include <benchmark/benchmark.h>

#include <quickjs.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/smoke.h"
#include "bench/shell/blank_view.h"
#include "kit/shell/app/loading.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/root/shell_root.h"
#include "kit/shell/typings/declarations.h"
#include "kit/shell/view/script_view.h"
#include "kit/shell/watch/scan.h"
#include "kit/shell/watch/watcher.h"
#include "support/process.h"
#include "zoda/app/async_app.h"
#include "zoda/app/app.h"
#include "zoda/async/ui_thread.h"
#include "zoda/elements/div_element.h"
#include "zoda/window/window.h"
#include "zoda_linux/platform.h"
#include "zoda_test/app.h"

namespace {

namespace fs = std::filesystem;
namespace qjs = rizi_vivuz::engine::quickjs;
using rizi_vivuz::root::ShellRoot;

struct BenchFolder {
  fs::path path;
  BenchFolder() {
    char pattern[] = "/tmp/shell-host-bench-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~BenchFolder() { fs::remove_all(path); }
  void write(const fs::path& relative, const std::string& text) const {
    fs::create_directories((path / relative).parent_path());
    std::ofstream(path / relative) << text;
  }
};

// 4,096 small modules spread over eight levels of folders, 512 a level.
const BenchFolder& deep_tree() {
  static BenchFolder tree = [] {
    BenchFolder t;
    fs::path folder;
    for (int level = 1; level <= 8; ++level) {
      folder /= "level" + std::to_string(level);
      for (int i = 0; i < 512; ++i) t.write(folder / ("m" + std::to_string(i) + ".js"), "export const x = 1;\n");
    }
    return t;
  }();
  return tree;
}

void BM_ScanTree4096(benchmark::State& state) {
  const BenchFolder& tree = deep_tree();
  for (auto _ : state) {
    auto snapshot = rizi_vivuz::watch::scan(tree.path);
    if (!snapshot || snapshot->files != 4096) state.SkipWithError("the scan did not count 4,096 files");
    benchmark::DoNotOptimize(snapshot);
  }
}
BENCHMARK(BM_ScanTree4096)->Unit(benchmark::kMillisecond);

// The peer: find(1) stating every file of the same tree, its start included.
void BM_FindTree4096(benchmark::State& state) {
  const BenchFolder& tree = deep_tree();
  for (auto _ : state) {
    auto found = support::process::run({"find", tree.path.string(), "-type", "f", "-name", "*.js", "-printf", "%s %T@\n"},
                                       {}, size_t(16) << 20);
    if (!found || !found->exit.success()) state.SkipWithError("find did not run");
  }
}
BENCHMARK(BM_FindTree4096)->Unit(benchmark::kMillisecond);

// The declaration writer at a load of the same tree, with nothing to write: its bounded walk,
// which reads every script for an import of a built-in module.
void BM_DeclarationsWalk4096(benchmark::State& state) {
  const BenchFolder& tree = deep_tree();
  if (!rizi_vivuz::typings::write_application_with_components(tree.path, {})) return state.SkipWithError("write failed");
  for (auto _ : state) {
    auto written = rizi_vivuz::typings::write_application_with_components(tree.path, {});
    if (!written || !written->empty()) state.SkipWithError("something was written");
  }
}
BENCHMARK(BM_DeclarationsWalk4096)->Unit(benchmark::kMillisecond);

std::string module_text(int i, size_t bytes) {
  std::string text = "export const name" + std::to_string(i) + " = 'module " + std::to_string(i) + "';\n";
  for (int k = 0; text.size() < bytes; ++k)
    text += "export function f" + std::to_string(i) + "_" + std::to_string(k) + "(a, b) { return a * " +
            std::to_string(k) + " + b - " + std::to_string(i) + "; }\n";
  return text;
}

// An application of `modules` modules of about `bytes` each, imported by main.js, which renders
// one line of text.
void write_app(const BenchFolder& folder, int modules, size_t bytes) {
  std::string main = "import { View, div } from 'zoda';\n";
  for (int i = 0; i < modules; ++i) {
    folder.write("lib/m" + std::to_string(i) + ".js", module_text(i, bytes));
    main += "import { name" + std::to_string(i) + " } from './lib/m" + std::to_string(i) + ".js';\n";
  }
  main += "export default class extends View { render(cx) { return div().child(name0); } }\n";
  folder.write("main.js", main);
}

using shell_bench::Blank;

// The processor time of the whole process while `body(app, quit)` runs on a headless platform's
// loop on the real clock; `quit` ends the loop.
template <class F>
double cpu_seconds_of(F body) {
  zoda::ui_thread::mark_ui_thread(true);
  zoda_linux::PlatformOptions options;
  options.headless = true;
  options.system_bus = false;
  options.accessibility_bus = false;
  auto platform = std::make_shared<zoda_linux::LinuxPlatform>(std::move(options));
  rusage before{}, after{};
  auto seconds = [](const rusage& r) {
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
  };
  double used = 0;
  zoda::Application::with_platform(platform).run([&](zoda::App& app) {
    getrusage(RUSAGE_SELF, &before);
    body(app, [&](zoda::App& a) {
      getrusage(RUSAGE_SELF, &after);
      used = seconds(after) - seconds(before);
      a.quit();
    });
  });
  return used;
}

// The application loaded into a shell root in an offscreen window, with its source watch.
struct Watched {
  zoda::Rc<qjs::ShellRuntime> runtime;
  std::optional<zoda::Entity<ShellRoot>> root;
  std::optional<zoda::AnyWindowHandle> window;
  std::optional<zoda::Task<void>> watch;

  bool open(const fs::path& folder, zoda::App& app, bool watching = true) {
    auto made = qjs::ShellRuntime::new_isolated_with_components_and_dependency_store({}, {});
    if (!made) return false;
    runtime = *made;
    zoda::WindowOptions options;
    options.show = false;
    auto opened = app.open_window<ShellRoot>(std::move(options), [&](zoda::Window& w, zoda::App& a) {
      auto loaded = qjs::try_load(*runtime, folder, w, a);
      if (loaded) root = *loaded;
      if (loaded) return *loaded;
      return a.new_entity<ShellRoot>([&](ShellRoot::Context& cx) {
        return ShellRoot(zoda::AnyView(a.new_entity<Blank>([](auto&) { return Blank{}; })), w, cx);
      });
    });
    if (!opened || !root) return false;
    window = *opened;
    if (!watching) return true;
    (void)app.update_window(*window, [&](zoda::AnyView, zoda::Window& w, zoda::App& a) {
      auto started = rizi_vivuz::watch::watch(*runtime, *root, w, a);
      if (started) watch = std::move(*started);
    });
    return watch.has_value();
  }
  void close(zoda::App& app) {
    watch.reset();
    root.reset();
    if (window) (void)app.update_window(*window, [](zoda::AnyView, zoda::Window& w, zoda::App&) { w.remove_window(); });
  }
  const void* generation(zoda::App& app) const {
    return root->read(app).application()->view.read(app).application_generation.get();
  }
};

zoda::Task<void> after(zoda::App& app, zoda::Duration wait, zoda::Callback<void(zoda::App&)> then) {
  return app.foreground_executor().spawn(
      [](zoda::AsyncApp cx, zoda::Duration d, zoda::Callback<void(zoda::App&)> f) -> zoda::Async<void> {
        zoda::Task<void> timer = cx.background_executor().timer(d);
        co_await timer;
        cx.update([&](zoda::App& a) { f(a); });
      }(app.to_async(), wait, std::move(then)));
}

// The polling task over a 100-file application for ten seconds: the processor time it adds to
// the same application shown without it, as a share of one core (and the whole process's).
void BM_WatchIdle100(benchmark::State& state) {
  BenchFolder folder;
  write_app(folder, 99, 64);
  auto ten_seconds = [&](bool watching) {
    Watched watched;
    std::optional<zoda::Task<void>> stop;
    return cpu_seconds_of([&](zoda::App& app, auto quit) {
      if (!watched.open(folder.path, app, watching)) {
        state.SkipWithError("the application did not load");
        app.quit();
        return;
      }
      stop = after(app, zoda::Duration::seconds(10), [&watched, quit](zoda::App& a) mutable {
        watched.close(a);
        quit(a);
      });
    });
  };
  for (auto _ : state) {
    const double shown = ten_seconds(false);
    const double watched = ten_seconds(true);
    state.counters["core_percent"] = (watched - shown) / 10.0 * 100.0;
    state.counters["process_percent"] = watched / 10.0 * 100.0;
    state.SetIterationTime(10.0);
  }
}
BENCHMARK(BM_WatchIdle100)->Iterations(bench_common::rounds(1))->UseManualTime()->Unit(benchmark::kSecond);

// A save to a 20-module application and the reload it causes, twenty times: the 95th
// percentile, beside the application's own reload time.
void BM_SaveToReload(benchmark::State& state) {
  BenchFolder folder;
  write_app(folder, 19, 2048);
  std::ifstream in(folder.path / "main.js");
  const std::string main_text((std::istreambuf_iterator<char>(in)), {});
  for (auto _ : state) {
    Watched watched;
    std::vector<double> latencies;
    std::vector<double> reloads;
    std::optional<zoda::Task<void>> driver;
    (void)cpu_seconds_of([&](zoda::App& app, auto quit) {
      if (!watched.open(folder.path, app)) {
        state.SkipWithError("the application did not load");
        app.quit();
        return;
      }
      driver = app.foreground_executor().spawn(
          [](zoda::AsyncApp cx, Watched* w, const BenchFolder* f, const std::string* main, std::vector<double>* out,
             std::vector<double>* own, decltype(quit) done) -> zoda::Async<void> {
            for (int save = 0; save < 20; ++save) {
              zoda::Task<void> settle = cx.background_executor().timer(zoda::Duration::milliseconds(300));
              co_await settle;
              const void* before = cx.update([&](zoda::App& a) { return w->generation(a); });
              auto saved = std::chrono::steady_clock::now();
              f->write("main.js", std::string(static_cast<size_t>(save + 1), '\n') + *main);
              for (;;) {
                zoda::Task<void> tick = cx.background_executor().timer(zoda::Duration::milliseconds(2));
                co_await tick;
                bool changed = cx.update([&](zoda::App& a) { return w->generation(a) != before; });
                if (changed) break;
              }
              out->push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - saved).count());
            }
            // The application's own reload, on demand.
            for (int i = 0; i < 10; ++i) {
              cx.update([&](zoda::App& a) {
                (void)a.update_window(*w->window, [&](zoda::AnyView, zoda::Window& win, zoda::App& inner) {
                  auto start = std::chrono::steady_clock::now();
                  (void)rizi_vivuz::watch::reload_now(*w->runtime, *w->root, win, inner);
                  own->push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
                });
              });
            }
            cx.update([&](zoda::App& a) {
              w->close(a);
              done(a);
            });
          }(app.to_async(), &watched, &folder, &main_text, &latencies, &reloads, quit));
    });
    if (latencies.empty() || reloads.empty()) continue;
    std::sort(latencies.begin(), latencies.end());
    std::sort(reloads.begin(), reloads.end());
    state.counters["p95_ms"] = latencies[latencies.size() * 95 / 100];
    state.counters["median_ms"] = latencies[latencies.size() / 2];
    state.counters["own_reload_ms"] = reloads[reloads.size() / 2];
    state.SetIterationTime(latencies[latencies.size() * 95 / 100] / 1000.0);
  }
}
BENCHMARK(BM_SaveToReload)->Iterations(bench_common::rounds(1))->UseManualTime()->Unit(benchmark::kMillisecond);

// 200 modules, about 1 MiB of JavaScript.
const BenchFolder& big_app() {
  static BenchFolder folder = [] {
    BenchFolder f;
    write_app(f, 200, 5200);
    return f;
  }();
  return folder;
}

void BM_CheckApp200(benchmark::State& state) {
  const BenchFolder& folder = big_app();
  zoda_test::app::TestApp t;
  auto window = t.open_window<Blank>([](zoda::Window&, zoda::App& app) {
    return app.new_entity<Blank>([](zoda::Context<Blank>&) { return Blank{}; });
  });
  auto rt = *qjs::ShellRuntime::new_isolated_with_components_and_dependency_store({}, {});
  for (auto _ : state) {
    t.update([&](zoda::App& app) {
      app.update_window(window, [&](zoda::AnyView, zoda::Window& win, zoda::App& inner) {
        auto text = qjs::check(*rt, folder.path, win, inner);
        if (!text) state.SkipWithError(text.error().detailed().c_str());
      });
    });
    state.PauseTiming();
    t.run_until_parked();
    JS_RunGC(rt->engine());
    state.ResumeTiming();
  }
  rt = {};
  t.dispatcher().shutdown();
}
BENCHMARK(BM_CheckApp200)->Unit(benchmark::kMillisecond);

// `mirvo-app check` of the same application as a process, from its start to its exit, without a
// display (it starts neither X11 nor EGL), on the cores this benchmark is given.
void BM_CheckProcess200(benchmark::State& state) {
  const std::string app = MIRVO_APP_PATH;
  if (app.empty() || !fs::exists(app)) return state.SkipWithError("mirvo-app is not built in this tree");
  const BenchFolder& folder = big_app();
  BenchFolder home;
  support::process::Options options;
  options.inherit_env = false;
  options.env = {{"HOME", home.path.string()}, {"XDG_DATA_HOME", (home.path / "data").string()},
                 {"XDG_CONFIG_HOME", (home.path / "config").string()}, {"XDG_RUNTIME_DIR", home.path.string()},
                 {"PATH", "/usr/bin:/bin"}};
  for (auto _ : state) {
    auto ran = support::process::run({app, "check", folder.path.string()}, options, size_t(1) << 20);
    if (!ran || !ran->exit.success()) state.SkipWithError("the check did not pass");
  }
}
BENCHMARK(BM_CheckProcess200)->Unit(benchmark::kMillisecond)->UseRealTime();

JSModuleDef* bare_loader(JSContext* ctx, const char* name, void*) {
  std::ifstream in(name);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  JSValue compiled = JS_Eval(ctx, text.data(), text.size(), name, JS_EVAL_TYPE_MODULE | JS_EVAL_FLAG_COMPILE_ONLY);
  if (JS_IsException(compiled)) return nullptr;
  auto* def = static_cast<JSModuleDef*>(JS_VALUE_GET_PTR(compiled));
  JS_FreeValue(ctx, compiled);
  return def;
}

char* bare_normalize(JSContext* ctx, const char* base, const char* name, void*) {
  std::string resolved = name;
  if (resolved.starts_with("./")) resolved = fs::path(base).parent_path() / resolved.substr(2);
  return js_strdup(ctx, resolved.c_str());
}

// The floor: the same modules compiled and evaluated by a bare engine with a trivial loader (the
// view's import of `zoda` left out, as nothing provides it there).
void BM_BareEval200(benchmark::State& state) {
  const BenchFolder& folder = big_app();
  std::string main;
  for (int i = 0; i < 200; ++i)
    main += "import { name" + std::to_string(i) + " } from './lib/m" + std::to_string(i) + ".js';\n";
  main += "globalThis.first = name0;\n";
  const std::string main_name = (folder.path / "bare_main.js").string();
  for (auto _ : state) {
    JSRuntime* rt = JS_NewRuntime();
    JS_SetModuleLoaderFunc(rt, bare_normalize, bare_loader, nullptr);
    JSContext* ctx = JS_NewContext(rt);
    JSValue r = JS_Eval(ctx, main.data(), main.size(), main_name.c_str(), JS_EVAL_TYPE_MODULE);
    if (JS_IsException(r)) state.SkipWithError("the bare evaluation threw");
    JS_FreeValue(ctx, r);
    JSContext* job = nullptr;
    while (JS_ExecutePendingJob(rt, &job) > 0) {
    }
    JS_FreeContext(ctx);
    JS_FreeRuntime(rt);
  }
}
BENCHMARK(BM_BareEval200)->Unit(benchmark::kMillisecond);

}  // namespace
