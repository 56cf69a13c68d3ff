// Element templates: definitions recorded into a description of their own, the end checks,
// instantiation by graft and slot writing, the template list across application loads, and
// the temporary description of a separate recording.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kit/shell/engine/quickjs/recording.h"
#include "kit/shell/description/arena.h"
#include "shell_fixture.h"

namespace {

using namespace shell_test;
using rizi_vivuz::spec::Component;
using rizi_vivuz::spec::Kind;
using rizi_vivuz::spec::SlotTarget;
using rizi_vivuz::spec::SpecArena;
namespace spec = rizi_vivuz::spec;
namespace value = rizi_vivuz::value;

std::string template_thrown(JSContext* ctx) {
  JSValue error = JS_GetException(ctx);
  JSValue message = JS_GetPropertyStr(ctx, error, "message");
  const char* c = JS_ToCString(ctx, message);
  std::string out = c ? c : "";
  JS_FreeCString(ctx, c);
  JS_FreeValue(ctx, message);
  JS_FreeValue(ctx, error);
  return out;
}

template <class T>
using Outcome = std::expected<T, std::string>;

template <class T>
std::string error_of(const Outcome<T>& outcome) {
  return outcome ? std::string() : outcome.error();
}

// The text a text node shows; empty for other nodes.
std::string shown_text(const SpecArena& arena, uint32_t id) {
  const spec::SpecNode* node = arena.node(id);
  const std::string* text = node && node->component.kind == Kind::Text ? std::get_if<std::string>(&node->component.payload) : nullptr;
  return text ? *text : std::string();
}

struct Templates {
  zoda::Rc<qjs::ShellRuntime> rc = isolated_runtime();
  qjs::ShellRuntime& rt = *rc;
  rizi_vivuz::runtime::ApplicationGenerationRef generation = *rt.new_application_generation();
  std::optional<scope::CallScopeGuard> frame{bare_frame(scope::Phase::Render, generation)};

  Templates() { rt.callbacks().borrow_mut()->begin(); }
  ~Templates() { rt.callbacks().borrow_mut()->abort(); }

  SpecArena& description() { return *rt.recording().description.borrow_mut(); }

  // f(ctx) inside the engine; a thrown error as its message.
  template <class T>
  Outcome<T> run(const std::function<qjs::EngineResult<T>(JSContext*)>& f) {
    auto r = rt.with_js([&](JSContext* ctx) -> qjs::EngineResult<Outcome<T>> {
      auto out = f(ctx);
      if (!out) return Outcome<T>(std::unexpected(template_thrown(ctx)));
      if constexpr (std::is_void_v<T>) {
        return Outcome<T>();
      } else {
        return Outcome<T>(std::move(*out));
      }
    });
    if (!r) return std::unexpected("engine: " + r.error().message());
    return *r;
  }

  // Records a body: `body(ctx)` builds inside the definition and answers the root.
  Outcome<uint32_t> define(uint32_t parameters, const std::function<std::optional<uint32_t>(JSContext*)>& body) {
    return run<uint32_t>([&](JSContext* ctx) -> qjs::EngineResult<uint32_t> {
      if (auto b = rt.begin_template(ctx, parameters); !b) return std::unexpected(b.error());
      std::optional<uint32_t> root = body(ctx);
      if (JS_HasException(ctx)) {
        rt.abort_template();
        return std::unexpected(qjs::EngineError::exception());
      }
      return rt.end_template(ctx, root);
    });
  }

  // A template call with arguments written as a script array.
  Outcome<uint32_t> call(uint32_t id, const std::string& arguments) {
    return run<uint32_t>([&](JSContext* ctx) -> qjs::EngineResult<uint32_t> {
      JSValue list = JS_Eval(ctx, arguments.data(), arguments.size(), "<args>", JS_EVAL_TYPE_GLOBAL);
      if (JS_IsException(list)) return std::unexpected(qjs::EngineError::exception());
      JSValue length_value = JS_GetPropertyStr(ctx, list, "length");
      uint32_t length = 0;
      JS_ToUint32(ctx, &length, length_value);
      std::vector<JSValue> values;
      for (uint32_t i = 0; i < length; ++i) values.push_back(JS_GetPropertyUint32(ctx, list, i));
      std::vector<JSValueConst> view(values.begin(), values.end());
      auto out = rt.instantiate_template(ctx, id, view);
      for (JSValue v : values) JS_FreeValue(ctx, v);
      JS_FreeValue(ctx, list);
      return out;
    });
  }

  // A parameterised style whose value is template parameter `slot`, as the style native records it.
  void style_site(JSContext* ctx, uint32_t node, std::string_view name, uint16_t slot) {
    ASSERT_TRUE(rt.push_op(node, spec::SpecOp{spec::ParamStyle{spec::intern(name), {value::Bridged::nil()}}}));
    auto index = rt.last_op_index(ctx, node);
    ASSERT_TRUE(index.has_value());
    (*rt.recording().discovery.borrow_mut())->sites.push_back(SlotTarget{SlotTarget::Kind::Value, 0, *index, node, slot});
  }
  void on_click_site(JSContext* ctx, uint32_t node, uint16_t slot) {
    ASSERT_TRUE(rt.push_op(node, spec::SpecOp{spec::Handler{spec::UNBOUND_CALLBACK, spec::intern("on_click")}}));
    auto index = rt.last_op_index(ctx, node);
    ASSERT_TRUE(index.has_value());
    (*rt.recording().discovery.borrow_mut())->sites.push_back(SlotTarget{SlotTarget::Kind::Handler, 0, *index, node, slot});
  }

  // div > [text(param 0)], opacity(param 1), on_click(param 2).
  uint32_t card() {
    auto id = define(3, [&](JSContext* ctx) -> std::optional<uint32_t> {
      uint32_t root = rt.push_node(Component::plain(Kind::Div));
      auto text = rt.text_slot(ctx, 0);
      if (!text || !rt.attach(ctx, root, *text)) return std::nullopt;
      style_site(ctx, root, "opacity", 1);
      on_click_site(ctx, root, 2);
      return root;
    });
    EXPECT_TRUE(id.has_value()) << id.error();
    return id.value_or(0);
  }
};

TEST(Templates, InstancesAreGraftedCopiesWithTheirSlotsWritten) {
  Templates t;
  t.rt.push_node(Component::plain(Kind::Div));
  t.rt.push_node(Component::plain(Kind::Div));
  uint32_t id = t.card();
  // The definition did not touch the render's description.
  EXPECT_EQ(t.description().node_count(), 2u);

  auto first = t.call(id, "['Hello', 0.5, () => 1]");
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(*first, 2u);
  auto second = t.call(id, "[42, 1, () => 2]");
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_EQ(*second, 4u);

  const spec::SpecNode* root = t.description().node(*first);
  ASSERT_EQ(root->children.size(), 1u);
  EXPECT_EQ(root->children[0], 3u);
  EXPECT_EQ(shown_text(t.description(), 3), "Hello");
  EXPECT_EQ(shown_text(t.description(), 5), "42");
  const auto& opacity = std::get<spec::ParamStyle>(root->ops[0].op);
  EXPECT_EQ(opacity.args[0], value::Bridged{0.5});
  const auto& handler = std::get<spec::Handler>(root->ops[1].op);
  EXPECT_NE(handler.callback, spec::UNBOUND_CALLBACK);
  EXPECT_NE(std::get<spec::Handler>(t.description().node(4)->ops[1].op).callback, handler.callback);
  EXPECT_EQ(t.rt.callbacks().borrow()->pending_count(), 2u);
  // Copies are free to be placed.
  EXPECT_FALSE(t.description().is_attached(2));
}

TEST(Templates, CallRefusals) {
  struct Case {
    const char* arguments;
    const char* error;
  };
  const Case cases[] = {
      {"['a', 1]", "this template takes 3 argument(s) and was given 2"},
      {"[null, 1, () => 0]", "this template argument fills a text child and must be a string, a number or a boolean"},
      {"['a', 1, 'click']", "this template argument fills a handler and must be a function"},
      {"['a', 'bright', () => 0]", nullptr},  // the style table's own refusal
      {"[{}, 1, () => 0]", nullptr},          // the bridging refusal
  };
  for (const Case& c : cases) {
    Templates t;
    uint32_t id = t.card();
    size_t before = t.description().node_count();
    auto r = t.call(id, c.arguments);
    ASSERT_FALSE(r.has_value()) << c.arguments;
    if (c.error) {
      EXPECT_EQ(r.error(), c.error);
    }
    EXPECT_EQ(t.description().node_count(), before) << c.arguments;
  }
  Templates t;
  EXPECT_EQ(t.call(7, "[]").error(), "this template belongs to an application that has been unloaded");
}

TEST(Templates, TextParametersShowWhatTheEnginePrints) {
  Templates t;
  auto id = t.define(1, [&](JSContext* ctx) -> std::optional<uint32_t> {
    auto text = t.rt.text_slot(ctx, 0);
    return text ? std::optional<uint32_t>(*text) : std::nullopt;
  });
  ASSERT_TRUE(id.has_value()) << id.error();
  const std::pair<const char*, const char*> cases[] = {{"[42]", "42"}, {"[false]", "false"}, {"[1.5]", "1.5"},
                                                       {"['x y']", "x y"}};
  for (const auto& [arguments, shown] : cases) {
    auto root = t.call(*id, arguments);
    ASSERT_TRUE(root.has_value()) << root.error();
    EXPECT_EQ(shown_text(t.description(), *root), shown);
  }
}

TEST(Templates, DefinitionRefusals) {
  const char* must_return = "a template body must return one element built inside it";
  struct Case {
    const char* what;
    uint32_t parameters;
    std::function<std::optional<uint32_t>(Templates&, JSContext*)> body;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"no root", 0, [](Templates& t, JSContext*) -> std::optional<uint32_t> {
         t.rt.push_node(Component::plain(Kind::Div));
         return std::nullopt;
       },
       must_return},
      {"a root from outside", 0, [](Templates&, JSContext*) -> std::optional<uint32_t> { return 5; }, must_return},
      {"an inline handler", 0,
       [](Templates& t, JSContext*) {
         uint32_t root = t.rt.push_node(Component::plain(Kind::Div));
         (void)t.rt.push_op(root, spec::SpecOp{spec::Handler{t.rt.register_callback({}), spec::intern("on_click")}});
         return std::optional<uint32_t>(root);
       },
       "`on_click` inside a template body registers one handler for the life of the template, which would capture "
       "this first call's values forever. Take the handler as a parameter and pass it in"},
      {"an inline action", 0,
       [](Templates& t, JSContext*) {
         uint32_t root = t.rt.push_node(Component::plain(Kind::Div));
         (void)t.rt.push_op(root, spec::SpecOp{spec::ActionHandler{1, "copy"}});
         return std::optional<uint32_t>(root);
       },
       "`on_action` inside a template body registers one handler for the life of the template, which would capture "
       "this first call's values forever. Take the handler as a parameter and pass it in"},
      {"an unbound handler without its site", 0,
       [](Templates& t, JSContext*) {
         uint32_t root = t.rt.push_node(Component::plain(Kind::Div));
         (void)t.rt.push_op(root, spec::SpecOp{spec::Handler{spec::UNBOUND_CALLBACK, spec::intern("on_hover")}});
         return std::optional<uint32_t>(root);
       },
       "`on_hover` inside a template body registers one handler for the life of the template, which would capture "
       "this first call's values forever. Take the handler as a parameter and pass it in"},
      {"an unused parameter", 2,
       [](Templates& t, JSContext* ctx) {
         auto text = t.rt.text_slot(ctx, 0);
         return text ? std::optional<uint32_t>(*text) : std::nullopt;
       },
       "template argument 1 is never used in the body. A parameter that reaches no builder call fills nothing, which "
       "is usually a value that was formatted or compared instead of passed through"},
      {"a nested view", 0,
       [](Templates& t, JSContext*) {
         spec::ChildViewSpec child;
         child.handle = 7;
         auto view = t.description().push_child_view(std::move(child));
         return view ? std::optional<uint32_t>(*view) : std::nullopt;
       },
       "a template cannot mount a nested view or a dock area: it is grafted once per call, and ZODA mounts one "
       "entity at one place. Put the entity where the template is called"},
      {"a definition inside a body", 0,
       [](Templates& t, JSContext* ctx) {
         (void)t.rt.begin_template(ctx, 0);
         return std::optional<uint32_t>(0);
       },
       "a template body cannot define or call another template. Build the inner structure inline, or call the inner "
       "template where the outer one is called"},
  };
  for (const Case& c : cases) {
    Templates t;
    uint32_t render_node = t.rt.push_node(Component::plain(Kind::Div));
    auto r = t.define(c.parameters, [&](JSContext* ctx) { return c.body(t, ctx); });
    EXPECT_EQ(error_of(r), c.error) << c.what;
    // The render's own description is back, and no definition lingers.
    EXPECT_EQ(t.description().node_count(), 1u) << c.what;
    EXPECT_NE(t.description().node(render_node), nullptr);
    EXPECT_FALSE(t.rt.recording().discovery.borrow()->has_value()) << c.what;
  }
}

TEST(Templates, NoCallsWhileDefiningAndNoEndWithoutABeginning) {
  Templates t;
  uint32_t id = t.card();
  auto r = t.define(0, [&](JSContext* ctx) -> std::optional<uint32_t> {
    (void)t.rt.instantiate_template(ctx, id, {});
    return std::nullopt;
  });
  // The inner call threw; its text is what the outer run reports.
  EXPECT_EQ(error_of(r), "a template body cannot call another template. Call it where the outer template is called");
  auto end = t.run<uint32_t>([&](JSContext* ctx) { return t.rt.end_template(ctx, 0); });
  EXPECT_EQ(error_of(end), "no template is being defined");
  auto text = t.run<uint32_t>([&](JSContext* ctx) { return t.rt.text_slot(ctx, 0); });
  EXPECT_EQ(error_of(text),
            "a template argument escaped the body that declared it. It can be passed to a builder call inside the "
            "template, and nowhere else");
  t.rt.abort_template();  // nothing under way: nothing happens
  EXPECT_EQ(t.description().node_count(), 0u);
}

TEST(Templates, OperationIndexesASiteCanAddress) {
  Templates t;
  uint32_t empty = t.rt.push_node(Component::plain(Kind::Div));
  uint32_t busy = t.rt.push_node(Component::plain(Kind::Div));
  for (int i = 0; i < 65537; ++i) (void)t.rt.push_op(busy, spec::SpecOp{spec::NullaryStyle{0}});
  uint32_t full = t.rt.push_node(Component::plain(Kind::Div));
  for (int i = 0; i < 65536; ++i) (void)t.rt.push_op(full, spec::SpecOp{spec::NullaryStyle{0}});
  auto index = [&](uint32_t node) { return t.run<uint16_t>([&](JSContext* ctx) { return t.rt.last_op_index(ctx, node); }); };
  EXPECT_EQ(error_of(index(empty)), "no operation to attach a slot to");
  EXPECT_EQ(error_of(index(99)), "no operation to attach a slot to");
  EXPECT_EQ(error_of(index(busy)), "one element recorded more operations than a template can address");
  EXPECT_EQ(index(full).value_or(0), 65535);
}

TEST(Templates, ReleasedAndForeignLoadsAreRefused) {
  Templates t;
  uint32_t id = t.card();
  ASSERT_TRUE(t.call(id, "['a', 1, () => 0]").has_value());

  // Another application's load names the same id.
  auto other = *t.rt.new_application_generation();
  {
    auto frame = bare_frame(scope::Phase::Render, other);
    EXPECT_EQ(error_of(t.call(id, "['a', 1, () => 0]")),
              "this template belongs to an application that has been unloaded");
  }
  EXPECT_TRUE(t.call(id, "['a', 1, () => 0]").has_value());

  // A template of the other load survives the first load's release; ids are never reused.
  uint32_t foreign = 0;
  {
    auto frame = bare_frame(scope::Phase::Render, other);
    foreign = t.card();
  }
  EXPECT_EQ(foreign, id + 1);
  t.rt.release_templates(*t.generation);
  EXPECT_EQ(error_of(t.call(id, "['a', 1, () => 0]")),
            "this template belongs to an application that has been unloaded");
  EXPECT_EQ(t.card(), foreign + 1);
  auto frame = bare_frame(scope::Phase::Render, other);
  EXPECT_TRUE(t.call(foreign, "['b', 1, () => 0]").has_value());
  // A retired load's templates refuse even before their entries are emptied.
  other->retire();
  EXPECT_EQ(error_of(t.call(foreign, "['b', 1, () => 0]")),
            "this template belongs to an application that has been unloaded");
}

TEST(Templates, TemporaryDescriptionPutsThePreviousBack) {
  Templates t;
  t.rt.push_node(Component::Text("render"));
  uint64_t hash = t.description().hash();
  {
    auto temporary = qjs::TemporarySpecArena::enter(t.rc);
    EXPECT_EQ(t.description().node_count(), 0u);
    EXPECT_EQ(t.description().hash(), 0u);
    t.rt.push_node(Component::plain(Kind::Div));
    t.rt.push_node(Component::plain(Kind::Div));
  }
  EXPECT_EQ(t.description().node_count(), 1u);
  EXPECT_EQ(t.description().hash(), hash);
  auto temporary = qjs::TemporarySpecArena::enter(t.rc);
  t.rt.push_node(Component::plain(Kind::Div));
  SpecArena recorded = temporary.finish();
  EXPECT_EQ(recorded.node_count(), 1u);
  EXPECT_EQ(t.description().node_count(), 1u);
  EXPECT_EQ(shown_text(t.description(), 0), "render");
}

}  // namespace
