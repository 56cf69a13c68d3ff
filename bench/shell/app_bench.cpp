// Applications: loading a trivial one end to end, draining promise jobs against a bare engine
// loop, registering a task among 10,000, and the frame of a clean script view against the
// materializer port alone.
#include <benchmark/benchmark.h>

#include <quickjs.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/shell/blank_view.h"
#include "kit/shell/app/application.h"
#include "kit/shell/engine/quickjs/application_context.h"
#include "kit/shell/engine/quickjs/sandbox.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/policy/policy.h"
#include "kit/shell/scheduler/drain.h"
#include "kit/shell/scheduler/task.h"
#include "kit/shell/scope/scope.h"
#include "kit/shell/view/script_view.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/div_element.h"
#include "zoda_test/app.h"

namespace {

namespace qjs = rizi_vivuz::engine::quickjs;
namespace scope = rizi_vivuz::scope;
namespace sch = qjs::scheduler;
using rizi_vivuz::view::ScriptView;

// With `n` set to 1 by `init`, `render` gives one padded div holding the text "hello 1".
constexpr const char* trivial_app =
    "import { View, div } from 'zoda';\n"
    "export default class extends View {\n"
    "  init() { this.n = 1; }\n"
    "  render(cx) { return div().p(4).child('hello ' + this.n); }\n"
    "}\n";

// Owns a temporary directory for as long as a benchmark runs; the destructor deletes it with
// everything inside, so `path` is good only while the object lives.
struct AppFolder {
  std::filesystem::path path;
  AppFolder() {
    // `mkdtemp` writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/shell-bench-XXXXXX";
    path = mkdtemp(pattern);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // `load_app` can read the file.
    std::ofstream(path / "main.js") << trivial_app;
  }
  ~AppFolder() { std::filesystem::remove_all(path); }
};

using shell_bench::Blank;

// Counts the whole engine runtime and not one application, so the caller takes the difference of
// two readings.
size_t engine_bytes(const qjs::ShellRuntime& rt) {
  JSMemoryUsage usage;
  JS_ComputeMemoryUsage(rt.engine(), &usage);
  return static_cast<size_t>(usage.malloc_size);
}

// A fresh context with the prelude, the entry module, construct, init and the first render.
void BM_LoadTrivialApp(benchmark::State& state) {
  AppFolder folder;
  zoda_test::app::TestApp t;
  auto window = t.open_window<Blank>([](zoda::Window&, zoda::App& app) {
    return app.new_entity<Blank>([](zoda::Context<Blank>&) { return Blank{}; });
  });
  // One runtime serves all iterations: the time is that of a load into a running engine, without
  // the cost of creating it.
  auto rt = *qjs::ShellRuntime::new_isolated_with_components_and_dependency_store({}, {});
  size_t bytes = 0;
  size_t loads = 0;
  for (auto _ : state) {
    t.update([&](zoda::App& app) {
      app.update_window(window, [&](zoda::AnyView, zoda::Window& win, zoda::App& inner) {
        auto frame = scope::push(&win, &inner, scope::Phase::Event, std::nullopt, rt.downgrade(),
                                 rizi_vivuz::policy::default_policy(), {});
        size_t before = engine_bytes(*rt);
        auto type = qjs::load_app(*rt, folder.path, "main.js");
        auto object = qjs::construct(*rt, *type);
        (void)qjs::initialize(*rt, *object);
        auto snapshot = qjs::build_snapshot(rt, *object, std::nullopt, rizi_vivuz::policy::default_policy(), win, inner);
        if (!snapshot) state.SkipWithError(snapshot.error().message().c_str());
        // Read while `type`, `object` and `snapshot` are still alive, so the growth includes what
        // a loaded application keeps.
        bytes += engine_bytes(*rt) - before;
        ++loads;
        state.PauseTiming();
        // The teardown is untimed. This call reads the generation out of `type`, so it must come
        // before `type` is overwritten below.
        qjs::release_application_generation_without_context(*rt, type->application_generation);
        // Assigning an error destroys the value each result held, in the reverse order of their
        // creation. This precedes the collection, which could not free what they still referred
        // to.
        snapshot = std::unexpected(support::Error("released"));
        object = std::unexpected(support::Error("released"));
        type = std::unexpected(support::Error("released"));
        // Collects the reference cycles that counting alone leaves behind, so the next iteration's
        // `before` doesn't start with this load's garbage.
        JS_RunGC(rt->engine());
        state.ResumeTiming();
      });
    });
  }
  // The mean per load; with no loads the divisor becomes 1 and the counter reads 0.
  state.counters["engine_bytes"] = static_cast<double>(bytes) / static_cast<double>(loads ? loads : 1);
  rt = {};
  t.dispatcher().shutdown();
}
BENCHMARK(BM_LoadTrivialApp)->Unit(benchmark::kMillisecond);

// Each promise is already resolved, so `then` queues its job at once. The callback returns a plain
// number and nothing waits on the result, so a run leaves exactly 100,000 jobs.
constexpr const char* queue_100k = "for (let i = 0; i < 100000; i++) Promise.resolve(i).then((v) => v);";

// The floor: a bare engine running 100,000 queued jobs.
void BM_BareDrain100k(benchmark::State& state) {
  JSRuntime* rt = JS_NewRuntime();
  JSContext* ctx = JS_NewContext(rt);
  for (auto _ : state) {
    state.PauseTiming();
    // Evaluating the script queues the jobs without running them, so the untimed part ends with
    // the queue full.
    JSValue r = JS_Eval(ctx, queue_100k, std::strlen(queue_100k), "<bench>", JS_EVAL_TYPE_GLOBAL);
    JS_FreeValue(ctx, r);
    state.ResumeTiming();
    JSContext* job = nullptr;
    // The result is positive for a job that ran, 0 for an empty queue and negative for a job that
    // threw; the last two both end the loop.
    while (JS_ExecutePendingJob(rt, &job) > 0) {
    }
  }
  JS_FreeContext(ctx);
  JS_FreeRuntime(rt);
}
BENCHMARK(BM_BareDrain100k)->Unit(benchmark::kMillisecond);

// The shell's ordinary drain of the same jobs, inside a task frame of a window.
void BM_DrainJobs100k(benchmark::State& state) {
  zoda_test::app::TestApp t;
  auto window = t.open_window<Blank>([](zoda::Window&, zoda::App& app) {
    return app.new_entity<Blank>([](zoda::Context<Blank>&) { return Blank{}; });
  });
  auto rt = *qjs::ShellRuntime::new_isolated_with_components_and_dependency_store({}, {});
  // Compared again after the loop: an interrupted drain would leave jobs undone and make the
  // figure too low.
  uint64_t interrupts = rt->watchdog().interrupts;
  for (auto _ : state) {
    state.PauseTiming();
    (void)rt->with_js([&](JSContext* ctx) -> qjs::EngineResult<void> {
      JSValue r = JS_Eval(ctx, queue_100k, std::strlen(queue_100k), "<bench>", JS_EVAL_TYPE_GLOBAL);
      JS_FreeValue(ctx, r);
      return {};
    });
    state.ResumeTiming();
    // The timed part also holds the app update, the window update and the frame's push, once per
    // 100,000 jobs.
    t.update([&](zoda::App& app) {
      app.update_window(window, [&](zoda::AnyView, zoda::Window& win, zoda::App& inner) {
        auto frame = scope::push(&win, &inner, scope::Phase::Task, std::nullopt, rt.downgrade(),
                                 rizi_vivuz::policy::default_policy(), {});
        sch::drain_runtime_jobs(*rt, win, inner);
      });
    });
  }
  if (rt->watchdog().interrupts != interrupts) state.SkipWithError("the watchdog stopped a job");
  rt = {};
  t.dispatcher().shutdown();
}
BENCHMARK(BM_DrainJobs100k)->Unit(benchmark::kMillisecond);

// One registration and its finish while 10 runtimes hold 1,000 tasks each.
void BM_TryRegister(benchmark::State& state) {
  // Ten distinct addresses used as runtime keys. No runtime lives behind them, so a key may be
  // compared but never followed.
  static char runtimes[10];
  std::vector<sch::TaskRef> held;
  auto task_of = [](const char* key) {
    sch::TaskState task = sch::TaskState::make("cx.spawn(fn)", std::nullopt, qjs::Kept());
    task.runtime_key = reinterpret_cast<const qjs::ShellRuntime*>(key);
    return task;
  };
  for (char& key : runtimes)
    for (int i = 0; i < 1000; ++i) held.push_back(*sch::try_register(task_of(&key)));
  for (auto _ : state) {
    // This key already has 1,000 tasks, so the new one is its 1,001st and the 10,001st overall.
    auto task = sch::try_register(task_of(&runtimes[3]));
    benchmark::DoNotOptimize(task);
    // Finishing inside the loop keeps the population the same for the next iteration.
    if (task) sch::finish(*task);
  }
  // The registry outlives this function, and the library may call it several times to settle the
  // iteration count; tasks left behind would add to the next call's 10,000.
  for (const auto& task : held) sch::finish(task);
}
BENCHMARK(BM_TryRegister)->Unit(benchmark::kMicrosecond);

// ---- a clean view's frame

zoda::AnyElement empty_snapshot(const qjs::Snapshot&, zoda::Hsla, zoda::Window&, zoda::App&) {
  return zoda::element::into_any_element(zoda::div());
}

// The materializer port's own share: a root view that asks the port for an element every frame.
struct PortOnly {
  // Borrowed from `kept` in `frames`, and read without a null check whenever the view draws.
  const qjs::Snapshot* snapshot = nullptr;
  zoda::AnyElement render(zoda::Window& window, zoda::Context<PortOnly>& cx) {
    return rizi_vivuz::view::materialize_port()(*snapshot, zoda::Hsla{}, window, cx.app());
  }
};

// `child` must be set before the first draw, since `render` dereferences it unchecked. It wraps a
// copy, so the stored view remains for the next frame.
struct Root {
  std::optional<zoda::AnyView> child;
  zoda::AnyElement render(zoda::Window&, zoda::Context<Root>&) {
    return zoda::element::into_any_element(zoda::AnyView(*child).into_element());
  }
};

// Both variants share the folder, runtime, snapshot build and window, and differ in the root's
// child: a `ScriptView` or a `PortOnly`. The gap between their times is therefore the script
// view's own share.
void frames(benchmark::State& state, bool script_view) {
  AppFolder folder;
  zoda_test::app::TestApp t;
  // The port is process-wide, so the previous function is kept and put back at the end for
  // whatever runs next.
  rizi_vivuz::view::MaterializeSnapshot saved = std::exchange(rizi_vivuz::view::materialize_port(), &empty_snapshot);
  auto rt = *qjs::ShellRuntime::new_isolated_with_components_and_dependency_store({}, {});
  std::optional<zoda::Entity<ScriptView>> view;
  std::optional<qjs::Snapshot> kept;
  auto window = t.open_window<Root>([&](zoda::Window& win, zoda::App& app) {
    auto frame = scope::push(&win, &app, scope::Phase::Event, std::nullopt, rt.downgrade(),
                             rizi_vivuz::policy::default_policy(), {});
    auto type = qjs::load_app(*rt, folder.path, "main.js");
    auto object = qjs::construct(*rt, *type);
    // Built before the script branch moves `object` away, and stored outside the callback because
    // `PortOnly` keeps a pointer to it.
    kept = *qjs::build_snapshot(rt, *object, std::nullopt, rizi_vivuz::policy::default_policy(), win, app);
    zoda::AnyView child = script_view
                              ? zoda::AnyView(*(view = app.new_entity<ScriptView>([&](auto&) {
                                  return ScriptView::make(rt, std::move(*object), rizi_vivuz::policy::default_policy());
                                })))
                              : zoda::AnyView(app.new_entity<PortOnly>([&](auto&) { return PortOnly{&*kept}; }));
    return app.new_entity<Root>([&](auto&) { return Root{std::move(child)}; });
  });
  auto draw = [&] {
    t.update([&](zoda::App& app) {
      app.update_window(window, [](zoda::AnyView root, zoda::Window& win, zoda::App& inner) {
        inner.notify(root.entity_id());
        win.draw(inner).clear(inner);
      });
    });
  };
  draw();  // the first frame builds the view's snapshot
  // Taken after the first draw, whose render would otherwise count against the clean frames.
  uint64_t renders = rt->metrics().script_renders;
  for (auto _ : state) {
    // `view` is set in the script variant alone, so the port variant skips this update.
    if (view) t.update([&](zoda::App& app) { app.notify(view->entity_id()); });
    draw();
  }
  if (rt->metrics().script_renders != renders) state.SkipWithError("a clean frame entered the script");
  state.counters["script_renders"] = static_cast<double>(rt->metrics().script_renders - renders);
  // Drops the local handle; the window's root still holds the child until the window is removed
  // below.
  view.reset();
  kept.reset();
  t.update([&](zoda::App& app) {
    app.update_window(window, [](zoda::AnyView, zoda::Window& win, zoda::App&) { win.remove_window(); });
  });
  rt = {};
  t.dispatcher().shutdown();
  rizi_vivuz::view::materialize_port() = saved;
}

void BM_CleanViewFrame(benchmark::State& state) { frames(state, true); }
void BM_MaterializerPortFrame(benchmark::State& state) { frames(state, false); }
BENCHMARK(BM_CleanViewFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MaterializerPortFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
