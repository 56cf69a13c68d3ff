// Arguments of registered components: conversion limits, schema names, validation against the
// declared schema with its messages, the elements inside a validated argument, and the
// conversions and per-render guard of list natives.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "kit/shell/engine/quickjs/component_arguments.h"
#include "kit/shell/engine/quickjs/list_items.h"
#include "kit/shell/description/arena.h"
#include "shell_fixture.h"

namespace {

using namespace shell_test;
using rizi_vivuz::component_registry::ArgumentDescriptor;
using rizi_vivuz::component_registry::ArgumentSchema;
using rizi_vivuz::component_registry::ComponentArgument;
using rizi_vivuz::spec::Component;
using rizi_vivuz::spec::Kind;
using rizi_vivuz::spec::SpecArena;

// Runs `f(ctx, value)` on the value of `source`; a thrown error comes back as "Name: message"
// and a binding error as its text.
template <class T, class F>
std::expected<T, std::string> args_eval(qjs::ShellRuntime& rt, const std::string& source, F f) {
  // Two results are nested to keep failures apart: the outer one fails when the engine or `source`
  // itself does and gets the "engine: " prefix below; the inner one holds what `f` made of the
  // value, so a conversion message can be compared word for word.
  auto r = rt.with_js([&](JSContext* ctx) -> qjs::EngineResult<std::expected<T, std::string>> {
    JSValue v = JS_Eval(ctx, source.data(), source.size(), "<args>", JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_STRICT);
    if (JS_IsException(v)) return std::unexpected(qjs::EngineError::exception());
    // `f` borrows `v`. The reference is dropped before the result is looked at, so success and
    // failure both release it, and nothing `f` returns may rely on `v` staying alive.
    qjs::EngineResult<T> out = f(ctx, v);
    JS_FreeValue(ctx, v);
    if (out) return std::expected<T, std::string>(std::move(*out));
    // A binding error carries its own text. For the other kinds the exception is still pending in
    // the context, and take_thrown has to fetch it while the context is at hand.
    if (out.error().kind == qjs::EngineError::Kind::Binding)
      return std::expected<T, std::string>(std::unexpected(out.error().text));
    std::string thrown = shell_test::take_thrown(ctx);
    return std::expected<T, std::string>(std::unexpected(thrown));
  });
  if (!r) return std::unexpected("engine: " + r.error().message());
  return *r;
}

// Names nest by plain joining: the array and optional prefixes go before the inner schema's full
// name, article included, hence "an optional an array of a string". The same fragments follow
// "expects" in the validation messages.
TEST(ComponentArguments, SchemaNames) {
  struct Case {
    ArgumentSchema schema;
    const char* name;
  };
  const Case cases[] = {
      {{ArgumentSchema::String{}}, "a string"},
      {{ArgumentSchema::FiniteNumber{}}, "a finite number"},
      {{ArgumentSchema::Boolean{}}, "a boolean"},
      {{ArgumentSchema::Element{}}, "an Element"},
      {{ArgumentSchema::Entity{"Slider"}}, "a Slider entity"},
      {{ArgumentSchema::Function{}}, "a function"},
      {{ArgumentSchema::OneOf{{"a", "b"}}}, "`a`, `b`"},
      {ArgumentSchema::array_of({ArgumentSchema::FiniteNumber{}}), "an array of a finite number"},
      {ArgumentSchema::optional(ArgumentSchema::array_of({ArgumentSchema::String{}})), "an optional an array of a string"},
  };
  for (const Case& c : cases) EXPECT_EQ(rizi_vivuz::component_registry::schema_name(c.schema), c.name);
}

// Converts `source` and validates it against `declared` in a fresh host whose description holds
// a live div (0), an attached text (1) and a claimed div (2).
struct ValidationRig {
  SpecArena description;
  // Handle 5 is the one known entity. Handle 6 in the cases finds nothing and is reported like a
  // wrong kind.
  std::map<uint64_t, std::string> entities{{5, "Slider"}};
  std::vector<uint64_t> registered;
  bool store_busy = false;

  // Node ids follow push order, so reordering the pushes would break the ids in the cases. The
  // parent comes last as node 3, and an id such as 40 names no node.
  ValidationRig() {
    description.push(Component::plain(Kind::Div));
    auto text = description.push(Component::Text("t"));
    auto claimed = description.push(Component::plain(Kind::Div));
    auto parent = description.push(Component::plain(Kind::Div));
    EXPECT_TRUE(description.attach(parent, text));
    EXPECT_TRUE(description.claim(claimed));
  }

  std::expected<std::vector<ComponentArgument>, std::string> run(qjs::ShellRuntime& rt, const std::string& source,
                                                                 const std::vector<ArgumentDescriptor>& declared) {
    auto entity_kind = [&](uint64_t handle) -> std::optional<std::string> {
      auto it = entities.find(handle);
      return it == entities.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    // Three answers are possible: an error when the lookup cannot be made, an empty optional for
    // an unknown handle, and the kind's name for handle 9.
    auto state_kind = [&](uint64_t handle) -> std::expected<std::optional<std::string>, std::string> {
      if (store_busy) return std::unexpected(std::string("retained component state is already mutably borrowed"));
      return handle == 9 ? std::optional<std::string>("Slider") : std::nullopt;
    };
    auto register_function = [&](const qjs::Kept&) {
      // The id is computed before the push, so the first callback gets 0 + 100 = 100 and the
      // second 1 + 100 = 101.
      registered.push_back(registered.size() + 100);
      return registered.back();
    };
    // "proof" is what a state reference must present in `__componentStateProof`. With 'forged',
    // handle 9 is refused with the same message as an entity of the wrong kind.
    qjs::ArgumentHost host{description, entity_kind, "proof", state_kind, register_function};
    return args_eval<std::vector<ComponentArgument>>(rt, source, [&](JSContext* ctx, JSValue list) {
      // The list is converted as one array from depth 0, and its items are then checked against
      // `declared`. `source` must therefore be an array, or `items` is null.
      qjs::ArgumentCount count;
      auto converted = qjs::component_argument_from_js(ctx, list, 0, count);
      if (!converted) return qjs::EngineResult<std::vector<ComponentArgument>>(std::unexpected(converted.error()));
      auto* items = std::get_if<qjs::Argument::Array>(&converted->value);
      return qjs::validate_component_arguments(host, ctx, "Knob.new", declared, *items);
    });
  }
};

// An absent optional is a null pointer inside Optional, not a missing entry: ['x'] against two
// descriptors still yields two arguments.
ComponentArgument args_optional(std::optional<ComponentArgument> v) {
  return ComponentArgument{ComponentArgument::Optional{v ? std::make_shared<const ComponentArgument>(*v) : nullptr}};
}

TEST(ComponentArguments, ValidationAgainstTheSchema) {
  auto rt = isolated_runtime();
  const std::vector<ArgumentDescriptor> two = {{{ArgumentSchema::String{}}, "label"},
                                               {ArgumentSchema::optional({ArgumentSchema::FiniteNumber{}}), "value"}};
  const std::vector<ArgumentDescriptor> one = {{{ArgumentSchema::OneOf{{"a", "b"}}}, "mode"}};
  const std::vector<ArgumentDescriptor> element = {{{ArgumentSchema::Element{}}, "child"}};
  const std::vector<ArgumentDescriptor> entity = {{{ArgumentSchema::Entity{"Slider"}}, "state"}};
  const std::vector<ArgumentDescriptor> callbacks = {{ArgumentSchema::array_of({ArgumentSchema::Function{}}), "on"}};
  const std::vector<ArgumentDescriptor> optional_items = {
      {ArgumentSchema::array_of(ArgumentSchema::optional({ArgumentSchema::String{}})), "items"}};
  struct Case {
    const char* source;
    const std::vector<ArgumentDescriptor>* declared;
    std::expected<std::vector<ComponentArgument>, std::string> expected;
    bool store_busy = false;
  };
  using Args = std::vector<ComponentArgument>;
  const std::string stale =
      "TypeError: this element belongs to a previous render pass; elements are single-use values and must be rebuilt each time render runs";
  // With `two`, ['x', 2] gives the string and an Optional holding 2.0. A missing trailing value,
  // null and undefined all give the empty Optional, while a missing required value is an error, as
  // for []. 1/0 gets through the conversion and is refused by the schema. Option names are
  // compared with case, so 'A' is not `a`.
  const Case cases[] = {
      {"['x', 2]", &two, Args{{std::string("x")}, args_optional(ComponentArgument{2.0})}},
      {"['x']", &two, Args{{std::string("x")}, args_optional(std::nullopt)}},
      {"['x', null]", &two, Args{{std::string("x")}, args_optional(std::nullopt)}},
      {"['x', undefined]", &two, Args{{std::string("x")}, args_optional(std::nullopt)}},
      {"['x', 1, 2]", &two, std::unexpected("TypeError: Knob.new(...) expects at most 2 arguments")},
      {"['a', 'b']", &one, std::unexpected("TypeError: Knob.new(...) expects at most 1 argument")},
      {"[]", &two, std::unexpected("TypeError: Knob.new(label) expects a string")},
      {"['x', 1/0]", &two, std::unexpected("TypeError: Knob.new(value) expects a finite number")},
      {"['A']", &one, std::unexpected("TypeError: Knob.new(mode) expects `a`, `b`")},
      {"['b']", &one, Args{{ComponentArgument::OneOf{"b"}}}},
      {"[{__id: 0}]", &element, Args{{ComponentArgument::Element{0}}}},
      {"[{__id: 40}]", &element, std::unexpected(stale)},
      {"[{__id: 1}]", &element,
       std::unexpected("TypeError: element `text` was already added to a parent; elements are single-use values")},
      {"[{__id: 2}]", &element,
       std::unexpected("TypeError: this element was given to a method that takes one — a state style's declarations, or a named slot such as content — and cannot also be added to the tree")},
      {"['div']", &element, std::unexpected("TypeError: Knob.new(child) expects an Element")},
      {"[{__handle: 5}]", &entity, Args{{ComponentArgument::Entity{5}}}},
      {"[{__handle: 6}]", &entity, std::unexpected("TypeError: Knob.new(state) expects a Slider entity")},
      {"[{__componentStateHandle: 9, __componentStateProof: 'proof'}]", &entity, Args{{ComponentArgument::Entity{9}}}},
      {"[{__componentStateHandle: 9, __componentStateProof: 'forged'}]", &entity,
       std::unexpected("TypeError: Knob.new(state) expects a Slider entity")},
      {"[{__componentStateHandle: 9, __componentStateProof: 'proof'}]", &entity,
       std::unexpected("TypeError: retained component state is already mutably borrowed"), true},
      {"[[() => 1, () => 2]]", &callbacks, Args{{ComponentArgument::Array{{ComponentArgument::Function{100}}, {ComponentArgument::Function{101}}}}}},
      {"[[() => 1, 3]]", &callbacks, std::unexpected("TypeError: Knob.new(on) expects a function")},
      // Inside an array an optional item takes no null.
      {"[['s', null]]", &optional_items, std::unexpected("TypeError: Knob.new(items) expects a string")},
  };
  for (const Case& c : cases) {
    // A new rig for each case starts the callback ids at 100 again and gives the nodes their
    // starting state.
    ValidationRig rig;
    rig.store_busy = c.store_busy;
    auto r = rig.run(*rt, std::string("(") + c.source + ")", *c.declared);
    EXPECT_EQ(r, c.expected) << c.source << " gave " << (r ? "values" : r.error());
  }
}

TEST(ComponentArguments, ConversionLimitsAndForms) {
  auto rt = isolated_runtime();
  auto convert = [&](const std::string& source) {
    return args_eval<qjs::Argument>(*rt, "(" + source + ")", [](JSContext* ctx, JSValue v) {
      // One count serves the whole value, nested arrays included, so the limits apply to the total
      // and not to each array.
      qjs::ArgumentCount count;
      return qjs::component_argument_from_js(ctx, v, 0, count);
    });
  };
  auto nested = [](int levels) { return std::string(levels, '[') + "1" + std::string(levels, ']'); };
  EXPECT_TRUE(convert(nested(32)));
  EXPECT_EQ(convert(nested(33)).error(), "RangeError: component arguments are nested too deeply");
  // 100 rows of 100 make 1 + 100 + 10000 = 10101 values, counting the outer array and the rows. 99
  // rows make 1 + 99 + 9900 = 10000, which still passes.
  EXPECT_EQ(convert("Array.from({length: 100}, () => new Array(100).fill(0))").error(),
            "RangeError: component arguments contain too many nested values");
  EXPECT_TRUE(convert("Array.from({length: 99}, () => new Array(100).fill(0))"));
  // Text in all, one shared string counted each time it is reached, refused before it is copied.
  EXPECT_TRUE(convert("new Array(16).fill('x'.repeat(1 << 20))"));
  // 9999 strings and their array are 10000 values, which the value limit allows, so it is the text
  // limit that refuses this. The 16 strings of 1048576 bytes above come to exactly 16777216 and
  // pass.
  EXPECT_EQ(convert("new Array(9999).fill('x'.repeat(1 << 20))").error(),
            "RangeError: component arguments hold more than 16777216 bytes of text");
  EXPECT_EQ(convert("Symbol()").error(),
            "TypeError: unsupported argument type; expected null, boolean, number, string or function");

  // `__slot` wins over `__id`, and `__id` over `__handle`. The slot number 3.7 is cut down to
  // index 3.
  auto slot = convert("({__slot: 3.7, __id: 1})");
  ASSERT_TRUE(slot);
  EXPECT_EQ(std::get<qjs::Argument::Slot>(slot->value).index, 3);
  auto element = convert("({__id: 4, __handle: 2})");
  ASSERT_TRUE(element);
  EXPECT_EQ(std::get<qjs::Argument::Element>(element->value).node, 4u);
  // A negative `__id` is not taken as a node id, so the conversion goes on to `__handle`.
  auto entity = convert("({__id: -1, __handle: 2})");
  ASSERT_TRUE(entity);
  EXPECT_EQ(std::get<qjs::Argument::Entity>(entity->value).handle, 2u);
}

TEST(ComponentArguments, CollectElementsInOrder) {
  ComponentArgument argument{ComponentArgument::Array{
      {ComponentArgument::Element{3}}, args_optional(ComponentArgument{ComponentArgument::Element{1}}),
      args_optional(std::nullopt), {std::string("x")},
      {ComponentArgument::Array{{ComponentArgument::Element{7}}}}}};
  // The 9 put in beforehand shows that the collector appends. It walks depth first from left to
  // right: 3 directly, 1 through the optional, nothing for the empty optional and the string, then
  // 7 from the inner array.
  std::vector<uint32_t> out{9};
  rizi_vivuz::component_registry::collect_component_elements(argument, out);
  EXPECT_EQ(out, (std::vector<uint32_t>{9, 3, 1, 7}));
}

TEST(ListItems, ArgumentConversions) {
  auto rt = isolated_runtime();
  auto extents = [&](const char* source) {
    return args_eval<qjs::ItemExtents>(*rt, std::string("(") + source + ")", qjs::ItemExtents::from_js);
  };
  EXPECT_EQ(std::get<double>(extents("24")->sizes), 24.0);
  // Sizes are not range-checked by the conversion, so -3 comes through unchanged.
  EXPECT_EQ(std::get<std::vector<double>>(extents("[1, 2.5, -3]")->sizes), (std::vector<double>{1, 2.5, -3}));
  EXPECT_EQ(extents("new Array(10001).fill(1)").error(), "RangeError: item_sizes may contain at most 10000 entries");
  EXPECT_TRUE(extents("new Array(10000).fill(1)"));
  EXPECT_EQ(extents("'24'").error(), "TypeError: item_sizes must be a number or an array of numbers");
  EXPECT_FALSE(extents("[1, 'x']"));

  auto renderer = args_eval<qjs::ItemRenderer>(*rt, "({})", qjs::ItemRenderer::from_js);
  // The message has 18 spaces in a row after the comma, and the comparison must include them.
  EXPECT_EQ(renderer.error(), "TypeError: a virtual list needs a render function; it is called with the visible range," +
                                  std::string(18, ' ') + "not once per item");
  EXPECT_TRUE(args_eval<qjs::ItemRenderer>(*rt, "(() => [])", qjs::ItemRenderer::from_js));
  EXPECT_EQ(args_eval<qjs::ItemKeyResolver>(*rt, "(1)", qjs::ItemKeyResolver::from_js).error(),
            "TypeError: a virtual list needs get_key(index) to return each item's stable string key");
}

TEST(ListItems, GuardCountsItemsPerRender) {
  auto rt = isolated_runtime();
  SpecArena description;
  // The script value "0" is unused and serves to get a context. The running total lives in
  // `description`, which all these calls share, so their order matters.
  auto guard = [&](uint64_t items, const zoda::WeakRc<qjs::ShellRuntime>& weak) {
    return args_eval<bool>(*rt, "0", [&](JSContext* ctx, JSValue) -> qjs::EngineResult<bool> {
      auto r = qjs::guard_lazy_list(ctx, weak, description, items);
      if (!r) return std::unexpected(r.error());
      return true;
    });
  };
  auto weak = rt.downgrade();
  {
    auto frame = bare_frame(scope::Phase::Render);
    EXPECT_TRUE(guard(600000, weak));
    // 600000 + 500000 exceeds 1000000, and the refused list adds nothing to the total. That leaves
    // room for exactly 400000 more.
    EXPECT_EQ(guard(500000, weak).error(), "TypeError: the lists in one render may describe at most 1000000 items in total");
    EXPECT_EQ(description.lazy_list_items, 600000u);
    EXPECT_TRUE(guard(400000, weak));
    // With 1000000 already counted, a wrapping sum would come to 999999 and seem to fit.
    EXPECT_FALSE(guard(UINT64_MAX, weak));  // no overflow past the limit
    description.reset();  // the next render starts from zero
    EXPECT_TRUE(guard(500000, weak));
  }
  {
    auto frame = bare_frame(scope::Phase::Layout);
    // A single item is refused here, so the reason is the frame's phase and not the number of
    // items.
    auto nested = guard(1, weak);
    ASSERT_FALSE(nested);
    EXPECT_TRUE(nested.error().starts_with("TypeError: a list cannot be built from inside another list's item renderer"));
  }
  zoda::WeakRc<qjs::ShellRuntime> gone;
  {
    // The runtime's owner ends with this block, so the weak reference outlives it and the guard
    // must report the shutdown.
    auto other = isolated_runtime();
    gone = other.downgrade();
  }
  EXPECT_EQ(guard(1, gone).error(), "Error: the shell runtime has already shut down");
}

}  // namespace
