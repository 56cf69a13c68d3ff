// Two applications in one runtime: each has its own context, its natives serve it alone, and
// running out of the shared heap disables only the application that did.
#include <gtest/gtest.h>

#include <cstring>

#include "kit/shell/engine/quickjs/context_object.h"
#include "kit/shell/engine/quickjs/native_scope.h"
#include "kit/shell/engine/quickjs/sandbox.h"
#include "kit/shell/view/script_view.h"
#include "shell_fixture.h"

namespace {

using namespace shell_test;
using rizi_vivuz::policy::Policy;

// `__who()`: the policy, phase and view the native finds itself serving.
JSValue who(JSContext* ctx, JSValueConst, int, JSValueConst*) {
  qjs::ServeApplication serve(ctx);
  std::string text(scope::policy()->application());
  text += ":";
  text += scope::phase_name(scope::current_phase());
  auto view = scope::current_view();
  text += view ? ":view" + std::to_string(view->entity_id().index) : ":noview";
  return JS_NewString(ctx, text.c_str());
}

qjs::EngineResult<void> install_who(JSContext* ctx) {
  JSValue global = JS_GetGlobalObject(ctx);
  JS_SetPropertyStr(ctx, global, "__who", JS_NewCFunction(ctx, &who, "__who", 0));
  JS_FreeValue(ctx, global);
  return {};
}

struct TwoApps : ::testing::Test {
  WindowApp w;
  zoda::Rc<qjs::ShellRuntime> rt;
  qjs::ApplicationContext* a = nullptr;
  qjs::ApplicationContext* b = nullptr;
  rizi_vivuz::runtime::ApplicationGenerationRef gen_a, gen_b;
  scope::PolicyRef policy_a = zoda::make_rc<Policy>(Policy().with_application("A"));
  scope::PolicyRef policy_b = zoda::make_rc<Policy>(Policy().with_application("B"));

  explicit TwoApps(bool dev = false) {
    qjs::ShellRuntime::add_globals_installer(&install_who);
    qjs::sandbox::DEVELOPMENT_MODE = dev;
    rt = isolated_runtime();
    gen_a = *rt->new_application_generation();
    gen_b = *rt->new_application_generation();
    a = *rt->new_application_context(gen_a);
    b = *rt->new_application_context(gen_b);
    qjs::sandbox::DEVELOPMENT_MODE = false;
    a->policy = policy_a;
    b->policy = policy_b;
  }
  ~TwoApps() override {
    rt = {};
    qjs::ShellRuntime::remove_globals_installer(&install_who);
  }
  scope::CallScopeGuard frame_of(qjs::ApplicationContext* app, scope::Phase phase, zoda::Window* window = nullptr,
                                 zoda::App* zapp = nullptr) {
    return scope::push(window, zapp, phase, app->view, rt.downgrade(), app->policy, app->generation);
  }
};

struct TwoDevApps : TwoApps {
  TwoDevApps() : TwoApps(true) {}
};

TEST_F(TwoDevApps, GlobalsAndIntrinsicsAreEachApplicationsOwn) {
  EXPECT_EQ(eval_json(*rt, *a, "globalThis.shared = 1; Array.prototype.extra = 2; Object.prototype.polluted = 3; 0"), "0");
  EXPECT_EQ(eval_json(*rt, *b, "[typeof shared, [].extra === undefined, ({}).polluted === undefined]"),
            R"(["undefined",true,true])");
  EXPECT_EQ(eval_json(*rt, *a, "[typeof shared, [].extra]"), R"(["number",2])");
}

TEST_F(TwoApps, APromiseJobOfBDrainedInAsFrameServesB) {
  w.in_window([&](zoda::Window& window, zoda::App& app) {
    b->view = app.new_entity<rizi_vivuz::view::ScriptView>([&](auto&) {
      return rizi_vivuz::view::ScriptView{policy_b, rt.downgrade(), gen_b};
    });
    b->window = &window;
    {
      auto frame = frame_of(b, scope::Phase::Event, &window, &app);
      EXPECT_EQ(eval_json(*rt, *b, "Promise.resolve().then(() => { globalThis.seen = __who(); }); __who()"),
                "\"B:event:view" + std::to_string(b->view->entity_id().index) + "\"");
    }
    auto frame = frame_of(a, scope::Phase::Event, &window, &app);
    EXPECT_EQ(eval_json(*rt, *a, "__who()"), "\"A:event:noview\"");
    auto drained = rt->with_js_in(*a, [&](JSContext*) -> qjs::EngineResult<int> {
      int jobs = 0;
      while (rt->execute_pending_job().outcome == qjs::ShellRuntime::JobOutcome::Ran) ++jobs;
      return jobs;
    });
    EXPECT_EQ(drained, 1);
    EXPECT_EQ(eval_json(*rt, *b, "seen"), "\"B:task:view" + std::to_string(b->view->entity_id().index) + "\"");
    EXPECT_EQ(scope::policy()->application(), "A");  // A's frame is untouched
  });
}

TEST_F(TwoApps, ACallCxOfAHandedToBIsRefusedInBsCalls) {
  for (qjs::ApplicationContext* app : {a, b})
    ASSERT_TRUE(eval_json(*rt, *app, "globalThis.__zoda = { __context_members: (check) => ({ theme() { return check(this), 'theme'; } }) }; 0")
                    .has_value());
  auto frame_a = frame_of(a, scope::Phase::Event);
  auto cx = rt->with_js_in(*a, [&](JSContext* ctx) -> qjs::EngineResult<qjs::Kept> {
    auto obj = qjs::context_object(ctx, {qjs::ContextBinding::Call{frame_a.generation()}});
    if (!obj) return std::unexpected(obj.error());
    qjs::Kept k(ctx, *obj);
    JS_FreeValue(ctx, *obj);
    return k;
  });
  ASSERT_TRUE(cx.has_value());
  EXPECT_EQ(rt->with_js_in(*a, [&](JSContext* ctx) -> qjs::EngineResult<void> {
              JSValue global = JS_GetGlobalObject(ctx);
              JS_SetPropertyStr(ctx, global, "mine", *cx->restore(ctx));
              JS_FreeValue(ctx, global);
              return {};
            }).has_value(),
            true);
  EXPECT_EQ(eval_json(*rt, *a, "mine.theme()"), "\"theme\"");
  {
    auto frame_b = frame_of(b, scope::Phase::Event);
    auto r = rt->with_js_in(*b, [&](JSContext* ctx) -> qjs::EngineResult<void> {
      JSValue global = JS_GetGlobalObject(ctx);
      JS_SetPropertyStr(ctx, global, "stolen", *cx->restore(ctx));
      JS_FreeValue(ctx, global);
      return {};
    });
    ASSERT_TRUE(r.has_value());
    auto used = eval_json(*rt, *b, "stolen.theme()");
    ASSERT_FALSE(used.has_value());
    EXPECT_TRUE(used.error().starts_with("cx is no longer valid")) << used.error();
  }
  cx->reset();
}

TEST_F(TwoApps, RunningOutOfTheSharedHeapDisablesOnlyThatApplication) {
  ManualClock clock;  // standing still: a slow machine never meets the watchdog here
  auto oom = eval_json(*rt, *a, "let hoard = []; try { for (;;) hoard.push(new ArrayBuffer(32 << 20)); } catch (e) {} 'caught'");
  // The script caught the error, yet the refusal counts.
  EXPECT_EQ(oom, "\"caught\"");
  auto after = eval_json(*rt, *a, "1");
  ASSERT_FALSE(after.has_value());
  EXPECT_EQ(after.error(), "this script application ran out of script memory (the 256 MiB heap it shares) and was disabled");
  EXPECT_EQ(eval_json(*rt, *b, "[1, 2].map((x) => x * 2)"), "[2,4]");
  EXPECT_FALSE(rt->failure().has_value());
}

// The heap is shared, but each application's use is known: the one holding the most of it is
// stopped when a modest neighbour needs room, and the neighbour's allocation goes through.
TEST_F(TwoApps, TheApplicationHoldingTheMostHeapIsStoppedWhenANeighbourWithinItsShareNeedsRoom) {
  ManualClock clock;  // standing still: a slow machine never meets the watchdog here
  a->name = "hog";
  b->name = "modest";
  ASSERT_EQ(eval_json(*rt, *a, "globalThis.hoard = []; for (let i = 0; i < 12; i++) hoard.push(new ArrayBuffer(16 << 20)); "
                               "hoard.length"),
            "12");
  auto heaps = rt->read_metrics().heaps;
  ASSERT_EQ(heaps.size(), 2u);
  EXPECT_EQ(heaps[0].application, "hog");
  EXPECT_GT(heaps[0].bytes, size_t{192} << 20);
  EXPECT_LT(heaps[1].bytes, size_t{8} << 20);

  // 64 MiB is within the modest one's share (half the heap): it is the hog that goes.
  EXPECT_EQ(eval_json(*rt, *b, "globalThis.mine = new ArrayBuffer(64 << 20); mine.byteLength"), "67108864");
  const char* stopped = "the script application `hog` ran out of script memory (the 256 MiB heap it shares) and was disabled";
  EXPECT_EQ(a->failure, stopped);
  EXPECT_EQ(eval_json(*rt, *a, "1").error(), stopped);
  EXPECT_EQ(eval_json(*rt, *b, "[1, 2].map((x) => x * 2)"), "[2,4]");
  heaps = rt->read_metrics().heaps;
  EXPECT_GT(heaps[1].bytes, size_t{64} << 20);

  // A neighbour past its own share, or the largest itself, is refused: here the modest one asks
  // for more than half the heap and is the one disabled.
  auto greedy = eval_json(*rt, *b, "globalThis.more = new ArrayBuffer(200 << 20); 'kept'");
  ASSERT_FALSE(greedy.has_value());
  EXPECT_EQ(greedy.error(), "the script application `modest` ran out of script memory (the 256 MiB heap it shares) and was disabled");
  EXPECT_FALSE(rt->failure().has_value());
}

}  // namespace
