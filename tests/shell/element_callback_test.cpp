// Script callbacks that answer an element (a token's chip): the element built from plain data in a
// layout frame, null drawing nothing, the re-entry refusal with the first call finishing, the
// released runtime, the nested-recording refusal, and the handlers the element registers living
// as long as the frames that can call them. Beside them, the registered component's element
// factory and the sharing rule of the registry's descriptors.
#include <gtest/gtest.h>

#include <fmt/core.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/shell/component_registry/callbacks.h"
#include "kit/shell/component_registry/materializer.h"
#include "kit/shell/engine/quickjs/ports.h"
#include "kit/shell/engine/quickjs/recording.h"
#include "tests/shell/script_window.h"
#include "tests/shell/shell_fixture.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/interactivity.h"
#include "zoda/window/window.h"

namespace element_callback_test {

namespace cr = rizi_vivuz::component_registry;
namespace qjs = rizi_vivuz::engine::quickjs;
using cr::ComponentDataValue;
using zoda::App;
using zoda::Window;

struct ElementCallback : testing::Test {
  shell_test::WindowApp w;
  zoda::Rc<qjs::ShellRuntime> rt = shell_test::isolated_runtime();
  rizi_vivuz::runtime::ApplicationGenerationRef generation = *rt->new_application_generation();
  qjs::ApplicationContext* app = *rt->new_application_context(generation);

  ~ElementCallback() override {
    rt = {};
    w.t.run_until_parked();
  }

  // A committed callback of a build under the test's load.
  uint64_t handler(std::string_view source) {
    qjs::Kept kept;
    auto made = rt->with_js_in(*app, [&](JSContext* ctx) -> qjs::EngineResult<void> {
      JSValue f = JS_Eval(ctx, source.data(), source.size(), "<renderer>", JS_EVAL_TYPE_GLOBAL);
      if (JS_IsException(f)) return std::unexpected(qjs::EngineError::exception());
      kept = qjs::Kept(ctx, f);
      JS_FreeValue(ctx, f);
      return {};
    });
    EXPECT_TRUE(made) << (made ? "" : made.error().message());
    auto& arena = *rt->callbacks().borrow_mut();
    (void)arena.begin();
    uint64_t id = arena.push({std::nullopt, std::move(kept), std::nullopt, generation});
    arena.commit();
    return id;
  }
  std::string eval(const char* source) {
    auto r = shell_test::eval_json(*rt, *app, source);
    return r ? *r : r.error();
  }
  // "element", "nothing" or the error's first line.
  std::string build(const cr::ComponentElementCallback& callback, std::vector<ComponentDataValue> values = {}) {
    std::string out;
    w.in_window([&](Window& win, App& a) { out = outcome(callback.build_interactive_data_with(values, win, a)); });
    return out;
  }
  static std::string outcome(const std::expected<std::optional<zoda::AnyElement>, support::Error>& r) {
    if (!r) return r.error().message().substr(0, r.error().message().find('\n'));
    return *r ? "element" : "nothing";
  }
  void draw() {
    w.in_window([](Window& win, App& a) { win.draw(a).clear(a); });
  }
};

const ComponentDataValue kToken{ComponentDataValue::Object{{"label", {std::string("Ada")}}, {"width", {120.0}}}};

TEST_F(ElementCallback, BuildsTheElementOfItsPlainDataInALayoutFrame) {
  struct Case {
    const char* body;
    std::string outcome;
  };
  const Case cases[] = {
      {"(t, cx) => { globalThis.seen = [t.label, t.width, cx.phase()]; return __zoda.div().child(t.label); }",
       "element"},
      {"(t) => null", "nothing"},
      {"(t) => undefined", "nothing"},
      {"(t) => { throw new Error('no chip'); }", "no chip"},
      {"(t) => 'text'", "element"},
      {"(t) => 3", "render(cx) must return an element, an Entity, or a string"},
  };
  for (const Case& c : cases) {
    const uint64_t before = rt->metrics().frame_scripts;
    const auto callback = cr::ComponentElementCallback::from_runtime(rt, handler(c.body));
    EXPECT_EQ(build(callback, {kToken}).substr(0, c.outcome.size()), c.outcome) << c.body;
    EXPECT_EQ(rt->metrics().frame_scripts, before + 1) << c.body;
    EXPECT_FALSE(*callback.running) << c.body;
    // The view's own description is left as it was.
    EXPECT_EQ(rt->recording().description.borrow()->node_count(), 0u) << c.body;
  }
  EXPECT_EQ(eval("globalThis.seen"), R"(["Ada",120,"layout"])");
}

// A chip renderer that, while it runs, makes the host ask the same callback again: the second call
// is refused and the first still answers its element; the flag is down again afterwards, also
// after a failure.
TEST_F(ElementCallback, ASecondCallWhileRunningIsRefusedAndTheFirstCompletes) {
  static cr::ComponentElementCallback* again = nullptr;
  static std::string inner;
  static Window* window = nullptr;
  static App* application = nullptr;
  ASSERT_TRUE(rt->with_js_in(*app, [&](JSContext* ctx) -> qjs::EngineResult<void> {
    JSValue f = JS_NewCFunction(ctx, [](JSContext*, JSValueConst, int, JSValueConst*) -> JSValue {
      inner = outcome(again->build_interactive_data_with({}, *window, *application));
      return JS_UNDEFINED;
    }, "__test_again", 0);
    JSValue global = JS_GetGlobalObject(ctx);
    JS_SetPropertyStr(ctx, global, "__test_again", f);
    JS_FreeValue(ctx, global);
    return {};
  }));
  auto callback = cr::ComponentElementCallback::from_runtime(rt, handler("(t) => { __test_again(); return __zoda.div(); }"));
  const cr::ComponentElementCallback copy = callback;  // copies share the flag
  again = &callback;
  std::string first;
  w.in_window([&](Window& win, App& a) {
    window = &win;
    application = &a;
    first = outcome(copy.build_interactive_data_with({}, win, a));
  });
  EXPECT_EQ(first, "element");
  EXPECT_EQ(inner, "component element callback is already running");
  EXPECT_FALSE(*callback.running);

  const auto throws = cr::ComponentElementCallback::from_runtime(rt, handler("() => { throw new Error('x'); }"));
  EXPECT_EQ(build(throws), "x");
  EXPECT_FALSE(*throws.running);
  again = nullptr;
  window = nullptr;
  application = nullptr;
}

TEST_F(ElementCallback, StaleAndReleasedCallbacksAnswerTheirErrors) {
  const uint64_t superseded = 1u << 30;
  EXPECT_EQ(build(cr::ComponentElementCallback::from_runtime(rt, superseded)),
            fmt::format("component callback {} belongs to a superseded render", superseded));
  const auto live = cr::ComponentElementCallback::from_runtime(rt, handler("() => __zoda.div()"));
  rt = {};
  w.t.run_until_parked();
  EXPECT_EQ(build(live), "component callback runtime has been released");
  EXPECT_FALSE(*live.running);
}

// The handlers a chip registers are recorded apart from any build, can be called, and go once
// the frames that could reach them are gone; inside an open recording the call is refused and
// that recording is left alone.
TEST_F(ElementCallback, HandlersOfTheElementLiveWhileItsFramesDo) {
  const auto chip = cr::ComponentElementCallback::from_runtime(
      rt, handler("(t) => __zoda.div().on_click(() => { globalThis.clicked = t.label; })"));
  const size_t before = rt->callbacks().borrow()->committed_count();
  EXPECT_EQ(build(chip, {kToken}), "element");
  ASSERT_EQ(rt->callbacks().borrow()->committed_count(), before + 1);
  EXPECT_FALSE(rt->recording().inline_callback_recording);
  draw();
  draw();
  EXPECT_EQ(rt->callbacks().borrow()->committed_count(), before);

  // A chip that registers nothing keeps nothing.
  const auto plain = cr::ComponentElementCallback::from_runtime(rt, handler("() => __zoda.div()"));
  const size_t committed = rt->callbacks().borrow()->committed_count();
  EXPECT_EQ(build(plain), "element");
  EXPECT_EQ(rt->callbacks().borrow()->committed_count(), committed);

  // A build in progress: the chip is refused and what the build recorded stays pending.
  {
    auto arena = rt->callbacks().borrow_mut();
    (void)arena->begin();
    arena->push({std::nullopt, qjs::Kept(), std::nullopt, generation});
  }
  EXPECT_EQ(build(chip, {kToken}), "inline renderer cannot nest callback recording");
  EXPECT_EQ(rt->callbacks().borrow()->pending_count(), 1u);
  rt->callbacks().borrow_mut()->abort();
}

// Clicking the chip's handler reaches the script with the value it was drawn with.
TEST_F(ElementCallback, TheChipsHandlerIsCalledWhileItsFrameIsShown) {
  const auto chip = cr::ComponentElementCallback::from_runtime(
      rt, handler("(t) => __zoda.div().on_click(() => { globalThis.clicked = t.label; })"));
  const size_t before = rt->callbacks().borrow()->committed_count();
  EXPECT_EQ(build(chip, {kToken}), "element");
  ASSERT_EQ(rt->callbacks().borrow()->committed_count(), before + 1);
  // Ids are handed out in order: the one after the renderer's is its chip's click handler.
  w.in_window([&](Window& win, App& a) { rt->dispatch_click(chip.id + 1, zoda::ClickEvent{}, win, a); });
  EXPECT_EQ(eval("globalThis.clicked"), "\"Ada\"");
}

struct Reentering final : cr::ComponentMaterializer {
  mutable const cr::ComponentElementFactory* factory = nullptr;
  mutable std::string inner;
  std::expected<zoda::AnyElement, std::string> materialize(cr::MaterializeContext& cx) const override {
    if (factory) {
      auto again = factory->build(cx);
      inner = again ? "element" : again.error();
    }
    return zoda::element::into_any_element(zoda::div());
  }
};

TEST(ComponentElementFactory, RefusesItsOwnCallAgainAndAMissingMaterializer) {
  shell_test::WindowApp w;
  auto host = std::make_shared<Reentering>();
  const cr::ComponentElementFactory factory = cr::ComponentElementFactory::make(host);
  const cr::ComponentElementFactory copy = factory;
  host->factory = &copy;
  const zoda::StyleRefinement base;
  w.in_window([&](Window& win, App& a) {
    cr::MaterializeContext cx{"Chip", nullptr, zoda::ElementId(), base, false, false, {}, {}, 0, win, a};
    EXPECT_TRUE(factory.build(cx));
    EXPECT_EQ(host->inner, "component element factory is already running");
    EXPECT_FALSE(factory.running());
    // Another node's factory over the same host has a flag of its own.
    const cr::ComponentElementFactory other = cr::ComponentElementFactory::make(host);
    host->factory = &other;
    EXPECT_TRUE(factory.build(cx));
    EXPECT_EQ(host->inner, "element");
    EXPECT_EQ(cr::ComponentElementFactory::make(nullptr).build(cx).error(),
              "the host registered it without a materializer");
  });
}

// A registered component whose constructor takes a function has the script draw its body through
// it, every frame: the element shows, and the handler it registers answers a click frames later.
struct ChipMaterializer final : cr::ComponentMaterializer {
  std::expected<zoda::AnyElement, std::string> materialize(cr::MaterializeContext& cx) const override {
    if (!cx.props) return std::unexpected(std::string("no props"));
    const uint64_t callback = *static_cast<const uint64_t*>(cx.props.get());
    const std::vector<ComponentDataValue> values = {
        ComponentDataValue{ComponentDataValue::Object{{"label", {std::string("Ada")}}}}};
    auto built = cx.element_callback(callback).build_interactive_data_with(values, cx.window, cx.app);
    if (!built) return std::unexpected(built.error().message());
    if (!*built) return zoda::element::into_any_element(zoda::div());
    return std::move(**built);
  }
};

TEST(ElementCallbackRegistered, AComponentsFunctionArgumentDrawsItsBodyAndItsHandlerAnswers) {
  cr::FrozenComponentRegistry registry;
  cr::RegisteredComponent chip;
  chip.name = "Chip";
  cr::ConstructorDescriptor constructor;
  constructor.name = "Chip";
  constructor.parameters = {{{cr::ArgumentSchema::Function{}}, "render"}};
  constructor.factory = [](const std::vector<cr::ComponentArgument>& args)
      -> std::expected<std::shared_ptr<const void>, std::string> {
    const auto* function = args.empty() ? nullptr : std::get_if<cr::ComponentArgument::Function>(&args[0].value);
    if (!function) return std::unexpected(std::string("Chip expects its render function"));
    return std::make_shared<const uint64_t>(function->callback);
  };
  chip.constructors.push_back(std::move(constructor));
  chip.materializer = std::make_shared<ChipMaterializer>();
  registry.components.push_back(std::move(chip));

  shell_test::ScriptWindow w;
  auto rt = qjs::ShellRuntime::new_isolated_with_components(std::move(registry));
  ASSERT_TRUE(rt);
  w.rt = *rt;
  w.open(R"(import { View, div } from "zoda";
import { Chip } from "rari-dodorivod";
globalThis.clicked = [];
export default class Page extends View {
  render(cx) {
    return div().size_full().child(Chip((data, cx) => div().w(100).h(40).bg("#00ff00")
      .on_click(() => clicked.push(data.label + " " + cx.phase()))));
  }
}
)");
  EXPECT_EQ(w.color_at(50, 20), 0x00ff00u);
  w.draw();
  w.draw();
  w.click(50, 20);
  EXPECT_EQ(w.eval("JSON.stringify(clicked)"), R"("[\"Ada event\"]")");
}

// Copies of descriptors are their own lists; the host's functions are one, shared.
TEST(ComponentDescriptors, CopiesShareTheHostsFunctionsAndNothingElse) {
  cr::ConstructorDescriptor constructor;
  constructor.name = "Chip";
  constructor.parameters = {{cr::ArgumentSchema::array_of({cr::ArgumentSchema::String{}}), "labels"}};
  constructor.factory = [calls = 0](const std::vector<cr::ComponentArgument>&) mutable
      -> std::expected<std::shared_ptr<const void>, std::string> {
    return std::make_shared<const int>(++calls);
  };
  cr::ConstructorDescriptor copy = constructor;
  copy.name = "Other";
  copy.parameters.push_back({{cr::ArgumentSchema::Boolean{}}, "on"});
  EXPECT_EQ(constructor.name, "Chip");
  ASSERT_EQ(constructor.parameters.size(), 1u);
  EXPECT_EQ(cr::schema_name(constructor.parameters[0].schema), "an array of a string");
  EXPECT_TRUE(copy.factory.shares(constructor.factory));
  EXPECT_EQ(*static_cast<const int*>(constructor.factory({})->get()), 1);
  EXPECT_EQ(*static_cast<const int*>(copy.factory({})->get()), 2);  // the same host function

  cr::StateDescriptor state;
  state.name = "Counter";
  state.methods.push_back({"inc", {}, false, [](const cr::RetainedStateStore&, uint64_t, const std::vector<ComponentDataValue>&)
                                                -> std::expected<cr::StateEffect, std::string> { return cr::StateEffect(); }});
  cr::StateDescriptor state_copy = state;
  state_copy.methods[0].name = "dec";
  EXPECT_EQ(state.methods[0].name, "inc");
  EXPECT_TRUE(state_copy.methods[0].operation.shares(state.methods[0].operation));
  EXPECT_FALSE(state.factory);
}

}  // namespace element_callback_test
