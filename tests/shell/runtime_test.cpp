// Building and tearing down shell runtimes, their limits, and the doorway into the engine.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kit/shell/engine/quickjs/calls.h"
#include "kit/shell/engine/quickjs/sandbox.h"
#include "kit/shell/view/script_view.h"
#include "shell_fixture.h"

namespace {

using namespace shell_test;

// The application finds its default runtime through global() but doesn't keep it alive. A second
// default is refused while the first lives, and allowed again once the last strong handle is gone.
TEST(ShellRuntime, OneDefaultRuntimeWhileItLives) {
  zoda_test::app::TestApp t;
  t.update([](zoda::App& app) {
    EXPECT_FALSE(qjs::ShellRuntime::global(app));
    auto first = qjs::ShellRuntime::new_runtime(app);
    ASSERT_TRUE(first.has_value()) << first.error().message();
    EXPECT_TRUE(ptr_eq(qjs::ShellRuntime::global(app), *first));

    // The refusal must leave the first runtime installed, which the check after the isolated one
    // confirms too.
    auto second = qjs::ShellRuntime::new_runtime(app);
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error().message(),
              "a default rizi-vivuz runtime is already installed; use ShellRuntime::new_isolated() for an additional VM");

    // Isolated runtimes are never the application's.
    auto isolated = qjs::ShellRuntime::new_isolated_with_components({});
    ASSERT_TRUE(isolated.has_value());
    EXPECT_TRUE(ptr_eq(qjs::ShellRuntime::global(app), *first));

    first = std::unexpected(support::Error("dropped"));  // the only strong handle goes
    EXPECT_FALSE(qjs::ShellRuntime::global(app));
    auto again = qjs::ShellRuntime::new_runtime(app);
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(ptr_eq(qjs::ShellRuntime::global(app), *again));
  });
}

// Ids come from one counter shared by all runtimes in the process, so the test saves it, moves it
// to the edge and puts it back at the end.
TEST(ShellRuntime, StoreIdsAreCappedAndNeverLowered) {
  uint32_t saved = qjs::ShellRuntime::next_store_id_for_test();
  // limit - 1 is the last id that can be given; after it the counter stands at the limit itself.
  qjs::ShellRuntime::set_next_store_id_for_test(qjs::ShellRuntime::store_id_limit - 1);
  {
    auto last = qjs::ShellRuntime::new_isolated_with_components_and_dependency_store({}, {});
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ((*last)->store_id(), qjs::ShellRuntime::store_id_limit - 1);
  }
  // The runtime above is already gone, yet its id isn't reused. Trying twice shows that a refusal
  // doesn't move the counter, so it can't wrap round to low ids.
  for (int i = 0; i < 2; ++i) {
    auto refused = qjs::ShellRuntime::new_isolated_with_components_and_dependency_store({}, {});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), "rizi-vivuz entity store id space is exhausted");
    EXPECT_EQ(qjs::ShellRuntime::next_store_id_for_test(), qjs::ShellRuntime::store_id_limit);
  }
  // Without this, later tests in the same process could build no runtime.
  qjs::ShellRuntime::set_next_store_id_for_test(saved);
}

// Each hook records its name, two of them with the number of committed handlers at that moment, so
// the list shows both the order of the steps and the point where the arena is emptied.
TEST(ShellRuntime, TeardownRunsItsStepsInOrderAndReleasesScriptValuesFirst) {
  std::vector<std::string> steps;
  {
    auto rt = isolated_runtime();
    // The hooks belong to the runtime, so they capture a plain pointer. A strong handle in them
    // would form a cycle, and the teardown under test would not start.
    qjs::ShellRuntime* raw = rt.get();
    auto arena_size = [raw] { return std::to_string(raw->callbacks().borrow()->committed_count()); };
    rt->hooks().flush_component_state_releases = [&steps] { steps.push_back("flush"); };
    rt->hooks().cancel_tasks = [&steps, arena_size] { steps.push_back("cancel " + arena_size()); };
    rt->hooks().retire_panel_classes = [&steps, arena_size] { steps.push_back("panels " + arena_size()); };
    rt->hooks().clear_entities = [&steps] { steps.push_back("entities"); };
    // A handler kept in the arena: a script value that must go before its context.
    auto kept = rt->with_js([](JSContext* ctx) -> qjs::EngineResult<qjs::Kept> {
      JSValue fn = JS_Eval(ctx, "() => 1", 7, "<h>", JS_EVAL_TYPE_GLOBAL);
      // Kept takes its own reference to the function, so the local one is freed right after.
      qjs::Kept k(ctx, fn);
      JS_FreeValue(ctx, fn);
      return k;
    });
    rt->callbacks().borrow_mut()->begin();
    // Moving the handler in makes the arena its sole holder. It counts as committed only after
    // commit(), which gives the 1 seen by the cancel step.
    rt->callbacks().borrow_mut()->push({std::nullopt, std::move(*kept), {}, {}});
    rt->callbacks().borrow_mut()->commit();
  }
  // "cancel 1" followed by "panels 0" places the release of the handlers between these two steps:
  // tasks are cancelled while their handlers still exist.
  EXPECT_EQ(steps, (std::vector<std::string>{"flush", "cancel 1", "panels 0", "entities"}));
}

// Numbers start at 0, and a new generation is live with no close deadline. With the counter at
// UINT64_MAX the call fails instead of wrapping round to 0.
TEST(ShellRuntime, ApplicationGenerationsCountUpAndRunOut) {
  auto rt = isolated_runtime();
  auto first = rt->new_application_generation();
  auto second = rt->new_application_generation();
  EXPECT_EQ((*first)->number, 0u);
  EXPECT_EQ((*second)->number, 1u);
  EXPECT_TRUE((*second)->live);
  EXPECT_FALSE((*second)->close_deadline.has_value());
  rt->set_next_application_generation_for_test(UINT64_MAX);
  auto none = rt->new_application_generation();
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().message(), "a shell runtime exhausted its application generations");
}

// A handler remembers the call, view and application generation it was registered under. Two
// frames are open here, so the entry shows which of them was used.
TEST(ShellRuntime, HandlersAreRegisteredWithTheInnermostFramesCall) {
  WindowApp w;
  auto rt = isolated_runtime();
  auto generation = *rt->new_application_generation();
  auto kept = *rt->with_js([](JSContext* ctx) -> qjs::EngineResult<qjs::Kept> {
    JSValue fn = JS_Eval(ctx, "() => 1", 7, "<h>", JS_EVAL_TYPE_GLOBAL);
    qjs::Kept k(ctx, fn);
    JS_FreeValue(ctx, fn);
    return k;
  });
  // Registering outside a build is no error: the caller gets the inert id.
  EXPECT_EQ(rt->register_callback(kept), rizi_vivuz::runtime::INERT_CALLBACK_ID);  // no build open
  w.in_window([&](zoda::Window& window, zoda::App& app) {
    auto view = app.new_entity<rizi_vivuz::view::ScriptView>([&](auto&) {
      // The view gets a weak handle, so an entity kept by the app doesn't keep the runtime alive.
      return rizi_vivuz::view::ScriptView{{}, rt.downgrade(), generation};
    });
    // The outer frame has no view and a different phase. Had the registration picked it, the entry
    // would lack the owner checked below.
    auto outer = scope::enter(window, app, scope::Phase::Event, std::nullopt);
    auto frame = scope::enter(window, app, scope::Phase::Render, view);
    rt->callbacks().borrow_mut()->begin();
    uint64_t id = rt->register_callback(kept);
    rt->callbacks().borrow_mut()->commit();
    auto entry = rt->callbacks().borrow()->get(id);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->call_generation, frame.generation());
    EXPECT_EQ(entry->owner->entity_id(), view.entity_id());
    EXPECT_TRUE(ptr_eq(*entry->application_generation, generation));
  });
  kept.reset();
}

TEST(ShellRuntime, StateProofNameIsPrivateAndFresh) {
  auto a = isolated_runtime();
  auto b = isolated_runtime();
  EXPECT_TRUE(a->state_proof_name().starts_with("rizi-vivuz-state-"));
  EXPECT_NE(a->state_proof_name(), b->state_proof_name());
  // The allowed set is the letters of the prefix plus the hex digits. With no quote or backslash
  // in it, the name can be put between quotes in script source as it stands.
  EXPECT_EQ(a->state_proof_name().find_first_not_of("rizi-vuzstae0123456789abcdef"), std::string::npos);
}

// Fails with the TypeError still pending in the context; EngineError::exception() tells the caller
// to fetch it from there. JS_SetPropertyStr takes over the new object, so only the global needs
// freeing.
qjs::EngineResult<void> failing_installer(JSContext* ctx) {
  // Leaves objects behind, as a half-done install would.
  JSValue global = JS_GetGlobalObject(ctx);
  JS_SetPropertyStr(ctx, global, "halfDone", JS_NewObject(ctx));
  JS_FreeValue(ctx, global);
  JS_ThrowTypeError(ctx, "install refused");
  return std::unexpected(qjs::EngineError::exception());
}

TEST(ShellRuntime, AFailingInstallLeavesNoRuntime) {
  qjs::ShellRuntime::add_globals_installer(&failing_installer);
  auto rt = qjs::ShellRuntime::new_isolated_with_components_and_dependency_store({}, {});
  // The installer list is shared by the process. It is removed before the assertions, since a
  // failing ASSERT returns at once and would leave the installer in place for later tests.
  qjs::ShellRuntime::remove_globals_installer(&failing_installer);
  ASSERT_FALSE(rt.has_value());
  EXPECT_TRUE(rt.error().message().starts_with("install refused")) << rt.error().message();
  // Under ASan a leaked context or value fails the run; the engine asserts that nothing is left.
}

// Endless allocation and endless recursion must both come back as error texts, with the process
// still running.
TEST(ShellRuntime, LimitsOfHeapAndStack) {
  ManualClock clock;  // standing still: a slow machine never meets the watchdog here
  auto rt = isolated_runtime();
  // Each buffer takes 32 MiB, so eight would need the whole 256 MiB and the loop ends after a few
  // rounds.
  auto oom = eval_json(*rt, "let a = []; for (;;) a.push(new ArrayBuffer(32 << 20));");
  ASSERT_FALSE(oom.has_value());
  // Whatever the engine's own error said, the call names the heap limit.
  EXPECT_EQ(oom.error(), "this script application is out of script memory: the 256 MiB heap it shares is full");

  // A fresh runtime makes the recursion meet the stack limit and not a heap filled by the first
  // script.
  auto other = isolated_runtime();
  auto deep = eval_json(*other, "function f(n) { return f(n + 1) + 1; } f(0);");
  ASSERT_FALSE(deep.has_value());
  EXPECT_TRUE(deep.error().starts_with("stack overflow")) << deep.error();
}

// Entered from a frame shallower than the one that built the runtime, the stack limit still
// counts from the entry.
[[gnu::noinline]] zoda::Rc<qjs::ShellRuntime> build_deep(int depth) {
  // Volatile storage keeps the compiler from dropping the array, so each level really takes 4 KiB:
  // depth 64 gives 65 frames, about 260 KiB.
  volatile char pad[4096];
  pad[0] = 0;
  if (depth > 0) return build_deep(depth - 1);
  return isolated_runtime();
}

TEST(ShellRuntime, StackLimitCountsFromEachEntry) {
  auto rt = build_deep(64);  // built some 256 KiB further down the stack
  // Both sides are needed: 200 nested calls must still fit when entered from up here, and endless
  // recursion must still be stopped by the engine's limit.
  auto ok = eval_json(*rt, "function f(n) { return n ? f(n - 1) + 1 : 0; } f(200);");
  EXPECT_EQ(ok, "200");
  auto deep = eval_json(*rt, "function g(n) { return g(n + 1) + 1; } g(0);");
  ASSERT_FALSE(deep.has_value());
  EXPECT_TRUE(deep.error().starts_with("stack overflow")) << deep.error();
}

// fail_job_queue() disables the runtime for good and returns the reason. Each later entry answers
// with that same text, and the body is dropped without being run.
TEST(WithJs, ADisabledRuntimeAnswersItsFailureAndDropsTheBody) {
  auto rt = isolated_runtime();
  support::Error e = rt->fail_job_queue();
  EXPECT_EQ(e.message(),
            "the QuickJS job queue exceeded rizi-vivuz's transactional limit; the script runtime was disabled so "
            "pending work cannot cross view authority");
  bool ran = false;
  auto r = rt->with_js([&ran](JSContext*) -> qjs::EngineResult<int> {
    ran = true;
    return 1;
  });
  EXPECT_FALSE(ran);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), e.message());
  EXPECT_EQ(rt->fail_job_queue().message(), e.message());  // stays disabled
}

// with_js treats nested work as a transaction: what a failing body queued is dropped, what was
// queued before it stays.
TEST(WithJs, AFailedBodyCutsTheNestedQueueBackAndSucceedingOnesKeepIt) {
  auto rt = isolated_runtime();
  // Queued before the failing call, so it must survive: 1 + 2 entries are cut back to 1, and the
  // good body then makes it 2.
  rt->queue_nested({});
  auto failed = rt->with_js([&](JSContext* ctx) -> qjs::EngineResult<void> {
    rt->queue_nested({});
    rt->queue_nested({});
    JS_ThrowRangeError(ctx, "boom");
    return std::unexpected(qjs::EngineError::exception());
  });
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().message().starts_with("boom"));
  EXPECT_EQ(rt->pending_nested_len(), 1u);
  auto fine = rt->with_js([&](JSContext*) -> qjs::EngineResult<void> {
    rt->queue_nested({});
    return {};
  });
  EXPECT_TRUE(fine.has_value());
  EXPECT_EQ(rt->pending_nested_len(), 2u);
}

// One entry moves the epoch on by exactly one. The current context is set for the length of the
// body and is null again afterwards.
TEST(WithJs, EntryAdvancesTheEpochAndSetsTheCurrentContext) {
  auto rt = isolated_runtime();
  uint64_t before = qjs::sandbox::detached_execution();
  EXPECT_EQ(rt->current_context(), nullptr);
  auto seen = rt->with_js([&](JSContext* ctx) -> qjs::EngineResult<bool> { return rt->current_context() == ctx; });
  EXPECT_EQ(seen, true);
  EXPECT_EQ(rt->current_context(), nullptr);
  EXPECT_EQ(qjs::sandbox::detached_execution(), before + 1);
}

TEST(WithJsDeathTest, EpochExhaustionIsFatal) {
  auto rt = isolated_runtime();
  uint64_t saved = qjs::sandbox::detached_execution();
  // From here the next entry can't advance without wrapping round to epochs already used, so it
  // ends the process.
  qjs::sandbox::set_detached_execution_for_test(UINT64_MAX);
  EXPECT_DEATH((void)rt->with_js([](JSContext*) -> qjs::EngineResult<void> { return {}; }),
               "rizi-vivuz exhausted detached execution epochs");
  // EXPECT_DEATH runs its statement in a child process, so this process lives on and still holds
  // the changed epoch.
  qjs::sandbox::set_detached_execution_for_test(saved);
}

// Entering again from inside a running body ends the process instead of returning an error. Code
// called from a body must work with the context it was given.
TEST(WithJsDeathTest, ASecondEntryIntoOneEngineIsFatal) {
  auto rt = isolated_runtime();
  EXPECT_DEATH((void)rt->with_js([&](JSContext*) -> qjs::EngineResult<void> {
    (void)rt->with_js([](JSContext*) -> qjs::EngineResult<void> { return {}; });
    return {};
  }),
               "a script runtime was entered while it was already running script");
}

// A kept function belongs to the engine it came from. Settling through another one returns an
// error, and the same settlers still work in their own engine afterwards.
TEST(WithJs, KeptFunctionsRestoreOnlyInTheirOwnEngine) {
  auto a = isolated_runtime();
  auto b = isolated_runtime();
  auto kept = a->with_js([](JSContext* ctx) -> qjs::EngineResult<qjs::Kept> {
    JSValue fn = JS_Eval(ctx, "(x) => x", 8, "<kept>", JS_EVAL_TYPE_GLOBAL);
    qjs::Kept k(ctx, fn);
    JS_FreeValue(ctx, fn);
    return k;
  });
  ASSERT_TRUE(kept.has_value());
  // Only the resolve side is filled, since the converter yields undefined and nothing here
  // rejects.
  qjs::PromiseSettlers settlers{*kept, {}};
  auto in_b = b->with_js([&](JSContext* ctx) { return qjs::settle_body(ctx, settlers, qjs::ConvertSettled([](JSContext*) -> qjs::EngineResult<JSValue> { return JS_UNDEFINED; })); });
  ASSERT_FALSE(in_b.has_value());
  EXPECT_EQ(in_b.error().message(), qjs::unrelated_runtime_text);
  auto in_a = a->with_js([&](JSContext* ctx) { return qjs::settle_body(ctx, settlers, qjs::ConvertSettled([](JSContext*) -> qjs::EngineResult<JSValue> { return JS_UNDEFINED; })); });
  EXPECT_TRUE(in_a.has_value());
  settlers = {};
  kept->reset();
}

// Success goes through the converter and resolves; a failure text becomes an Error object that
// rejects. The script's `log` records which path was taken.
TEST(WithJs, SettlingResolvesWithValuesAndRejectsWithErrors) {
  auto rt = isolated_runtime();
  ASSERT_TRUE(eval_json(*rt, "globalThis.log = []; 0").has_value());
  auto make = [&]() {
    return *rt->with_js([](JSContext* ctx) -> qjs::EngineResult<qjs::PromiseSettlers> {
      JSValue funcs[2];
      // Fills funcs[0] with the resolve function and funcs[1] with the reject function.
      JSValue p = JS_NewPromiseCapability(ctx, funcs);
      JSValue global = JS_GetGlobalObject(ctx);
      // Writes one entry per outcome: 4.0 gives "ok 4", and a rejection first states whether it
      // carries a real Error, hence "true network down".
      const char* src = "(p) => p.then((v) => log.push('ok ' + v), (e) => log.push((e instanceof Error) + ' ' + e.message))";
      JSValue then = JS_Eval(ctx, src, strlen(src), "<then>", JS_EVAL_TYPE_GLOBAL);
      JSValue r = JS_Call(ctx, then, JS_UNDEFINED, 1, &p);
      JS_FreeValue(ctx, r);
      JS_FreeValue(ctx, then);
      JS_FreeValue(ctx, global);
      // The promise can go now, because its resolving functions keep it alive.
      JS_FreeValue(ctx, p);
      qjs::PromiseSettlers s{qjs::Kept(ctx, funcs[0]), qjs::Kept(ctx, funcs[1])};
      JS_FreeValue(ctx, funcs[0]);
      JS_FreeValue(ctx, funcs[1]);
      return s;
    });
  };
  auto number = [](JSContext* ctx, double v) -> qjs::EngineResult<JSValue> { return JS_NewFloat64(ctx, v); };
  EXPECT_TRUE(qjs::settle<double>(*rt, rt->main_context(), make(), 4.0, number).has_value());
  EXPECT_TRUE(qjs::settle<double>(*rt, rt->main_context(), make(), std::unexpected(std::string("network down")), number).has_value());
  // `then` reactions run as jobs, not during settle(), so the log stays empty until the queue is
  // drained.
  while (rt->execute_pending_job().outcome != qjs::ShellRuntime::JobOutcome::None) {
  }
  EXPECT_EQ(eval_json(*rt, "log"), R"(["ok 4","true network down"])");
}

TEST(WithJs, TimerHandlersThrowingReportMessageAndStack) {
  auto rt = isolated_runtime();
  // Supplies an empty set of members for `cx`, which is enough for a handler that ignores its
  // argument.
  ASSERT_TRUE(eval_json(*rt, "globalThis.__zoda = { __context_members: (check) => ({}) }; 0").has_value());
  auto handler = *rt->with_js([](JSContext* ctx) -> qjs::EngineResult<qjs::Kept> {
    const char* src = "(cx) => { throw new Error('tick failed'); }";
    JSValue fn = JS_Eval(ctx, src, strlen(src), "timer.js", JS_EVAL_TYPE_GLOBAL);
    qjs::Kept k(ctx, fn);
    JS_FreeValue(ctx, fn);
    return k;
  });
  rt->queue_nested({});
  auto r = qjs::run_timer_handler(*rt, rt->main_context(), std::move(handler), qjs::ContextBinding{qjs::ContextBinding::Async{}});
  ASSERT_FALSE(r.has_value());
  // The newline right after the message shows that the stack follows it. The stack names timer.js,
  // the file name given to JS_Eval above.
  EXPECT_TRUE(r.error().message().starts_with("tick failed\n")) << r.error().message();
  EXPECT_NE(r.error().message().find("timer.js"), std::string::npos);
}

// The answer tells whether closing still has to wait: true for a pending promise, false for a
// fulfilled one, and an error with the script's message for a rejected one.
TEST(WithJs, ClosePromiseStates) {
  auto rt = isolated_runtime();
  auto keep = [&](const char* src) {
    return *rt->with_js([src](JSContext* ctx) -> qjs::EngineResult<qjs::Kept> {
      JSValue v = JS_Eval(ctx, src, strlen(src), "<close>", JS_EVAL_TYPE_GLOBAL);
      qjs::Kept k(ctx, v);
      JS_FreeValue(ctx, v);
      return k;
    });
  };
  qjs::Kept pending = keep("new Promise(() => {})");
  qjs::Kept fulfilled = keep("Promise.resolve(1)");
  // The empty catch marks the rejection as handled but leaves `p` itself rejected. The final `p`
  // makes the promise the script's result.
  qjs::Kept rejected = keep("let p = Promise.reject(new Error('close failed')); p.catch(() => {}); p");
  EXPECT_EQ(qjs::read_close_promise(*rt, rt->main_context(), pending), true);
  EXPECT_EQ(qjs::read_close_promise(*rt, rt->main_context(), fulfilled), false);
  auto r = qjs::read_close_promise(*rt, rt->main_context(), rejected);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().message().starts_with("close failed")) << r.error().message();
}

TEST(Sandbox, ReplacedGlobalsBlockedConstructorsAndFrozenPrototypes) {
  auto rt = isolated_runtime();
  struct Case {
    const char* script;
    const char* result;  // JSON of the completion, or the start of the error text
    bool error;
  };
  // The constructor cases reach Function and its async and generator kinds through a function's
  // prototype, so replacing the global name alone would not satisfy them. `instanceof Function`
  // must go on working all the same.
  const Case cases[] = {
      {"setTimeout(() => {}, 1)", "`setTimeout` is not available in the shell: use cx.timer.after(ms, callback)", true},
      {"setInterval()", "`setInterval` is not available in the shell: use cx.timer.every(ms, callback)", true},
      {"clearTimeout()", "`clearTimeout` is not available in the shell: cancel the handle returned by cx.timer.after", true},
      {"clearInterval()", "`clearInterval` is not available in the shell: cancel the handle returned by cx.timer.every", true},
      {"require('fs')", "`require` is not available in the shell: this runtime uses ES modules; use `import`", true},
      {"Function('return 1')", "the Function constructor is disabled: the shell sandbox withholds dynamic code; run the host with --dev to allow it", true},
      {"(function(){}).constructor('return 1')", "the Function constructor is disabled", true},
      {"(async function(){}).constructor('')", "the AsyncFunction constructor is disabled", true},
      {"(function*(){}).constructor('')", "the GeneratorFunction constructor is disabled", true},
      {"(async function*(){}).constructor('')", "the AsyncGeneratorFunction constructor is disabled", true},
      {"typeof eval", "\"undefined\"", false},
      {"(function(){}) instanceof Function", "true", false},
      {"Array.prototype.extra = 1", "object is not extensible", true},  // strict code
      {"Object.isFrozen(Object.prototype) && Object.isFrozen(String.prototype) && Object.isFrozen(Number.prototype)", "true", false},
      {"[typeof std, typeof os, typeof print, typeof scriptArgs]", R"(["undefined","undefined","undefined","undefined"])", false},
      {"Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 0)", "cannot block in this thread", true},
      {"[process.platform, typeof process.nextTick, process.arch.length > 0]", R"(["linux","function",true])", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    auto r = eval_json(*rt, c.script);
    if (c.error) {
      ASSERT_FALSE(r.has_value()) << *r;
      // Only the start is compared, so a case may give a shortened text, as the second Function
      // case does.
      EXPECT_TRUE(r.error().starts_with(c.result)) << r.error();
    } else {
      ASSERT_TRUE(r.has_value()) << r.error();
      EXPECT_EQ(*r, c.result);
    }
  }
  // Sloppy code fails silently.
  auto sloppy = rt->with_js([](JSContext* ctx) -> qjs::EngineResult<bool> {
    // Evaluated straight through JS_Eval without the strict flag: the assignment is ignored
    // without an exception, and the comparison then yields true.
    const char* src = "Array.prototype.extra = 1; Array.prototype.extra === undefined";
    JSValue v = JS_Eval(ctx, src, strlen(src), "<sloppy>", JS_EVAL_TYPE_GLOBAL);
    if (JS_IsException(v)) return std::unexpected(qjs::EngineError::exception());
    bool b = JS_ToBool(ctx, v);
    JS_FreeValue(ctx, v);
    return b;
  });
  EXPECT_EQ(sloppy, true);
  // Fixed at build time by the target the test is compiled for.
  EXPECT_STREQ(qjs::sandbox::target_arch(),
#if defined(__x86_64__)
               "x86_64"
#else
               "aarch64"
#endif
  );
}

TEST(Sandbox, DevelopmentModeKeepsDynamicCodeButNotTheTimers) {
  // The flag is global but read while a runtime is built. Resetting it at once keeps later
  // runtimes sandboxed, while this one keeps its dynamic code and unfrozen prototypes.
  qjs::sandbox::DEVELOPMENT_MODE = true;
  auto rt = isolated_runtime();
  qjs::sandbox::DEVELOPMENT_MODE = false;
  EXPECT_EQ(eval_json(*rt, "[Function('return 2')(), eval('3'), Object.isFrozen(Array.prototype)]"), "[2,3,false]");
  auto r = eval_json(*rt, "setTimeout()");
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().starts_with("`setTimeout` is not available"));
}

TEST(Sandbox, NextTickQueuesAJobWithItsArguments) {
  auto rt = isolated_runtime();
  // The callback is only queued, so the length is still 0 when the script ends. The single job
  // then runs with 2 and 3 and pushes 5, and no second job follows.
  EXPECT_EQ(eval_json(*rt, "globalThis.seen = []; process.nextTick((a, b) => seen.push(a + b), 2, 3); seen.length"), "0");
  EXPECT_TRUE(rt->is_job_pending());
  EXPECT_EQ(rt->execute_pending_job().outcome, qjs::ShellRuntime::JobOutcome::Ran);
  EXPECT_EQ(eval_json(*rt, "seen"), "[5]");
  EXPECT_EQ(rt->execute_pending_job().outcome, qjs::ShellRuntime::JobOutcome::None);
}

// The scripts cover syntax errors, bytes that aren't UTF-8, thrown values that aren't Errors, and
// results JSON can't express, such as a cycle or a symbol. They share one runtime, so a failure
// must not spoil the next script.
TEST(ShellRuntime, AnyScriptEndsInAValueOrAnErrorText) {
  auto rt = isolated_runtime();
  const char* scripts[] = {"", "1 +", "\xff\xfe", "throw 5", "throw {a: 1}", "throw null", "(() => { throw new Error() })()",
                           "let x = {}; x.x = x; x", "undefined", "'\\u0000'", "Symbol()", "10n ** 1000n"};
  for (const char* s : scripts) {
    SCOPED_TRACE(s);
    auto r = eval_json(*rt, s);
    EXPECT_TRUE(r.has_value() || !r.error().empty());
  }
  // A thrown value that isn't an Error has no message or stack, so the text gives its type and
  // content instead.
  EXPECT_EQ(eval_json(*rt, "throw 5").error(), "Int(5)");
  EXPECT_EQ(eval_json(*rt, "throw 'x'").error(), "String(\"x\")");
  EXPECT_EQ(eval_json(*rt, "throw {a: 1}").error(), "Object({\"a\":1})");
}

}  // namespace
