// Closing an application's root view, as an application task and synchronously; retiring
// generations; and the promise-job drains with their limits and texts.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "kit/shell/app/application.h"
#include "kit/shell/engine/quickjs/application_context.h"
#include "kit/shell/host_modules/host_value.h"
#include "kit/shell/scheduler/background.h"
#include "kit/shell/scheduler/closing.h"
#include "kit/shell/scheduler/drain.h"
#include "kit/shell/scheduler/task.h"
#include "kit/shell/view/script_view.h"
#include "shell_fixture.h"
#include "support/log.h"
#include "temp_tree.h"

namespace {

using namespace shell_test;
namespace sch = qjs::scheduler;
using rizi_vivuz::view::ScriptView;
using zoda::Duration;

// The shell's clock reads the test dispatcher's virtual clock, plus whatever the synchronous
// close has slept.
struct VirtualShellClock {
  static inline zoda_test::TestDispatcher* dispatcher = nullptr;
  static inline Duration slept{0};
  static zoda::Instant read() { return dispatcher->now() + slept; }
  // Off when a test waits for a thread of its own: the close then sleeps for real without moving
  // the clock, so its deadline cannot pass before the thread answered.
  static inline bool moves = true;
  static void sleep() {
    if (moves) slept = slept + Duration::milliseconds(1);
    else std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  explicit VirtualShellClock(zoda_test::TestDispatcher& d) {
    dispatcher = &d;
    slept = Duration{0};
    moves = true;
    rizi_vivuz::clock::set_source(&read);
    sch::set_synchronous_close_sleep(&sleep);
  }
  ~VirtualShellClock() {
    rizi_vivuz::clock::set_source(nullptr);
    sch::set_synchronous_close_sleep(nullptr);
    dispatcher = nullptr;
  }
};


// `__ready_await(n)`: an awaited host call whose future answers n at once, wherever it runs.
zoda::Async<sch::HostOutcome> answer_at_once(double n) { co_return rizi_vivuz::host_modules::HostValue(n); }
JSValue ready_await(JSContext* ctx, JSValueConst, int, JSValueConst* argv) {
  double n = 0;
  JS_ToFloat64(ctx, &n, argv[0]);
  return sch::awaiting(ctx, "a HostModule's async function", answer_at_once(n));
}
qjs::EngineResult<void> install_ready_await(JSContext* ctx) {
  JSValue global = JS_GetGlobalObject(ctx);
  JS_SetPropertyStr(ctx, global, "__ready_await", JS_NewCFunction(ctx, &ready_await, "__ready_await", 1));
  JS_FreeValue(ctx, global);
  return {};
}
struct InstallReadyAwait {
  InstallReadyAwait() { qjs::ShellRuntime::add_globals_installer(&install_ready_await); }
  ~InstallReadyAwait() { qjs::ShellRuntime::remove_globals_installer(&install_ready_await); }
};

struct Closing : ::testing::Test {
  InstallReadyAwait ready_await_native;
  LogLines log;
  TempTree tree;
  WindowApp w;
  VirtualShellClock clock{w.t.dispatcher()};
  zoda::Rc<qjs::ShellRuntime> rt = isolated_runtime();
  std::optional<zoda::Entity<ScriptView>> view;
  rizi_vivuz::runtime::ApplicationGenerationRef generation;

  ~Closing() override {
    view.reset();
    rt = {};
    w.t.dispatcher().shutdown();
  }

  // Loads `source` as main.js and makes its root script view.
  void mount(std::string_view source) {
    tree.file("main.js", source);
    w.in_window([&](zoda::Window& window, zoda::App& app) {
      auto frame = scope::push(&window, &app, scope::Phase::Event, std::nullopt, rt.downgrade(),
                               rizi_vivuz::policy::default_policy(), {});
      auto type = qjs::load_app(*rt, tree.path(), "main.js");
      ASSERT_TRUE(type.has_value()) << type.error().message();
      auto object = qjs::construct(*rt, *type);
      ASSERT_TRUE(object.has_value()) << object.error().message();
      generation = object->application_generation;
      view = app.new_entity<ScriptView>([&](auto&) {
        return ScriptView::make(rt, std::move(*object), rizi_vivuz::policy::default_policy());
      });
    });
  }
  qjs::ApplicationContext& context() { return *rt->context_for(generation); }
  std::string read(std::string_view source) {
    auto r = eval_json(*rt, context(), source);
    return r ? *r : "error: " + r.error();
  }
  // Runs `source` in a task frame of the view, as its handlers run.
  void run(std::string_view source) {
    w.in_window([&](zoda::Window& window, zoda::App& app) {
      auto frame = scope::push(&window, &app, scope::Phase::Task, view, rt.downgrade(),
                               rizi_vivuz::policy::default_policy(), generation);
      ASSERT_TRUE(eval_json(*rt, context(), source).has_value());
      sch::drain_runtime_jobs(*rt, window, app);
    });
    w.t.run_until_parked();
  }
  zoda::Instant in(int64_t ms) { return rizi_vivuz::clock::now() + Duration::milliseconds(ms); }
  std::optional<zoda::Task<void>> close_task(int64_t deadline_ms) {
    std::optional<zoda::Task<void>> task;
    w.in_window([&](zoda::Window& window, zoda::App& app) {
      task.emplace(sch::close(rt, rizi_vivuz::view::close_target(*view), in(deadline_ms), window, app));
    });
    w.t.run_until_parked();  // the work close(cx) started begins before the clock moves
    return task;
  }
  void close_now(int64_t deadline_ms) {
    w.in_window([&](zoda::Window& window, zoda::App& app) {
      sch::close_now(*rt, rizi_vivuz::view::close_target(*view), in(deadline_ms), window, app);
    });
  }
};

constexpr const char* sleepy_close = R"(import { View } from 'zoda';
  export default class extends View {
    render() { return 'x'; }
    close(cx) { globalThis.calls = (globalThis.calls || 0) + 1; return cx.sleep(100).then(() => { globalThis.closed = true; }); }
  })";

TEST_F(Closing, AnApplicationTaskCloseWaitsForASleepWithinItsDeadline) {
  mount(sleepy_close);
  auto task = close_task(250);
  EXPECT_FALSE(task->is_finished());
  w.t.advance_clock(Duration::milliseconds(99));
  EXPECT_FALSE(task->is_finished());
  w.t.advance_clock(Duration::milliseconds(10));
  EXPECT_TRUE(task->is_finished());
  EXPECT_EQ(read("[calls, closed]"), "[1,true]");
  EXPECT_FALSE(generation->live);
  EXPECT_FALSE(log.contains("error in View.close"));
  // A second close finds the deadline set and does nothing.
  auto again = close_task(250);
  EXPECT_TRUE(again->is_finished());
  EXPECT_EQ(read("calls"), "1");
}

TEST_F(Closing, ASynchronousCloseWaitsForASleepThroughItsPoller) {
  mount(sleepy_close);
  close_now(250);
  EXPECT_EQ(read("[calls, closed]"), "[1,true]");
  EXPECT_FALSE(generation->live);
  EXPECT_GE(VirtualShellClock::slept.nanos, Duration::milliseconds(100).nanos);
  EXPECT_LT(VirtualShellClock::slept.nanos, Duration::milliseconds(250).nanos);
  EXPECT_FALSE(sch::synchronous_close_active());
}

TEST_F(Closing, AHostCallAwaitedDuringASynchronousCloseSettlesThroughItsPoller) {
  mount(R"(import { View } from 'zoda';
    export default class extends View {
      render() { return 'x'; }
      close(cx) { return __ready_await(5).then((v) => { globalThis.got = v; }); }
    })");
  VirtualShellClock::moves = false;
  close_now(250);
  EXPECT_EQ(read("got"), "5");
  EXPECT_FALSE(generation->live);
  EXPECT_FALSE(log.contains("error settling View.close host call"));
  EXPECT_EQ(sch::outstanding_for(rt.get()), 0u);
}

TEST_F(Closing, ACloseThatNeverSettlesEndsAtItsDeadlineAndCancelsTheGenerationsTasks) {
  mount(R"(import { View } from 'zoda';
    export default class extends View {
      render() { return 'x'; }
      close(cx) { cx.timer.after(10, () => { globalThis.fired = true; }); return new Promise(() => {}); }
    })");
  run("globalThis.ticks = 0; __timer_every(20, () => { ticks++; }); 0");
  auto task = close_task(250);
  w.t.advance_clock(Duration::milliseconds(5));
  EXPECT_FALSE(task->is_finished());
  w.t.advance_clock(Duration::milliseconds(300));
  EXPECT_TRUE(task->is_finished());
  EXPECT_FALSE(generation->live);
  EXPECT_EQ(sch::outstanding_for(rt.get()), 0u);
  int ticks = std::stoi(read("ticks"));
  w.t.advance_clock(Duration::milliseconds(200));
  EXPECT_EQ(read("ticks"), std::to_string(ticks));  // a retired generation's timer never fires again
}

TEST_F(Closing, DuringASynchronousCloseATimerSetInCloseNeverFires) {
  mount(R"(import { View } from 'zoda';
    export default class extends View {
      render() { return 'x'; }
      close(cx) { cx.timer.after(0, () => { globalThis.fired = true; }); }
    })");
  close_now(250);
  w.t.advance_clock(Duration::milliseconds(100));
  EXPECT_EQ(read("typeof fired"), "\"undefined\"");
  EXPECT_FALSE(generation->live);
}

TEST_F(Closing, AThrowingCloseIsLoggedAndALateCloseCallsNoScript) {
  mount(R"(import { View } from 'zoda';
    export default class extends View { render() { return 'x'; } close() { throw new Error('close failed'); } })");
  close_now(250);
  EXPECT_TRUE(log.contains("error in View.close: close failed"));
  EXPECT_FALSE(generation->live);

  mount(R"(import { View } from 'zoda';
    export default class extends View { render() { return 'x'; } close() { globalThis.called = true; } })");
  ASSERT_TRUE(eval_json(*rt, context(), "Promise.resolve().then(() => { globalThis.drained = true; }); 0").has_value());
  auto task = close_task(-1);
  w.t.run_until_parked();
  EXPECT_TRUE(task->is_finished());
  EXPECT_EQ(read("[typeof called, drained]"), R"(["undefined",true])");
  EXPECT_FALSE(generation->live);
}

TEST_F(Closing, AViewWithoutCloseSettlesAtOnce) {
  mount("import { View } from 'zoda'; export default class extends View { render() { return 'x'; } }");
  auto task = close_task(250);
  w.t.run_until_parked();
  EXPECT_TRUE(task->is_finished());
  EXPECT_FALSE(generation->live);
}

TEST_F(Closing, RetiringOneGenerationLeavesTheNextOnesTimersRunning) {
  mount("import { View } from 'zoda'; export default class extends View { render() { return 'x'; } }");
  run("globalThis.n = 0; __timer_every(10, () => { n++; }); 0");
  auto old = generation;
  auto old_view = view;  // keeps the first load's context
  auto& old_context = context();
  mount("import { View } from 'zoda'; export default class extends View { render() { return 'y'; } }");
  run("globalThis.n = 0; __timer_every(10, () => { n++; }); 0");
  sch::cancel_application_generation(*old);
  w.t.advance_clock(Duration::milliseconds(55));
  EXPECT_EQ(read("n"), "5");
  EXPECT_EQ(eval_json(*rt, old_context, "n"), "0");
}

// ---- drains

TEST_F(Closing, ContinuationsThatFailAreLoggedAndTheRestRun) {
  mount("import { View } from 'zoda'; export default class extends View { render() { return 'x'; } }");
  run("globalThis.after = false; Promise.resolve().then(() => { throw new Error('boom'); }); "
      "Promise.resolve().then(() => { after = true; }); Promise.reject({ a: 1 }).then(() => {}); "
      "Promise.reject(new Error('handled')).catch(() => {}); 0");
  EXPECT_TRUE(log.contains("error in a promise continuation: boom\n"));
  EXPECT_TRUE(log.contains("error in a promise continuation: {\"a\":1}"));
  EXPECT_FALSE(log.contains("handled"));
  EXPECT_EQ(read("after"), "true");
  std::string described;
  (void)rt->with_js_in(context(), [&](JSContext* ctx) -> qjs::EngineResult<void> {
    JSValue v = JS_ParseJSON(ctx, "{\"a\":1}", 7, "<test>");
    described = sch::describe_value(ctx, v);
    JS_FreeValue(ctx, v);
    return {};
  });
  EXPECT_EQ(described, "{\"a\":1}");
}

TEST_F(Closing, AnEndlessChainStopsAfterTheOrdinaryLimitAndGoesOnAtTheNextDrain) {
  mount("import { View } from 'zoda'; export default class extends View { render() { return 'x'; } }");
  run("globalThis.n = 0; const step = () => { n++; return Promise.resolve().then(step); }; step(); 0");
  EXPECT_TRUE(log.contains("stopped draining promise jobs after 100000: a continuation is queueing work faster than "
                           "it completes. The remaining jobs run at the next entry point."));
  int first = std::stoi(read("n"));
  EXPECT_GT(first, 10000);
  EXPECT_LE(first, 100001);
  w.in_window([&](zoda::Window& window, zoda::App& app) {
    auto frame = scope::push(&window, &app, scope::Phase::Task, std::nullopt, rt.downgrade(),
                             rizi_vivuz::policy::default_policy(), generation);
    auto error = sch::drain_jobs_transactionally(*rt, window, app);
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->message().find("transactional limit"), std::string::npos);
    sch::drain_runtime_jobs(*rt, window, app);  // a disabled runtime: nothing runs
  });
  EXPECT_TRUE(rt->failure().has_value());
  EXPECT_NE(read("n").find("transactional limit"), std::string::npos);  // every later call reports it
}

TEST_F(Closing, JobsARenderLeftRunInATaskOfTheRenderedViewOrAreDropped) {
  mount(R"(import { View, div } from 'zoda';
    export default class extends View {
      render() { Promise.resolve().then(() => { globalThis.phase = __zoda_phase(); }); return div(); }
    })");
  // __zoda_phase stands for a native reading the frame: the cx phase of the drain's scope.
  ASSERT_TRUE(eval_json(*rt, context(), "globalThis.__zoda_phase = () => 'drained'; 0").has_value());
  auto render = [&] {
    w.in_window([&](zoda::Window& window, zoda::App& app) {
      const ScriptView& v = view->read(app);
      auto snapshot = qjs::build_snapshot(rt, v.object, *view, v.policy, window, app);
      ASSERT_TRUE(snapshot.has_value()) << snapshot.error().message();
    });
  };
  render();
  EXPECT_EQ(read("typeof phase"), "\"undefined\"");  // not inside the render
  w.t.run_until_parked();
  EXPECT_EQ(read("phase"), "\"drained\"");
  ASSERT_TRUE(eval_json(*rt, context(), "globalThis.phase = 'none'; 0").has_value());
  render();
  auto kept = std::move(*view);
  view.reset();
  sch::cancel_owner(rt.get(), kept.entity_id());
  w.t.run_until_parked();
  EXPECT_TRUE(log.contains("deferred drain dropped"));
}

}  // namespace
