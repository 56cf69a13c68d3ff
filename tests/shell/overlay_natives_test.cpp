// The overlay natives as scripts call them: dialogs stacked and closed, the sheet, toasts and the
// frame-rate display on the window's shell root; their option checks, the phase guard naming the
// phase, and the refusals without a host call or without a shell root.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kit/base/init.h"
#include "kit/shell/app/instantiate.h"
#include "kit/shell/engine/quickjs/context_object.h"
#include "kit/shell/materialize/materialize.h"
#include "kit/shell/engine/quickjs/interaction_layer.h"
#include "kit/shell/engine/quickjs/overlay.h"
#include "kit/shell/root/shell_root.h"
#include "kit/shell/scheduler/drain.h"
#include "kit/shell/view/script_view.h"
#include "tests/shell/interaction_fixture.h"
#include "tests/shell/shell_fixture.h"
#include "tests/shell/temp_tree.h"
#include "zoda/app/app.h"
#include "zoda/window/window.h"

namespace {

using namespace shell_test;
using rizi_vivuz::root::ShellRoot;
using rizi_vivuz::view::ScriptView;

// Draws a dock area with a tab bar once the test has made one.
constexpr const char* kApp = R"js(
import { View, div } from "zoda";
import { DockArea, dock_area } from "dedo-rive";
globalThis.bars = [];
class Panel extends View {
  render() { return div().child("panel"); }
}
globalThis.Panel = Panel;
globalThis.DockArea = DockArea;
export default class Root extends View {
  render() {
    if (!globalThis.area) return div();
    return dock_area(area).tab_bar((group) => { bars.push(group.tabs.map(t => t.name)); return div().child("tabs"); });
  }
}
)js";

// An application's view under a shell root, and script run as its handlers.
struct Overlays : ::testing::Test {
  qjs::InteractionLayer layer;
  TempTree tree;
  zoda_test::app::TestApp t;
  zoda::Rc<qjs::ShellRuntime> rt = isolated_runtime();
  scope::PolicyRef policy = zoda::make_rc<rizi_vivuz::policy::Policy>();
  // Window and view are optional because they come into being only in the constructor's body, and
  // because the destructor lets go of them at a chosen moment.
  std::optional<zoda::WindowHandle<ShellRoot>> handle;
  std::optional<zoda::Entity<ScriptView>> root;
  // Set when the application is loaded and handed to each frame that `run` pushes, so scripts run
  // as part of that same application.
  rizi_vivuz::runtime::ApplicationGenerationRef generation;
  qjs::ApplicationContext* context = nullptr;

  Overlays() {
    t.update([](zoda::App& app) { dedo_rive::init(app); });
    rizi_vivuz::materialize::install();
    tree.file("main.js", kApp);
    handle = t.open_window<ShellRoot>([&](zoda::Window& window, zoda::App& app) {
      // Loading and instantiating need a frame too, but neither the view nor the generation exists
      // yet, so both are left empty here.
      auto frame = scope::push(&window, &app, scope::Phase::Event, std::nullopt, rt.downgrade(), policy, {});
      auto type = qjs::load_app(*rt, tree.path(), "main.js");
      generation = type->application_generation;
      root = *qjs::instantiate_view_with_policy(*rt, *type, policy, window, app);
      context = root->read(app).object.app();
      // The script's view is wrapped, which makes the shell root the window's first view. The
      // overlay natives depend on that.
      return app.new_entity<ShellRoot>([&](ShellRoot::Context& cx) { return ShellRoot(zoda::AnyView(*root), window, cx); });
    });
  }
  // The view and the window handle go first and the pending work then runs out while the runtime
  // is still held. Only after that are the runtime dropped and the dispatcher shut down.
  ~Overlays() override {
    root.reset();
    handle.reset();
    t.run_until_parked();
    rt = {};
    t.dispatcher().shutdown();
  }
  // `source` as a handler of the view in a frame of `phase`: its value as JSON, or "Name: message".
  std::string run(std::string_view source, scope::Phase phase = scope::Phase::Event) {
    std::string out;
    t.update([&](zoda::App& a) {
      (void)a.update_window(*handle, [&](zoda::AnyView, zoda::Window& window, zoda::App& app) {
        // The frame names the phase, the view and the generation, and it must stay in place
        // through the evaluation and the draining below.
        auto frame = scope::push(&window, &app, phase, root, rt.downgrade(), policy, generation);
        // Ties the script's `cx` to this one call; each run puts a new object under that global
        // name.
        const uint64_t call = frame.generation();
        (void)rt->with_js_in(*context, [&](JSContext* ctx) -> qjs::EngineResult<void> {
          auto cx = qjs::context_object(ctx, qjs::ContextBinding{qjs::ContextBinding::Call{call}});
          if (!cx) return std::unexpected(cx.error());
          JSValue global = JS_GetGlobalObject(ctx);
          // Setting the property takes over the reference to the new object, so only the global
          // object is released afterwards.
          JS_SetPropertyStr(ctx, global, "cx", *cx);
          JS_FreeValue(ctx, global);
          return {};
        });
        out = eval_or_thrown(*rt, *context, source);
        // Promise callbacks run while the frame is still in place. The result was taken before, so
        // they cannot change what is returned.
        qjs::scheduler::drain_runtime_jobs(*rt, window, app);
      });
    });
    return out;
  }
  // No frame is pushed, so natives called this way find no live host call.
  std::string bare(std::string_view source) { return eval_or_thrown(*rt, *context, source); }
  // Calls `f` on the shell root and returns its result by value, so nothing refers into the root
  // once the update is over.
  template <class F>
  auto read_root(F f) {
    return t.update([&](zoda::App& app) {
      return *handle->update(app, [&](ShellRoot& r, zoda::Window&, ShellRoot::Context&) { return f(r); });
    });
  }
};

TEST_F(Overlays, DialogsStackAndTheSheetSlotHoldsOne) {
  // Dialogs are numbered from 1 in the order they are opened, and the newest is at the back of the
  // list.
  EXPECT_EQ(run("[window.open_dialog(() => null), window.open_dialog(() => null, {escape_dismissable: false})]"), "[1,2]");
  EXPECT_EQ(read_root([](const ShellRoot& r) { return r.dialogs().back().escape_dismissable; }), false);
  // Asking is allowed while rendering, although opening and closing are not.
  EXPECT_EQ(run("window.has_active_dialog()", scope::Phase::Render), "true");
  // Closing all gives the number closed, here 2; closing one with none open gives false and is no
  // error.
  EXPECT_EQ(run("[window.close_all_dialogs(), window.has_active_dialog(), window.close_dialog()]"), "[2,false,false]");
  // The second sheet takes the place of the first. That is why, below, one close succeeds and the
  // next finds nothing.
  EXPECT_EQ(run("[window.close_sheet(), window.open_sheet(() => null), window.open_sheet_at('top', () => null), "
                "window.has_active_sheet()]"),
            "[false,null,null,true]");
  EXPECT_EQ(read_root([](const ShellRoot& r) { return r.sheet()->placement; }), rizi_vivuz::root::SheetPlacement::Top);
  EXPECT_EQ(run("[window.close_sheet(), window.close_sheet()]"), "[true,false]");
}

TEST_F(Overlays, RefusalsComeBeforeAnythingHappens) {
  const std::string phase_tail = " phase; overlays may only be opened or closed while handling an event or a task";
  // Cases run in the event phase unless they name another. The `center` sheet appears twice: while
  // rendering, the phase is reported, and in an event the bad placement, so the phase is checked
  // first.
  struct Case {
    const char* source;
    std::string thrown;
    scope::Phase phase = scope::Phase::Event;
  } cases[] = {
      {"window.open_dialog(() => null)",
       "TypeError: window.open_dialog(content, options) is not allowed during the `render`" + phase_tail, scope::Phase::Render},
      {"window.open_sheet_at('center', () => null)",
       "TypeError: window.open_sheet_at(placement, content) is not allowed during the `render`" + phase_tail,
       scope::Phase::Render},
      {"window.clear_toasts()", "TypeError: window.clear_toasts() is not allowed during the `layout`" + phase_tail,
       scope::Phase::Layout},
      {"window.open_sheet_at('center', () => null)",
       "TypeError: unknown sheet placement `center`; expected left, right, top or bottom"},
      {"window.open_dialog(() => null, {modal: true})",
       "TypeError: unknown option `modal` for window.open_dialog(content, options); expected escape_dismissable or "
       "backdrop_dismissable"},
      {"window.open_dialog(() => null, {backdrop_dismissable: 1})", "TypeError: expected a boolean, got Int(1)"},
      {"window.open_dialog(() => null, 3)", "TypeError: window.open_dialog(content, options) expects an options object"},
      {"__open_dialog(3)",
       "TypeError: expected a function returning an element; open_dialog and open_sheet take a function, not an "
       "element and not a view class"},
      {"window.push_toast({})", "TypeError: window.push_toast(options) requires a `title`; it is the sentence the user reads"},
      {"window.push_toast('saved')", "TypeError: window.push_toast(options) expects an object, such as { title: \"Saved\" }"},
      {"window.push_toast({title: 'a', level: 'warn'})",
       "TypeError: unknown toast level `warn`; expected info, success, warning or error"},
      {"window.push_toast({title: 'a', kind: 1})",
       "TypeError: unknown option `kind` for window.push_toast(options); expected title, description, level, timeout or id"},
      {"window.push_toast({title: 7})", "TypeError: expected a string, got Int(7)"},
  };
  // All cases share one window, so the checks after the loop would find a dialog, sheet or toast
  // that any refused call had left.
  for (const Case& c : cases) EXPECT_EQ(run(c.source, c.phase), c.thrown) << c.source;
  EXPECT_EQ(run("[window.has_active_dialog(), window.has_active_sheet()]"), "[false,false]");
  EXPECT_EQ(read_root([](const ShellRoot& r) { return r.toasts().toasts.size(); }), 0u);
  // Where no host call runs, as in a bare promise callback.
  EXPECT_EQ(bare("window.close_dialog()"), "TypeError: window.close_dialog() is not allowed during the `none`" + phase_tail);
  EXPECT_EQ(bare("window.has_active_dialog()"),
            "TypeError: window.has_active_dialog() needs a live host call; call it from init(), an event handler or a task");
}

TEST_F(Overlays, ToastTimeoutsAndRemoval) {
  const std::string refused =
      "TypeError: window.push_toast(options) expects `timeout` to be a number of milliseconds, or null to keep the "
      "toast until it is dismissed";
  // Each entry is put into the source as it stands, so `'x'` arrives as a string and NaN as a
  // number. Negative, endless and non-numeric values share one message.
  for (const char* timeout : {"-1", "'x'", "NaN", "Infinity", "true"})
    EXPECT_EQ(run(std::string("window.push_toast({title: 'a', timeout: ") + timeout + "})"), refused) << timeout;
  // Three ways to give a timeout: 1500.9 is cut to 1500 whole milliseconds, null keeps the toast
  // until it is dismissed, and undefined counts as not given and leads to five seconds.
  EXPECT_EQ(run("window.push_toast({title: 'cut', id: 'cut', timeout: 1500.9, level: 'warning', description: 'd'});"
                "window.push_toast({title: 'kept', id: 'kept', timeout: null});"
                "window.push_toast({title: 'default', id: 'default', timeout: undefined, description: null})"),
            "undefined");
  auto timeout_of = [&](const char* id) {
    return read_root([&](const ShellRoot& r) {
      for (const auto& toast : r.toasts().toasts)
        if (std::string_view(toast.key) == id) return toast.request.timeout;
      // An empty optional already means a toast that stays, so a missing toast is reported as
      // minus one second. The type is spelled out because both returns of the lambda must agree.
      return std::optional<zoda::Duration>(zoda::Duration::seconds(-1));
    });
  };
  EXPECT_EQ(timeout_of("cut"), zoda::Duration::milliseconds(1500));
  EXPECT_EQ(timeout_of("kept"), std::nullopt);
  EXPECT_EQ(timeout_of("default"), zoda::Duration::seconds(5));
  // The front toast is the first one pushed. Its level `warning` is stored as 2, its place in the
  // list info, success, warning, error when counting from 0.
  EXPECT_EQ(read_root([](const ShellRoot& r) { return r.toasts().toasts.front().request.level; }), 2);
  // Removal tells whether a toast with that id was there, so the second try for `kept` gives
  // false.
  EXPECT_EQ(run("[window.remove_toast('nobody'), window.remove_toast('kept'), window.remove_toast('kept')]"),
            "[false,true,false]");
}

TEST_F(Overlays, TheFrameRateDisplay) {
  const std::string budget = "TypeError: show_fps_monitor(options): frame_budget must be a positive number of milliseconds";
  // Without options the display goes to the top right.
  EXPECT_EQ(run("__show_fps_monitor(); __fps_monitor_visible()"), "true");
  EXPECT_EQ(read_root([](const ShellRoot& r) { return r.fps_hud()->anchor; }), vave_vav::Anchor::TopRight);
  struct Case {
    const char* options;
    std::string thrown;
  } cases[] = {
      {"{anchor: 'middle'}",
       "TypeError: show_fps_monitor(options): unknown anchor `middle`; expected one of top_left, top_right, bottom_left, "
       "bottom_right, top_center, bottom_center, left_center, right_center"},
      {"{frame_budget: 0}", budget},
      {"{frame_budget: -5}", budget},
      {"{frame_budget: NaN}", budget},
      {"{frame_budget: 1e300}", "RangeError: show_fps_monitor(options) milliseconds are outside the supported duration range"},
      {"{frame_budget: '16'}", "TypeError: expected a number, got String(\"16\")"},
      {"{size: 1}", "TypeError: unknown option `size` for show_fps_monitor(options); expected anchor or frame_budget"},
      {"'top_left'", "TypeError: show_fps_monitor(options) expects an object, such as { anchor: \"bottom_left\" }"},
  };
  // 1e300 is finite and positive, so it passes the budget check and fails only on conversion to a
  // duration; hence a RangeError instead of a TypeError.
  for (const Case& c : cases) EXPECT_EQ(run(std::string("__show_fps_monitor(") + c.options + ")"), c.thrown) << c.options;
  EXPECT_EQ(run("__show_fps_monitor({anchor: 'bottom_left', frame_budget: 16.67})"), "undefined");
  auto hud = read_root([](const ShellRoot& r) { return *r.fps_hud(); });
  EXPECT_EQ(hud.anchor, vave_vav::Anchor::BottomLeft);
  // 16.67 ms times 1000000 is 16670000 ns: the fraction is kept here, while a toast's timeout
  // drops it.
  EXPECT_EQ(hud.frame_budget, zoda::Duration::nanoseconds(16'670'000));
  // Hiding reports whether the display was showing, so the second call gives false.
  EXPECT_EQ(run("[__hide_fps_monitor(), __hide_fps_monitor(), __fps_monitor_visible()]"), "[true,false,false]");
}

TEST(OverlayNames, ListsJoinTheLastWithOr) {
  constexpr std::string_view names[] = {"a", "b", "c"};
  // The span covers the first so many names: none gives an empty text, one stands alone, and from
  // two on `or` comes before the last, with no comma in front of it.
  EXPECT_EQ(qjs::overlay::listed(std::span(names, 0)), "");
  EXPECT_EQ(qjs::overlay::listed(std::span(names, 1)), "a");
  EXPECT_EQ(qjs::overlay::listed(std::span(names, 2)), "a or b");
  EXPECT_EQ(qjs::overlay::listed(names), "a, b or c");
}

// A window whose first view is no shell root: every native past the guard says so.
using OverlaysWithoutARoot = Natives;

TEST_F(OverlaysWithoutARoot, NativesPastTheGuardNameTheMissingRoot) {
  const std::string tail = " needs a ShellRoot as the window's first view; this window was opened with another view";
  // The call runs in an event, so the phase guard lets it pass and the missing root is what gets
  // reported.
  EXPECT_EQ(run("window.close_dialog()"), "TypeError: window.close_dialog()" + tail);
  EXPECT_EQ(run("window.push_toast({title: 'a'})"), "TypeError: window.push_toast(options)" + tail);
  // The message gives the name without the leading underscores of the native.
  EXPECT_EQ(run("__hide_fps_monitor()"), "TypeError: hide_fps_monitor()" + tail);
}

// The area's tab bars are the script's: its handler is entered once while the group is unchanged.
TEST_F(Overlays, ADockAreaDrawsItsTabBarsThroughTheScript) {
  // The closing `1` gives the script a plain value to compare.
  EXPECT_EQ(run("globalThis.area = DockArea.new('work'); area.add_panel(cx.new(Panel), {name: 'Files'}); 1"), "1");
  t.update([&](zoda::App& app) {
    // The first render found no area and drew an empty element. Marking the view dirty makes it
    // render again, now with the dock area.
    rizi_vivuz::view::mark_dirty(app, *root);
    (void)app.update_window(*handle, [](zoda::AnyView, zoda::Window& window, zoda::App& a) { window.draw(a).clear(a); });
  });
  t.run_until_parked();
  // Three more frames are forced with nothing changed in the area.
  for (int i = 0; i < 3; ++i)
    t.update([&](zoda::App& app) {
      (void)app.update_window(*handle, [](zoda::AnyView, zoda::Window& window, zoda::App& a) {
        window.refresh();
        window.draw(a).clear(a);
      });
    });
  // The handler adds an entry each time it is called, so a single entry after all these frames
  // shows that it was entered once. The panel added as `Files` appears under its full name.
  EXPECT_EQ(bare("bars"), R"([["shell:app/Files"]])");
}

}  // namespace

namespace {

// A closed dialog takes its own view along, never the records of the application that opened it.
TEST_F(Overlays, ClosingADialogKeepsTheApplicationsRecords) {
  // The area belongs to the application and is made before the dialog; the result 1 is the
  // dialog's number.
  EXPECT_EQ(run("globalThis.area = DockArea.new('kept'); window.open_dialog(() => null)"), "1");
  EXPECT_EQ(run("window.close_dialog()"), "true");
  // Lets the work that follows the close finish first, so anything dropped along with the dialog
  // is gone before the area is used again.
  t.run_until_parked();
  // Had the area's record gone with the dialog, this call would give an error text instead of
  // false.
  EXPECT_EQ(run("area.is_locked()"), "false");
}

}  // namespace
