// Plain data of registered components, both ways: what is accepted, the budget shared by one
// conversion, every refusal with its text, and objects coming back without a prototype.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kit/shell/engine/quickjs/component_data.h"
#include "shell_fixture.h"

namespace {

using namespace shell_test;
using rizi_vivuz::component_registry::ComponentDataMember;
using rizi_vivuz::component_registry::ComponentDataValue;

using DataResult = std::expected<ComponentDataValue, std::string>;

// Converts the value of `source` (a strict global script) into plain data; a refusal as the
// thrown error's "Name: message".
DataResult plain_data(qjs::ShellRuntime& rt, const std::string& source) {
  // Two results are nested here. The outer one fails when the source itself throws during
  // evaluation, and the inner one carries the verdict of the conversion, so a broken script is not
  // mistaken for a refusal.
  auto r = rt.with_js([&](JSContext* ctx) -> qjs::EngineResult<DataResult> {
    JSValue v = JS_Eval(ctx, source.data(), source.size(), "<data>", JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_STRICT);
    if (JS_IsException(v)) return std::unexpected(qjs::EngineError::exception());
    // A fresh budget for each call, so nothing one case spends is charged to the next. Within the
    // call the same budget covers nested arrays and objects too.
    qjs::DataBudget budget;
    // Depth starts at 0 for the top value, so the number inside data_nested(16) sits at depth 16.
    auto out = qjs::component_data_from_js(ctx, v, 0, budget);
    // The evaluated value is owned here and has to be released on both outcomes, so this comes
    // before the branch on the result.
    JS_FreeValue(ctx, v);
    if (out) return DataResult(std::move(*out));
    // A refusal leaves its error pending in the context; it is taken out as text here, while the
    // context is still at hand.
    std::string thrown = shell_test::take_thrown(ctx);
    return DataResult(std::unexpected(thrown));
  });
  // The prefix keeps a script failure from matching a refusal text in the tables, since those
  // begin with an error class name.
  if (!r) return std::unexpected("engine: " + r.error().message());
  return *r;
}

// Plain data into script and the script's reading of it as JSON plus the facts it checks.
std::string data_into_script(qjs::ShellRuntime& rt, const ComponentDataValue& value, const char* probe) {
  auto r = rt.with_js([&](JSContext* ctx) -> qjs::EngineResult<std::string> {
    auto v = qjs::component_data_into_js(ctx, value);
    if (!v) return std::unexpected(v.error());
    JSValue global = JS_GetGlobalObject(ctx);
    // JS_SetPropertyStr takes over the reference to the value, so only the global object is freed
    // afterwards. A later call overwrites the same property, which means a probe reads the value
    // of its own call.
    JS_SetPropertyStr(ctx, global, "__probe_value", *v);
    JS_FreeValue(ctx, global);
    JSValue out = JS_Eval(ctx, probe, strlen(probe), "<probe>", JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_STRICT);
    if (JS_IsException(out)) return std::unexpected(qjs::EngineError::exception());
    const char* text = JS_ToCString(ctx, out);
    // JS_ToCString gives null when the conversion throws, which ends up as an empty string here.
    // The text is copied before the engine's buffer is released.
    std::string s = text ? text : "";
    JS_FreeCString(ctx, text);
    JS_FreeValue(ctx, out);
    return s;
  });
  return r ? *r : "error: " + r.error().message();
}

ComponentDataValue data_obj(std::vector<ComponentDataMember> members) { return ComponentDataValue{std::move(members)}; }
ComponentDataValue data_num(double d) { return ComponentDataValue{d}; }
ComponentDataValue data_str(const char* s) { return ComponentDataValue{std::string(s)}; }

// A value nested `levels` arrays below the top.
std::string data_nested(int levels) { return std::string(levels, '[') + "1" + std::string(levels, ']'); }

TEST(PlainData, AcceptedValues) {
  auto rt = isolated_runtime();
  struct Case {
    const char* source;
    ComponentDataValue expected;
  };
  // null, undefined and a hole in an array all become the default-constructed value: [1, , 'x']
  // gives three items with an empty one in the middle. Object members are expected in creation
  // order, b before a.
  const Case cases[] = {
      {"null", {}},
      {"undefined", {}},
      {"true", ComponentDataValue{true}},
      {"-3", data_num(-3)},
      {"2.5", data_num(2.5)},
      {"'héllo'", data_str("héllo")},
      {"[1, , 'x']", ComponentDataValue{ComponentDataValue::Array{data_num(1), {}, data_str("x")}}},
      {"({b: 1, a: [true]})",
       data_obj({{"b", data_num(1)}, {"a", ComponentDataValue{ComponentDataValue::Array{ComponentDataValue{true}}}}})},
      {"Object.assign(Object.create(null), {k: 'v'})", data_obj({{"k", data_str("v")}})},
      // A non-enumerable data property is left out.
      {"Object.defineProperty({shown: 1}, 'hidden', {value: 2, enumerable: false})", data_obj({{"shown", data_num(1)}})},
  };
  for (const Case& c : cases) {
    auto r = plain_data(*rt, std::string("(") + c.source + ")");
    ASSERT_TRUE(r) << c.source << ": " << r.error();
    EXPECT_EQ(*r, c.expected) << c.source;
  }
}

TEST(PlainData, RefusalsAndTheirTexts) {
  auto rt = isolated_runtime();
  // 1 outer array + 64 inner arrays + 64 * 63 zeros = 4097 values, one over the limit of 4096. No
  // single array comes near it, so the row passes only if the count runs across the whole
  // conversion.
  std::string too_many_values = "(() => { const a = []; for (let i = 0; i < 64; ++i) a.push(new Array(63).fill(0)); return a; })()";
  // Together 1,200,000 bytes, over the limit of 1,048,576, while either string alone would fit.
  std::string long_strings = "['x'.repeat(600000), 'y'.repeat(600000)]";
  // Two objects of 513 keys make 1026, over the limit of 1024, though each object stays under it.
  // The values number only 1 + 2 + 1026 = 1029, so the value limit cannot be what refuses this
  // one.
  std::string many_keys = "(() => { const a = []; for (let i = 0; i < 2; ++i) { const o = {}; for (let k = 0; k < 513; ++k) o['k' + k] = 0; a.push(o); } return a; })()";
  struct Case {
    std::string source;
    const char* message;
  };
  // Where a source breaks two rules, the text shows which check comes first: new Array(10001)
  // would also exceed the 4096 values, yet the refusal names the array length.
  const Case cases[] = {
      {data_nested(17), "RangeError: component delegate data is nested too deeply"},
      {too_many_values, "RangeError: component delegate data contains too many values"},
      {"[NaN]", "TypeError: component delegate numbers must be finite"},
      {"[1/0]", "TypeError: component delegate numbers must be finite"},
      {long_strings, "RangeError: component delegate strings exceed the byte limit"},
      {many_keys, "RangeError: component delegate objects contain too many keys"},
      {"[() => 1]", "TypeError: component delegate data cannot contain functions"},
      {"[Promise.resolve(1)]", "TypeError: component delegate data cannot contain promises"},
      {"[Symbol('s')]", "TypeError: component delegate callbacks may return only plain data"},
      {"[10n]", "TypeError: component delegate callbacks may return only plain data"},
      {"[new (class Point {})()]", "TypeError: component delegate objects must have Object.prototype or null prototype"},
      {"[new Map()]", "TypeError: component delegate objects must have Object.prototype or null prototype"},
      {"({[Symbol('s')]: 1})", "TypeError: component delegate objects cannot contain symbol keys"},
      {"({get plain() { return 1; }})", "TypeError: component delegate objects cannot contain accessors"},
      {"({set plain(v) {}})", "TypeError: component delegate objects cannot contain accessors"},
      {"({__id: 3})", "TypeError: component delegate data cannot contain shell handles or elements"},
      {"({inner: {__handle: 3}})", "TypeError: component delegate data cannot contain shell handles or elements"},
      {"({__componentStateHandle: 1})", "TypeError: component delegate data cannot contain shell handles or elements"},
      {"new Array(10001)", "RangeError: array has 10001 items, over the 10000-item bridge limit"},
      {"Object.defineProperty([], 'length', {value: 0})", nullptr},  // a plain empty array is fine
  };
  for (const Case& c : cases) {
    auto r = plain_data(*rt, "(" + c.source + ")");
    // A null message marks a source that must be accepted. The loop moves on here because there is
    // neither an error to read nor a text to compare it with.
    if (!c.message) {
      EXPECT_TRUE(r) << c.source;
      continue;
    }
    ASSERT_FALSE(r) << c.source;
    EXPECT_EQ(r.error(), c.message) << c.source;
  }
}

// With the replaced getPrototypeOf a Point would seem to have a null prototype and be accepted,
// and with the replaced getOwnPropertyDescriptors {x: 1} would seem empty. The second conversion
// uses the same runtime, so replacements that took effect are still in place.
TEST(PlainData, AReplacedGlobalObjectChangesNothing) {
  auto rt = isolated_runtime();
  // The checks ask the engine, not the global `Object` a script can reassign.
  auto r = plain_data(*rt,
                      "(() => { try { Object.getPrototypeOf = () => null; Object.getOwnPropertyDescriptors = () => ({}); }"
                      " catch (e) {} return new (class Point { constructor() { this.x = 1; } })(); })()");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "TypeError: component delegate objects must have Object.prototype or null prototype");
  auto kept = plain_data(*rt, "({x: 1})");
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, data_obj({{"x", data_num(1)}}));
}

TEST(PlainData, LimitsAcceptTheirLastValue) {
  auto rt = isolated_runtime();
  // The boundary partner of the 17-level refusal: one array fewer and the value passes.
  EXPECT_TRUE(plain_data(*rt, data_nested(16)));
  // The array counts as a value itself: 4095 zeros + 1 = 4096 is the last accepted total, and one
  // more zero below makes 4097.
  auto exact = plain_data(*rt, "(() => { const a = []; for (let i = 0; i < 4095; ++i) a.push(0); return a; })()");
  EXPECT_TRUE(exact) << (exact ? "" : exact.error());
  auto over = plain_data(*rt, "(() => { const a = []; for (let i = 0; i < 4096; ++i) a.push(0); return a; })()");
  EXPECT_FALSE(over);
  // The letter x takes one byte, so this string fills the byte limit exactly.
  EXPECT_TRUE(plain_data(*rt, "(['x'.repeat(1048576)])"));
  // 1024 keys meet the key limit exactly, and 1 + 1024 values stay far below the value limit, so
  // only the key count is being tested.
  EXPECT_TRUE(plain_data(*rt, "(() => { const o = {}; for (let k = 0; k < 1024; ++k) o['k' + k] = 0; return o; })()"));
}

TEST(PlainData, IntoScriptKeepsOrderWithoutPrototype) {
  auto rt = isolated_runtime();
  // The member named __proto__ must become an ordinary own property; a plain assignment on an
  // object inheriting from Object.prototype would go to the prototype setter and lose it. The
  // order z, __proto__, a is not alphabetical, so sorting would show.
  ComponentDataValue value = data_obj({{"z", data_num(1)}, {"__proto__", data_str("own")}, {"a", ComponentDataValue{ComponentDataValue::Array{data_num(2.5), {}, ComponentDataValue{false}}}}});
  EXPECT_EQ(data_into_script(*rt, value,
                        "Object.getPrototypeOf(__probe_value) === null && "
                        "Object.prototype.hasOwnProperty.call(__probe_value, '__proto__') ? "
                        "Object.keys(__probe_value).join(',') + ' ' + JSON.stringify(__probe_value.a) : 'wrong'"),
            "z,__proto__,a [2.5,null,false]");
  // Whole numbers within 32 bits come back as integers, others as floats.
  EXPECT_EQ(data_into_script(*rt, data_num(7), "String(__probe_value) + typeof __probe_value"), "7number");
  // 4294967296 is 2^32, the first whole number that no 32-bit integer can hold, signed or not; its
  // value must survive the float path.
  EXPECT_EQ(data_into_script(*rt, data_num(4294967296.0), "String(__probe_value)"), "4294967296");

  // A value accepted once comes back equal.
  auto first = plain_data(*rt, "({b: [1, 'two', null, {c: true}], a: -0.5})");
  ASSERT_TRUE(first);
  // Comparing JSON text also pins the member order, b before a, which a comparison by key would
  // not notice.
  EXPECT_EQ(data_into_script(*rt, *first, "JSON.stringify(__probe_value)"), "{\"b\":[1,\"two\",null,{\"c\":true}],\"a\":-0.5}");
}

}  // namespace
