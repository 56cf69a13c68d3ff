// Host modules: building and validating them, the registry's texts, dispatch with its
// re-entrancy refusal, the generated module source, the loader and the value bridge.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "kit/shell/engine/quickjs/host_module_loader.h"
#include "kit/shell/host_modules/host_future.h"
#include "kit/shell/host_modules/host_modules.h"
#include "kit/shell/policy/policy.h"
#include "tests/shell/shell_fixture.h"

namespace {

using namespace shell_test;
namespace hm = rizi_vivuz::host_modules;
namespace loader = rizi_vivuz::engine::quickjs::host_modules;
using hm::HostArguments;
using hm::HostError;
using hm::HostModule;
using hm::HostResult;
using hm::HostValue;

HostResult<HostValue> returns_null(const HostArguments&) { return HostValue(HostValue::Null{}); }
HostResult<hm::HostFuture> ready_null(const HostArguments&) {
  return hm::make_host_future(zoda::Task<HostResult<HostValue>>::ready(HostValue(HostValue::Null{})));
}

TEST(HostModule, ANameLivesInOneMapAndTheLastRegistrationWins) {
  HostModule m = HostModule("tools").function("a", &returns_null).function("b", &returns_null).async_function("a", &ready_null);
  EXPECT_FALSE(m.functions().contains("a"));
  EXPECT_TRUE(m.async_functions().contains("a"));
  EXPECT_EQ(m.function_names(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(m.no_such_function("c"), "HostModule `tools` has no function `c`; it provides: a, b");
  EXPECT_EQ(HostModule("empty").no_such_function("c"), "HostModule `empty` has no function `c`; it provides: nothing");
  EXPECT_EQ(m.resolve_component("Card").error().message, "HostModule `tools` has no component `Card`");
  HostModule copy = m;
  EXPECT_EQ(copy.functions().at("b"), m.functions().at("b"));  // the host function is shared
}

TEST(HostModule, ValidateRefusesReservedNamesAndMismatchedDeclarations) {
  const std::string reserved_list =
      "zoda-deck, zoda, dedo-rive, rari-dodorivod, rizi-vivuz, vave-vav, buffer, console, crypto, fs/promises, net, "
      "os, path, process, url, websocket, zlib";
  EXPECT_EQ(HostModule("console").function("log", &returns_null).validate()->message,
            "`console` is one of the runtime's own module names and cannot be registered: a script importing it reaches "
            "the runtime, never this module. The reserved names are: " +
                reserved_list);
  struct Case {
    const char* declarations;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {"export function a(): void;\nexport function b(): void;\n", std::nullopt},
      {"  export declare function a(): void;\n\texport const b: number;", std::nullopt},
      {"export function a(): void;\n",
       "HostModule `tools` declares a different set of exports than it registers; registered but not declared: b"},
      {"export function a(): void;\nfunction b(): void;\nexport function c$1(): void;",
       "HostModule `tools` declares a different set of exports than it registers; registered but not declared: b; "
       "declared but not registered: c$1"},
  };
  for (const Case& c : cases) {
    auto error = HostModule("tools").function("a", &returns_null).async_function("b", &ready_null).declarations(c.declarations).validate();
    EXPECT_EQ(error ? std::optional(error->message) : std::nullopt, c.error) << c.declarations;
  }
  EXPECT_FALSE(HostModule("tools").function("anything", &returns_null).validate());
}

TEST(HostValues, ArgumentsObjectsAndKinds) {
  HostArguments args{{HostValue("x"), HostValue(2.0)}};
  EXPECT_EQ(*args.string(0), "x");
  EXPECT_EQ(args.string(1).error().message, "argument 2 must be a string, got a number");
  EXPECT_EQ(args.string(2).error().message, "argument 3 is missing; 2 were passed");
  EXPECT_EQ(args.value(5).error().message, "argument 6 is missing; 2 were passed");
  hm::HostObject builder;
  builder.field("k", HostValue(1.0)).field("v", HostValue(true)).field("k", HostValue("again"));
  HostValue object = std::move(builder).build();
  EXPECT_EQ(*object.get("k"), HostValue("again"));
  EXPECT_EQ(object.get("missing"), nullptr);
  EXPECT_EQ(HostValue(1.0).get("k"), nullptr);
  EXPECT_EQ(std::get<HostValue::Object>(object.value).pairs.front().first, "k");
  for (auto [value, kind] : {std::pair{HostValue(), "null"}, {HostValue(false), "a boolean"}, {HostValue(1.0), "a number"},
                             {HostValue(HostValue::Array{}), "an array"}, {HostValue(HostValue::Object{}), "an object"}})
    EXPECT_EQ(value.kind(), kind);
}

// A runtime whose test frame runs under a policy holding `tools`.
struct HostFixture : ::testing::Test {
  zoda::Rc<qjs::ShellRuntime> rc = isolated_runtime();
  qjs::ShellRuntime& rt = *rc;
  zoda::Rc<rizi_vivuz::policy::Policy> policy = zoda::make_rc<rizi_vivuz::policy::Policy>();
  std::optional<scope::CallScopeGuard> frame;

  void SetUp() override { enter(); }
  void enter() {
    frame.reset();
    frame.emplace(scope::push(nullptr, nullptr, scope::Phase::Event, std::nullopt, rc.downgrade(), policy, {}));
  }
  void add(HostModule module) {
    *policy = std::move(*policy).with_module_unchecked(std::move(module));
    enter();
  }
  std::string eval(std::string_view source) {
    auto r = eval_json(rt, source);
    return r ? *r : "threw: " + r.error();
  }
};

TEST_F(HostFixture, RegistryTexts) {
  EXPECT_EQ(hm::dispatch("tools", "home", {}).error().message,
            "HostModule `tools` is not available: this Host registered none. HostModule access is granted by the "
            "embedding application, with rizi_vivuz::export_module(...).");
  add(HostModule("mirvo").function("home", &returns_null));
  EXPECT_EQ(hm::modules()->get("tools").error().message, "unknown HostModule `tools`; this Host registered: mirvo");
  EXPECT_EQ(hm::dispatch("mirvo", "away", {}).error().message,
            "HostModule `mirvo` has no function `away`; it provides: home");
  EXPECT_TRUE(hm::dispatch("mirvo", "home", {}));
}

TEST_F(HostFixture, GeneratedSourceOneLinePerExport) {
  HostModule m = HostModule("mi\"r\\vo\n").async_function("exec", &ready_null).function("home", &returns_null);
  EXPECT_EQ(*loader::generated_source(m),
            "export const exec = (...args) => __host_async_call(\"mi\\\"r\\\\vo\\n\", \"exec\", ...args);\n"
            "export const home = __host_function(\"mi\\\"r\\\\vo\\n\", \"home\");\n");
  // Other control and non-printable characters as \u{hex}; printable non-ASCII text as is.
  EXPECT_EQ(*loader::generated_source(HostModule(std::string("a\x01\t\x7f\xC2\x85é\0z", 10)).function("f", &returns_null)),
            "export const f = __host_function(\"a\\u{1}\\t\\u{7f}\\u{85}é\\0z\", \"f\");\n");
  EXPECT_EQ(*loader::generated_source(HostModule(std::string("n\0" "1", 3)).function("f", &returns_null)),
            "export const f = __host_function(\"n\\u{0}1\", \"f\");\n");
  EXPECT_EQ(loader::generated_source(HostModule("t").function("a-b", &returns_null)).error(),
            "HostModule `t` registered `a-b`, which is not a JavaScript identifier and so cannot be exported");
  for (auto [name, ok] : {std::pair{"a", true}, {"_$9", true}, {"$", true}, {"", false}, {"9a", false}, {"é", false}})
    EXPECT_EQ(loader::is_identifier(name), ok) << name;
}

TEST_F(HostFixture, ImportCallsTheHostAndConvertsBothWays) {
  ManualClock clock;
  clock.step = zoda::Duration{1'000};
  add(HostModule("tools")
          .function("echo", [](const HostArguments& a) -> HostResult<HostValue> { return HostValue(a.values); })
          .function("fail", [](const HostArguments&) -> HostResult<HostValue> { return std::unexpected(HostError{"no"}); })
          .async_function("later", &ready_null));
  auto r = rt.with_js([&](JSContext* ctx) -> qjs::EngineResult<void> {
    const char* src = R"(
      import {echo, fail, later} from "tools";
      globalThis.echoed = echo(3, 3.5, "s", [true, null], {k: {v: [1]}}, undefined);
      globalThis.kinds = echoed.map(v => Number.isInteger(v) ? "int" : typeof v);
      globalThis.nested = echo({"": [{a: 1, b: 2, c: 3, d: 4, e: 5, f: 6, g: 7, h: 8, i: 9}], z: 0});
      try { fail(); } catch (e) { globalThis.failed = e.message; }
      try { echo(() => 1); } catch (e) { globalThis.callback = e.constructor.name + ": " + e.message; }
      later().then(v => { globalThis.settled = v; });
    )";
    JSValue v = JS_Eval(ctx, src, strlen(src), "<test>", JS_EVAL_TYPE_MODULE);
    if (JS_IsException(v)) return std::unexpected(qjs::EngineError::exception());
    JS_FreeValue(ctx, v);
    while (rt.is_job_pending()) rt.execute_pending_job();
    return {};
  });
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(eval("echoed"), R"([3,3.5,"s",[true,null],{"k":{"v":[1]}},null])");
  // A key keeps its name while its value brings more keys than the conversion remembers.
  EXPECT_EQ(eval("nested"), R"([{"":[{"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8,"i":9}],"z":0}])");
  EXPECT_EQ(eval("kinds"), R"(["int","number","string","object","object","object"])");
  EXPECT_EQ(eval("failed"), R"("`tools.fail`: no")");
  EXPECT_EQ(eval("callback"), R"("TypeError: a host function cannot be passed a callback; host calls take and return plain data only")");
  EXPECT_EQ(eval("settled"), "null");
  EXPECT_EQ(rt.metrics().host_call_ns, 3'000u);  // two echoes and fail; the refused call never reached the host
}

// Outside any host call (a bare promise callback) a host function is still dispatched, untimed:
// here under the thread's default policy, which grants no module.
TEST_F(HostFixture, ACallWithoutAHostCallIsNotTimed) {
  ManualClock clock;
  clock.step = zoda::Duration{1'000};
  add(HostModule("tools").function("echo", [](const HostArguments& a) -> HostResult<HostValue> { return HostValue(a.values); }));
  auto r = rt.with_js([&](JSContext* ctx) -> qjs::EngineResult<void> {
    const char* src = R"(import {echo} from "tools"; globalThis.echo = echo; echo(1);)";
    JSValue v = JS_Eval(ctx, src, strlen(src), "<test>", JS_EVAL_TYPE_MODULE);
    if (JS_IsException(v)) return std::unexpected(qjs::EngineError::exception());
    JS_FreeValue(ctx, v);
    while (rt.is_job_pending()) rt.execute_pending_job();
    return {};
  });
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(rt.metrics().host_call_ns, 1'000u);
  frame.reset();
  EXPECT_EQ(eval("echo(2)").rfind("threw: `tools.echo`: HostModule `tools` is not available", 0), 0u);
  EXPECT_EQ(rt.metrics().host_call_ns, 1'000u);
  enter();
}

TEST_F(HostFixture, AHostCallThatReachesScriptCannotCallTheHostAgain) {
  add(HostModule("tools")
          .function("home", &returns_null)
          .function("reenter", [this](const HostArguments&) -> HostResult<HostValue> {
            JSContext* ctx = rt.current_context();
            JSValue v = JS_Eval(ctx, "home_fn()", 9, "<inner>", JS_EVAL_TYPE_GLOBAL);
            if (!JS_IsException(v)) return HostValue("no refusal");
            std::string text = take_thrown(ctx);
            return HostValue(text);
          }));
  EXPECT_EQ(eval("globalThis.home_fn = __host_function('tools', 'home'); __host_function('tools', 'reenter')()"),
            "\"Error: `tools.home`: `tools.home` was reached from inside another host call: a host function may not "
            "call back into the script engine\"");
  EXPECT_FALSE(hm::in_call());
  EXPECT_EQ(eval("home_fn()"), "null");
}

TEST_F(HostFixture, LoaderResolvesRegisteredNamesAndRefusesAnOlderRegistry) {
  add(HostModule("tools").function("home", &returns_null));
  loader::HostModuleLoader l;
  uint64_t generation = hm::modules()->generation();
  EXPECT_EQ(*l.resolve(nullptr, "", "tools"), "tools?m=" + std::to_string(generation));
  for (const char* declined : {"./tools", "/tools", "other"}) EXPECT_FALSE(l.resolve(nullptr, "", declined)) << declined;
  add(HostModule("more"));
  auto r = rt.with_js([&](JSContext* ctx) -> qjs::EngineResult<void> {
    for (const char* declined : {"tools", "tools?m=", "tools?m=-1", "tools?m=x", "tools?m=99999999999999999999"})
      EXPECT_FALSE(l.load(ctx, declined)) << declined;
    auto stale = l.load(ctx, "tools?m=+" + std::to_string(generation));
    EXPECT_EQ(stale, std::optional<JSModuleDef*>(nullptr));
    EXPECT_EQ(take_thrown(ctx),
              "Error: the HostModule registry changed while `tools` was being imported; export them before loading an "
              "application");
    return {};
  });
  ASSERT_TRUE(r);
}

TEST_F(HostFixture, BridgeLimits) {
  ManualClock clock;  // standing still: a slow machine never meets the watchdog here
  add(HostModule("tools").function("count", [](const HostArguments& a) -> HostResult<HostValue> {
    return HostValue(static_cast<double>(a.values.size()));
  }));
  ASSERT_EQ(eval("globalThis.count = __host_function('tools', 'count'); 0"), "0");
  auto nest = [](int levels) { return "(() => { let v = 1; for (let i = 0; i < " + std::to_string(levels) + "; ++i) v = [v]; return v; })()"; };
  struct Case {
    std::string argument;
    std::string result;
  };
  const Case cases[] = {
      {"new Array(10000).fill(0)", "1"},
      {"new Array(10001).fill(0)", "RangeError: array has 10001 items, over the 10000-item bridge limit"},
      {nest(16), "1"},
      {nest(17), "TypeError: a host argument may not nest more than 16 levels deep"},
      {"Symbol()", "TypeError: unsupported host argument; expected null, a boolean, a number, a string, an array or a plain object"},
      {"10n", "TypeError: unsupported host argument; expected null, a boolean, a number, a string, an array or a plain object"},
      {"new Proxy([], {get: (t, k) => k === 'length' ? 'x' : undefined})", "TypeError: array length is not a number"},
      {"new Proxy([], {get: (t, k) => k === 'length' ? -1 : undefined})", "TypeError: array length must be a finite non-negative integer"},
      {"new Proxy([], {get: (t, k) => k === 'length' ? 1.5 : undefined})", "TypeError: array length must be a finite non-negative integer"},
      {"new Proxy([], {get: (t, k) => k === 'length' ? -0 : undefined})", "1"},
      // One call's arguments are bounded in all: a repeated reference counts each time it is
      // reached, and text is refused before it is copied.
      {"(() => { let v = [1]; for (let i = 0; i < 15; ++i) v = [v, v]; return v; })()", "1"},
      {"(() => { let v = [1]; for (let i = 0; i < 15; ++i) v = [v, v, v]; return v; })()",
       "RangeError: host call arguments hold more than 100000 values (a repeated reference counts each time), over "
       "the bridge limit"},
      {"new Array(10000).fill('x'.repeat(1 << 20))",
       "RangeError: host call arguments hold more than 16777216 bytes of text, over the bridge limit"},
      {"{['k'.repeat(1 << 24) + 'k']: 1}",
       "RangeError: host call arguments hold more than 16777216 bytes of text, over the bridge limit"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(eval("(() => { try { return String(count(" + c.argument + ")); } catch (e) { return `${e.constructor.name}: ${e.message}`; } })()"),
              "\"" + c.result + "\"")
        << c.argument;
}

TEST_F(HostFixture, IntoJsKeepsIntegersObjectsAndKeys) {
  hm::HostObject o;
  o.field("__proto__", HostValue(1.0)).field(std::string("a\0b", 3), HostValue(-0.0)).field("big", HostValue(4294967296.0));
  HostValue value = std::move(o).build();
  auto r = rt.with_js([&](JSContext* ctx) -> qjs::EngineResult<std::string> {
    JSValue v = loader::into_js(ctx, value);
    JSValue global = JS_GetGlobalObject(ctx);
    JS_SetPropertyStr(ctx, global, "made", v);
    JS_FreeValue(ctx, global);
    return std::string();
  });
  ASSERT_TRUE(r);
  EXPECT_EQ(eval("[Object.keys(made).length, Object.getPrototypeOf(made) === Object.prototype, made.__proto__, "
                 "Object.is(made['a\\u0000b'], -0), made.big]"),
            "[3,true,1,true,4294967296]");
}

// A function tagging its answer with a version is asked again with that tag; while the tag is
// current it answers unchanged and the script gets the kept answer: the same frozen records in a
// new array for each call, and a fresh answer once the version moves.
TEST_F(HostFixture, ATaggedAnswerIsKeptFrozenUntilItsTagChanges) {
  static uint64_t version = 0;
  static int converted = 0;
  static std::vector<uint64_t> offered;
  version = 7;
  converted = 0;
  offered.clear();
  add(HostModule("tools").function("records", [](const hm::HostArguments&) -> hm::HostResult<HostValue> {
    offered.push_back(hm::offered_tag());
    if (hm::offered_tag() == version) return hm::unchanged();
    hm::tag_answer(version);
    ++converted;
    hm::HostObject record;
    record.field("v", HostValue(double(version))).field("tags", HostValue(HostValue::Array{HostValue("a")}));
    return HostValue(HostValue::Array{std::move(record).build()});
  }));
  ASSERT_EQ(eval("globalThis.records = __host_function('tools', 'records'); globalThis.a = records(); "
                 "globalThis.b = records(); 0"),
            "0");
  EXPECT_EQ(converted, 1);
  EXPECT_EQ(offered, (std::vector<uint64_t>{0, 7}));
  EXPECT_EQ(eval("[a !== b, a[0] === b[0], Object.isFrozen(a[0]), Object.isFrozen(a[0].tags), Object.isFrozen(a), "
                 "b[0].v]"),
            "[true,true,true,true,false,7]");
  // The caller's array is its own; the records refuse changes.
  EXPECT_EQ(eval("a.push(1); a.sort(); (() => { 'use strict'; try { b[0].v = 1; return 'changed'; } "
                 "catch (e) { return e.constructor.name; } })()"),
            R"("TypeError")");
  EXPECT_EQ(eval("records().length"), "1");
  version = 8;
  EXPECT_EQ(eval("[records()[0].v, records()[0] === records()[0]]"), "[8,true]");
  EXPECT_EQ(converted, 2);
  // Outside a tagged call the functions tell nothing and change nothing.
  EXPECT_EQ(hm::offered_tag(), 0u);
  hm::tag_answer(3);
  EXPECT_EQ(hm::unchanged(), HostValue());
}

}  // namespace

