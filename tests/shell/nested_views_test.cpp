// Nested views: the script calls and their refusals, the queue applied in order with a failure
// discarding what follows it, creations and updates undone when they fail, releases that take a
// view's children, callbacks and tasks with them, tokens, reloads between queueing and applying,
// and an application's top-level view made with its view current during init.
#include <gtest/gtest.h>

#include <string>

#include "kit/base/dock/dock_area.h"
#include "kit/base/init.h"
#include "kit/shell/app/instantiate.h"
#include "kit/shell/engine/quickjs/context_object.h"
#include "kit/shell/engine/quickjs/interaction_layer.h"
#include "kit/shell/engine/quickjs/nested_views.h"
#include "kit/shell/engine/quickjs/panel_calls.h"
#include "kit/shell/engine/quickjs/panel_classes.h"
#include "kit/shell/entities/entity_store.h"
#include "kit/shell/scheduler/drain.h"
#include "kit/shell/scheduler/task.h"
#include "kit/shell/view/script_view.h"
#include "tests/shell/shell_fixture.h"
#include "tests/shell/temp_tree.h"
#include "zoda/app/app.h"
#include "zoda/window/window.h"

namespace {

using namespace shell_test;
namespace sch = qjs::scheduler;
using rizi_vivuz::view::ScriptView;

// Views the tests make; `log` records what their code did.
constexpr const char* kViews = R"js(
import { View, div } from "zoda";
globalThis.log = [];
class Leaf extends View {
  init(props, cx) {
    this.cx = cx;
    this.name = props && props.name;
    this.seen = "initial";
    (globalThis.leaves = globalThis.leaves || {})[this.name] = this;
    log.push("init " + this.name);
    if (props && props.timer) cx.timer.every(50, () => {});
    if (props && props.child) this.child = cx.new(Leaf, { name: this.name + "/child", timer: true });
    if (props && props.fail) throw new Error("init failed");
  }
  update(props) {
    this.seen = props.seen;
    this.extra = { deep: true };
    if (props.nest) this.made = this.cx.new(Leaf, { name: "made by update" });
    if (props.timer) this.cx.timer.after(1000, () => {});
    if (props.fail) throw new Error("update failed");
  }
  render() {
    log.push("render " + this.name);
    return div().on_click(() => log.push("clicked " + this.name));
  }
}
class Plain extends View {
  render() { return div(); }
}
class Odd extends View {
  init() { this.update = 0; }
  render() { return div(); }
}
class Nil extends View {
  init() { this.update = null; }
  render() { return div(); }
}
class Saved extends View {
  serialize() { return { n: 7 }; }
  deserialize(d) { log.push("deserialize " + JSON.stringify(d)); }
  render() { return div(); }
}
class Broken extends View {
  constructor() { super(); throw new Error("no panel"); }
  render() { return div(); }
}
class BadSave extends View {
  serialize() { return () => 1; }
  render() { return div(); }
}
class Thrown extends View {
  serialize() { return { n: 8 }; }
  deserialize(d) { log.push("restored " + d.n); throw new Error("cannot restore"); }
  render() { return div(); }
}
globalThis.Leaf = Leaf;
globalThis.Thrown = Thrown;
globalThis.Plain = Plain;
globalThis.Odd = Odd;
globalThis.Nil = Nil;
globalThis.Saved = Saved;
globalThis.Broken = Broken;
globalThis.BadSave = BadSave;
export default class Root extends View {
  init(props, cx) {
    globalThis.root = this;
    this.ticks = 0;
    cx.timer.every(100, (tcx) => { this.ticks++; tcx.notify(); });
  }
  render() { return div(); }
}
)js";

// Runs the Root of kViews as a loaded application in a headless window. Tests act through
// handler(), which runs script inside an event scope and then drains the queue, and read the
// outcome through eval() and the counters, so a check made after handler() sees the applied state
// while the string it returns shows the state before.
struct Nested : ::testing::Test {
  qjs::InteractionLayer layer;
  TempTree tree;
  WindowApp w;
  zoda::Rc<qjs::ShellRuntime> rt = isolated_runtime();
  // Stands for the application that owns what the script makes: entities created under one policy
  // are refused to a handler running under another, even in the same runtime.
  scope::PolicyRef policy = zoda::make_rc<rizi_vivuz::policy::Policy>();
  std::optional<zoda::Entity<ScriptView>> root;
  rizi_vivuz::runtime::ApplicationGenerationRef generation;
  // Borrowed from the root view's object, so handler() and eval() can be used only while the root
  // is held.
  qjs::ApplicationContext* context = nullptr;

  Nested() {
    w.t.update([](zoda::App& app) { dedo_rive::init(app); });
    tree.file("main.js", kViews);
    w.in_window([&](zoda::Window& window, zoda::App& app) {
      // Loading and instantiating both run script, so they need a current scope. Its view and
      // generation are empty because neither exists yet; the generation comes from the loaded type
      // and the view from the instantiation below.
      auto frame = scope::push(&window, &app, scope::Phase::Event, std::nullopt, rt.downgrade(), policy, {});
      auto type = qjs::load_app(*rt, tree.path(), "main.js");
      ASSERT_TRUE(type) << type.error().message();
      generation = type->application_generation;
      auto view = qjs::instantiate_view_with_policy(*rt, *type, policy, window, app);
      ASSERT_TRUE(view) << view.error().message();
      root = *view;
      context = root->read(app).object.app();
    });
  }
  // The order matters: the root view holds the runtime, so it is dropped first and the app runs
  // until idle to carry out the release. Then the fixture's own reference goes, and the dispatcher
  // is shut down last, when no runtime is left to schedule work on it.
  ~Nested() override {
    root.reset();
    w.t.run_until_parked();
    rt = {};
    w.t.dispatcher().shutdown();
  }

  // `body` as an event handler of `view` (the root by default) with a `cx`, then the drain that
  // applies what it queued: its completion as JSON, or "Name: message".
  std::string handler(std::string_view body, std::optional<zoda::Entity<ScriptView>> view = std::nullopt,
                      scope::Phase phase = scope::Phase::Event) {
    std::string out;
    w.in_window([&](zoda::Window& window, zoda::App& app) {
      auto frame = scope::push(&window, &app, phase, view ? view : root, rt.downgrade(), policy, generation);
      // The cx given to the script is bound to this one call through the frame's generation, so it
      // has to be built anew for each handler.
      const uint64_t call = frame.generation();
      auto r = rt->with_js_in(*context, [&](JSContext* ctx) -> qjs::EngineResult<std::string> {
        auto cx = qjs::context_object(ctx, qjs::ContextBinding{qjs::ContextBinding::Call{call}});
        if (!cx) return std::unexpected(cx.error());
        JSValue global = JS_GetGlobalObject(ctx);
        // JS_SetPropertyStr takes over the reference to the cx, so only the global object is freed
        // here. Each handler replaces the global cx of the one before.
        JS_SetPropertyStr(ctx, global, "cx", *cx);
        JS_FreeValue(ctx, global);
        // The function wrapper lets a body use return and keeps its const names local, so several
        // handlers may declare the same name. What a later handler needs must be put on
        // globalThis.
        std::string source = "(() => {" + std::string(body) + "})()";
        auto json = json_of(ctx, JS_Eval(ctx, source.data(), source.size(), "<handler>", JS_EVAL_TYPE_GLOBAL));
        return json ? *json : take_thrown(ctx);
      });
      out = r ? *r : "engine: " + r.error().message();
      // Runs after the body's result has been turned into text and while the scope is still
      // pushed, so creations, updates and dock edits are applied in the same window and
      // application that queued them. A failure here goes to the log and not into the returned
      // string.
      sch::drain_runtime_jobs(*rt, window, app);
    });
    return out;
  }
  // Evaluates an expression without pushing a scope or draining, which suits reading script state
  // such as log. Work queued this way would stay queued.
  std::string eval(std::string_view expression) {
    auto r = eval_json(*rt, *context, expression);
    return r ? *r : "error: " + r.error();
  }
  // Counts the tokens that still stand for a view; a release removes the token's entry.
  size_t aliases() { return qjs::nested_views(*rt).aliases.size(); }
  // Counts nested views and dock areas alike. The root is not among them, which is why a test with
  // no views left expects 0.
  size_t records() { return rt->entity_store().live_count(); }
  // The root's own repeating timer is included, so tests compare with a count taken beforehand
  // instead of with 0.
  size_t tasks() { return sch::outstanding_for(rt.get()); }
  // The script view a token stands for.
  zoda::Entity<ScriptView> view_of(uint32_t token) {
    // The token must be live: at() throws for an unknown one, and the entity found in the store is
    // dereferenced without a check.
    return *rt->entity_store().view(qjs::nested_views(*rt).aliases.at(token).handle);
  }
};

TEST_F(Nested, ACreationIsAppliedAfterTheHandlerAndAReleaseInTheSameHandlerFollowsIt) {
  // The token is handed out at once, although init has not run: the log shows "queued" before
  // "init a". The first release is accepted for a view that is still only queued, and the second
  // in the same handler returns false.
  EXPECT_EQ(handler("const e = cx.new(Leaf, {name: 'a'}); log.push('queued'); return [e.__handle, e.release(), "
                    "e.release()]"),
            "[0,true,false]");
  EXPECT_EQ(eval("log"), R"(["queued","init a"])");
  EXPECT_EQ(aliases(), 0u);
  EXPECT_EQ(records(), 0u);
  // The next token is 1 although the view with token 0 is gone, so an old handle cannot come to
  // mean a newer view.
  EXPECT_EQ(handler("globalThis.e = cx.new(Leaf, {name: 'b'}); return e.__handle"), "1");
  EXPECT_EQ(aliases(), 1u);
  EXPECT_EQ(handler("return e.release()"), "true");
  // A repeated release is an error here, not false as above, because the drain after the previous
  // handler has already removed the token.
  EXPECT_EQ(handler("return e.release()"), "TypeError: this Entity has been released and can no longer be released");
  EXPECT_EQ(handler("e.set_props({})"), "TypeError: this Entity has been released and can no longer be updated");
  EXPECT_EQ(handler("cx.notify(e)"), "TypeError: cx.notify(entity) expects a live Entity from the current application");
}

TEST_F(Nested, TheCallsAreRefusedWhileRenderingAndTheTokenIsKept) {
  const std::string create = "TypeError: cx.new(Class, props) cannot run during render; create retained views from "
                             "init(), an event handler or a task";
  EXPECT_EQ(handler("return __view_new(Leaf)", std::nullopt, scope::Phase::Render), create);
  // Token 0 does not exist, yet the message is about the phase, so the phase is checked before the
  // token is looked up.
  EXPECT_EQ(handler("return __view_set_props(0, 1)", std::nullopt, scope::Phase::Layout),
            "TypeError: entity.set_props(props) cannot run during layout; update retained views from init(), an event "
            "handler or a task");
  EXPECT_EQ(handler("return __view_new(5)"), "TypeError: cx.new(Class, props) expects a View subclass");
  // Neither the call refused for its phase nor the one refused for its argument used up a token.
  EXPECT_EQ(qjs::nested_views(*rt).next_token, 0u);
  EXPECT_EQ(handler("return __view_set_props(7, 1)"), "TypeError: this Entity has been released and can no longer be updated");
  EXPECT_EQ(handler("return __child_view(7)"), "TypeError: this Entity has been released and can no longer be mounted");
}

TEST_F(Nested, TokensStopShortOfTheLastValue) {
  // 4294967294 is the last token given out. The counter then stands at UINT32_MAX, where a further
  // creation is refused and leaves it unchanged, so it cannot wrap to 0 and reuse a token.
  qjs::nested_views(*rt).next_token = UINT32_MAX - 1;
  EXPECT_EQ(handler("return cx.new(Plain).__handle"), "4294967294");
  EXPECT_EQ(handler("return cx.new(Plain).__handle"), "RangeError: the nested Entity token space is exhausted");
  EXPECT_EQ(qjs::nested_views(*rt).next_token, UINT32_MAX);
}

TEST_F(Nested, PropsWithoutAnUpdateMethodStillRedrawTheView) {
  // Tokens follow the order of creation, so p is 0, o is 1 and n is 2; view_of below relies on
  // that.
  handler("globalThis.p = cx.new(Plain); globalThis.o = cx.new(Odd); globalThis.n = cx.new(Nil)");
  ASSERT_EQ(aliases(), 3u);
  size_t notified = 0;
  // A subscription lasts as long as the object holding it, so both are kept outside the update
  // that makes them.
  std::optional<zoda::Subscription> observing, observing_nil;
  w.t.update([&](zoda::App& app) {
    observing = app.observe(view_of(0), [&](auto, zoda::App&) { ++notified; });
    observing_nil = app.observe(view_of(2), [&](auto, zoda::App&) { ++notified; });
  });
  LogLines lines;
  handler("p.set_props({seen: 1})");
  // An update member that is null is none.
  handler("n.set_props({seen: 2})");
  // Observers are told once the app runs until idle, so the count is read after this.
  w.t.run_until_parked();
  EXPECT_EQ(notified, 2u);
  EXPECT_EQ(lines.count("error applying a nested view operation"), 0u);
  // An update member that is not a function fails the update.
  handler("o.set_props({})");
  EXPECT_TRUE(lines.contains("error applying a nested view operation: a nested view's update property must be a function"));
}

TEST_F(Nested, AThrowingUpdateIsUndoneWithWhatItMade) {
  handler("globalThis.l = cx.new(Leaf, {name: 'l'})");
  // Both counts are taken once the view exists, so a difference later on can come only from the
  // failed update.
  const size_t records_before = records(), tasks_before = tasks();
  LogLines lines;
  // With these props update() changes seen, adds extra, queues a nested view and starts a timer
  // before it throws, so there is something of each kind to undo.
  handler("l.set_props({seen: 'changed', nest: true, timer: true, fail: true})");
  EXPECT_TRUE(lines.contains("error applying a nested view operation: update failed"));
  EXPECT_EQ(records(), records_before);
  EXPECT_EQ(tasks(), tasks_before);
  EXPECT_EQ(aliases(), 1u);
  // The view that update() asked for was still queued when the throw came, so its init did not run
  // and no line of it is in the log.
  EXPECT_EQ(eval("log.filter(l => l.startsWith('init'))"), R"(["init l"])");
  // The instance is as it was: the changed property is back, the added ones gone.
  EXPECT_EQ(eval("[leaves.l.seen, 'extra' in leaves.l, 'made' in leaves.l]"), R"(["initial",false,false])");
  // The failed update does not spoil the view: a later one is applied in full, and extra now
  // stays.
  handler("l.set_props({seen: 'applied'})");
  EXPECT_EQ(eval("[leaves.l.seen, leaves.l.extra]"), R"(["applied",{"deep":true}])");
}

TEST_F(Nested, AFailingOperationDiscardsTheOnesBehindIt) {
  handler("globalThis.a = cx.new(Leaf, {name: 'a'}); globalThis.b = cx.new(Leaf, {name: 'b'}); "
          "globalThis.c = cx.new(Leaf, {name: 'c'})");
  LogLines lines;
  // All three updates are accepted while the handler runs; the second fails when the queue is
  // applied.
  handler("a.set_props({seen: 1}); b.set_props({seen: 2, fail: true}); c.set_props({seen: 3})");
  EXPECT_EQ(lines.count("error applying a nested view operation"), 1u);
  // The first was applied; the third never ran.
  EXPECT_TRUE(lines.contains("update failed"));
  // The log shows how far the queue got: a keeps its new value, b is put back to "initial", and c
  // still has the value from its init.
  EXPECT_EQ(eval("[leaves.a.seen, leaves.b.seen, leaves.c.seen]"), R"([1,"initial","initial"])");
  // The update for c is dropped and does not wait in the queue, so the next drain will not apply
  // it out of its context.
  EXPECT_TRUE(rt->pending_nested().empty());
}

TEST_F(Nested, AFailingCreationLeavesNothingBehind) {
  const size_t tasks_before = tasks();
  LogLines lines;
  // Inside init the timer is started and the child requested before the throw, so the failed view
  // has a task and a queued creation to take back besides its own record and token.
  handler("cx.new(Leaf, {name: 'broken', child: true, timer: true, fail: true})");
  EXPECT_TRUE(lines.contains("error applying a nested view operation: init failed"));
  EXPECT_EQ(records(), 0u);
  EXPECT_EQ(aliases(), 0u);
  EXPECT_EQ(tasks(), tasks_before);
}

TEST_F(Nested, ReleasingAParentReleasesItsChildrenTheirCallbacksAndTasks) {
  const size_t tasks_before = tasks();
  // The child is made from the parent's init, so it belongs to p and gets the next token, 1. It
  // has a timer and the parent has none, hence one extra task below.
  handler("globalThis.p = cx.new(Leaf, {name: 'p', child: true})");
  EXPECT_EQ(aliases(), 2u);
  EXPECT_EQ(records(), 2u);
  EXPECT_EQ(tasks(), tasks_before + 1);
  // Both render once, registering a handler each.
  std::vector<qjs::Snapshot> drawn;
  w.in_window([&](zoda::Window& window, zoda::App& app) {
    for (uint32_t token : {0u, 1u}) {
      zoda::Entity<ScriptView> view = view_of(token);
      // Building a snapshot runs render() and commits the on_click handler it registers, one for
      // each of the two views.
      auto snapshot = qjs::build_snapshot(rt, view.read(app).object, view, policy, window, app);
      ASSERT_TRUE(snapshot) << snapshot.error().message();
      // The snapshots are kept to the end of the test, so the callback count falling to 0 is the
      // work of the release and not of a snapshot going away.
      drawn.push_back(*snapshot);
    }
  });
  EXPECT_EQ(rt->callbacks().borrow()->committed_count(), 2u);
  EXPECT_EQ(handler("return p.release()"), "true");
  EXPECT_EQ(rt->callbacks().borrow()->committed_count(), 0u);
  EXPECT_EQ(aliases(), 0u);
  EXPECT_EQ(records(), 0u);
  EXPECT_EQ(tasks(), tasks_before);
  // The child's own handle reads as released: its owner took it.
  EXPECT_EQ(handler("__view_set_props(p.__handle + 1, {})"),
            "TypeError: this Entity has been released and can no longer be updated");
}

TEST_F(Nested, OperationsOfAReloadedApplicationFailWhenApplied) {
  // Queued without the drain, then the load is retired before the queue is applied.
  w.in_window([&](zoda::Window& window, zoda::App& app) {
    auto frame = scope::push(&window, &app, scope::Phase::Event, root, rt.downgrade(), policy, generation);
    auto queued = rt->with_js_in(*context, [&](JSContext* ctx) -> qjs::EngineResult<void> {
      // The cx is bound as an asynchronous one, not to a single call as in handler().
      auto cx = qjs::context_object(ctx, qjs::ContextBinding{qjs::ContextBinding::Async{}});
      JSValue global = JS_GetGlobalObject(ctx);
      JS_SetPropertyStr(ctx, global, "cx", *cx);
      JS_FreeValue(ctx, global);
      // The length, 13, is that of the text without its closing zero, as JS_Eval expects.
      JS_FreeValue(ctx, JS_Eval(ctx, "cx.new(Plain)", 13, "<queue>", JS_EVAL_TYPE_GLOBAL));
      return {};
    });
    ASSERT_TRUE(queued);
    // Marking the generation dead between queueing and applying puts the queue in the position a
    // reload would leave it in. Ownership is checked again at this point, so a creation accepted
    // earlier is still refused.
    generation->live = false;
    auto flushed = qjs::flush_pending_nested_views(*rt, window, app);
    ASSERT_FALSE(flushed);
    EXPECT_EQ(flushed.error().message(), "this Entity creation does not belong to the current application");
    // The generation is shared with the root view, so it is made live again before the fixture's
    // teardown.
    generation->live = true;
  });
  EXPECT_EQ(aliases(), 0u);
}

TEST_F(Nested, AnotherApplicationsEntitiesAreRefused) {
  handler("globalThis.e = cx.new(Plain)");
  scope::PolicyRef other = zoda::make_rc<rizi_vivuz::policy::Policy>();
  // The swap makes the next handlers run as a different application while the runtime, the script
  // globals and the token stay the same. The refusal reads just like that for a released token.
  std::swap(policy, other);
  EXPECT_EQ(handler("e.set_props({})"), "TypeError: this Entity has been released and can no longer be updated");
  EXPECT_EQ(handler("return e.release()"), "TypeError: this Entity has been released and can no longer be released");
  std::swap(policy, other);
  // Back under its own policy the entity can still be released, so the refused calls changed
  // nothing.
  EXPECT_EQ(handler("return e.release()"), "true");
}

TEST_F(Nested, AnInitTimerBelongsToTheTopLevelViewAndRendersItAtEveryTick) {
  size_t notified = 0;
  std::optional<zoda::Subscription> observing;
  // Observing starts before the clock has moved, so the first tick is counted too.
  w.t.update([&](zoda::App& app) { observing = app.observe(*root, [&](auto, zoda::App&) { ++notified; }); });
  for (int i = 0; i < 5; ++i) {
    // The clock moves one period at a time and the app settles in between, so the notification of
    // one tick is delivered before the next timer fires.
    w.t.advance_clock(zoda::Duration::milliseconds(100));
    w.t.run_until_parked();
  }
  // Every tick asks for a render of the view that started it.
  const size_t ticks = std::stoul(eval("root.ticks"));
  // The five steps of 100 ms must give at least four ticks; the exact number is left open, and the
  // comparison below uses whatever number the script counted.
  EXPECT_GE(ticks, 4u);
  EXPECT_EQ(notified, ticks);
}

TEST_F(Nested, PanelStateCalls) {
  // One object for each shape a panel can have: no methods, a serialize() that gives null, one
  // that gives a function, a working pair, and a serialize that is no function at all.
  eval("globalThis.panels = {none: {}, nil: {serialize() { return null; }}, fn: {serialize() { return () => 1; }},"
       " data: {serialize() { return {a: [1, 'b']}; }, deserialize(v) { log.push(v); }},"
       " odd: {serialize: 3}}");
  // Fetches one of those objects in the form the panel calls take. JS_GetPropertyStr returns an
  // owned reference that is freed here, so Kept has to hold a reference of its own for the object
  // to outlive this call.
  auto panel = [&](const char* name) {
    return *rt->with_js_in(*context, [&](JSContext* ctx) -> qjs::EngineResult<qjs::Kept> {
      JSValue global = JS_GetGlobalObject(ctx);
      JSValue panels = JS_GetPropertyStr(ctx, global, "panels");
      JSValue p = JS_GetPropertyStr(ctx, panels, name);
      qjs::Kept kept(ctx, p);
      JS_FreeValue(ctx, p);
      JS_FreeValue(ctx, panels);
      JS_FreeValue(ctx, global);
      return kept;
    });
  };
  // The result has two layers: the call succeeded, and there was nothing to save. Having no method
  // and returning null come to the same.
  EXPECT_EQ(*qjs::call_panel_serialize(*rt, panel("none")), std::nullopt);
  EXPECT_EQ(*qjs::call_panel_serialize(*rt, panel("nil")), std::nullopt);
  // A function has no JSON form, and a serialize that cannot be called is an error, unlike one
  // that is absent.
  EXPECT_FALSE(qjs::call_panel_serialize(*rt, panel("fn")));
  EXPECT_FALSE(qjs::call_panel_serialize(*rt, panel("odd")));
  auto saved = qjs::call_panel_serialize(*rt, panel("data"));
  // Both layers are checked, since **saved is read from here on.
  ASSERT_TRUE(saved && *saved);
  EXPECT_EQ(support::json::to_string(**saved), R"({"a":[1,"b"]})");
  // A panel without deserialize() accepts the data and ignores it, which counts as success.
  EXPECT_TRUE(qjs::call_panel_deserialize(*rt, panel("none"), **saved));
  EXPECT_TRUE(qjs::call_panel_deserialize(*rt, panel("data"), **saved));
  EXPECT_EQ(eval("log.slice(-1)"), R"([{"a":[1,"b"]}])");
}

// Dock areas whose panels are nested views: edits applied after the handler, panel classes
// rebuilding saved panels, panels of unknown classes kept as they were saved.
TEST_F(Nested, DockPanelsAreAddedAfterTheCallAndRebuiltFromASavedLayout) {
  // Registering returns the full name under which saved layouts refer to the class: the given name
  // behind the prefix "shell:app/".
  EXPECT_EQ(handler("globalThis.area = __dock_area_new('work', null);"
                    "return [__dock_register_panel('Explorer', Saved), __dock_register_panel('Odd', BadSave)]"),
            R"(["shell:app/Explorer","shell:app/Odd"])");
  // The additions are queued, so a listing in the same handler is still empty. It is JSON held in
  // a string, and handler() writes its result as JSON again, which is why the expected text is
  // quoted twice. The view under 'Odd' is a Plain; a BadSave appears under that name when a saved
  // layout is loaded and the registered class builds the panel.
  EXPECT_EQ(handler("const v = cx.new(Saved); __dock_add_panel(area, v.__handle, {name: 'Explorer'});"
                    "const w = cx.new(Plain); __dock_add_panel(area, w.__handle, {name: 'Odd', placement: 'left'});"
                    "return __dock_panels(area)"),
            R"("[]")");
  EXPECT_EQ(handler("return JSON.parse(__dock_panels(area)).map(p => [p.name, p.placement, p.index, p.active])"),
            R"([["shell:app/Explorer","center",0,true],["shell:app/Odd","left",0,true]])");
  // The dump holds what serialize() gave; a serialize() giving a function saves no data.
  auto saved_in = [&](const char* area) {
    return handler(std::string("return __dock_dump(") + area + ").includes('{\"n\":7}')");
  };
  EXPECT_EQ(saved_in("area"), "true");
  // Loaded into another area: the registered class is built and handed its data back.
  EXPECT_EQ(handler("globalThis.b = __dock_area_new('b', null); __dock_load(b, JSON.parse(__dock_dump(area)));"
                    "log.length = 0; return 0"),
            "0");
  EXPECT_EQ(eval("log.filter(l => l.startsWith('deserialize'))"), R"(["deserialize {\"n\":7}"])");
  EXPECT_EQ(handler("return JSON.parse(__dock_panels(b)).map(p => p.name)"), R"(["shell:app/Explorer","shell:app/Odd"])");
  // A name no class was registered under keeps its place and data, and saves them again.
  std::string missing = handler("const s = JSON.parse(__dock_dump(area)); globalThis.saved = JSON.stringify(s)"
                                ".replaceAll('shell:app/Explorer', 'shell:app/Missing');"
                                "globalThis.c = __dock_area_new('c', null); __dock_load(c, JSON.parse(saved)); return 1");
  EXPECT_EQ(missing, "1");
  EXPECT_EQ(handler("return JSON.parse(__dock_panels(c)).map(p => p.name)"), R"(["shell:app/Missing","shell:app/Odd"])");
  EXPECT_EQ(saved_in("c"), "true");
  // A class whose constructor throws is carried forward too; re-registering replaces the class.
  EXPECT_EQ(handler("__dock_register_panel('Explorer', Broken); globalThis.d = __dock_area_new('d', null);"
                    "__dock_load(d, JSON.parse(__dock_dump(area))); return 1"),
            "1");
  EXPECT_EQ(handler("return JSON.parse(__dock_panels(d)).length"), "2");
  EXPECT_EQ(saved_in("d"), "true");
}

// No script call leaves a group naming a panel its area no longer holds (removing a panel takes
// it out of its group), so the area is changed here directly: the listing skips the missing panel
// and the others keep their positions.
TEST_F(Nested, DockPanelsAreListedCentreFirstAndAMissingPanelKeepsItsPosition) {
  // The panels are added in an order unlike that of the listing, so the expected order cannot come
  // from insertion. A, B and C give no placement and land in the centre, where the one added last,
  // C, is the active one.
  handler("globalThis.area = __dock_area_new('work', null);"
          "for (const [n, placement] of [['R', 'right'], ['Bt', 'bottom'], ['L', 'left'], ['A'], ['B'], ['C']])"
          "  __dock_add_panel(area, cx.new(Plain).__handle, {name: n, placement});");
  // slice(10) cuts off "shell:app/", which is ten characters long.
  const std::string listing = "return JSON.parse(__dock_panels(area)).map(p => [p.name.slice(10), p.placement, p.index, p.active])";
  EXPECT_EQ(handler(listing), R"([["A","center",0,false],["B","center",1,false],["C","center",2,true],["L","left",0,true],)"
                              R"(["R","right",0,true],["Bt","bottom",0,true]])");
  const uint64_t area = std::stoull(eval("area"));
  const uint64_t b = std::stoull(handler("return JSON.parse(__dock_panels(area)).find(p => p.name.endsWith('/B')).id"));
  w.t.update([&](zoda::App& app) {
    std::optional<zoda::Entity<dedo_rive::dock::DockArea>> dock = rt->entity_store().dock(area);
    ASSERT_TRUE(dock);
    dock->update(app, [&](dedo_rive::dock::DockArea& a, zoda::Context<dedo_rive::dock::DockArea>&) {
      // Only the area's table of panels loses B; the group still names it. C therefore keeps index
      // 2 in the second listing and does not move up to 1.
      EXPECT_EQ(a.panels.erase(dedo_rive::dock::PanelId{b}), 1u);
    });
  });
  EXPECT_EQ(handler(listing), R"([["A","center",0,false],["C","center",2,true],["L","left",0,true],)"
                              R"(["R","right",0,true],["Bt","bottom",0,true]])");
}

TEST_F(Nested, AThrowingDeserializeIsLoggedAndItsViewIsStillRedrawn) {
  LogLines lines;
  // The view t is added by hand under the name the class is registered with, so the dump of this
  // area carries what its serialize() gives, {n: 8}, and a load of that dump goes to the class.
  ASSERT_EQ(handler("globalThis.area = __dock_area_new('work', null); globalThis.t = cx.new(Thrown);"
                    "__dock_add_panel(area, t.__handle, {name: 'Thrown'}); return __dock_register_panel('Thrown', Thrown)"),
            R"("shell:app/Thrown")");
  // A layout restored into another area: the class builds the panel, whose deserialize() throws.
  EXPECT_EQ(handler("globalThis.b = __dock_area_new('b', null); __dock_load(b, JSON.parse(__dock_dump(area))); return 1"),
            "1");
  // The failure is logged once and does not undo the load: the new area still lists the panel.
  EXPECT_EQ(lines.count("error in a dock panel's deserialize(data): "), 1u);
  EXPECT_TRUE(lines.contains("cannot restore"));
  EXPECT_EQ(handler("return JSON.parse(__dock_panels(b)).map(p => p.name)"), R"(["shell:app/Thrown"])");
  // The class's own call on a view that is observed: the failure does not keep it from redrawing.
  std::shared_ptr<rizi_vivuz::dock::PanelScript> script = qjs::dock_api::panel_script(*rt, "shell:app/Thrown");
  ASSERT_TRUE(script);
  // This is the view the script made itself. Its token is read back from the script because its
  // number depends on how many views were made before.
  const zoda::Entity<ScriptView> view = view_of(static_cast<uint32_t>(std::stoul(handler("return t.__handle"))));
  size_t notified = 0;
  std::optional<zoda::Subscription> observing;
  w.t.update([&](zoda::App& app) { observing = app.observe(view, [&](auto, zoda::App&) { ++notified; }); });
  w.in_window([&](zoda::Window& window, zoda::App& app) {
    // Called directly with 9 in place of the saved 8, so the log tells this call from the one made
    // by the load.
    script->deserialize(view, *support::json::parse(R"({"n":9})"), window, app);
  });
  w.t.run_until_parked();
  EXPECT_EQ(eval("log.filter(l => l.startsWith('restored'))"), R"(["restored 8","restored 9"])");
  EXPECT_EQ(lines.count("error in a dock panel's deserialize(data): "), 2u);
  // The observer is told once although deserialize() threw, so the redraw is asked for whether the
  // call succeeds or not.
  EXPECT_EQ(notified, 1u);
}

// A released area takes the panels its layout's class built with it; a view the script added
// stays the script's to release.
TEST_F(Nested, AReleasedAreaReleasesThePanelsItsClassBuilt) {
  ASSERT_EQ(handler("globalThis.area = __dock_area_new('work', null); globalThis.s = cx.new(Saved);"
                    "__dock_add_panel(area, s.__handle, {name: 'Explorer'}); return __dock_register_panel('Explorer', Saved)"),
            R"("shell:app/Explorer")");
  // The raw pointer outlives the shared one it is taken from, so it can be used only while the
  // class stays registered.
  auto* panel_class =
      dynamic_cast<qjs::dock_api::ScriptPanelClass*>(qjs::dock_api::panel_script(*rt, "shell:app/Explorer").get());
  ASSERT_TRUE(panel_class);
  // Two records at this point: the first area and the view s.
  const size_t before = records();
  handler("globalThis.b = __dock_area_new('b', null); __dock_load(b, JSON.parse(__dock_dump(area)))");
  EXPECT_EQ(panel_class->built(), 1u);
  EXPECT_EQ(records(), before + 2);  // the area and the view built for its panel
  EXPECT_EQ(handler("return [__dock_release(b), __dock_release(area)]"), "[true,true]");
  // The views a class built are let go once the app has settled, so built() is read after this.
  w.t.run_until_parked();
  EXPECT_EQ(panel_class->built(), 0u);
  // Loading added two records and the two releases took away three, b with its built view and the
  // first area, so the count is one below where it began. What is left is the view s.
  EXPECT_EQ(records(), before - 1);  // the first area gone, its panel's view kept
  EXPECT_EQ(handler("return s.release()"), "true");
}

// The runtime goes with the last view that holds it; a class it registered outlives it in the
// application's panel registry, and from then on builds nothing and has no panels to release.
TEST_F(Nested, AfterTheRuntimeShutsDownAPanelClassBuildsAndReleasesNothing) {
  ASSERT_EQ(handler("globalThis.area = __dock_area_new('work', null); globalThis.s = cx.new(Saved);"
                    "__dock_add_panel(area, s.__handle, {name: 'Explorer'}); return __dock_register_panel('Explorer', Saved)"),
            R"("shell:app/Explorer")");
  handler("globalThis.b = __dock_area_new('b', null); __dock_load(b, JSON.parse(__dock_dump(area)))");
  // Holding the class keeps it alive past the runtime, as the application's registry would.
  std::shared_ptr<rizi_vivuz::dock::PanelScript> script = qjs::dock_api::panel_script(*rt, "shell:app/Explorer");
  auto* panel_class = dynamic_cast<qjs::dock_api::ScriptPanelClass*>(script.get());
  ASSERT_TRUE(panel_class);
  EXPECT_EQ(panel_class->built(), 1u);  // the panel of the loaded layout
  zoda::WeakRc<qjs::ShellRuntime> weak = rt.downgrade();
  // The root goes first because it holds the runtime; after the app has settled, the fixture's
  // reference is the last one, and the failed upgrade() below confirms that nothing else kept the
  // runtime alive.
  root.reset();
  w.t.run_until_parked();
  rt = {};
  ASSERT_FALSE(weak.upgrade());
  // The panel of the loaded layout is no longer counted, although the area was not released by a
  // script call.
  EXPECT_EQ(panel_class->built(), 0u);
  // The loaded area went with the runtime, its panel released after the class was retired.
  w.in_window([&](zoda::Window& window, zoda::App& app) { EXPECT_FALSE(panel_class->build(window, app)); });
  EXPECT_EQ(panel_class->built(), 0u);
}

TEST_F(Nested, DockEditsThatFailWhenAppliedLeaveTheAreaAsItWas) {
  // The view is released in the handler that adds it, so by the time the edits are applied there
  // is nothing left to put in the area. The handler itself still returns normally, because the
  // edit had only been queued.
  EXPECT_EQ(handler("globalThis.area = __dock_area_new('work', null); const v = cx.new(Plain);"
                    "__dock_add_panel(area, v.__handle, {name: 'A'}); v.release(); return 1"),
            "1");
  EXPECT_EQ(handler("return __dock_panels(area)"), R"("[]")");
  // A layout handler sees an added panel; panels() in the adding call does not.
  EXPECT_EQ(handler("__dock_on(area, 'layout_changed', () => log.push('changed ' + JSON.parse(__dock_panels(area)).length));"
                    "const v = cx.new(Plain); __dock_add_panel(area, v.__handle, {name: 'B'});"
                    "log.length = 0; return JSON.parse(__dock_panels(area)).length"),
            "0");
  EXPECT_EQ(eval("log.filter(l => l.startsWith('changed')).slice(-1)"), R"(["changed 1"])");
  // rfind with position 0 matches only at the start of the text, so this checks the beginning of
  // the message and leaves the rest of it open.
  EXPECT_EQ(handler("return __dock_on(area, 'layout-changed', () => {})").rfind("TypeError: unknown dock event `layout-changed`", 0), 0u);
  // Releasing the area after queueing a panel for it does not make the handler fail; the released
  // handle is refused in the next call.
  EXPECT_EQ(handler("const v = cx.new(Plain); __dock_add_panel(area, v.__handle, {name: 'A'});"
                    "__dock_release(area); return 1"),
            "1");
  EXPECT_EQ(handler("return __dock_panels(area)"),
            "TypeError: this dock area has been released; a handle cannot be used after release()");
  EXPECT_EQ(handler("globalThis.area = __dock_area_new('work', null); const v = cx.new(Plain);"
                    "__dock_add_panel(area, v.__handle, {name: 'A'}); return 1"),
            "1");
  // An id the area does not hold is ignored: the count is 1 within the call and still 1 after the
  // drain.
  EXPECT_EQ(handler("__dock_remove_panel(area, 123456); return JSON.parse(__dock_panels(area)).length"), "1");
  EXPECT_EQ(handler("return JSON.parse(__dock_panels(area)).length"), "1");
  // A removal with a real id is queued like an addition, so its effect is read in the next
  // handler.
  EXPECT_EQ(handler("__dock_remove_panel(area, JSON.parse(__dock_panels(area))[0].id); return 1"), "1");
  EXPECT_EQ(handler("return JSON.parse(__dock_panels(area)).length"), "0");
}

}  // namespace

namespace {

// A top-level view whose init fails after making a nested view and a timer: nothing of its
// generation is left.
TEST(TopLevelViews, AFailingInitReleasesTheWholeGeneration) {
  qjs::InteractionLayer layer;
  TempTree tree;
  // The child is queued and the timer started before init throws, so the failure comes when both a
  // creation and a task are pending.
  tree.file("main.js", R"js(
import { View, div } from "zoda";
class Child extends View { render() { return div(); } }
export default class Root extends View {
  init(props, cx) {
    cx.new(Child);
    cx.timer.every(100, () => {});
    throw new Error("no start");
  }
  render() { return div(); }
}
)js");
  WindowApp w;
  zoda::Rc<qjs::ShellRuntime> rt = isolated_runtime();
  auto policy = zoda::make_rc<rizi_vivuz::policy::Policy>();
  w.in_window([&](zoda::Window& window, zoda::App& app) {
    auto frame = scope::push(&window, &app, scope::Phase::Event, std::nullopt, rt.downgrade(), policy, {});
    auto type = qjs::load_app(*rt, tree.path(), "main.js");
    ASSERT_TRUE(type);
    auto view = qjs::instantiate_view_with_policy(*rt, *type, policy, window, app);
    ASSERT_FALSE(view);
    EXPECT_NE(view.error().message().find("no start"), std::string::npos);
    // With the generation no longer live, anything still queued under it would be refused when
    // applied.
    EXPECT_FALSE(type->application_generation->live);
  });
  w.t.run_until_parked();
  // The app has settled by now, and there is no surviving root with a timer here, so these counts
  // must be exactly 0 rather than equal to an earlier value.
  EXPECT_EQ(rt->entity_store().live_count(), 0u);
  EXPECT_EQ(sch::outstanding_for(rt.get()), 0u);
  EXPECT_TRUE(rt->pending_nested().empty());
  rt = {};
  w.t.dispatcher().shutdown();
}

TEST_F(Nested, ANotifyThatReachesNoViewIsLogged) {
  LogLines lines;
  w.in_window([&](zoda::Window& window, zoda::App& app) {
    // The scope carries a generation but no view, as for a task that belongs to none. handler()
    // would not do here, because it puts the root in when it is given no view.
    auto frame = scope::push(&window, &app, scope::Phase::Task, std::nullopt, rt.downgrade(), policy, generation);
    // The script gets undefined and no exception; the refusal can be seen in the log alone.
    EXPECT_EQ(eval("__async_cx().notify()"), "undefined");
  });
  EXPECT_TRUE(lines.contains("cx.notify() was refused: this call has no current script view to render again"));
}

}  // namespace
