// One application through its whole life on the test platform: loaded with a host module,
// rendered in a script view, reloaded, closed; afterwards nothing of it is left in the runtime.
#include <gtest/gtest.h>

#include "kit/shell/app/application.h"
#include "kit/shell/engine/quickjs/modules.h"
#include "kit/shell/engine/quickjs/recording.h"
#include "kit/shell/host_modules/host_future.h"
#include "kit/shell/host_modules/host_modules.h"
#include "kit/shell/scheduler/closing.h"
#include "kit/shell/scheduler/drain.h"
#include "kit/shell/scheduler/task.h"
#include "kit/shell/view/script_view.h"
#include "shell_fixture.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/div_element.h"

namespace {

using namespace shell_test;
namespace sch = qjs::scheduler;
namespace hm = rizi_vivuz::host_modules;
using rizi_vivuz::view::ScriptView;
using zoda::Duration;

// Drives a script application inside a test window whose root draws an empty div until it is given
// a script view. The fixture supplies the runtime and a policy carrying the host module "tools";
// start() turns the application's folder into an object, which the test puts into a view or swaps
// into an existing one. The view is held both by the root and by the fixture, and both must let go
// before the final counts can fall to zero. draw() and advance() push frames and time forward, and
// read() looks at the script's own variables.
struct Shown {
  std::optional<zoda::Entity<ScriptView>> child;
  zoda::AnyElement render(zoda::Window&, zoda::Context<Shown>&) {
    if (!child) return zoda::element::into_any_element(zoda::div());
    return zoda::element::into_any_element(zoda::AnyView(*child).into_element());
  }
};

// Takes its number by value, so the coroutine has its own copy when it runs after the host call
// has returned.
zoda::Async<hm::HostResult<hm::HostValue>> doubled_later(double n) { co_return hm::HostValue(n * 2); }

struct Lifecycle : ::testing::Test {
  WindowApp w;
  zoda::WindowHandle<Shown> window = w.t.open_window<Shown>([](zoda::Window&, zoda::App& app) {
    return app.new_entity<Shown>([](zoda::Context<Shown>&) { return Shown{}; });
  });
  zoda::Rc<qjs::ShellRuntime> rt = isolated_runtime();
  zoda::Rc<rizi_vivuz::policy::Policy> policy = zoda::make_rc<rizi_vivuz::policy::Policy>();
  std::optional<zoda::Entity<ScriptView>> view;
  const std::string folder = std::string(SHELL_TEST_DATA) + "/lifecycle";

  Lifecycle() {
    zoda::BackgroundExecutor background = w.t.read([](const zoda::App& app) { return app.background_executor(); });
    hm::HostModule tools =
        hm::HostModule("tools")
            .function("greet", [](const hm::HostArguments& args) -> hm::HostResult<hm::HostValue> {
              return hm::HostValue("hello " + std::string(*args.string(0)));
            })
            .async_function("later", [background](const hm::HostArguments& args) -> hm::HostResult<hm::HostFuture> {
              // A missing argument or one that is not a number counts as 0, so the future then
              // yields 0 instead of an error.
              const hm::HostValue* n = args.value(0).value_or(nullptr);
              double v = n && std::holds_alternative<double>(n->value) ? std::get<double>(n->value) : 0;
              return hm::make_host_future(background.spawn(doubled_later(v)));
            });
    *policy = std::move(*policy).with_module_unchecked(std::move(tools));
  }
  ~Lifecycle() override {
    // The view and the runtime are let go first, while the dispatcher is still running, and only
    // then is the dispatcher shut down.
    view.reset();
    rt = {};
    w.t.dispatcher().shutdown();
  }

  // Loads, constructs and initialises the folder's application under the policy.
  qjs::ViewObject start() {
    // Filled from inside the callback, which has to return void for the ASSERT macros to work in
    // it.
    std::optional<qjs::ViewObject> out;
    w.in_window([&](zoda::Window& win, zoda::App& app) {
      // No object exists yet while the script loads, so this frame carries an empty generation.
      auto frame = scope::push(&win, &app, scope::Phase::Event, std::nullopt, rt.downgrade(), policy, {});
      auto type = qjs::load_app(*rt, folder, "main.js");
      ASSERT_TRUE(type.has_value()) << type.error().message();
      auto object = qjs::construct(*rt, *type);
      ASSERT_TRUE(object.has_value()) << object.error().message();
      // Initialising and draining the jobs it queued happen under the object's own generation.
      // This second frame lies over the first and, being the later local, goes before it.
      auto own = scope::push(&win, &app, scope::Phase::Event, std::nullopt, rt.downgrade(), policy,
                             object->application_generation);
      ASSERT_TRUE(qjs::initialize(*rt, *object).has_value());
      sch::drain_runtime_jobs(*rt, win, app);
      out = std::move(*object);
    });
    w.t.run_until_parked();
    return std::move(*out);
  }
  void draw() {
    w.t.update([&](zoda::App& app) {
      app.update_window(window, [](zoda::AnyView, zoda::Window& win, zoda::App& inner) { win.draw(inner).clear(inner); });
    });
    w.t.run_until_parked();
  }
  void advance(int64_t ms) {
    // Moves in steps of 10 ms with a draw after each, so timers and frames interleave instead of
    // all timers falling due at once. Other amounts round up: advance(25) moves 30 ms.
    for (int64_t t = 0; t < ms; t += 10) {
      w.t.advance_clock(Duration::milliseconds(10));
      draw();
    }
  }
  std::string read(std::string_view source) {
    // Looks up the view's generation on each call, so after a reload the same source reads the new
    // application's variables. The view must be set.
    auto generation = w.t.read([&](const zoda::App& app) { return view->read(app).application_generation; });
    auto r = eval_json(*rt, *rt->context_for(generation), source);
    return r ? *r : "error: " + r.error();
  }
  size_t module_entries() { return rt->modules().applications().list()->borrow()->size(); }
  size_t live_templates() {
    size_t n = 0;
    // The list may hold empty slots, so its size would overcount; only filled ones are counted.
    for (const auto& t : *rt->recording().templates.borrow()) n += t ? 1 : 0;
    return n;
  }
};

TEST_F(Lifecycle, LoadsRendersReloadsAndClosesLeavingNothingBehind) {
  qjs::ViewObject first = start();
  // Copied before the object is moved into the view, so that the retired generation can still be
  // examined after the reload.
  auto first_generation = first.application_generation;
  w.t.update([&](zoda::App& app) {
    view = app.new_entity<ScriptView>([&](auto&) { return ScriptView::make(rt, std::move(first), policy); });
    app.update_window(window, [&](zoda::AnyView root, zoda::Window&, zoda::App& inner) {
      root.downcast<Shown>()->update(inner, [&](Shown& s, zoda::Context<Shown>& cx) {
        // A second handle to the view the fixture holds; the notify asks for the root to be drawn
        // again with it.
        s.child = view;
        cx.notify();
      });
    });
  });
  draw();
  advance(120);
  EXPECT_EQ(read("[inits, ticks >= 2, later]"), "[1,true,8]");
  EXPECT_EQ(rt->callbacks().borrow()->committed_count(), 1u);
  EXPECT_EQ(module_entries(), 1u);

  // The reload: a new load replaces the view's object; the old generation is retired.
  qjs::ViewObject second = start();
  w.t.update([&](zoda::App& app) { rizi_vivuz::view::reload(app, *view, std::move(second)); });
  draw();
  EXPECT_FALSE(first_generation->live);
  // Still one and not two: the first load's entry went with its generation, although the test
  // itself still holds a handle to that generation.
  EXPECT_EQ(module_entries(), 1u);
  advance(60);
  // One initialisation again, not two: the new generation starts with its own variables rather
  // than carrying on the old ones.
  EXPECT_EQ(read("[inits, later]"), "[1,8]");

  // The close waits for its sleep, then the generation goes.
  std::optional<zoda::Task<void>> closing;
  w.in_window([&](zoda::Window& win, zoda::App& app) {
    // The close gets up to five seconds; the advance(30) below moves the test's clock by only
    // three steps of 10 ms.
    closing.emplace(sch::close(rt, rizi_vivuz::view::close_target(*view),
                               rizi_vivuz::clock::now() + Duration::seconds(5), win, app));
  });
  w.t.run_until_parked();
  advance(30);
  EXPECT_TRUE(closing->is_finished());
  // Read before the handles are dropped: read() needs the view to find the context, which can
  // still be evaluated after the close has finished.
  EXPECT_EQ(read("closed"), "true");
  closing.reset();  // the finished close let go of the view

  w.t.update([&](zoda::App& app) {
    app.update_window(window, [&](zoda::AnyView root, zoda::Window&, zoda::App& inner) {
      // The root's handle goes first and the fixture's after it; either one left over would keep
      // the view alive.
      root.downcast<Shown>()->update(inner, [](Shown& s, auto&) { s.child.reset(); });
    });
  });
  view.reset();
  // An update with no work of its own gives the app another pass after the last handle went,
  // before anything is counted.
  w.t.update([](zoda::App&) {});
  w.t.run_until_parked();
  // The fixture still holds the runtime here, so these zeros show that the application's own
  // leftovers were released, not that the runtime was torn down.
  EXPECT_EQ(sch::outstanding_for(rt.get()), 0u);
  EXPECT_EQ(rt->callbacks().borrow()->committed_count(), 0u);
  EXPECT_EQ(live_templates(), 0u);
  EXPECT_EQ(module_entries(), 0u);
}

}  // namespace
