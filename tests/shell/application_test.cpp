// Loading applications from folders, constructing and initialising their views, rendering them
// into snapshots, and the script view that keeps, rebuilds, banners and drops them.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>
#include <string>

#include "kit/base/theme/theme.h"
#include "kit/shell/app/application.h"
#include "kit/shell/engine/quickjs/application_context.h"
#include "kit/shell/engine/quickjs/modules.h"
#include "kit/shell/engine/quickjs/recording.h"
#include "kit/shell/scheduler/drain.h"
#include "kit/shell/scheduler/task.h"
#include "kit/shell/view/script_view.h"
#include "shell_fixture.h"
#include "temp_tree.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/text.h"

namespace {

using namespace shell_test;
namespace sch = qjs::scheduler;
using rizi_vivuz::view::ScriptView;
using zoda::Duration;

// `__probe(value)`: whether `value` is the instance whose init runs innermost.
JSValue probe_initializing(JSContext* ctx, JSValueConst, int, JSValueConst* argv) {
  auto* app = qjs::ApplicationContext::of(ctx);
  // A context without an application answers false. Reading argv[0] is fine even when script
  // passes nothing, because the function is registered with one parameter and the engine fills in
  // undefined.
  return JS_NewBool(ctx, app && app->runtime->is_initializing(ctx, argv[0]));
}

// `__nested(Class)`: constructs and initialises another instance while script runs, as the
// interaction layer does for a nested view.
JSValue make_nested_view(JSContext* ctx, JSValueConst, int, JSValueConst* argv) {
  // Builds by hand the view type that a load would return, from a class of the application already
  // running. The nested instance therefore shares the caller's context and generation.
  auto* app = qjs::ApplicationContext::of(ctx);
  qjs::ViewType type;
  type.view_class = qjs::Kept(ctx, argv[0]);
  type.application_generation = app->generation;
  // The lease gets an empty weak runtime because the context belongs to the outer load, which goes
  // on using it after this call.
  auto lease = zoda::make_rc<qjs::ContextLease>(zoda::WeakRc<qjs::ShellRuntime>(), app);
  type.context = lease;
  auto object = qjs::construct(*app->runtime, type);
  // The failure goes on as a script exception, so the init that called __nested fails with it. The
  // text passes through "%s" so that a percent sign in it is not read as a format.
  if (!object) return JS_ThrowTypeError(ctx, "%s", object.error().message().c_str());
  auto ran = qjs::initialize(*app->runtime, *object);
  if (!ran) return JS_ThrowTypeError(ctx, "%s", ran.error().message().c_str());
  return JS_UNDEFINED;
}

// JS_SetPropertyStr takes over the function values, so the reference to the global object is the
// one thing left to free.
qjs::EngineResult<void> install_probes(JSContext* ctx) {
  JSValue global = JS_GetGlobalObject(ctx);
  JS_SetPropertyStr(ctx, global, "__probe", JS_NewCFunction(ctx, &probe_initializing, "__probe", 1));
  JS_SetPropertyStr(ctx, global, "__nested", JS_NewCFunction(ctx, &make_nested_view, "__nested", 1));
  JS_FreeValue(ctx, global);
  return {};
}

struct InstallProbes {
  InstallProbes() { qjs::ShellRuntime::add_globals_installer(&install_probes); }
  ~InstallProbes() { qjs::ShellRuntime::remove_globals_installer(&install_probes); }
};

// What the script view drew last, through recording ports.
struct Drawn {
  // The functions put into the ports are static and have no Drawn object to write to, so what they
  // record is static as well. The constructor empties the log for each test.
  static inline std::vector<std::string> log;
  static inline bool drove_animation = false;
  // Hands on to the view's own draw, so the code under test still decides between snapshot,
  // failure surface and banner; this port just notes whether the view drives animation.
  static rizi_vivuz::view::BuiltView build(ScriptView& view, std::optional<zoda::EntityId>, bool drives,
                                           zoda::Window& window, zoda::App& app) {
    drove_animation = drives;
    return {view.draw(window, app), false};
  }
  // The node count is enough to tell the test descriptions apart: a div with a text child logs
  // "snapshot 2".
  static zoda::AnyElement materialize(const qjs::Snapshot& s, zoda::Hsla, zoda::Window&, zoda::App&) {
    log.push_back("snapshot " + std::to_string(s->description.node_count()));
    return zoda::element::into_any_element(zoda::div());
  }
  static zoda::AnyElement surface(std::string_view title, std::string_view detail, std::string_view hint, zoda::Window&,
                                  zoda::App&) {
    log.push_back(std::string(title) + " | " + std::string(detail) + " | " + std::string(hint));
    return zoda::element::into_any_element(zoda::div());
  }
  static zoda::AnyElement banner(std::string_view title, std::string_view failure, zoda::Window&, zoda::App&) {
    // The usual title is left out and another one is spelled out, so the log tells a failed render
    // ("banner broken again") from a fault of code that ran later ("banner cx.timer.after(ms, fn)
    // failed: tick failed").
    log.push_back(title == rizi_vivuz::view::banner_text ? "banner " + std::string(failure)
                                                          : "banner " + std::string(title) + ": " + std::string(failure));
    return zoda::element::into_any_element(zoda::div());
  }
  // These initialisers run before the constructor's body, so they take the ports as they were
  // before the body replaces them.
  rizi_vivuz::view::BuildView saved_build = rizi_vivuz::view::build_view_port();
  rizi_vivuz::view::MaterializeSnapshot saved_materialize = rizi_vivuz::view::materialize_port();
  rizi_vivuz::view::FailureSurface saved_surface = rizi_vivuz::view::failure_surface_port();
  rizi_vivuz::view::ErrorBanner saved_banner = rizi_vivuz::view::error_banner_port();
  Drawn() {
    log.clear();
    rizi_vivuz::view::build_view_port() = &build;
    rizi_vivuz::view::materialize_port() = &materialize;
    rizi_vivuz::view::failure_surface_port() = &surface;
    rizi_vivuz::view::error_banner_port() = &banner;
  }
  // The ports outlive the test; without this, views drawn by later tests would go on writing to
  // this log.
  ~Drawn() {
    rizi_vivuz::view::build_view_port() = saved_build;
    rizi_vivuz::view::materialize_port() = saved_materialize;
    rizi_vivuz::view::failure_surface_port() = saved_surface;
    rizi_vivuz::view::error_banner_port() = saved_banner;
  }
};

// A root view for the window, holding a script view as its only child.
struct Holder {
  // Empty at first because the window opens before the script view exists; until then an empty div
  // is drawn.
  std::optional<zoda::Entity<ScriptView>> child;
  zoda::AnyElement render(zoda::Window&, zoda::Context<Holder>&) {
    if (!child) return zoda::element::into_any_element(zoda::div());
    return zoda::element::into_any_element(zoda::AnyView(*child).into_element());
  }
};

struct Applications : ::testing::Test {
  // Declared before the runtime, so the installer is registered before the runtime is made and
  // removed after it is gone.
  InstallProbes probes;
  TempTree tree;
  WindowApp w;
  zoda::Rc<qjs::ShellRuntime> rt = isolated_runtime();

  // This body runs before the members are destroyed: the fixture's reference to the runtime goes
  // while the window still stands, and the dispatcher shuts down after that.
  ~Applications() override {
    rt = {};
    w.t.dispatcher().shutdown();
  }
  void write(std::string_view source, std::string_view file = "main.js") { tree.file(file, source); }
  // f(Window&, App&) inside an update of the window, under an event frame.
  template <class F>
  void in_frame(F f) {
    // The frame is a local of the callback and lasts until f returns. It names no application
    // generation, so a test that needs one pushes a frame of its own on top.
    w.in_window([&](zoda::Window& window, zoda::App& app) {
      auto frame = scope::push(&window, &app, scope::Phase::Event, std::nullopt, rt.downgrade(),
                               rizi_vivuz::policy::default_policy(), {});
      f(window, app);
    });
  }
  // The update's callback returns nothing, so the result is carried out through the optional.
  qjs::Result<qjs::ViewType> load() {
    std::optional<qjs::Result<qjs::ViewType>> out;
    in_frame([&](zoda::Window&, zoda::App&) { out.emplace(qjs::load_app(*rt, tree.path(), "main.js")); });
    return std::move(*out);
  }
  // Success becomes the word "loaded", so one string comparison covers both outcomes.
  std::string error_of(const qjs::Result<qjs::ViewType>& r) { return r ? "loaded" : r.error().message(); }
  // One entry for each load still registered; it falls back to 0 when nothing of a load is left.
  size_t module_entries() { return rt->modules().applications().list()->borrow()->size(); }
};

TEST_F(Applications, TwoLoadsGetGenerationsOfTheirOwn) {
  // The import names './util' without an extension, so the load also covers finding util.js.
  write("import { View } from 'zoda'; import { n } from './util'; export default class extends View { render() { return String(n); } }");
  write("export const n = 7;", "util.js");
  auto first = load();
  auto second = load();
  ASSERT_TRUE(first.has_value()) << first.error().message();
  ASSERT_TRUE(second.has_value()) << second.error().message();
  EXPECT_EQ(first->registration->generation(), 1u);
  EXPECT_EQ(second->registration->generation(), 2u);
  EXPECT_EQ(first->application_generation->number + 1, second->application_generation->number);
  // Each load has a context of its own, so script globals set in one are not seen in the other.
  EXPECT_NE(first->context->app(), second->context->app());
  EXPECT_EQ(module_entries(), 2u);
  // Assigning an error destroys the view type held until now and with it the load's registration;
  // the second load's entry has to stay.
  first = std::unexpected(support::Error("dropped"));
  EXPECT_EQ(module_entries(), 1u);
}

TEST_F(Applications, BrokenApplicationsGiveTheirTextAndLeaveNothingBehind) {
  struct Case {
    const char* source;
    const char* text;
  };
  // The cases fail at different stages: a default export of the wrong kind, a syntax error, a
  // throw at the top level, an await that stays pending with nothing left to run, and a rejected
  // await.
  const Case cases[] = {
      {"export default 3;", "main.js must `export default` a class that extends View"},
      {"export default class {", "invalid property name"},
      {"throw new Error('top level failed'); export default {};", "top level failed"},
      {"await new Promise(() => {}); export default {};", "can never settle"},
      {"await Promise.reject(new Error('rejected')); export default {};", "rejected"},
  };
  for (const Case& c : cases) {
    // Each case overwrites the same main.js and loads it into the same runtime, so the counts
    // below must return to 0 every time.
    write(c.source);
    auto r = load();
    EXPECT_NE(error_of(r).find(c.text), std::string::npos) << c.source << " gave " << error_of(r);
    EXPECT_EQ(module_entries(), 0u) << c.source;
    EXPECT_EQ(sch::outstanding_for(rt.get()), 0u) << c.source;
    EXPECT_EQ(rt->callbacks().borrow()->committed_count(), 0u) << c.source;
  }
  // A plain object with a render function loads too; extending View is not required at this point.
  write("export default { render() { return 'plain'; } };");
  EXPECT_EQ(error_of(load()), "loaded");
  std::filesystem::remove(tree.at("main.js"));
  EXPECT_NE(error_of(load()).find("main.js"), std::string::npos);
}

TEST_F(Applications, LoadingAfterTheJobQueueFailedRetiresTheNewGeneration) {
  write("export default {};");
  (void)rt->fail_job_queue();
  // Asking for a generation uses up a number, so the load takes before + 1 and the last call below
  // gets before + 2. With before at 1, the load is 2 and the final one 3.
  uint64_t before = rt->new_application_generation().value()->number;
  auto r = load();
  EXPECT_EQ(error_of(r),
            "the QuickJS job queue exceeded rizi-vivuz's transactional limit; the script runtime was disabled so pending "
            "work cannot cross view authority");
  EXPECT_EQ(rt->new_application_generation().value()->number, before + 2);  // the load made one
  EXPECT_EQ(module_entries(), 0u);
}

TEST_F(Applications, InitKnowsWhichInstanceIsInitialising) {
  // The outer instance is kept in a global so that Inner's init can ask about it while both inits
  // are under way.
  write(R"(import { View } from 'zoda';
    class Inner extends View { init() { globalThis.seen.push(__probe(this), __probe(globalThis.outer)); } render() { return 'i'; } }
    export default class extends View {
      init() { globalThis.outer = this; globalThis.seen = [__probe(this)]; __nested(Inner); seen.push(__probe(this)); }
      render() { return 'o'; }
    })");
  auto type = load();
  ASSERT_TRUE(type.has_value()) << type.error().message();
  in_frame([&](zoda::Window&, zoda::App&) {
    auto object = qjs::construct(*rt, *type);
    ASSERT_TRUE(object.has_value());
    ASSERT_TRUE(qjs::initialize(*rt, *object).has_value());
    // In order: the outer during its own init is true; inside the nested init Inner is true and
    // the outer false; once the nested one returns, the outer is true again.
    EXPECT_EQ(eval_json(*rt, *type->context->app(), "seen"), "[true,true,false,true]");
  });
  // Both inits took their entries off again on the way out.
  EXPECT_TRUE(rt->initializing().empty());
}

TEST_F(Applications, RendersBecomeSnapshotsAndFailuresRegisterNoCallbacks) {
  // The handler is registered before either failure, so each failing render has a callback to
  // discard.
  write(R"(import { View, div } from 'zoda';
    export default class extends View {
      render(cx) {
        const d = div().on_click(() => {});
        if (globalThis.mode === 'throw') throw new Error('render failed');
        if (globalThis.mode === 'typo') return d.rouned();
        return d.child('hi');
      }
    })");
  auto type = load();
  ASSERT_TRUE(type.has_value()) << type.error().message();
  in_frame([&](zoda::Window& window, zoda::App& app) {
    auto object = qjs::construct(*rt, *type);
    ASSERT_TRUE(object.has_value());
    // Kept alive through the loop below: the one committed callback counted there belongs to this
    // snapshot.
    auto snapshot = qjs::build_snapshot(rt, *object, std::nullopt, rizi_vivuz::policy::default_policy(), window, app);
    ASSERT_TRUE(snapshot.has_value()) << snapshot.error().message();
    EXPECT_TRUE(*object->rendered);
    EXPECT_EQ(rt->callbacks().borrow()->committed_count(), 1u);
    qjs::ApplicationContext& ctx = *type->context->app();
    for (const char* mode : {"throw", "typo"}) {
      ASSERT_TRUE(eval_json(*rt, ctx, std::string("globalThis.mode = '") + mode + "'; 0").has_value());
      auto failed = qjs::build_snapshot(rt, *object, std::nullopt, rizi_vivuz::policy::default_policy(), window, app);
      ASSERT_FALSE(failed.has_value());
      // Still the good snapshot's single handler. The failing render registered one as well, and
      // it is neither committed nor left pending.
      EXPECT_EQ(rt->callbacks().borrow()->committed_count(), 1u) << mode;
      EXPECT_EQ(rt->callbacks().borrow()->pending_count(), 0u) << mode;
      if (std::string_view(mode) == "typo") {
        // The second, diagnostic attempt names the method.
        EXPECT_NE(failed.error().message().find("rouned"), std::string::npos) << failed.error().message();
        // The diagnostic mode is switched off again after the second attempt, so later renders run
        // as usual.
        EXPECT_EQ(eval_json(*rt, ctx, "__diagnostics"), "false");
      }
    }
    snapshot = std::unexpected(support::Error("dropped"));
    EXPECT_EQ(rt->callbacks().borrow()->committed_count(), 0u);  // the snapshot's handlers went with it
  });
}

TEST_F(Applications, AThrowingInitOrRenderGivesItsTextAndKeepsNothing) {
  // Init sets its timer before it throws, which leaves a task behind for the release below to
  // cancel.
  write(R"(import { View, div } from 'zoda';
    export default class extends View {
      init(props, cx) { cx.timer.after(10, () => {}); if (globalThis.fail_init) throw new Error('init failed'); }
      render() { div().on_click(() => {}); throw new Error('render failed'); }
    })");
  auto type = load();
  ASSERT_TRUE(type.has_value()) << type.error().message();
  in_frame([&](zoda::Window& window, zoda::App& app) {
    auto object = qjs::construct(*rt, *type);
    ASSERT_TRUE(object.has_value());
    ASSERT_TRUE(eval_json(*rt, *type->context->app(), "globalThis.fail_init = true; 0").has_value());
    // Pushed on top of the frame from in_frame, this one names the load's generation, so the timer
    // set by init belongs to that load and goes when it is released.
    auto frame = scope::push(&window, &app, scope::Phase::Event, std::nullopt, rt.downgrade(),
                             rizi_vivuz::policy::default_policy(), type->application_generation);
    auto init = qjs::initialize(*rt, *object);
    // The length of "init failed" is 11; cutting there drops what the engine adds after the
    // message. A success gives an empty string and fails the check.
    EXPECT_EQ(init ? "" : init.error().message().substr(0, 11), "init failed");
    auto render = qjs::build_snapshot(rt, *object, std::nullopt, rizi_vivuz::policy::default_policy(), window, app);
    EXPECT_EQ(render ? "" : render.error().message().substr(0, 13), "render failed");
    EXPECT_EQ(rt->callbacks().borrow()->committed_count(), 0u);
    EXPECT_EQ(rt->callbacks().borrow()->pending_count(), 0u);
    // A failed first instantiation retires its load: the timer init set goes with it.
    qjs::release_application_generation(*rt, type->application_generation);
    EXPECT_EQ(sch::outstanding_for(rt.get()), 0u);
  });
  // Releasing the generation ended its tasks; the module entry is checked once the view type is
  // let go too.
  type = std::unexpected(support::Error("dropped"));
  EXPECT_EQ(module_entries(), 0u);
}

// A load the watchdog stops says "interrupted", wherever in the engine the stop landed (a storm
// of rejected promises at the top level failed with "not a function").
TEST_F(Applications, AStoppedLoadSaysItWasInterrupted) {
  ManualClock clock;
  // Each read of the clock moves it on by this step, so the endless loop exceeds its budget after
  // a few polls instead of after real time.
  ManualClock::step = zoda::Duration::milliseconds(100);  // a few polls past the budget
  write(R"(import { View, div } from 'zoda';
    for (;;) Promise.reject(new Error('storm'));
    export default class extends View { render() { return div(); } })");
  std::string error = error_of(load());
  // The word must come first in the message; finding it somewhere inside would not do.
  EXPECT_TRUE(error.starts_with("interrupted")) << error.substr(0, 200);
}

TEST_F(Applications, AViewWithoutRenderSaysSo) {
  // Loading and constructing accept a class without render. The lack shows when a snapshot is
  // built, as a plain message instead of the engine's own error.
  write("export default class {};");
  auto type = load();
  ASSERT_TRUE(type.has_value());
  in_frame([&](zoda::Window& window, zoda::App& app) {
    auto object = qjs::construct(*rt, *type);
    ASSERT_TRUE(object.has_value()) << object.error().message();
    auto r = qjs::build_snapshot(rt, *object, std::nullopt, rizi_vivuz::policy::default_policy(), window, app);
    EXPECT_EQ(r ? "" : r.error().message(), "view class has no render(cx) method");
  });
}

// ---- the script view

struct Views : Applications {
  // Declared before the window, so the recording ports are in place before anything is drawn there
  // and are put back after the window handle and the view are gone.
  Drawn drawn;
  zoda::WindowHandle<Holder> window = w.t.open_window<Holder>([](zoda::Window&, zoda::App& app) {
    return app.new_entity<Holder>([](zoda::Context<Holder>&) { return Holder{}; });
  });
  // The test's own handle, besides the one Holder keeps. The view goes away only when both are
  // dropped, see drop_view.
  std::optional<zoda::Entity<ScriptView>> view;

  // Loads the application, makes its root script view and shows it.
  void show(std::optional<zoda::EntityId> nested = std::nullopt) {
    auto type = load();
    ASSERT_TRUE(type.has_value()) << type.error().message();
    w.t.update([&](zoda::App& app) {
      auto object = qjs::construct(*rt, *type);
      ASSERT_TRUE(object.has_value());
      view = app.new_entity<ScriptView>([&](auto&) {
        return ScriptView::make(rt, std::move(*object), rizi_vivuz::policy::default_policy(), nested);
      });
      app.update_window(window, [&](zoda::AnyView root, zoda::Window&, zoda::App& inner) {
        // The window's root comes untyped and is cast back to Holder; the notify makes the window
        // draw the child it has just been given.
        root.downcast<Holder>()->update(inner, [&](Holder& h, zoda::Context<Holder>& cx) {
          h.child = view;
          cx.notify();
        });
      });
    });
    draw();
  }
  void draw() {
    w.t.update([&](zoda::App& app) { app.update_window(window, [](zoda::AnyView, zoda::Window& win, zoda::App& inner) { win.draw(inner).clear(inner); }); });
  }
  void set_mode(std::string_view mode) {
    // Changes a script global and nothing else, so the view does not know of it; callers follow
    // with dirty_and_draw to see the effect.
    auto* ctx = rt->context_for(view_generation());
    ASSERT_TRUE(eval_json(*rt, *ctx, "globalThis.mode = '" + std::string(mode) + "'; 0").has_value());
  }
  rizi_vivuz::runtime::ApplicationGenerationRef view_generation() {
    return w.t.read([&](const zoda::App& app) { return view->read(app).application_generation; });
  }
  void dirty_and_draw() {
    w.t.update([&](zoda::App& app) { rizi_vivuz::view::mark_dirty(app, *view); });
    draw();
  }
  // The return type is spelled out because the lambda would otherwise return a copy of the view.
  // The reference points into the entity, so ask again after an update or a drop instead of
  // keeping it.
  const ScriptView& state() { return w.t.read([&](const zoda::App& app) -> const ScriptView& { return view->read(app); }); }
  // Two timers of the view's load, started in a task of the view: one it owns, one nobody does.
  void start_owned_and_unowned_timers(const rizi_vivuz::runtime::ApplicationGenerationRef& generation) {
    w.in_window([&](zoda::Window& win, zoda::App& app) {
      // The frame names the view as the current one, so the first timer becomes the view's;
      // `owner: null` opts the second out. Both still belong to the load's generation.
      auto frame = scope::push(&win, &app, scope::Phase::Task, view, rt.downgrade(),
                               rizi_vivuz::policy::default_policy(), generation);
      ASSERT_TRUE(eval_json(*rt, *rt->context_for(generation),
                            "__timer_after(1000, () => {}); __timer_after(1000, () => {}, { owner: null }); 0")
                      .has_value());
    });
  }
  // The window lets go of the view, and so does the test.
  void drop_view() {
    w.t.update([&](zoda::App& app) {
      app.update_window(window, [&](zoda::AnyView root, zoda::Window&, zoda::App& inner) {
        root.downcast<Holder>()->update(inner, [](Holder& h, auto&) { h.child.reset(); });
      });
    });
    view.reset();
    // The last handle was dropped outside an update, so an empty one follows to let the app act on
    // it before the test checks.
    w.t.update([](zoda::App&) {});
  }
};

// With no mode set it draws a div and a text, 2 nodes; 'other' draws two divs and a text, 3 nodes;
// 'throw' fails.
constexpr const char* mode_app = R"(import { View, div } from 'zoda';
  export default class extends View {
    render(cx) {
      if (globalThis.mode === 'throw') throw new Error('render failed');
      return globalThis.mode === 'other' ? div().child(div()).child('b') : div().child('a');
    }
  })";

TEST_F(Views, FailureSurfaceFirstThenTheLastGoodSnapshotUnderTheBanner) {
  // Two switches give three stages: it fails until `fixed` is set, then renders well, then fails
  // again once the mode is 'throw'. The first failure has no good snapshot to fall back on, the
  // second has.
  write("import { View, div } from 'zoda'; export default class extends View { render() { "
        "if (!globalThis.fixed) throw new Error('not yet'); return div().child(globalThis.mode === 'throw' ? "
        "(() => { throw new Error('broken again') })() : 'ok'); } }");
  show();
  ASSERT_FALSE(Drawn::log.empty());
  // Cut at the first line break, since the detail goes on with more than the message.
  EXPECT_EQ(Drawn::log.back().substr(0, Drawn::log.back().find('\n')),
            "This view could not be rendered | not yet");
  EXPECT_NE(Drawn::log.back().find("| Fix the script and save; the view re-renders on the next change."), std::string::npos);
  EXPECT_FALSE(Drawn::drove_animation);
  ASSERT_TRUE(eval_json(*rt, *rt->context_for(view_generation()), "globalThis.fixed = true; 0").has_value());
  dirty_and_draw();
  EXPECT_EQ(Drawn::log.back(), "snapshot 2");
  EXPECT_TRUE(Drawn::drove_animation);
  set_mode("throw");
  dirty_and_draw();
  ASSERT_GE(Drawn::log.size(), 2u);
  // One failed draw logs two entries: the last good snapshot first, then the banner over it.
  EXPECT_EQ(Drawn::log[Drawn::log.size() - 2], "snapshot 2");
  EXPECT_EQ(Drawn::log.back().substr(0, 19), "banner broken again");
  EXPECT_TRUE(state().snapshot.has_value());
  // There has been one good render so far, and the failed one must not move it into the previous
  // slot.
  EXPECT_TRUE(state().previous_snapshot.has_value() == false);
}

// A timer that throws, or runs past its budget, after the last render: the view says so over that
// render and the runtime's host hears of it, until the view next renders cleanly.
TEST_F(Views, AFaultOfCodeThatRanAfterTheRenderIsSaidOverItUntilTheNextCleanRender) {
  write(mode_app);
  show();
  std::vector<std::string> heard;
  // The hook holds `heard` by reference while the runtime outlives this test body, so it is
  // cleared at the end. A call with no fault set is noted as "clean".
  rt->hooks().application_fault = [&](const qjs::ApplicationContext* app) {
    heard.push_back(app->fault ? app->fault->what + ": " + app->fault->text.substr(0, app->fault->text.find('\n'))
                               : "clean");
  };
  auto generation = view_generation();
  qjs::ApplicationContext* context = rt->context_for(generation);
  // Set by hand, because show() makes the view directly and does not tell the context which view
  // is its root.
  context->root_view = view->entity_id();
  auto after = [&](std::string_view handler) {
    w.in_window([&](zoda::Window& win, zoda::App& app) {
      auto frame = scope::push(&win, &app, scope::Phase::Task, view, rt.downgrade(), rizi_vivuz::policy::default_policy(),
                               generation);
      ASSERT_TRUE(eval_json(*rt, *context, "__timer_after(10, " + std::string(handler) + "); 0").has_value());
    });
    w.t.run_until_parked();
    // This clock makes the timer due; the time budget of the handler is measured on the shell's
    // own clock, which ManualClock replaces further down.
    w.t.advance_clock(Duration::milliseconds(10));
    w.t.run_until_parked();
    // Emptied after the timer ran, so the entry returned comes from the draw that follows. That
    // draw is not preceded by mark_dirty: the fault itself has to make the view draw again.
    Drawn::log.clear();
    draw();  // the view was told to draw again
    return Drawn::log.empty() ? std::string("nothing drawn") : Drawn::log.back();
  };

  EXPECT_EQ(after("() => { throw new Error('tick failed'); }").substr(0, 49),
            "banner cx.timer.after(ms, fn) failed: tick failed");
  {
    // The block ends the stepping clock before the renders that follow, which should not run into
    // a budget.
    ManualClock clock;
    ManualClock::step = Duration::milliseconds(1);  // every read of the shell's clock moves it on
    // The cut at 80 falls inside the word "interrupted", leaving "interrup".
    EXPECT_EQ(after("() => { for (;;) {} }").substr(0, 80),
              "banner cx.timer.after(ms, fn) was stopped: it ran past its time budget: interrup");
  }
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0], "cx.timer.after(ms, fn): tick failed");
  EXPECT_EQ(heard[1].substr(0, 35), "cx.timer.after(ms, fn): interrupted");

  // A clean render removes the fault, and the host is told of that as well, through the same hook.
  dirty_and_draw();
  EXPECT_EQ(Drawn::log.back(), "snapshot 2");
  EXPECT_FALSE(context->fault);
  EXPECT_EQ(heard.back(), "clean");
  // A render that fails is its fault too.
  set_mode("throw");
  dirty_and_draw();
  EXPECT_EQ(heard.back(), "render: render failed");
  // For a render the fault is named "render"; for a timer it was named after the call that set it.
  EXPECT_EQ(context->fault->what, "render");
  rt->hooks().application_fault = nullptr;
}

TEST_F(Views, RendersAreCountedByDescriptionAndCleanFramesRunNoScript) {
  write(mode_app);
  show();
  auto counts = [&] {
    return std::to_string(rt->metrics().unchanged_renders) + " unchanged, " + std::to_string(rt->metrics().changed_renders) +
           " changed";
  };
  // The first build has no earlier description to compare with.
  EXPECT_EQ(counts(), "0 unchanged, 0 changed");  // the first build moves neither
  uint64_t renders = rt->metrics().script_renders;
  draw();
  EXPECT_EQ(rt->metrics().script_renders, renders);  // clean: no script
  dirty_and_draw();
  // Marking the view dirty runs its script again, but the description comes out the same, so it
  // counts as unchanged.
  EXPECT_EQ(counts(), "1 unchanged, 0 changed");
  set_mode("other");
  dirty_and_draw();
  // Now 3 nodes instead of 2: a different description, and the one it replaces is kept as the
  // previous snapshot.
  EXPECT_EQ(counts(), "1 unchanged, 1 changed");
  EXPECT_TRUE(state().previous_snapshot.has_value());
}

TEST_F(Views, AnAppearanceChangeAloneRebuilds) {
  write(mode_app);
  show();
  uint64_t renders = rt->metrics().script_renders;
  w.t.update([&](zoda::App& app) {
    // The view is only notified here, not marked dirty. A clean frame runs no script, so the extra
    // render counted below comes from the changed appearance.
    dedo_rive::theme::Theme::global_mut(app).appearance = dedo_rive::theme::ThemeAppearance::Dark;
    app.notify(view->entity_id());
  });
  draw();
  EXPECT_EQ(rt->metrics().script_renders, renders + 1);
}

TEST_F(Views, ARetiredViewStaysEmpty) {
  write(mode_app);
  show();
  // Retiring drops the snapshot, and marking the view dirty afterwards must not bring it back.
  w.t.update([&](zoda::App& app) { view->update(app, [](ScriptView& v, auto&) { v.retire(); }); });
  Drawn::log.clear();
  dirty_and_draw();
  EXPECT_TRUE(Drawn::log.empty());
  EXPECT_FALSE(state().snapshot.has_value());
}

TEST_F(Views, DroppingARootViewRetiresItsGenerationAndCancelsItsTasks) {
  write(mode_app);
  show();
  auto generation = view_generation();
  start_owned_and_unowned_timers(generation);
  EXPECT_EQ(sch::outstanding_for(rt.get()), 2u);
  drop_view();
  EXPECT_FALSE(generation->live);
  // The unowned timer goes as well: it belongs to the load's generation, which ends with its root
  // view.
  EXPECT_EQ(sch::outstanding_for(rt.get()), 0u);
}

TEST_F(Views, ANestedViewNeverDrivesAnimationAndItsDropCancelsOnlyItsOwnTasks) {
  write(mode_app);
  show();
  // Made a nested view: its own entity id marks it.
  w.t.update([&](zoda::App& app) {
    // show() built it as a root because the id does not exist before the entity does, so the two
    // fields are set afterwards from inside it.
    view->update(app, [](ScriptView& v, zoda::Context<ScriptView>& cx) {
      v.entity_id = cx.entity_id();
      v.drop.nested = cx.entity_id();
      cx.notify();
    });
  });
  draw();
  EXPECT_FALSE(Drawn::drove_animation);
  auto generation = view_generation();
  start_owned_and_unowned_timers(generation);
  EXPECT_EQ(sch::outstanding_for(rt.get()), 2u);
  drop_view();
  EXPECT_EQ(sch::outstanding_for(rt.get()), 1u);  // the unowned timer stays
  EXPECT_TRUE(generation->live);                  // a nested view does not retire its load
  // The unowned timer outlives the view and its load is still live, so it is cancelled here
  // instead of being left outstanding when the fixture goes.
  sch::cancel_application_generation(*generation);
}

}  // namespace
