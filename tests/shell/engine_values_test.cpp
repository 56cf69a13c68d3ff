// Script values read by natives, element ids, error texts, and the cx object with its bindings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "kit/shell/engine/quickjs/context_object.h"
#include "shell_fixture.h"

namespace {

using namespace shell_test;
using rizi_vivuz::value::Bridged;

// Runs `f(ctx, value)` on the value of `source` in the runtime's context.
template <class F>
auto with_value(qjs::ShellRuntime& rt, const char* source, F f) {
  // The value is lent to `f` and freed right after it, so `f` must neither free it nor return it
  // unless it takes a reference of its own. The result is stored before the free because the
  // conversion needs the value alive. A script that throws passes the exception marker to `f`.
  return rt.with_js([&](JSContext* ctx) {
    JSValue v = JS_Eval(ctx, source, strlen(source), "<value>", JS_EVAL_TYPE_GLOBAL);
    auto r = f(ctx, v);
    JS_FreeValue(ctx, v);
    return r;
  });
}

// Compared as the start of a message, so text that follows it, such as a stack, does not matter.
constexpr const char* unsupported = "unsupported argument type; expected null, boolean, number, string or function";

TEST(EngineValues, BridgeAndStyleArguments) {
  auto rt = isolated_runtime();
  struct Case {
    const char* source;
    // Each row gives either the argument expected or none for a refusal.
    std::optional<qjs::StyleArgument> style;  // none: the unsupported-type TypeError
  };
  // The slot rows trace the range check. 2.9 is cut to 2, and 0 and 65535 are both accepted as the
  // ends of the 16-bit range. -1 and 70000 lie outside it and are refused instead of wrapping
  // round, and the string '3' is not converted to a number.
  const Case cases[] = {
      {"null", qjs::StyleArgument{Bridged::nil()}},
      {"undefined", qjs::StyleArgument{Bridged::nil()}},
      {"true", qjs::StyleArgument{Bridged::boolean(true)}},
      {"7", qjs::StyleArgument{Bridged::number(7)}},
      {"2.5", qjs::StyleArgument{Bridged::number(2.5)}},
      {"'s'", qjs::StyleArgument{Bridged::string("s")}},
      {"(() => 1)", qjs::StyleArgument{qjs::StyleArgument::Function{}}},
      {"({__slot: 2.9})", qjs::StyleArgument{qjs::StyleArgument::Slot{2}}},
      {"({__slot: 0})", qjs::StyleArgument{qjs::StyleArgument::Slot{0}}},
      {"({__slot: 65535})", qjs::StyleArgument{qjs::StyleArgument::Slot{65535}}},
      {"({__slot: -1})", std::nullopt},
      {"({__slot: 70000})", std::nullopt},
      {"({__slot: '3'})", std::nullopt},
      {"[1]", std::nullopt},
      {"Symbol()", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    auto r = with_value(*rt, c.source, [](JSContext* ctx, JSValue v) { return qjs::StyleArgument::from_js(ctx, v); });
    if (c.style) {
      ASSERT_TRUE(r.has_value()) << r.error().message();
      EXPECT_EQ(*r, *c.style);
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_TRUE(r.error().message().starts_with(unsupported)) << r.error().message();
    }
  }
  // The same function that StyleArgument accepts above is refused here, so the function and slot
  // cases belong to StyleArgument and not to the shared bridge.
  auto fn = with_value(*rt, "(() => 1)", [](JSContext* ctx, JSValue v) { return qjs::bridge(ctx, v); });
  ASSERT_FALSE(fn.has_value());  // bridge alone knows no functions
  EXPECT_TRUE(fn.error().message().starts_with(unsupported));
}

TEST(EngineValues, ElementIds) {
  auto rt = isolated_runtime();
  ASSERT_TRUE(eval_json(*rt, "globalThis.calls = []; globalThis.__text = (s) => (calls.push('text ' + s), 11);"
                             "globalThis.__child_view = (h) => (calls.push('view ' + h), 12); 0")
                  .has_value());
  struct Case {
    const char* source;
    std::optional<uint32_t> id;
  };
  // A string goes through `__text` and an entity through `__child_view`, while an object with a
  // numeric `__id` is read directly, giving 5. The entity mark has to be `true` itself, so 1 is
  // refused, and a number such as 42 is not taken as text.
  const Case cases[] = {
      {"'hello'", 11},
      {"({__id: 5})", 5},
      {"({__entity: true, __handle: 7})", 12},
      {"({__id: 'x'})", std::nullopt},
      {"({__id: -1})", std::nullopt},
      {"({__entity: 1, __handle: 7})", std::nullopt},
      {"42", std::nullopt},
      {"undefined", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    auto r = with_value(*rt, c.source, [](JSContext* ctx, JSValue v) { return qjs::element_id(ctx, v); });
    if (c.id) {
      EXPECT_EQ(r, *c.id);
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_TRUE(r.error().message().starts_with("render(cx) must return an element, an Entity, or a string"));
    }
  }
  // Exactly two calls across all rows: the direct id needed no helper, and the refused values were
  // turned down before reaching one. The row with `__entity: 1` would otherwise have added a
  // second "view 7".
  EXPECT_EQ(eval_json(*rt, "calls"), R"(["text hello","view 7"])");
}

TEST(EngineValues, DescribeAndRaisers) {
  auto rt = isolated_runtime();
  struct Case {
    const char* script;
    const char* text;
  };
  // An Error reads as its message followed by its stack on a new line. Most rows set the stack to
  // undefined so that the message stands alone. An error without a message reads as "error", but
  // an empty message stays empty. Other thrown values are named by kind, as in Int(5). The long
  // texts have 2 to the power 21 characters, which is the 2097152 shown.
  const Case cases[] = {
      {"throw Object.assign(new Error('x'), {stack: undefined})", "x"},
      {"throw Object.assign(new Error(), {stack: undefined})", ""},
      {"{ const e = new Error('y'); e.stack = 'at here'; throw e; }", "y\nat here"},
      {"throw Object.assign(new TypeError('z'), {stack: undefined, message: undefined})", "error"},
      {"throw 5", "Int(5)"},
      {"throw 2.5", "Float(2.5)"},
      {"throw [1]", "Array([1])"},
      {"throw undefined", "Undefined"},
      // Texts too long for an error are named by their length, never copied.
      {"throw Object.assign(new Error('x'.repeat(2 ** 21)), {stack: undefined})", "[2097152 characters, too long to show]"},
      {"throw 'y'.repeat(2 ** 21)", "String(\"[2097152 characters, too long to show]\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(eval_json(*rt, c.script).error(), c.text);
  }
  // The suggestion is passed in by the caller, and the function just words it. Without one, the
  // text explains what the name failed to match.
  EXPECT_EQ(qjs::unknown_method("bg_red_5", "bg_red_500"), "unknown element method `bg_red_5` (did you mean `bg_red_500`?)");
  EXPECT_TRUE(qjs::unknown_method("frob", std::nullopt).starts_with("unknown element method `frob`; it is neither a style method"));

  auto token = rt->with_js([](JSContext* ctx) -> qjs::EngineResult<std::string> {
    qjs::state_operation_error(ctx, {qjs::StateOperationFailure::TokenError::OverlappingTokens, "tokens overlap"});
    // Takes the pending exception out of the context and leaves none behind. The caller then owns
    // it, hence the free at the end.
    JSValue e = JS_GetException(ctx);
    JSValue code = JS_GetPropertyStr(ctx, e, "code");
    const char* s = JS_ToCString(ctx, code);
    // Copied before JS_FreeCString, since the characters belong to the engine and are gone after
    // it.
    std::string out = s;
    JS_FreeCString(ctx, s);
    JS_FreeValue(ctx, code);
    JS_FreeValue(ctx, e);
    return out;
  });
  // The failure's kind reaches the script as the error's `code` property, so a script can tell
  // failures apart without reading the message.
  EXPECT_EQ(token, "OverlappingTokens");
  auto plain = rt->with_js([](JSContext* ctx) -> qjs::EngineResult<void> {
    // Without a token kind the failure is still raised with its message. Returning the exception
    // marker makes with_js read the pending exception and turn it into the error checked below.
    qjs::state_operation_error(ctx, {std::nullopt, "value out of range"});
    return std::unexpected(qjs::EngineError::exception());
  });
  EXPECT_TRUE(plain.error().message().starts_with("value out of range"));
}

TEST(EngineValues, UpgradeOfAGoneRuntime) {
  auto rt = isolated_runtime();
  zoda::WeakRc<qjs::ShellRuntime> gone;
  {
    auto other = isolated_runtime();
    // The weak reference outlives the one strong reference, which ends with this block, so the
    // upgrade below has nothing left to reach.
    gone = other.downgrade();
  }
  // The upgrade runs in the context of a second, living runtime, because a context is needed to
  // report the failure and the one that is gone has none.
  auto r = rt->with_js([&](JSContext* ctx) -> qjs::EngineResult<void> {
    auto up = qjs::upgrade(gone, ctx);
    if (up) return {};
    return std::unexpected(up.error());
  });
  EXPECT_TRUE(r.error().message().starts_with("the shell runtime has already shut down"));
  // The counterpart: with the runtime still held, the same call succeeds, so the failure above is
  // due to the lost runtime.
  auto alive = rt->with_js([&](JSContext* ctx) -> qjs::EngineResult<bool> {
    auto up = qjs::upgrade(rt.downgrade(), ctx);
    return up.has_value();
  });
  EXPECT_EQ(alive, true);
}

// A cx made now, then used by `script` (which receives it as `cx`).
struct CxFixture : ::testing::Test {
  WindowApp w;
  zoda::Rc<qjs::ShellRuntime> rt = isolated_runtime();
  CxFixture() {
    // The prelude's members, reduced to one method and a timer that run the binding check; counting
    // how often they are asked for.
    EXPECT_TRUE(eval_json(*rt, "globalThis.asked = 0; globalThis.__zoda = { __context_members: (check) => (asked++, {"
                               " theme() { return check(this), 'theme'; },"
                               " timer: { after() { return check(this), 'after'; } } }) }; 0")
                    .has_value());
  }
  // Makes a cx for the binding and stores it as a script global, so it can be used again after the
  // call it was made in, which a script does when it captures its cx.
  void keep(const char* name, qjs::ContextBinding binding) {
    auto r = rt->with_js([&](JSContext* ctx) -> qjs::EngineResult<void> {
      auto cx = qjs::context_object(ctx, std::move(binding));
      if (!cx) return std::unexpected(cx.error());
      JSValue global = JS_GetGlobalObject(ctx);
      // Setting the property takes over the reference to the cx, so it is not freed here. The
      // global object is a reference of our own and is.
      JS_SetPropertyStr(ctx, global, name, *cx);
      JS_FreeValue(ctx, global);
      return {};
    });
    ASSERT_TRUE(r.has_value()) << r.error().message();
  }
  // Answers the result as JSON text, or the first line of the error. Cutting at the line break
  // drops the stack, so messages can be compared whole.
  std::string use(const char* script) {
    auto r = eval_json(*rt, script);
    return r ? *r : r.error().substr(0, r.error().find('\n'));
  }
};

constexpr const char* stale = "cx is no longer valid: it was captured during an earlier call and used later. Use cx.spawn or take cx from the callback arguments instead.";

TEST_F(CxFixture, CallBindingsLiveForTheirCallOrAnAdoptedGeneration) {
  w.in_window([&](zoda::Window& window, zoda::App& app) {
    // Declared outside the call's block because it is adopted after that call has ended.
    uint64_t generation;
    {
      auto call = scope::enter(window, app, scope::Phase::Event, std::nullopt);
      generation = call.generation();
      keep("cx", {qjs::ContextBinding::Call{generation}});
      // The timer's `after` passes the binding check too, although its `this` is the timer and not
      // the cx.
      EXPECT_EQ(use("[cx.theme(), cx.phase(), ['theme', 'notify', 'stop_propagation', 'propagate', 'phase']"
                    ".map((m) => typeof cx[m]).join(), cx.timer.after()]"),
                R"(["theme","event","function,function,function,function,function","after"])");
      EXPECT_EQ(use("cx.stop_propagation()"), "undefined");
      // Read from the app itself, which shows that the cx method changed the event's state in the
      // host and not just a flag in the script.
      EXPECT_FALSE(app.propagates_event());
      EXPECT_EQ(use("cx.propagate()"), "undefined");
      EXPECT_TRUE(app.propagates_event());
      {
        // The inner frame has a generation of its own, so the cx of the outer call is refused
        // while it is open, even though that outer call has not finished.
        auto inner = scope::enter(window, app, scope::Phase::Render, std::nullopt);
        EXPECT_EQ(use("cx.theme()"), stale);  // an outer frame's cx
      }
      auto lent = scope::with_current([&](zoda::Window&, zoda::App&) { return use("cx.theme()"); });
      EXPECT_EQ(lent, stale);  // the host context is lent out
    }
    EXPECT_EQ(use("cx.theme()"), stale);  // after its call
    // A new frame alone does not revive an old cx. Adopting the finished call's generation does,
    // and `phase` then names the current frame, "layout", not the event the cx was made in.
    auto layout = scope::enter(window, app, scope::Phase::Layout, std::nullopt);
    scope::adopt_generation(generation);
    EXPECT_EQ(use("[cx.theme(), cx.phase()]"), R"(["theme","layout"])");
  });
  // Asking for the phase does not go through the validity check: a stale cx outside any call
  // answers "none" where `theme` would throw.
  EXPECT_EQ(use("cx.phase()"), "\"none\"");
}

// Every cx of a context shares its members, asked for once; each cx keeps its own binding, and so
// does its timer when the script keeps the timer longer than the cx.
TEST_F(CxFixture, CxsShareTheirMembersAndKeepTheirOwnBindings) {
  const std::string detached =
      "a cx member was called without its cx; call it on the cx, as in cx.notify() or cx.timer.after(...)";
  w.in_window([&](zoda::Window& window, zoda::App& app) {
    auto outer = scope::enter(window, app, scope::Phase::Event, std::nullopt);
    keep("old", {qjs::ContextBinding::Call{outer.generation()}});
    // Reading the timer twice gives the same object, so a script may keep it and compare it.
    EXPECT_EQ(use("globalThis.oldTimer = old.timer; [old.timer === oldTimer, old.timer.after()]"), R"([true,"after"])");
    auto inner = scope::enter(window, app, scope::Phase::Event, std::nullopt);
    keep("cx", {qjs::ContextBinding::Call{inner.generation()}});
    // The two cxs have one prototype but different timers, and `asked` is 1: the members were
    // requested for the first cx and reused for the second. Were the timer shared as well, it
    // could not tell whose binding to check.
    EXPECT_EQ(use("[cx.theme(), cx.timer.after(), Object.getPrototypeOf(cx) === Object.getPrototypeOf(old),"
                  " cx.timer !== oldTimer, asked]"),
              R"(["theme","after",true,true,1])");
    EXPECT_EQ(use("old.theme()"), stale);
    // The old cx gone, its timer still answers for the old call.
    EXPECT_EQ(use("old = null; 0"), "0");
    // Collects whatever the dropped cx left behind. The timer has to hold the binding itself,
    // because a timer that reached it through the cx would now have nothing to check and could not
    // answer with the stale text.
    JS_RunGC(rt->engine());
    EXPECT_EQ(use("oldTimer.after()"), stale);
    // The first rows call a member whose `this` carries no binding: a bare function, an empty
    // object or the shared prototype. In the last row `this` is the old timer, which does carry
    // one, so the call gets past that check and fails as stale instead.
    const std::pair<const char*, std::string> detached_calls[] = {
        {"const f = cx.theme; f()", detached},
        {"const n = cx.notify; n()", detached},
        {"cx.stop_propagation.call({})", detached},
        {"const a = cx.timer.after; a()", detached},
        {"Object.getPrototypeOf(cx).timer", detached},
        {"cx.theme.call(oldTimer)", stale},
    };
    for (const auto& [script, text] : detached_calls) EXPECT_EQ(use(script), text) << script;
  });
}

TEST_F(CxFixture, PhaseNamesTheInnermostCall) {
  // An async binding names no generation, so the same cx can be asked in every frame below.
  keep("acx", {qjs::ContextBinding::Async{}});
  EXPECT_EQ(use("acx.phase()"), "\"none\"");
  const std::pair<scope::Phase, const char*> phases[] = {{scope::Phase::Render, "\"render\""},
                                                         {scope::Phase::Event, "\"event\""},
                                                         {scope::Phase::Task, "\"task\""},
                                                         {scope::Phase::Layout, "\"layout\""}};
  for (const auto& [phase, name] : phases) {
    // The frame lasts for one pass of the loop, so each phase is seen alone and none is left open
    // for the next.
    auto frame = bare_frame(phase);
    EXPECT_EQ(use("acx.phase()"), name);
  }
}

TEST_F(CxFixture, AsyncAndTaskBindings) {
  keep("acx", {qjs::ContextBinding::Async{}});
  // The test holds the generation and the task has just a weak reference to it, so a task does not
  // keep its application's generation alive.
  auto generation = zoda::make_rc<rizi_vivuz::runtime::ApplicationGeneration>();
  auto task = zoda::make_rc<qjs::TaskBinding>(qjs::TaskBinding{true, generation.downgrade()});
  keep("tcx", {qjs::ContextBinding::Task{task}});
  const std::string no_call = qjs::no_host_call_cx_text;
  // Outside any host call both kinds are refused with the no-call text. Neither is stale, because
  // either may work again in a later call, as it does in the frame below.
  EXPECT_EQ(use("acx.theme()"), no_call);
  EXPECT_EQ(use("tcx.theme()"), no_call);
  w.in_window([&](zoda::Window& window, zoda::App& app) {
    auto frame = scope::enter(window, app, scope::Phase::Task, std::nullopt);
    EXPECT_EQ(use("[acx.theme(), tcx.theme(), tcx.phase()]"), R"(["theme","theme","task"])");
    // Retiring is enough to refuse the task's cx, although the generation object still exists and
    // a frame is open. The async cx has no tie to the generation and goes on working in the same
    // frame.
    generation->retire();
    EXPECT_EQ(use("tcx.theme()"), qjs::retired_task_cx_text);
    EXPECT_EQ(use("acx.theme()"), "\"theme\"");
  });
}

}  // namespace
