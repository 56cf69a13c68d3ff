// An application folder mounted in a shell root on the test platform: it loads, renders, reloads
// three times (the second load fails and shows one "Reload failed" toast, the third removes it)
// and closes with a close(cx) awaiting a 100 ms sleep under a 250 ms deadline; afterwards nothing
// of it is left.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "kit/base/init.h"
#include "kit/shell/app/application.h"
#include "kit/shell/clock.h"
#include "kit/shell/engine/quickjs/modules.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/entities/entity_store.h"
#include "kit/shell/policy/policy.h"
#include "kit/shell/root/close_target.h"
#include "kit/shell/root/shell_root.h"
#include "kit/shell/scheduler/closing.h"
#include "kit/shell/scheduler/task.h"
#include "kit/shell/view/script_view.h"
#include "tests/shell/shell_fixture.h"
#include "tests/shell/temp_tree.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda_test/app.h"
#include "zoda_test/platform.h"

namespace view_host_e2e {

namespace qjs = rizi_vivuz::engine::quickjs;
using rizi_vivuz::root::ShellRoot;
using rizi_vivuz::root::ToastRequest;
using rizi_vivuz::view::ScriptView;
using zoda::App;
using zoda::Window;

// The flag is set only after the sleep, so closing this view takes 100 ms of virtual time.
constexpr const char* kGood = R"(import { View, div } from "zoda";
export default class Main extends View {
  render(cx) { return div().child("hello"); }
  async close(cx) { await cx.sleep(100); globalThis.closed = true; }
}
)";
// Does not parse, so the load fails before there is a view object to construct.
constexpr const char* kBroken = "export default class extends {";

// Members are destroyed in reverse order, so the window handle, root and view go before the
// runtime, and the runtime before the test app. The three optionals stay empty until a test fills
// them, because entities can only be made inside an app update.
struct Mounted : testing::Test {
  // Separate from the test app's own clock; a test that waits for a deadline has to advance both.
  shell_test::ManualClock clock;
  zoda_test::TestApp t;
  shell_test::TempTree folder;
  zoda::Rc<qjs::ShellRuntime> rt = shell_test::isolated_runtime();
  zoda::Rc<rizi_vivuz::policy::Policy> policy = zoda::make_rc<rizi_vivuz::policy::Policy>();
  std::optional<zoda::Entity<ScriptView>> view;
  std::optional<zoda::Entity<ShellRoot>> root;
  std::optional<zoda::WindowHandle<ShellRoot>> handle;

  // Opening truncates the old source, and the temporary stream closes at the end of the statement,
  // so the new text is in the file before the next load reads it.
  void write(const char* source) { std::ofstream(folder.at("main.js")) << source; }
  template <class F>
  void in_window(F&& f) {
    // Needs `handle` to be set. While a window is still being opened it is empty, so the builders
    // passed to open_window call `load` with the window and app they are given.
    t.update([&](App& app) {
      (void)app.update_window(*handle, [&](zoda::AnyView, Window& w, App& a) { f(w, a); });
    });
  }
  // A load, construction and start of the folder's application, in a task frame of the window.
  qjs::Result<qjs::ViewObject> load(Window& window, App& app) {
    // The frame lasts until this function returns, covering all three steps below, since
    // construction and initialization run script too. It takes only a weak reference to the
    // runtime.
    auto frame = rizi_vivuz::scope::push(&window, &app, rizi_vivuz::scope::Phase::Task, std::nullopt, rt.downgrade(),
                                         policy, {});
    // A failing step returns its error at once, and nothing here touches the mounted view, so a
    // broken source leaves the old one in place.
    auto type = qjs::load_app(*rt, folder.path(), "main.js");
    if (!type) return std::unexpected(type.error());
    auto object = qjs::construct(*rt, *type);
    if (!object) return std::unexpected(object.error());
    if (auto started = qjs::initialize(*rt, *object); !started) return std::unexpected(started.error());
    return object;
  }
  void draw() {
    in_window([](Window& w, App& a) { w.draw(a).clear(a); });
  }
  // The shell host's reload: a failure pushes the reload toast, a success removes it.
  void reload() {
    in_window([&](Window& w, App& a) {
      qjs::Result<qjs::ViewObject> object = load(w, a);
      // The frame inside `load` ended when it returned. Swapping the view and reporting the
      // outcome are the host's work, so this one names no runtime or policy.
      auto frame = rizi_vivuz::scope::push(&w, &a, rizi_vivuz::scope::Phase::Task, std::nullopt, {}, {}, {});
      std::optional<std::string> failure;
      // The object is moved into the existing view entity, so the root keeps the same view across
      // reloads. On failure the view is not touched and only the message is kept.
      if (object) rizi_vivuz::view::reload(a, *view, std::move(*object));
      else failure = object.error().message();
      // Called on both outcomes: an empty `failure` is what takes an earlier toast away.
      ShellRoot::update(w, a, [&](ShellRoot& s, Window& win, ShellRoot::Context& cx) { s.report_reload(failure, win, cx); });
    });
    t.run_until_parked();
    draw();
  }
  size_t reload_toasts() {
    size_t n = 0;
    t.update([&](App& app) {
      // A dismissed toast can stay in the list while it animates out, so exiting ones are not
      // counted.
      for (const auto& toast : root->read(app).toasts().toasts)
        n += std::string_view(toast.key) == "shell-reload" && toast.status != dedo_rive::ToastTransitionStatus::Exiting;
    });
    return n;
  }
};

TEST_F(Mounted, LoadsRendersReloadsAndClosesLeavingNothing) {
  write(kGood);
  t.update([](App& app) { dedo_rive::init(app); });
  handle = t.open_window<ShellRoot>([&](Window& window, App& app) {
    qjs::Result<qjs::ViewObject> object = load(window, app);
    // An EXPECT, because the ASSERT macros return void and this lambda has to return the root.
    EXPECT_TRUE(object) << (object ? "" : object.error().message());
    view = app.new_entity<ScriptView>([&](zoda::Context<ScriptView>&) { return ScriptView::make(rt, std::move(*object), policy); });
    root = app.new_entity<ShellRoot>([&](ShellRoot::Context& cx) {
      return ShellRoot::with_application(zoda::AnyView(*view), folder.path(), "main.js", policy, window, cx);
    });
    return *root;
  });
  t.platform_window(*handle).simulate_resize({zoda::px(400), zoda::px(300)}, 1.0f);
  t.run_until_parked();
  draw();
  const uint64_t renders_after_first = rt->metrics().script_renders;
  EXPECT_GE(renders_after_first, 1u);
  // An unchanged rebuild counts once.
  t.update([&](App& app) { rizi_vivuz::view::mark_dirty(app, *view); });
  draw();
  // Exactly one: the first render had no predecessor to equal, and only the rebuild after
  // mark_dirty gave the same result again. Read before the reloads below, which render more.
  EXPECT_EQ(rt->metrics().unchanged_renders, 1u);

  reload();  // good
  EXPECT_EQ(reload_toasts(), 0u);
  write(kBroken);
  reload();  // fails: one toast
  // Both failures report under the same toast key, so the second does not add another entry.
  reload();  // fails again: still one toast
  EXPECT_EQ(reload_toasts(), 1u);
  write(kGood);
  reload();  // good again: the toast leaves
  EXPECT_EQ(reload_toasts(), 0u);

  std::optional<zoda::Task<void>> closing;
  in_window([&](Window& w, App& a) {
    // The deadline is taken from the manual clock. The task is stored outside the window update so
    // the loop below can poll it between clock steps.
    closing = qjs::scheduler::close(rt, rizi_vivuz::root::close_target(*root), rizi_vivuz::clock::now() + zoda::Duration::milliseconds(250), w, a);
  });
  int waited_ms = 0;
  // The cap of 400 ms lies past both the sleep and the deadline, so a close that hangs ends in a
  // failed expectation, not an endless loop. Twenty steps of 5 ms reach the 100 ms sleep, leaving
  // waited_ms at 100.
  for (; waited_ms < 400 && !closing->is_finished(); waited_ms += 5) {
    // The manual clock moves first, so work woken by the app's clock already sees the new time
    // when it compares against the deadline.
    clock.advance(zoda::Duration::milliseconds(5));
    t.advance_clock(zoda::Duration::milliseconds(5));
    t.run_until_parked();
  }
  EXPECT_TRUE(closing->is_finished());
  // The close waited for its 100 ms sleep, not for the deadline.
  EXPECT_GE(waited_ms, 100);
  EXPECT_LT(waited_ms, 250);
  // These three counts must reach zero through the close alone: the view and root handles are
  // still held here.
  EXPECT_EQ(qjs::scheduler::outstanding_for(rt.get()), 0u);
  EXPECT_EQ(rt->entity_store().live_count(), 0u);
  EXPECT_EQ(rt->callbacks().borrow()->committed_count(), 0u);
  closing.reset();
  // The window goes with its root: the loads' module entries go too.
  view.reset();
  // The fixture's handle and the window both keep the root alive, so both have to go before the
  // module entries can.
  root.reset();
  in_window([](Window& w, App&) { w.remove_window(); });
  t.run_until_parked();
  EXPECT_EQ(rt->modules().applications().list()->borrow()->size(), 0u);
}

}  // namespace view_host_e2e

namespace view_host_e2e {

// The timer repeats and is never cancelled by the script, so only the teardown of its application
// can end it.
constexpr const char* kTicking = R"(import { View, div } from "zoda";
export default class Main extends View {
  init(props, cx) { cx.timer.every(10, () => {}); }
  render(cx) { return div(); }
}
)";

TEST_F(Mounted, DroppingARootCancelsItsApplicationsTimers) {
  write(kTicking);
  // The window gets a separate root with an empty page. The application's root is made later and
  // held only by the fixture, so resetting that handle really drops it; a root mounted in the
  // window would live on.
  handle = t.open_window<ShellRoot>([&](Window& window, App& app) {
    auto page = app.new_entity<ScriptView>([&](zoda::Context<ScriptView>&) { return ScriptView(); });
    return app.new_entity<ShellRoot>([&](ShellRoot::Context& cx) { return ShellRoot(zoda::AnyView(page), window, cx); });
  });
  t.run_until_parked();
  in_window([&](Window& w, App& a) {
    qjs::Result<qjs::ViewObject> object = load(w, a);
    ASSERT_TRUE(object) << object.error().message();
    view = a.new_entity<ScriptView>([&](zoda::Context<ScriptView>&) { return ScriptView::make(rt, std::move(*object), policy); });
    root = a.new_entity<ShellRoot>([&](ShellRoot::Context& cx) {
      return ShellRoot::with_application(zoda::AnyView(*view), folder.path(), "main.js", policy, w, cx);
    });
  });
  // Three periods of the 10 ms timer, which must still be outstanding afterwards because it
  // repeats.
  t.advance_clock(zoda::Duration::milliseconds(30));
  t.run_until_parked();
  EXPECT_GE(qjs::scheduler::outstanding_for(rt.get()), 1u);
  root.reset();
  // Does nothing itself; it gives the app an update after the handle was dropped, before the count
  // is read.
  t.update([](App&) {});
  t.run_until_parked();
  // The view is still held at this point, so it is the root's end that cancels the timer, not the
  // view's.
  EXPECT_EQ(qjs::scheduler::outstanding_for(rt.get()), 0u);
  view.reset();
}

}  // namespace view_host_e2e

namespace view_host_e2e {

// A reload retires the records of the load it replaced (a nested view among them draws nothing
// from then on), and a dropped root view takes its load's records with it.
TEST_F(Mounted, AReloadAndADroppedViewReleaseTheirLoadsRecords) {
  namespace entities = rizi_vivuz::entities;
  write(kGood);
  handle = t.open_window<ShellRoot>([&](Window& window, App& app) {
    auto page = app.new_entity<ScriptView>([&](zoda::Context<ScriptView>&) { return ScriptView(); });
    return app.new_entity<ShellRoot>([&](ShellRoot::Context& cx) { return ShellRoot(zoda::AnyView(page), window, cx); });
  });
  std::optional<zoda::Entity<ScriptView>> nested;
  // Registers two records under the load the view is running now, so `view` must already be set.
  // After a reload it has to be called again, because the view then carries another generation.
  auto own_records = [&](App& a) {
    entities::Owner owner{view->read(a).application_generation, policy};
    nested = a.new_entity<ScriptView>([](zoda::Context<ScriptView>&) { return ScriptView(); });
    // The record refers weakly to the runtime: the runtime owns this store, and a strong reference
    // from inside it would keep the runtime alive.
    ASSERT_TRUE(rt->entity_store().push(entities::Record{entities::ViewRecord{*nested, rt.downgrade()}, owner}));
    ASSERT_TRUE(rt->entity_store().push(entities::Record{entities::ScrollRecord{}, owner}));
  };
  in_window([&](Window& w, App& a) {
    qjs::Result<qjs::ViewObject> object = load(w, a);
    ASSERT_TRUE(object) << object.error().message();
    view = a.new_entity<ScriptView>([&](zoda::Context<ScriptView>&) { return ScriptView::make(rt, std::move(*object), policy); });
    own_records(a);
  });
  ASSERT_EQ(rt->entity_store().live_count(), 2u);

  in_window([&](Window& w, App& a) {
    qjs::Result<qjs::ViewObject> object = load(w, a);
    ASSERT_TRUE(object) << object.error().message();
    rizi_vivuz::view::reload(a, *view, std::move(*object));
  });
  // The records are gone although `nested` still holds the view one of them named: retiring a
  // record does not depend on outside handles.
  EXPECT_EQ(rt->entity_store().live_count(), 0u);
  // Only the handle kept in `nested` makes the flag readable, since the store has already let go
  // of its own.
  t.update([&](App& a) { EXPECT_TRUE(nested->read(a).retired); });

  // The new records belong to the second load, so the drop below is tested on its own and not on
  // leftovers of the reload.
  t.update([&](App& a) { own_records(a); });
  ASSERT_EQ(rt->entity_store().live_count(), 2u);
  nested.reset();
  view.reset();
  t.update([](App&) {});
  t.run_until_parked();
  EXPECT_EQ(rt->entity_store().live_count(), 0u);
}

}  // namespace view_host_e2e
