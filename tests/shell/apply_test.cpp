// Builder calls on elements: the argument list, dispatch into the handler, mouse-button, action,
// child, slot, path, dock-chrome, behaviour and style arms with their refusals, and what each
// leaves in the description under way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/shell/engine/quickjs/recording.h"
#include "kit/shell/description/arena.h"
#include "kit/shell/style/table.h"
#include "shell_fixture.h"

namespace {

using namespace shell_test;
using rizi_vivuz::spec::Component;
using rizi_vivuz::spec::Kind;
using rizi_vivuz::spec::SpecArena;
namespace spec = rizi_vivuz::spec;


// A failed construction is recorded as a test failure with the engine's own message, and the
// caller gets an empty handle back.
zoda::Rc<qjs::ShellRuntime> runtime_with(rizi_vivuz::component_registry::FrozenComponentRegistry components) {
  auto rt = qjs::ShellRuntime::new_isolated_with_components_and_dependency_store(std::move(components), {});
  if (!rt) ADD_FAILURE() << rt.error().message();
  return rt ? *rt : zoda::Rc<qjs::ShellRuntime>();
}

// A runtime with a build of handlers open and a render frame on the stack.
struct ApplyRecorder {
  // Declaration order matters: rt is bound to what rc points at, and frame is pushed after both.
  // On destruction the frame goes first and the owning handle last.
  zoda::Rc<qjs::ShellRuntime> rc;
  qjs::ShellRuntime& rt;
  scope::CallScopeGuard frame;

  // The phase decides whether handlers may be registered: Render accepts them, while Layout is
  // what the list-row tests use to have them refused. Without a components argument the registry
  // is empty.
  explicit ApplyRecorder(scope::Phase phase = scope::Phase::Render,
                         rizi_vivuz::component_registry::FrozenComponentRegistry components = {})
      : rc(runtime_with(std::move(components))), rt(*rc), frame(bare_frame(phase)) {
    // Handlers are numbered and kept only while a build is open, so this has to happen before the
    // first apply. It also lets tests read pending_count() to see what a call registered.
    rt.callbacks().borrow_mut()->begin();
  }
  // The build is dropped, not committed, so no test publishes a handler. The destructor body runs
  // before the members are destroyed, so the runtime is still alive here.
  ~ApplyRecorder() { rt.callbacks().borrow_mut()->abort(); }

  // Looked up again on each call because the current description changes: begin_template puts the
  // template body's in place and abort_template brings the render's back.
  SpecArena& description() { return *rt.recording().description.borrow_mut(); }
  // Ids count up from 0 in push order, and several tests write them as literals, so adding a node
  // earlier in a test shifts the ids that follow.
  uint32_t node(Kind kind = Kind::Div) { return rt.push_node(Component::plain(kind)); }

  // `method(...args)` on `node`, the arguments given as a script array; "" or the thrown error.
  std::string apply(uint32_t node, std::string_view method, const std::string& args) {
    // Two kinds of failure stay apart. A refusal by the builder comes back as the thrown text
    // itself, while an engine error takes the other branch and gets the prefix "engine: ".
    auto r = rt.with_js([&](JSContext* ctx) -> qjs::EngineResult<std::string> {
      // QuickJS needs a terminating zero after the given length, which std::string provides. The
      // script is a single expression, so its completion value is the argument array.
      JSValue v = JS_Eval(ctx, args.data(), args.size(), "<args>", JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_STRICT);
      // A mistake in the test's own script ends up here, so it cannot pass for a refusal by the
      // method under test.
      if (JS_IsException(v)) return std::unexpected(qjs::EngineError::exception());
      auto list = qjs::Arguments::from_js(ctx, v);
      // Our reference to the array is released on both paths, before the result is looked at. The
      // list is still used afterwards, so it must not depend on v.
      JS_FreeValue(ctx, v);
      if (!list) return shell_test::take_thrown(ctx);
      if (auto applied = rt.apply(ctx, node, method, *list); !applied) return shell_test::take_thrown(ctx);
      return std::string();
    });
    return r ? *r : "engine: " + r.error().message();
  }

  // Gives null for an unknown node and for one without operations. The pointer leads into the
  // node's own list, so read through it before recording another operation on that node.
  const spec::SpecOp* last_op(uint32_t node) {
    const spec::SpecNode* n = description().node(node);
    return n && n->ops.size() > 0 ? &n->ops[n->ops.size() - 1] : nullptr;
  }
  // The node must exist in the current description; unlike last_op, this does not check for an
  // unknown id.
  size_t op_count(uint32_t node) { return description().node(node)->ops.size(); }
};

// Expected texts are built with SpecError's own message(), so the tests pin the error kind and the
// component name but not the wording.
std::string arena_text(spec::SpecError::Kind kind, std::string_view component) {
  return spec::SpecError{kind, component}.message();
}

// The full refusal for on_click, including the advice about list-level handlers. The on_action
// refusal has the same beginning but stops before that advice.
constexpr const char* VIRTUAL_LIST_ON_CLICK =
    "TypeError: `on_click` cannot be registered from a virtual list's item renderer: the rows are rebuilt every "
    "frame, so a handler registered there would pile up for as long as the view stood. Use `on_item_click((key, cx) "
    "=> ...)` or `on_item_secondary_click((key, event, cx) => ...)` on the list itself, and read the row out of your "
    "own data with the stable key it gives you";

TEST(Apply, RefusalsLeaveTheNodeAsItWas) {
  struct Case {
    const char* method;
    const char* args;
    // An empty string means the call is accepted, which matches what ApplyRecorder::apply returns
    // on success.
    const char* error;
  };
  // Some pairs sit just outside a limit: with size 3, set_position refuses both 0 and 4, and
  // size_range refuses 10, 5 because the maximum is below the minimum.
  const Case cases[] = {
      {"on_click", "[5]", "TypeError: on_click(handler) expects a function"},
      {"on_mouse_down", "['left', 5]", "TypeError: on_mouse_down(button, handler) expects a function second"},
      {"on_mouse_down", "[1, () => 0]",
       "TypeError: on_mouse_down(button, handler) expects a button first: \"left\", \"right\" or \"middle\""},
      {"on_mouse_up", "['center', () => 0]",
       "TypeError: `center` is not a mouse button; expected \"left\", \"right\" or \"middle\""},
      {"on_action", "['', () => 0]",
       "TypeError: on_action(action, handler) expects the action's name first, as a non-empty string"},
      {"on_action", "['copy', 1]", "TypeError: on_action(action, handler) expects a function second"},
      {"child", "[{__id: 1}]", "TypeError: child(element) expects an element"},
      {"content", "['x']", "TypeError: content(element) expects an element"},
      {"id", "[3]",
       "TypeError: id(name) expects a string; it is the element's stable identity, so it must not change between "
       "renders"},
      {"id", "[() => 0]", "TypeError: `id` does not take a function"},
      {"tooltip", "[[1]]", "TypeError: `tooltip` does not take an object or array"},
      {"role", "['generic_container']",
       "TypeError: role(\"generic_container\") announces nothing: ZODA filters that role out of the accessibility "
       "tree. Leave the role off instead, or name the role the element really has"},
      {"role", "['pushbutton']",
       "TypeError: unknown accessibility role `pushbutton`; the names mirror zoda::Role in snake_case — see the Role "
       "type in zoda-deck.d.ts"},
      {"role", "[1]", "TypeError: role(name) expects a string; see the Role type in zoda-deck.d.ts"},
      {"href", "['file:///etc/passwd']", "TypeError: href(url) expects an absolute HTTP(S) URL with a host"},
      {"tab_index", "[1.5]", "TypeError: tab_index(index) expects a whole number"},
      {"value", "[NaN]", "TypeError: value(percent) expects a number between 0 and 100"},
      {"set_position", "[0, 3]",
       "TypeError: set_position(position, size) expects whole finite numbers with 1 <= position <= size"},
      {"set_position", "[4, 3]",
       "TypeError: set_position(position, size) expects whole finite numbers with 1 <= position <= size"},
      {"row_count", "[-1]", "TypeError: row_count(count) expects a non-negative whole finite number"},
      {"size_range", "[10, 5]", "RangeError: size_range maximum must be greater than or equal to its minimum"},
      {"size_range", "[Infinity]", "RangeError: size_range minimum does not fit the native pixel range"},
      {"size_range", "[1, NaN]", "RangeError: size_range maximum does not fit the native pixel range"},
      {"select_tab", "[-1]",
       "TypeError: select_tab(...) expects the group or dock its chrome handler was given as its first argument"},
      {"opacty", "[1]", "TypeError: unknown element method `opacty` (did you mean `opacity`?)"},
      {"font_bold", "[1]", ""},  // a nullary style ignores its arguments
  };
  for (const Case& c : cases) {
    // Each case gets its own recorder, so an operation count of 0 speaks for that one call and not
    // for earlier ones.
    ApplyRecorder r;
    uint32_t node = r.node();
    // This second node has id 1, so the child case that passes {__id: 1} names an existing
    // element. It is refused for the form of the argument, not because the id is unknown.
    r.node();
    std::string got = r.apply(node, c.method, c.args);
    EXPECT_EQ(got, c.error) << c.method << c.args;
    // The accepted font_bold case does record an operation, so the checks for an untouched node
    // apply to refusals only.
    if (*c.error) {
      EXPECT_EQ(r.op_count(node), 0u) << c.method << c.args;
      EXPECT_EQ(r.description().node(node)->children.size(), 0u);
    }
  }
}

TEST(Apply, AcceptedCallsRecordOneOperation) {
  struct Case {
    const char* method;
    const char* args;
    spec::OpKind kind;
    const char* name;  // the recorded name, when the operation carries one
  };
  // Limits are inclusive: size_range takes 10, 10 and set_position takes 3, 3. The maximum of
  // size_range may also be left out. For mouse handlers the button becomes part of the recorded
  // name, so 'left' gives on_mouse_down_left.
  const Case cases[] = {
      {"on_click", "[() => 0]", spec::OpKind::Handler, "on_click"},
      {"dock", "[() => 0]", spec::OpKind::Handler, "dock"},
      {"on_mouse_down", "['left', () => 0]", spec::OpKind::Handler, "on_mouse_down_left"},
      {"on_mouse_up", "['middle', () => 0]", spec::OpKind::Handler, "on_mouse_up_middle"},
      {"on_action", "['copy', () => 0]", spec::OpKind::ActionHandler, nullptr},
      {"size_range", "[10]", spec::OpKind::BehaviorCall, "size_range"},
      {"size_range", "[10, 10]", spec::OpKind::BehaviorCall, "size_range"},
      {"set_position", "[3, 3]", spec::OpKind::BehaviorCall, "set_position"},
      {"role", "['button']", spec::OpKind::BehaviorCall, "role"},
      {"href", "['https://example.com/a']", spec::OpKind::BehaviorCall, "href"},
      {"select_tab", "[0, 'x']", spec::OpKind::BehaviorCall, "select_tab"},
      {"move_to", "['50%', '50%']", spec::OpKind::BehaviorCall, "move_to"},
      {"transition", "[200]", spec::OpKind::BehaviorCall, "transition"},
      {"opacity", "[0.5]", spec::OpKind::ParamStyle, "opacity"},
      {"font_bold", "[]", spec::OpKind::NullaryStyle, nullptr},
  };
  for (const Case& c : cases) {
    ApplyRecorder r;
    uint32_t node = r.node();
    ASSERT_EQ(r.apply(node, c.method, c.args), "") << c.method << c.args;
    // This has to be an ASSERT: last_op returns null when nothing was recorded, and its result is
    // dereferenced right after.
    ASSERT_EQ(r.op_count(node), 1u) << c.method;
    const spec::SpecOp& op = *r.last_op(node);
    EXPECT_EQ(op.kind(), c.kind) << c.method;
    // Action handlers and nullary styles carry no such name; what they hold instead is checked
    // after the loop.
    if (!c.name) continue;
    if (const auto* h = std::get_if<spec::Handler>(&op.op)) {
      EXPECT_EQ(h->name, c.name);
      // A real function must have been given a callback id. The unbound value is what a handler
      // filled by a template argument holds, as the last test shows.
      EXPECT_NE(h->callback, spec::UNBOUND_CALLBACK);
    } else if (const auto* b = std::get_if<spec::BehaviorCall>(&op.op)) {
      EXPECT_EQ(b->name, c.name);
    } else if (const auto* p = std::get_if<spec::ParamStyle>(&op.op)) {
      EXPECT_EQ(p->name, c.name);
    }
  }
  ApplyRecorder r;
  uint32_t node = r.node();
  ASSERT_EQ(r.apply(node, "font_bold", "[]"), "");
  // A nullary style is stored as its index in the style table, so the check looks the same name up
  // there.
  EXPECT_EQ(std::get<spec::NullaryStyle>(r.last_op(node)->op).style, rizi_vivuz::style::nullary_index("font_bold"));
  ASSERT_EQ(r.apply(node, "on_action", "['copy', () => 0]"), "");
  EXPECT_EQ(std::get<spec::ActionHandler>(r.last_op(node)->op).action.view(), "copy");
  // Both calls went to this recorder, but only on_action registers a callback; the style adds
  // none.
  EXPECT_EQ(r.rt.callbacks().borrow()->pending_count(), 1u);
}

TEST(Apply, ChildAndSlots) {
  ApplyRecorder r;
  uint32_t parent = r.node();
  // These get ids 1 to 3. Node 3 becomes the child, 2 fills a slot, and 1 stays free to show that
  // a refused slot claims nothing.
  for (int i = 0; i < 3; ++i) r.node();
  // Truncated toward zero.
  ASSERT_EQ(r.apply(parent, "child", "[3.7]"), "");
  EXPECT_EQ(r.description().node(parent)->children.size(), 1u);
  EXPECT_EQ(r.description().node(parent)->children[0], 3u);
  // An element can be attached once, even when the second call names the same parent. This message
  // names the component, here a div; the next two carry no name.
  EXPECT_EQ(r.apply(parent, "child", "[3]"), "TypeError: " + arena_text(spec::SpecError::Kind::AlreadyAttached, "div"));
  EXPECT_EQ(r.apply(parent, "child", "[0]"), "TypeError: " + arena_text(spec::SpecError::Kind::AttachToSelf, ""));
  // The number is far beyond a 32-bit node id. It must be refused as a stale element and not be
  // wrapped round to some existing node.
  EXPECT_EQ(r.apply(parent, "child", "[1e12]"), "TypeError: " + arena_text(spec::SpecError::Kind::StaleElement, ""));

  // A slot is recorded as an operation on the parent that holds the target's id. The target is
  // claimed just as a child would be.
  ASSERT_EQ(r.apply(parent, "trigger", "[2]"), "");
  const auto& slot = std::get<spec::Slot>(r.last_op(parent)->op);
  EXPECT_EQ(slot.name, "trigger");
  EXPECT_EQ(slot.target, 2u);
  EXPECT_TRUE(r.description().is_claimed(2));
  // The claim made by trigger holds across slot names, so content cannot take node 2 as well.
  EXPECT_EQ(r.apply(parent, "content", "[2]"), "TypeError: " + arena_text(spec::SpecError::Kind::SlotTargetTaken, ""));

  auto direct = r.rt.with_js([&](JSContext* ctx) -> qjs::EngineResult<std::string> {
    // A refusal leaves an exception pending in the context; take_thrown collects its text so the
    // result can be compared as a plain string.
    if (r.rt.fill_slot(ctx, parent, "sidebar", 1)) return std::string("accepted");
    return shell_test::take_thrown(ctx);
  });
  EXPECT_EQ(*direct, "TypeError: unknown element slot `sidebar`");
  // The slot name has to be checked before the target is claimed, or a misspelt slot would leave
  // the element unusable elsewhere.
  EXPECT_FALSE(r.description().is_claimed(1));
}

TEST(Apply, ResizablePanelBelongsToAGroup) {
  const std::string refusal =
      "TypeError: resizable_panel() belongs to an h_resizable() or v_resizable(): its size and its drag handle are "
      "the group's. Use a div() here instead";
  ApplyRecorder r;
  uint32_t div = r.node();
  uint32_t group = r.node(Kind::Resizable);
  uint32_t panel = r.node(Kind::ResizablePanel);
  EXPECT_EQ(r.apply(div, "child", "[" + std::to_string(panel) + "]"), refusal);
  // No node 99 exists, yet the answer is still the panel's refusal: the check on the child's kind
  // comes before the parent is looked up.
  EXPECT_EQ(r.apply(99, "child", "[" + std::to_string(panel) + "]"), refusal);
  // The two refused attempts left the panel unclaimed, so its proper group can still take it.
  EXPECT_EQ(r.apply(group, "child", "[" + std::to_string(panel) + "]"), "");
  // Anything else may sit in a group.
  EXPECT_EQ(r.apply(group, "child", "[" + std::to_string(div) + "]"), "");
}

TEST(Apply, HandlersInListRows) {
  {
    // The Layout phase stands for a list's item renderer. The same on_click call succeeds under
    // Render in the tests above.
    ApplyRecorder r(scope::Phase::Layout);
    uint32_t node = r.node();
    EXPECT_EQ(r.apply(node, "on_click", "[() => 0]"), VIRTUAL_LIST_ON_CLICK);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // and leaves the rest of the message open.
    EXPECT_EQ(r.apply(node, "on_mouse_down", "['left', () => 0]").rfind("TypeError: `on_mouse_down` cannot be registered from a virtual list's", 0), 0u);
    EXPECT_EQ(r.apply(node, "on_action", "['copy', () => 0]"),
              "TypeError: `on_action` cannot be registered from a virtual list's item renderer: the rows are rebuilt "
              "every frame, so a handler registered there would pile up for as long as the view stood");
    // None of the three refused calls may leave a handler behind, since piling up is the very
    // thing the refusal prevents.
    EXPECT_EQ(r.rt.callbacks().borrow()->pending_count(), 0u);
    // Styles and behaviours are fine in a row.
    EXPECT_EQ(r.apply(node, "id", "['row']"), "");
  }
  {
    ApplyRecorder r(scope::Phase::Layout);
    // With this flag set the same phase accepts handlers, so the phase alone does not decide.
    r.rt.recording().inline_callback_recording = true;
    uint32_t node = r.node();
    EXPECT_EQ(r.apply(node, "on_click", "[() => 0]"), "");
    r.rt.recording().inline_callback_recording = false;
  }
}

TEST(Apply, ArgumentList) {
  ApplyRecorder r;
  uint32_t node = r.node();
  // The script is valid but yields a string, so the error comes from Arguments::from_js and not
  // from evaluation.
  EXPECT_EQ(r.apply(node, "id", "'x'"), "TypeError: expected an argument list");
  // A template argument outside a template body.
  EXPECT_EQ(r.apply(node, "on_click", "[{__slot: 0}]"),
            "TypeError: a template argument escaped the body that declared it. It can be passed to a builder call "
            "inside the template, and nowhere else");
  auto handler = r.rt.with_js([&](JSContext* ctx) -> qjs::EngineResult<bool> {
    // 17 is the length of the literal without its terminating zero.
    JSValue v = JS_Eval(ctx, "['left', () => 1]", 17, "<a>", JS_EVAL_TYPE_GLOBAL);
    auto list = qjs::Arguments::from_js(ctx, v);
    JS_FreeValue(ctx, v);
    // The array has already been released, so the list must keep the function alive itself. The
    // handler is found although it stands second, and it still counts as one of the two items.
    return list && list->handler_at().has_value() && list->items.size() == 2;
  });
  EXPECT_TRUE(*handler);
}

namespace registry = rizi_vivuz::component_registry;

// Chart (id 0): pair(done, a, b), scale(factor) at most 10, on_click(handler), disabled(flag).
// Badge (id 1): on_click(label), a descriptor that does not declare a callback.
registry::FrozenComponentRegistry chart_registry() {
  using S = registry::ArgumentSchema;
  registry::FrozenComponentRegistry r;
  registry::RegisteredComponent chart{"Chart", {}};
  // A method is its name, its arguments as schema and name, and an optional validator. The empty
  // braces at the end mean no check beyond the schemas.
  chart.methods.push_back({"pair", {{{S::Function{}}, "done"}, {{S::Element{}}, "a"}, {{S::Element{}}, "b"}}, {}});
  chart.methods.push_back({"scale", {{{S::FiniteNumber{}}, "factor"}},
                           [](const std::vector<registry::ComponentArgument>& v) -> std::optional<std::string> {
                             // The validator needs a double in the first place, as the
                             // FiniteNumber schema declares. A returned text refuses the call and
                             // nullopt accepts it, so 10 passes and 11 does not.
                             if (std::get<double>(v[0].value) > 10) return "scale(factor) is at most 10";
                             return std::nullopt;
                           }});
  chart.methods.push_back({"on_click", {{{S::Function{}}, "handler"}}, {}});
  chart.methods.push_back({"disabled", {{{S::Boolean{}}, "flag"}}, {}});
  // The position in this list is the component's id, which the test passes as the third field of
  // RegisteredSpec. Changing the push order would swap the two.
  r.components.push_back(std::move(chart));
  r.components.push_back({"Badge", {{"on_click", {{{S::String{}}, "label"}}, {}}}});
  return r;
}

TEST(Apply, RegisteredComponentMethods) {
  ApplyRecorder r(scope::Phase::Render, chart_registry());
  uint32_t chart = r.rt.push_node(Component::registered(spec::RegisteredSpec{spec::intern("Chart"), {}, 0}));
  uint32_t badge = r.rt.push_node(Component::registered(spec::RegisteredSpec{spec::intern("Badge"), {}, 1}));
  uint32_t a = r.node();
  uint32_t b = r.node();
  auto pending = [&] { return r.rt.callbacks().borrow()->pending_count(); };
  // Registered methods take elements as objects, unlike child, which takes a bare number. With a
  // as 2 and b as 3 this reads {__id: 2}, {__id: 3}.
  std::string ids = "{__id: " + std::to_string(a) + "}, {__id: " + std::to_string(b) + "}";
  // The same free element named twice within one call. No earlier claim exists, so the duplicate
  // has to be noticed among the arguments themselves.
  std::string twice = "{__id: " + std::to_string(a) + "}, {__id: " + std::to_string(a) + "}";

  EXPECT_EQ(r.apply(chart, "pair", "[() => 0, " + twice + "]"),
            "TypeError: pair(...) cannot consume element " + std::to_string(a) + " twice");
  // The function comes before the elements in the call, yet the refusal must leave neither a
  // pending handler nor a claim on a.
  EXPECT_EQ(pending(), 0u);
  EXPECT_FALSE(r.description().is_claimed(a));
  EXPECT_EQ(r.apply(chart, "scale", "[11]"), "TypeError: scale(factor) is at most 10");
  EXPECT_EQ(r.apply(badge, "on_click", "['x']"),
            "TypeError: on_click descriptor must declare exactly one callback argument");
  // The refused pair and scale calls recorded nothing on the chart.
  EXPECT_EQ(r.op_count(chart), 0u);

  ASSERT_EQ(r.apply(chart, "pair", "[() => 0, " + ids + "]"), "");
  EXPECT_EQ(pending(), 1u);
  EXPECT_TRUE(r.description().is_claimed(a));
  EXPECT_TRUE(r.description().is_claimed(b));
  const auto& call = std::get<spec::RegisteredCallback>(r.last_op(chart)->op);
  EXPECT_EQ(call.name, "pair");
  // The operation holds its payload as an untyped pointer, so the cast must name exactly the type
  // that was stored: the vector of validated arguments.
  auto* validated = static_cast<const std::vector<registry::ComponentArgument>*>(call.callback.get());
  ASSERT_EQ(validated->size(), 3u);
  // Index 0 is the function, so the first element argument is at 1.
  EXPECT_EQ((*validated)[1], registry::ComponentArgument{registry::ComponentArgument::Element{a}});
  // Claimed elements cannot be consumed again.
  EXPECT_NE(r.apply(chart, "pair", "[() => 0, " + ids + "]"), "");
  // The repeated call brought a new function, but the count stays at 1, so a refused call does not
  // keep its handler.
  EXPECT_EQ(pending(), 1u);

  // A method that takes a single function is recorded as an ordinary Handler, while pair, which
  // mixes a function with elements, became a RegisteredCallback. A flag such as disabled becomes a
  // BehaviorCall.
  ASSERT_EQ(r.apply(chart, "on_click", "[() => 0]"), "");
  EXPECT_EQ(std::get<spec::Handler>(r.last_op(chart)->op).name, "on_click");
  ASSERT_EQ(r.apply(chart, "disabled", "[true]"), "");
  EXPECT_EQ(std::get<spec::BehaviorCall>(r.last_op(chart)->op).name, "disabled");

  uint32_t parent = r.node();
  ASSERT_EQ(r.apply(parent, "child", "[" + std::to_string(chart) + "]"), "");
  // A factor of 1 is within the limit, so this refusal comes only from the chart already having a
  // parent. Configure a component before attaching it.
  EXPECT_EQ(r.apply(chart, "scale", "[1]"), "TypeError: " + arena_text(spec::SpecError::Kind::AlreadyAttached, "Chart"));
}

TEST(Apply, RegisteredComponentsTakeOnlyTheirSlots) {
  ApplyRecorder r;
  // This recorder has an empty registry, so no methods are declared for the component and only the
  // built-in slots are left.
  uint32_t node = r.rt.push_node(Component::registered(spec::RegisteredSpec{spec::intern("Chart"), {}}));
  uint32_t element = r.node();
  EXPECT_EQ(r.apply(node, "opacty", "[1]"), "TypeError: unknown element method `opacty` (did you mean `opacity`?)");
  // A plain div accepts on_click, but here it counts as an unknown method. Only the start of the
  // message is compared.
  EXPECT_EQ(r.apply(node, "on_click", "[() => 0]").rfind("TypeError: unknown element method `on_click`", 0), 0u);
  EXPECT_EQ(r.apply(node, "footer", "[" + std::to_string(element) + "]"), "");
  // No template is open here, yet the answer is about footer and not about an escaped argument as
  // on a plain element.
  EXPECT_EQ(r.apply(node, "footer", "[{__slot: 0}]"),
            "TypeError: `footer` cannot take a template argument yet; registered component methods are validated "
            "when their values are recorded");
}

TEST(Apply, TemplateArgumentsReachOnlyHandlers) {
  ApplyRecorder r;
  uint32_t outer = r.node();
  // From here on nodes go into the template body's own description, and outer stays behind in the
  // render's.
  r.rt.with_js([&](JSContext* ctx) -> qjs::EngineResult<void> { return r.rt.begin_template(ctx, 1); });
  uint32_t node = r.node();
  // A valid function in first place does not help: the template argument stands where no handler
  // is expected, so the call is refused.
  EXPECT_EQ(r.apply(node, "on_click", "[() => 0, {__slot: 0}]"),
            "TypeError: `on_click` cannot take a template argument: a template fills text children, style arguments "
            "and handlers. Compute the value where the template is called and pass the result");
  EXPECT_EQ(r.apply(node, "tooltip", "[{__slot: 0}]"),
            "TypeError: `tooltip` cannot take a template argument: a template fills text children, style arguments "
            "and handlers. Compute the value where the template is called and pass the result");
  EXPECT_EQ(r.apply(node, "on_change", "[{__slot: 0}]"), "");
  const auto& handler = std::get<spec::Handler>(r.last_op(node)->op);
  // The function is not known until the template is filled, so the operation is recorded with a
  // placeholder in place of a callback id.
  EXPECT_EQ(handler.callback, spec::UNBOUND_CALLBACK);
  EXPECT_EQ(handler.name, "on_change");
  {
    // The enclosing braces end this borrow before abort_template runs.
    auto discovery = r.rt.recording().discovery.borrow();
    ASSERT_EQ((*discovery)->sites.size(), 1u);
    const spec::SlotTarget& site = (*discovery)->sites[0];
    EXPECT_EQ(site.kind, spec::SlotTarget::Kind::Handler);
    EXPECT_EQ(site.node, node);
    // The site is the node's first operation because the refused on_click and tooltip calls
    // recorded neither an operation nor a site.
    EXPECT_EQ(site.operation, 0u);
    EXPECT_EQ(site.parameter, 0u);
  }
  r.rt.abort_template();
  // The render's description is back, untouched by the body.
  EXPECT_NE(r.description().node(outer), nullptr);
  // Only outer is counted; the node pushed inside the body went away with the template.
  EXPECT_EQ(r.description().node_count(), 1u);
}

}  // namespace
