// One visible range of a virtual list rendered on demand: the renderer runs in a layout frame
// with a fresh description, returns its elements and the key function names each item; every
// failure is logged and renders nothing, leaving the render's own description alone.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "kit/shell/description/arena.h"
#include "kit/shell/engine/quickjs/application_context.h"
#include "kit/shell/engine/quickjs/component_data.h"
#include "kit/shell/engine/quickjs/list_items.h"
#include "kit/shell/engine/quickjs/recording.h"
#include "kit/shell/engine/quickjs/virtual_items.h"
#include "shell_fixture.h"

namespace {

using namespace shell_test;
using rizi_vivuz::component_registry::ComponentDataValue;
using rizi_vivuz::spec::Component;
using rizi_vivuz::spec::Kind;

// `node()` from script: a div in the description being recorded, as an element object.
JSValue items_node_native(JSContext* ctx, JSValueConst, int, JSValueConst*) {
  // Pushes into whichever description the runtime is recording now: the fresh one while items
  // render, not the one the constructor filled.
  uint32_t id = qjs::ApplicationContext::of(ctx)->runtime->push_node(Component::plain(Kind::Div));
  JSValue element = JS_NewObject(ctx);
  // The id is what ties the script object to its node; a bare number such as 42 is not accepted as
  // an element.
  JS_SetPropertyStr(ctx, element, "__id", JS_NewUint32(ctx, id));
  return element;
}

// A runtime whose render recorded one list: `renderer` and `key` (script function sources)
// registered as the list's callbacks and committed, under a live application load.
struct RecordedList {
  // Declaration order matters here: `rt` refers into `rc`, and `load` is made through `rt`.
  WindowApp window;
  zoda::Rc<qjs::ShellRuntime> rc = isolated_runtime();
  qjs::ShellRuntime& rt = *rc;
  rizi_vivuz::runtime::ApplicationGenerationRef load = *rt.new_application_generation();
  uint64_t renderer = 0;
  uint64_t key = 0;

  RecordedList(const char* renderer_source, const char* key_source) {
    auto installed = rt.with_js([](JSContext* ctx) -> qjs::EngineResult<void> {
      JSValue global = JS_GetGlobalObject(ctx);
      // JS_SetPropertyStr takes over the function value, so only the global object is left to
      // free.
      JS_SetPropertyStr(ctx, global, "node", JS_NewCFunction(ctx, items_node_native, "node", 0));
      JS_FreeValue(ctx, global);
      return {};
    });
    // An EXPECT because the ASSERT macros cannot be used in a constructor.
    EXPECT_TRUE(installed);
    // The frame carries the load, which ties the callbacks registered under it to that load;
    // retiring the load later disables them.
    auto frame = bare_frame(scope::Phase::Render, load);
    // Both registrations have to fall between begin and commit, as they would within a real render
    // pass.
    rt.callbacks().borrow_mut()->begin();
    renderer = register_function(renderer_source);
    key = register_function(key_source);
    rt.callbacks().borrow_mut()->commit();
    // What the render itself recorded stays put while items render.
    rt.push_node(Component::plain(Kind::Div));
  }

  uint64_t register_function(const char* source) {
    auto id = rt.with_js([&](JSContext* ctx) -> qjs::EngineResult<uint64_t> {
      // The parentheses make the source an expression, so evaluation yields the function itself
      // for any way of writing it.
      std::string text = std::string("(") + source + ")";
      JSValue fn = JS_Eval(ctx, text.data(), text.size(), "<list>", JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_STRICT);
      if (JS_IsException(fn)) return std::unexpected(qjs::EngineError::exception());
      uint64_t registered = qjs::register_item_callbacks(rt, qjs::Kept(ctx, fn));
      // Releases the reference the evaluation returned, once registration is done. The exception
      // path above has no such value to free.
      JS_FreeValue(ctx, fn);
      return registered;
    });
    EXPECT_TRUE(id) << id.error().message();
    // Zero after a failure lets the constructor finish, with the failure already reported.
    return id ? *id : 0;
  }

  std::optional<qjs::VirtualItems> render(uint32_t start, uint32_t end) {
    return render_ids(renderer, key, start, end);
  }
  // Takes the ids separately so a test can pass ones that were never registered. After success and
  // failure alike, the recorded description must hold just the one div from the constructor; items
  // leaking into it would raise the count.
  std::optional<qjs::VirtualItems> render_ids(uint64_t r, uint64_t k, uint32_t start, uint32_t end) {
    std::optional<qjs::VirtualItems> out;
    window.in_window([&](zoda::Window& w, zoda::App& app) { out = rt.render_virtual_items(r, k, start, end, w, app); });
    // The render's description is back, untouched.
    EXPECT_EQ(rt.recording().description.borrow()->node_count(), 1u);
    return out;
  }
};

TEST(VirtualItems, RendersTheRangeIntoAFreshDescriptionWithKeys) {
  RecordedList list(
      "(range, cx) => { globalThis.seen = [range.start, range.end, cx.phase()];"
      " const out = []; for (let i = range.start; i < range.end; ++i) out.push(node()); return out; }",
      "(i) => 'row-' + i");
  auto items = list.render(3, 6);
  ASSERT_TRUE(items);
  // The end is exclusive: 3 to 6 is three items.
  EXPECT_EQ(items->description.node_count(), 3u);
  // Roots count from 0 because the description is new. Had the items gone into the render's own
  // description, its existing div would hold 0 and they would start at 1.
  EXPECT_EQ(std::vector<uint32_t>(items->roots.begin(), items->roots.end()), (std::vector<uint32_t>{0, 1, 2}));
  // The key function gets the item's index in the whole list, not its position in the range.
  EXPECT_EQ(items->keys, (std::vector<std::string>{"row-3", "row-4", "row-5"}));
  EXPECT_EQ(eval_json(list.rt, "seen"), R"([3,6,"layout"])");

  // An empty range still calls the renderer; it has no keys.
  auto empty = list.render(4, 4);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->keys.empty());
}

TEST(VirtualItems, FailuresAreLoggedAndRenderNothing) {
  struct Case {
    const char* renderer;
    const char* key;
    const char* logged;
  };
  // The range is 0 to 2 in these cases. The third renderer returns no elements for two items, yet
  // the logged refusal is the key's: a number is not turned into a string. The fourth has valid
  // keys k0 and k1, so its refusal comes from the element 42.
  const Case cases[] = {
      {"() => node()", "(i) => 'k' + i",
       "error in virtual list item renderer: a virtual list's item renderer must return an array of elements, one per "
       "item in the range it was given"},
      {"() => [node(), node()]", "(i) => 'same'",
       "error in virtual list item renderer: virtual list get_key returned duplicate key `same` in one visible range"},
      {"() => []", "(i) => i",
       "error in virtual list item renderer: Error converting from js Int(0) into type 'String'"},
      {"() => [42]", "(i) => 'k' + i",
       "error in virtual list item renderer: render(cx) must return an element, an Entity, or a string"},
      {"() => { throw new Error('boom'); }", "(i) => 'k' + i", "error in virtual list item renderer: boom"},
      // A list described inside an item renderer would belong to no render pass.
      {"() => [__zoda.list('inner', 1, (i) => 'x', (i) => node())]", "(i) => 'k' + i",
       "error in virtual list item renderer: a list cannot be built from inside another list's item renderer"},
  };
  for (const Case& c : cases) {
    // Capture starts before the list is built. Both are new for each case, so a line logged by an
    // earlier case cannot satisfy a later one.
    LogLines log("warn,rizi_vivuz=debug");
    RecordedList list(c.renderer, c.key);
    EXPECT_FALSE(list.render(0, 2)) << c.renderer;
    EXPECT_TRUE(log.contains(c.logged)) << c.renderer << (log.lines.empty() ? "" : "\n" + log.lines.back());
  }
}

TEST(VirtualItems, UnknownIdsAndRetiredLoadsRenderNothing) {
  LogLines log("warn,rizi_vivuz=debug");
  RecordedList list("() => [node()]", "(i) => 'k' + i");
  // An offset of 100 lies well past the two ids registered here, so neither lookup can hit a real
  // callback.
  EXPECT_FALSE(list.render_ids(list.renderer + 100, list.key, 0, 1));
  EXPECT_FALSE(list.render_ids(list.renderer, list.key + 100, 0, 1));
  // The control: the same list renders with its own ids, so the refusals above come from the ids
  // and the one below from the retired load.
  EXPECT_TRUE(list.render(0, 1));

  // The ids stay the same and only the load's state changes.
  list.load->retire();  // the application was reloaded
  EXPECT_FALSE(list.render(0, 1));
  EXPECT_TRUE(log.contains("item renderer " + std::to_string(list.renderer) + " belongs to a retired application"));
}

TEST(PlainDataArguments, AListOfPlainDataOrTheArrayRefusal) {
  auto rt = isolated_runtime();
  struct Case {
    const char* source;
    // The whole text of the thrown error, name included.
    const char* thrown;  // null: accepted
    size_t items = 0;
  };
  // An object with a length property only looks like an array and is refused, as is a string. An
  // empty array is a valid list of no arguments.
  const Case cases[] = {
      {"[1, {a: 'b'}, null]", nullptr, 3},
      {"[]", nullptr, 0},
      {"({0: 1, length: 1})", "TypeError: state operation expects an argument array"},
      {"'text'", "TypeError: state operation expects an argument array"},
      {"undefined", "TypeError: state operation expects an argument array"},
      // The conversion's own refusal comes first.
      {"[() => 1]", "TypeError: component delegate data cannot contain functions"},
  };
  for (const Case& c : cases) {
    // Yields the thrown text, or an empty string when the value was accepted, so one comparison
    // below serves both outcomes.
    auto r = rt->with_js([&](JSContext* ctx) -> qjs::EngineResult<std::string> {
      std::string text = std::string("(") + c.source + ")";
      JSValue v = JS_Eval(ctx, text.data(), text.size(), "<args>", JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_STRICT);
      if (JS_IsException(v)) return std::unexpected(qjs::EngineError::exception());
      auto args = qjs::PlainDataArguments::from_js(ctx, v);
      // Freed before the result is looked at, so the refusal path releases it too.
      JS_FreeValue(ctx, v);
      // A refusal leaves its exception pending in the context. Taking it here gives the text to
      // compare and keeps it away from the next case, which uses the same runtime.
      if (!args) return take_thrown(ctx);
      EXPECT_EQ(args->items.size(), c.items) << c.source;
      return std::string();
    });
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(*r, c.thrown ? c.thrown : "") << c.source;
  }
}

}  // namespace
