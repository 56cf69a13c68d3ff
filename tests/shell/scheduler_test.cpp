// Script tasks on the virtual clock: sleeps, spawned bodies and timers with their refusals and
// the limits per application and per runtime; the background operation kinds driven with fake work; the shell's
// bounded pool of threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>

#include "kit/shell/clock.h"
#include "kit/shell/engine/quickjs/context_object.h"
#include "kit/shell/host_modules/host_value.h"
#include "kit/shell/scheduler/background.h"
#include "kit/shell/scheduler/drain.h"
#include "kit/shell/scheduler/pool.h"
#include "kit/shell/scheduler/task.h"
#include "kit/shell/scheduler/turns.h"
#include "kit/shell/view/script_view.h"
#include "shell_fixture.h"
#include "support/log.h"

namespace {

using namespace shell_test;
namespace sch = qjs::scheduler;
using zoda::Duration;

// ---- fake work for the background kinds

// `__fake_blocking(text)`: work on the pool that answers `text`; "fail:..." answers an error.
JSValue fake_blocking(JSContext* ctx, JSValueConst, int, JSValueConst* argv) {
  const char* s = JS_ToCString(ctx, argv[0]);
  std::string text = s ? s : "";
  JS_FreeCString(ctx, s);
  return sch::blocking<std::string>(
      ctx, "fake.blocking()",
      [text]() -> sch::Outcome<std::string> {
        if (text.starts_with("fail:")) return std::unexpected(text.substr(5));
        return text;
      },
      [](JSContext* c, std::string v) -> qjs::EngineResult<JSValue> { return JS_NewString(c, v.c_str()); });
}

// `__fake_cancellable()`: work that reports whether it saw its cancellation flag.
std::shared_ptr<std::atomic<bool>> g_cancel_flag;
JSValue fake_cancellable(JSContext* ctx, JSValueConst, int, JSValueConst*) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  g_cancel_flag = flag;
  return sch::blocking_cancellable<bool>(
      ctx, "fake.cancellable()", [flag] { flag->store(true); }, [flag]() -> sch::Outcome<bool> { return flag->load(); },
      [](JSContext* c, bool v) -> qjs::EngineResult<JSValue> { return JS_NewBool(c, v); });
}

// `__fake_actor()`: an actor operation whose completion the test holds.
std::optional<sch::ActorCompletion<std::string>> g_actor;
JSValue fake_actor(JSContext* ctx, JSValueConst, int, JSValueConst*) {
  auto [promise, completion] = sch::actor_blocking<std::string>(
      ctx, "fake.read()", [](JSContext* c, std::string v) -> qjs::EngineResult<JSValue> { return JS_NewString(c, v.c_str()); });
  g_actor = std::move(completion);
  return promise;
}

// `__fake_await()`: a host future the test settles through a one-shot channel; `g_host_work`
// lives as long as the future does.
std::optional<zoda::oneshot::Sender<sch::HostOutcome>> g_host;
std::weak_ptr<int> g_host_work;
zoda::Async<sch::HostOutcome> host_future(zoda::oneshot::Receiver<sch::HostOutcome> in, std::shared_ptr<int> work) {
  std::optional<sch::HostOutcome> v = co_await in;
  (void)work;
  if (!v) co_return std::unexpected(std::string("gone"));
  co_return std::move(*v);
}
JSValue fake_await(JSContext* ctx, JSValueConst, int, JSValueConst*) {
  auto channel = zoda::oneshot::channel<sch::HostOutcome>();
  g_host.emplace(std::move(channel.first));
  auto work = std::make_shared<int>(0);
  g_host_work = work;
  return sch::awaiting(ctx, "a HostModule's async function", host_future(std::move(channel.second), std::move(work)));
}

// `__fake_deferred()`: a promise of the native's own with its completion kept by the test.
std::optional<sch::DeferredCompletion> g_deferred;
JSValue fake_deferred(JSContext* ctx, JSValueConst, int, JSValueConst*) {
  JSValue settlers[2];
  JSValue promise = JS_NewPromiseCapability(ctx, settlers);
  auto completion = sch::deferred(ctx, "localStorage.flush()", settlers[0], settlers[1]);
  JS_FreeValue(ctx, settlers[0]);
  JS_FreeValue(ctx, settlers[1]);
  if (!completion) {
    JS_FreeValue(ctx, promise);
    return completion.error().throw_into(ctx);
  }
  g_deferred.emplace(std::move(*completion));
  return promise;
}

// `__burn(ms)`: a handler that takes `ms` of the virtual clock; `__now()`: the clock in ms.
zoda_test::TestDispatcher* g_clock = nullptr;
JSValue burn(JSContext* ctx, JSValueConst, int, JSValueConst* argv) {
  double ms = 0;
  JS_ToFloat64(ctx, &ms, argv[0]);
  g_clock->advance_clock(Duration::milliseconds(static_cast<int64_t>(ms)));
  return JS_UNDEFINED;
}
JSValue now_ms(JSContext* ctx, JSValueConst, int, JSValueConst*) {
  return JS_NewFloat64(ctx, static_cast<double>(g_clock->now().nanos / 1'000'000));
}

qjs::EngineResult<void> install_fakes(JSContext* ctx) {
  JSValue global = JS_GetGlobalObject(ctx);
  JS_SetPropertyStr(ctx, global, "__burn", JS_NewCFunction(ctx, &burn, "__burn", 1));
  JS_SetPropertyStr(ctx, global, "__now", JS_NewCFunction(ctx, &now_ms, "__now", 0));
  JS_SetPropertyStr(ctx, global, "__fake_blocking", JS_NewCFunction(ctx, &fake_blocking, "__fake_blocking", 1));
  JS_SetPropertyStr(ctx, global, "__fake_cancellable", JS_NewCFunction(ctx, &fake_cancellable, "__fake_cancellable", 0));
  JS_SetPropertyStr(ctx, global, "__fake_actor", JS_NewCFunction(ctx, &fake_actor, "__fake_actor", 0));
  JS_SetPropertyStr(ctx, global, "__fake_await", JS_NewCFunction(ctx, &fake_await, "__fake_await", 0));
  JS_SetPropertyStr(ctx, global, "__fake_deferred", JS_NewCFunction(ctx, &fake_deferred, "__fake_deferred", 0));
  JS_FreeValue(ctx, global);
  return {};
}


struct InstallFakes {
  InstallFakes() { qjs::ShellRuntime::add_globals_installer(&install_fakes); }
  ~InstallFakes() { qjs::ShellRuntime::remove_globals_installer(&install_fakes); }
};

zoda::Async<int> stalled_job(zoda::oneshot::Receiver<int> release) {
  std::optional<int> v = co_await release;
  co_return v.value_or(-1);
}

zoda::Async<int> job_marking_its_end(zoda::oneshot::Receiver<int> release, std::shared_ptr<std::atomic<bool>> ended) {
  std::optional<int> v = co_await release;
  ended->store(true);
  co_return v.value_or(-1);
}

struct Scheduler : ::testing::Test {
  InstallFakes fakes;
  LogLines log;
  WindowApp w;
  zoda::Rc<qjs::ShellRuntime> rt = isolated_runtime();
  std::optional<scope::ViewHandle> view;

  ~Scheduler() override {
    g_actor.reset();
    g_host.reset();
    g_deferred.reset();
    g_cancel_flag.reset();
    view.reset();
    rt = {};
    w.t.dispatcher().shutdown();
  }

  // Evaluates `source` in a task frame of the window (owned by `view` when set), then drains.
  std::string run(std::string_view source, qjs::ShellRuntime* in = nullptr, bool park = true) {
    qjs::ShellRuntime& runtime = in ? *in : *rt;
    std::string out;
    w.in_window([&](zoda::Window& window, zoda::App& app) {
      auto frame = scope::push(&window, &app, scope::Phase::Task, view, runtime.weak_self(),
                               rizi_vivuz::policy::default_policy(), {});
      auto r = eval_json(runtime, source);
      out = r ? *r : "error: " + r.error();
      sch::drain_runtime_jobs(runtime, window, app);
    });
    if (park) w.t.run_until_parked();  // what the call spawned starts now, before the clock moves
    return out;
  }
  // The same in a task frame of another application of the runtime.
  std::string run_in(qjs::ApplicationContext* app, std::string_view source) {
    std::string out;
    w.in_window([&](zoda::Window& window, zoda::App& zapp) {
      auto frame = scope::push(&window, &zapp, scope::Phase::Task, std::nullopt, rt.downgrade(),
                               rizi_vivuz::policy::default_policy(), app->generation);
      auto r = eval_json(*rt, *app, source);
      out = r ? *r : "error: " + r.error();
    });
    w.t.run_until_parked();
    return out;
  }
  std::string read(std::string_view source) {
    auto r = eval_json(*rt, source);
    return r ? *r : "error: " + r.error();
  }
  void make_view() {
    w.t.update([&](zoda::App& app) {
      view = app.new_entity<rizi_vivuz::view::ScriptView>(
          [&](auto&) { return rizi_vivuz::view::ScriptView{rizi_vivuz::policy::default_policy(), rt.downgrade(), {}}; });
    });
  }
  void release_view() {
    view.reset();
    w.t.update([](zoda::App&) {});
    w.t.run_until_parked();
  }
  void advance(int64_t ms) { w.t.advance_clock(Duration::milliseconds(ms)); }
  // Jobs that hold every thread of the pool until released.
  std::vector<zoda::oneshot::Sender<int>> occupy_pool(size_t count = sch::pool::thread_limit) {
    std::vector<zoda::oneshot::Sender<int>> releases;
    w.t.update([&](zoda::App& app) {
      const zoda::ForegroundExecutor& fg = app.foreground_executor();
      for (size_t i = 0; i < count; ++i) {
        auto channel = zoda::oneshot::channel<int>();
        releases.push_back(std::move(channel.first));
        fg.spawn([&fg, rx = std::move(channel.second)]() mutable -> zoda::Async<void> {
            std::optional<int> v = co_await sch::pool::run(fg, stalled_job(std::move(rx)));
            (void)v;
          }).detach();
      }
    });
    w.t.run_until_parked();
    return releases;
  }
};

TEST_F(Scheduler, AZeroTimerFiresOnceAfterTheCallThatSetItReturned) {
  EXPECT_EQ(run("globalThis.log = []; const h = __timer_after(0, () => log.push('tick')); log.push('set'); "
                "globalThis.h = h; [log.length, h.is_done()]"),
            "[1,false]");
  advance(0);
  EXPECT_EQ(read("[log, h.is_done()]"), R"([["set","tick"],true])");
  advance(1000);
  EXPECT_EQ(read("log.length"), "2");
}

TEST_F(Scheduler, DurationsRefusedAndAccepted) {
  struct Case {
    const char* call;
    const char* thrown;
  };
  const Case cases[] = {
      {"__timer_after(-1, () => {})", "TypeError: cx.timer.after(ms, fn) expects a non-negative number of milliseconds, got -1"},
      {"__sleep(NaN)", "TypeError: cx.sleep(ms) expects a non-negative number of milliseconds, got NaN"},
      {"__timer_every(-0.5, () => {})", "TypeError: cx.timer.every(ms, fn) expects a non-negative number of milliseconds, got -0.5"},
      {"__sleep(-Infinity)", "TypeError: cx.sleep(ms) expects a non-negative number of milliseconds, got -inf"},
      {"__timer_after(1e30, () => {})", "RangeError: cx.timer.after(ms, fn) milliseconds are outside the supported duration range"},
      {"__timer_after(-0, () => {}).is_done()", ""},
      {"__spawn(() => 1, { owner: 3 })", "TypeError: opts.owner must be a view instance, or null for a task that outlives every view"},
      {"__spawn(() => 1, { owner: {} })",
       "TypeError: opts.owner must be the view that is running, or null; a task cannot yet be owned by another view"},
  };
  for (const Case& c : cases) {
    std::string source = std::string("try { ") + c.call + "; '' } catch (e) { `${e.name}: ${e.message}` }";
    EXPECT_EQ(run(source), "\"" + std::string(c.thrown) + "\"") << c.call;
  }
}

TEST_F(Scheduler, SleepsNeedALiveHostCall) {
  auto r = eval_json(*rt, "try { __sleep(1); 'no' } catch (e) { e.message }");
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(r->find("cx.sleep(ms) was called with no host call in progress.") != std::string::npos) << *r;
  EXPECT_EQ(run("globalThis.slept = false; __sleep(50).then(() => { slept = true; }); 0"), "0");
  advance(49);
  EXPECT_EQ(read("slept"), "false");
  advance(1);
  EXPECT_EQ(read("slept"), "true");
}

TEST_F(Scheduler, SpawnedBodiesFinishAndLogTheirFailures) {
  EXPECT_EQ(run("[__spawn(() => 1).is_done(), __spawn(() => { throw new Error('boom') }).is_done()]"), "[true,true]");
  EXPECT_TRUE(log.contains("error in zoda.spawn: boom"));
  EXPECT_EQ(run("globalThis.fail = null; globalThis.k = __spawn(() => new Promise((_, reject) => { fail = reject; })); "
                "k.is_done()"),
            "false");
  EXPECT_EQ(run("k.cancel(); k.cancel(); fail(new Error('late')); k.is_done()"), "true");
  EXPECT_FALSE(log.contains("unhandled rejection in zoda.spawn"));
  EXPECT_EQ(run("__spawn(() => Promise.reject({ a: 1 })); 0"), "0");
  EXPECT_TRUE(log.contains("unhandled rejection in zoda.spawn: {\"a\":1}"));
}

// A spawn whose context object cannot be made throws and leaves no task behind: more failures
// than the runtime's task limit, and a plain spawn still runs.
TEST_F(Scheduler, FailedSpawnsLeaveNoTaskBehind) {
  EXPECT_EQ(run("globalThis.members = __zoda.__context_members;"
                "__zoda.__context_members = () => { throw new Error('no members'); };"
                "let refused = 0;"
                "for (let i = 0; i < 1030; i++) { try { __spawn(() => {}); } catch (e) { refused++; } }"
                "__zoda.__context_members = members; refused"),
            "1030");
  EXPECT_EQ(sch::outstanding_for(rt.get()), 0u);
  EXPECT_EQ(run("globalThis.ran = false; __spawn(() => { ran = true; }).is_done() && ran"), "true");
}

TEST_F(Scheduler, ARepeatingTimerTicksUntilCancelledAndAThrowingHandlerKeepsIt) {
  EXPECT_EQ(run("globalThis.n = 0; globalThis.e = __timer_every(100, () => { n++; throw new Error('tick failed'); }); 0"),
            "0");
  advance(350);
  EXPECT_EQ(read("n"), "3");
  EXPECT_TRUE(log.contains("error in script task: tick failed"));
  run("e.cancel()");
  advance(500);
  EXPECT_EQ(read("[n, e.is_done()]"), "[3,true]");
}

TEST_F(Scheduler, ASlowRepeatingHandlerDelaysTheNextTickInsteadOfOverlapping) {
  g_clock = &w.t.dispatcher();
  ManualClock clock;  // the watchdog does not see the burnt time
  sch::forget_task_time();
  EXPECT_EQ(run("globalThis.starts = []; globalThis.e = __timer_every(100, () => { starts.push(__now()); __burn(300); }); 0"),
            "0");
  for (int i = 0; i < 40; ++i) advance(100);
  run("e.cancel()");
  // Each tick starts at least the interval after the last one ended (later still, as the window
  // takes its share of a thread kept this busy), always as long after it.
  auto gaps = read("starts.map((t, i, a) => i ? t - a[i - 1] : 0).slice(1)");
  EXPECT_EQ(read("starts.length >= 3 && starts.slice(1).every((t, i) => t - starts[i] >= 400 && "
                 "t - starts[i] == starts[1] - starts[0])"),
            "true")
      << gaps;
  sch::forget_task_time();
  g_clock = nullptr;
}

// A timer that keeps the thread busy within its budget (1 ms apart, 40 ms a tick) gets about a
// third of the thread: after each tick the window has twice its time before the next. A timer
// that takes little is not held back.
TEST_F(Scheduler, BusyTicksLeaveTheWindowTwoThirdsOfTheThread) {
  g_clock = &w.t.dispatcher();
  sch::forget_task_time();
  EXPECT_EQ(run("globalThis.starts = []; globalThis.e = __timer_every(1, () => { starts.push(__now()); __burn(40); }); 0"),
            "0");
  for (int i = 0; i < 100; ++i) advance(10);
  run("e.cancel()");
  const std::string gaps = read("starts.map((t, i, a) => i ? t - a[i - 1] : 0).slice(1)");
  EXPECT_EQ(read("starts.length >= 8 && starts.slice(1).every((t, i) => t - starts[i] >= 110 && t - starts[i] <= 125)"),
            "true")
      << gaps;
  sch::forget_task_time();
  EXPECT_EQ(run("globalThis.n = 0; globalThis.e = __timer_every(10, () => { n++; }); 0"), "0");
  advance(1000);
  run("e.cancel()");
  EXPECT_EQ(read("n"), "100");
  sch::forget_task_time();
  g_clock = nullptr;
}

TEST_F(Scheduler, ARepeatingTimerTheWatchdogStoppedEnds) {
  ManualClock clock;
  ManualClock::step = Duration::milliseconds(1);  // every read of the shell's clock moves it on
  EXPECT_EQ(run("globalThis.n = 0; globalThis.e = __timer_every(10, () => { n++; for (;;) {} }); 0"), "0");
  advance(100);
  ManualClock::step = Duration{0};
  EXPECT_EQ(read("[n, e.is_done()]"), "[1,true]");
  EXPECT_TRUE(log.contains("interrupted"));
}

TEST_F(Scheduler, AZeroIntervalTimerYieldsBetweenTicks) {
  // A foreground task queued after the timer still gets to run between its ticks.
  EXPECT_EQ(run("globalThis.n = 0; globalThis.e = __timer_every(0, () => { n++; }); 0", nullptr, false), "0");
  bool ran = false;
  int seen = -1;
  w.t.update([&](zoda::App& app) {
    app.foreground_executor()
        .spawn([&]() -> zoda::Async<void> {
          ran = true;
          seen = std::stoi(read("n"));
          co_return;
        })
        .detach();
  });
  for (int i = 0; i < 50 && !ran; ++i) w.t.dispatcher().tick();
  EXPECT_TRUE(ran);
  EXPECT_LT(seen, 5);
  run("e.cancel()", nullptr, false);
  w.t.run_until_parked();
}

// The applications of a window share its runtime: one holding its 1,024 tasks is refused, every
// other still starts one.
TEST_F(Scheduler, TheTaskAllowanceCountsPerApplication) {
  auto one = *rt->new_application_generation();
  auto two = *rt->new_application_generation();
  qjs::ApplicationContext* first = *rt->new_application_context(one);
  qjs::ApplicationContext* second = *rt->new_application_context(two);
  const char* spawn_all = "globalThis.hs = []; for (let i = 0; i < 1024; i++) hs.push(__spawn(() => new Promise(() => {}))); 0";
  const char* one_more = "try { __spawn(() => new Promise(() => {})); 'accepted' } catch (e) { `${e.name}: ${e.message}` }";
  EXPECT_EQ(run_in(first, spawn_all), "0");
  EXPECT_EQ(sch::outstanding_for(*first), 1024u);
  EXPECT_EQ(run_in(first, one_more),
            "\"RangeError: cx.spawn(fn) exceeded the limit of 1024 outstanding host tasks per application\"");
  // Another application of the same runtime, and the runtime's own context, are served.
  EXPECT_EQ(run_in(second, one_more), "\"accepted\"");
  EXPECT_EQ(run(one_more), "\"accepted\"");
  EXPECT_EQ(sch::outstanding_for(*second), 1u);
  EXPECT_EQ(sch::outstanding_for(rt.get()), 1026u);
  // One of the 1,024 ends: the next is accepted.
  EXPECT_EQ(run_in(first, "hs[0].cancel(); __spawn(() => new Promise(() => {})).is_done()"), "false");
  EXPECT_EQ(sch::outstanding_for(*first), 1024u);
  // A runtime of its own counts apart.
  auto other = isolated_runtime();
  EXPECT_EQ(run("__spawn(() => new Promise(() => {})).is_done()", other.get()), "false");
}

// Past the runtime's whole limit, only an application within its share starts another task.
TEST_F(Scheduler, PastTheRuntimesLimitOnlyAnApplicationWithinItsShareStartsATask) {
  auto holding = [&](size_t tasks) {
    qjs::ApplicationContext* app = *rt->new_application_context(*rt->new_application_generation());
    EXPECT_EQ(run_in(app, "for (let i = 0; i < " + std::to_string(tasks) + "; i++) __spawn(() => new Promise(() => {})); 0"),
              "0");
    return app;
  };
  // 63 applications at their allowance, one just under it and one modest: the runtime is full.
  for (int i = 0; i < 63; ++i) holding(sch::task_limit_per_application);
  qjs::ApplicationContext* large = holding(1010);
  holding(14);
  ASSERT_EQ(sch::outstanding_for(rt.get()), sch::task_limit_per_runtime);
  // 66 applications share it: 992 each. A newcomer is within its share, the large one is not.
  const std::string one_more = "try { __spawn(() => new Promise(() => {})); 'accepted' } catch (e) { e.message }";
  EXPECT_EQ(run_in(holding(0), one_more), "\"accepted\"");
  EXPECT_EQ(run_in(large, one_more),
            "\"cx.spawn(fn) exceeded this application's share (992) of the 65537 outstanding host tasks its runtime "
            "holds\"");
}

TEST_F(Scheduler, ATimerOwnedByAReleasedViewNeverFiresButAnUnownedOneDoes) {
  make_view();
  EXPECT_EQ(run("globalThis.log = []; __timer_after(10, () => log.push('owned')); "
                "__timer_after(10, () => log.push('free'), { owner: null }); 0"),
            "0");
  release_view();
  advance(20);
  EXPECT_EQ(read("log"), R"(["free"])");
  EXPECT_EQ(sch::outstanding_for(rt.get()), 0u);
}

TEST_F(Scheduler, BlockingWorkSettlesInItsWindowOrIsDropped) {
  EXPECT_EQ(run("globalThis.got = []; __fake_blocking('fine').then((v) => got.push(v)); "
                "__fake_blocking('fail:broken').catch((e) => got.push(e.message)); 0"),
            "0");
  w.t.run_until_parked();
  EXPECT_EQ(read("got"), R"(["fine","broken"])");
  make_view();
  EXPECT_EQ(run("__fake_blocking('late').then((v) => got.push(v)); 0", nullptr, false), "0");
  release_view();  // before the work ran
  w.t.run_until_parked();
  EXPECT_EQ(read("got.length"), "2");
  EXPECT_EQ(sch::outstanding_for(rt.get()), 0u);
}

TEST_F(Scheduler, CancellableWorkStopsWithinOneWatcherPeriodOfItsOwnerGoing) {
  // Sixteen stalled_job jobs hold the pool, so the work waits while its owner goes.
  std::vector<zoda::oneshot::Sender<int>> releases = occupy_pool();
  make_view();
  EXPECT_EQ(run("globalThis.settled = false; __fake_cancellable().then(() => { settled = true; }); 0"), "0");
  auto flag = g_cancel_flag;
  view.reset();
  w.t.update([](zoda::App&) {});
  advance(24);
  EXPECT_FALSE(flag->load());
  advance(1);
  EXPECT_TRUE(flag->load());
  for (auto& release : releases) std::move(release).send(0);
  w.t.run_until_parked();
  EXPECT_EQ(read("settled"), "false");
  EXPECT_EQ(sch::outstanding_for(rt.get()), 0u);
}

TEST_F(Scheduler, AnActorThatDropsItsCompletionRejects) {
  EXPECT_EQ(run("globalThis.out = []; __fake_actor().then((v) => out.push(v), (e) => out.push(e.message)); 0"), "0");
  std::move(*g_actor).settle(std::string("message"));
  g_actor.reset();
  advance(10);
  EXPECT_EQ(run("__fake_actor().then((v) => out.push(v), (e) => out.push(e.message)); 0"), "0");
  g_actor.reset();  // the actor stopped without answering
  advance(10);
  EXPECT_EQ(read("out"), R"(["message","actor stopped before completing the operation"])");
}

TEST_F(Scheduler, AnAwaitedHostCallSettlesUnlessCancelledAtTheSameMoment) {
  EXPECT_EQ(run("globalThis.got = []; __fake_await().then((v) => got.push(v)); 0"), "0");
  w.t.run_until_parked();
  std::move(*g_host).send(rizi_vivuz::host_modules::HostValue{std::string("answer")});
  g_host.reset();
  w.t.run_until_parked();
  EXPECT_EQ(read("got"), R"(["answer"])");
  // The result arrives and the task is cancelled before the completion runs.
  make_view();
  EXPECT_EQ(run("__fake_await().then((v) => got.push(v)); 0"), "0");
  w.t.run_until_parked();
  std::move(*g_host).send(rizi_vivuz::host_modules::HostValue{std::string("late")});
  g_host.reset();
  sch::cancel_owner(rt.get(), view->entity_id());
  w.t.run_until_parked();
  EXPECT_EQ(read("got.length"), "1");
  EXPECT_EQ(sch::outstanding_for(rt.get()), 0u);
}

// Waiting for a host's work holds no thread: with every thread of the pool busy the call still
// settles. A cancelled call drops its unfinished work (a copy that goes leaves no wait behind).
TEST_F(Scheduler, AnAwaitedHostCallHoldsNoPoolThreadAndACancelledOneDropsItsWork) {
  std::vector<zoda::oneshot::Sender<int>> releases = occupy_pool();
  EXPECT_EQ(run("globalThis.got = []; __fake_await().then((v) => got.push(v)); 0"), "0");
  std::move(*g_host).send(rizi_vivuz::host_modules::HostValue{std::string("answer")});
  g_host.reset();
  w.t.run_until_parked();
  EXPECT_EQ(read("got"), R"(["answer"])");

  make_view();
  EXPECT_EQ(run("__fake_await().then((v) => got.push(v), (e) => got.push(String(e))); 0"), "0");
  ASSERT_FALSE(g_host_work.expired());
  sch::cancel_owner(rt.get(), view->entity_id());
  w.t.run_until_parked();
  EXPECT_TRUE(g_host_work.expired()) << "the cancelled call's work is dropped";
  EXPECT_EQ(read("got.length"), "1") << "and its promise is left unsettled";
  EXPECT_EQ(sch::outstanding_for(rt.get()), 0u);
  for (size_t i = 0; i < releases.size(); ++i) std::move(releases[i]).send(static_cast<int>(i));
  w.t.run_until_parked();
}

TEST_F(Scheduler, DeferredCompletionsSettleOnceAndLateOnesChangeNothing) {
  EXPECT_EQ(run("globalThis.flushed = 0; __fake_deferred().then(() => flushed++); 0"), "0");
  EXPECT_EQ(sch::outstanding_for(rt.get()), 1u);
  std::move(*g_deferred).complete({});
  g_deferred.reset();
  w.t.run_until_parked();
  EXPECT_EQ(read("flushed"), "1");
  EXPECT_EQ(sch::outstanding_for(rt.get()), 0u);
}

TEST_F(Scheduler, DetachedWorkRunsItsContinuationWithoutATask) {
  std::optional<std::string> seen;
  w.in_window([&](zoda::Window& window, zoda::App& app) {
    sch::Host host{window.handle(), app.to_async(), rt.downgrade()};
    sch::detached_on<std::string>(host, [] { return sch::Outcome<std::string>("written"); },
                                  [&](sch::Outcome<std::string> o) { seen = *o; });
  });
  EXPECT_EQ(sch::outstanding(), 0u);
  w.t.run_until_parked();
  EXPECT_EQ(seen, "written");
}

// ---- the pool

TEST_F(Scheduler, ThePoolRunsSixteenJobsAtOnceFirstComeFirstServed) {
  std::vector<zoda::oneshot::Sender<int>> releases;
  std::vector<int> finished;
  w.t.update([&](zoda::App& app) {
    const zoda::ForegroundExecutor& fg = app.foreground_executor();
    for (int i = 0; i < 18; ++i) {
      auto channel = zoda::oneshot::channel<int>();
      releases.push_back(std::move(channel.first));
      fg.spawn([&finished, &fg, rx = std::move(channel.second)]() mutable -> zoda::Async<void> {
          std::optional<int> v = co_await sch::pool::run(fg, stalled_job(std::move(rx)));
          finished.push_back(v.value_or(-2));
        }).detach();
    }
  });
  w.t.run_until_parked();
  sch::pool::Stats stats = w.t.update([](zoda::App& app) { return sch::pool::stats(app.foreground_executor()); });
  EXPECT_EQ(stats.threads, sch::pool::thread_limit);
  EXPECT_EQ(stats.busy, 16u);
  EXPECT_EQ(stats.waiting, 2u);
  // Job 16 can only start once a thread is free; the waiting jobs start in order.
  std::move(releases[16]).send(16);
  w.t.run_until_parked();
  EXPECT_TRUE(finished.empty());
  std::move(releases[3]).send(3);
  w.t.run_until_parked();
  EXPECT_EQ(finished, (std::vector<int>{3, 16}));
  stats = w.t.update([](zoda::App& app) { return sch::pool::stats(app.foreground_executor()); });
  EXPECT_EQ(stats.waiting, 0u);
  for (size_t i = 0; i < releases.size(); ++i)
    if (i != 3 && i != 16) std::move(releases[i]).send(static_cast<int>(i));
  w.t.run_until_parked();
  EXPECT_EQ(finished.size(), 18u);
}

// Before the process exits, the pool's threads finish the job they run (a cancelled command is
// stopped) and only then is the pool gone.
TEST_F(Scheduler, ShuttingThePoolDownWaitsForTheJobItsThreadRuns) {
  w.t.dispatcher().use_real_dedicated_threads();
  auto ended = std::make_shared<std::atomic<bool>>(false);
  auto channel = zoda::oneshot::channel<int>();
  w.t.update([&](zoda::App& app) {
    const zoda::ForegroundExecutor& fg = app.foreground_executor();
    fg.spawn([&fg, ended, rx = std::move(channel.second)]() mutable -> zoda::Async<void> {
        std::optional<int> v = co_await sch::pool::run(fg, job_marking_its_end(std::move(rx), ended));
        (void)v;
      }).detach();
  });
  w.t.run_until_parked();
  std::move(channel.first).send(1);
  EXPECT_TRUE(sch::pool::shut_down(std::chrono::seconds(60)));
  EXPECT_TRUE(ended->load());
  EXPECT_EQ(w.t.update([](zoda::App& app) { return sch::pool::stats(app.foreground_executor()).threads; }), 0u);
}

}  // namespace
