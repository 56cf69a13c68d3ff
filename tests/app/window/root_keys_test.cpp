// The main window's keys on the headless test platform: keys.json's bindings reach the framework's
// keymap, a chord runs its command through the root box, a layout's own section applies only while
// that layout is shown, and a binding that cannot run says why.
#include <chrono>
#include <filesystem>
#include <string>

#include "kit/shell/root/shell_root.h"
#include "src/keys/keymap.h"
#include "src/window/join.h"
#include "src/window/main_window.h"
#include "src/window/pane_drag.h"
#include "tests/app/window/window_fixture.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/keymap/keymap.h"
#include "zoda/window/window.h"
#include "zoda_test/app.h"

namespace window_test {
namespace {

using window::MainWindow;

// Every test starts with the key file written, the core window opened, its view mounted under the
// root and the root box focused. A test then presses a chord through the framework's own dispatch
// and judges the effect on core_window, which it shares with the view.
class RootKeysTest : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    // Covers the forms a binding can take: a text with its argument after the colon, an object
    // with args, a command that does not exist, a send: text, and app.hide written both ways. The
    // file has to exist before open() below, because SetUp never reloads the configuration.
    write("keys.json", R"({
      "global": {"ctrl-k": "layout.switch:terminals",
                 "ctrl-j": {"command": "layout.switch", "args": {"name": "terminals"}},
                 "ctrl-u": {"command": "no.such.command"},
                 "ctrl-y": "send:typed",
                 "ctrl-h": {"command": "app.hide"},
                 "ctrl-g": "app.hide",
                 "ctrl-shift-c": "terminal.copy"},
      "layout:terminals": {"ctrl-l": "layout.switch:main"}
    })");
    core_window = open(false);
    // Under the root the application gives the view, whose own keys come before the key file's.
    handle = t.open_window<window::MainRoot>([&](zoda::Window& window, zoda::App& app) {
      zoda::Entity<MainWindow> view = app.new_entity<MainWindow>([&](MainWindow::Context& cx) {
        MainWindow made{nullptr, cx.app().focus_handle()};
        // The view gets the same core window the test keeps, so a layout switched by a chord can
        // be read directly from core_window.
        made.attach(core_window, window, cx);
        return made;
      });
      return window::main_root(std::move(view), window, app);
    });
    // Counts by the action's name prefix instead of taking the keymap's size, so the number stays
    // the root's own share even if other bindings are already installed.
    kit_bindings = t.update([](zoda::App& app) {
      size_t root_own = 0;
      for (const zoda::KeyBinding& binding : app.keymap()->borrow()->bindings())
        root_own += binding.action().name().starts_with("shell_root::");
      return root_own;
    });
    // The root box holds the keyboard, as when no terminal is focused.
    t.update([&](zoda::App& app) {
      (void)app.update_window(*handle, [](zoda::AnyView root, zoda::Window& w, zoda::App& inner) {
        window::main_view(root, inner)->read(inner).focus_handle.focus(w, inner);
      });
    });
    draw();
  }
  void TearDown() override {
    // The test's reference is dropped before the base fixture is taken down, the reverse of the
    // order in SetUp.
    core_window.reset();
    WindowFixture::TearDown();
  }

  // A frame that draws the view anew, as after the redraw the faked drawing port does not pass on.
  void draw() {
    t.update([&](zoda::App& app) {
      (void)app.update_window(*handle, [](zoda::AnyView root, zoda::Window& w, zoda::App& inner) {
        inner.notify(window::main_view(root, inner)->entity_id());
        w.draw(inner).clear(inner);
      });
    });
    t.run_until_parked();
  }
  // Presses the chord, lets what it started finish, and draws the next frame.
  void press(std::string_view chord) {
    auto keystroke = zoda::Keystroke::parse(chord);
    // A fatal assertion leaves only this helper, not the calling test: after a chord that does not
    // parse, the test goes on and looks at unchanged state.
    ASSERT_TRUE(keystroke) << chord;
    t.update([&](zoda::App& app) {
      (void)app.update_window(*handle, [&](zoda::AnyView, zoda::Window& w, zoda::App& inner) {
        (void)w.dispatch_event(zoda::KeyDownEvent{*keystroke, false, false}, inner);
      });
    });
    // Work waits in two queues, the test app's and the fixture's executor. Both are run before the
    // draw, so that the new frame shows what the command changed.
    t.run_until_parked();
    executor->pump();
    draw();
  }
  size_t framework_bindings() {
    return t.update([](zoda::App& app) { return app.keymap()->borrow()->bindings().size(); });
  }

  // Declared before the window members and therefore destroyed after them.
  zoda_test::TestApp t;
  std::shared_ptr<window::AppWindow> core_window;
  // Empty until SetUp has opened the window; draw and press dereference it unchecked, so neither
  // may run earlier.
  std::optional<window::MainWindowHandle> handle;
  size_t kit_bindings = 0;  // the root's own, there before the key file's
};

TEST_F(RootKeysTest, TheKeyFileReachesTheFrameworkKeymapOnce) {
  ASSERT_EQ(core_window->layout_name, "main");
  const size_t installed = framework_bindings();
  EXPECT_GT(kit_bindings, 0u);
  // An exact sum, so a binding that was lost shows here as well as one installed twice.
  EXPECT_EQ(installed, kit_bindings + core_window->keymap->keymap.bindings.size())
      << "the root's own, the key file's bindings and the fixed ones";
  draw();
  EXPECT_EQ(framework_bindings(), installed) << "an unchanged key file is not installed again";
}

TEST_F(RootKeysTest, WithNothingFocusedTheRootTakesTheKeyboard) {
  // As after the focused pane closed, or at a start with no space: the next frame gives the
  // keyboard to the root box, so the window's bindings still run.
  t.update([&](zoda::App& app) {
    (void)app.update_window(*handle, [](zoda::AnyView, zoda::Window& w, zoda::App&) { w.blur(); });
  });
  // This frame must come between the blur and the chord: press draws only after it has dispatched,
  // so the key would otherwise meet a window without focus.
  draw();
  press("ctrl-k");
  EXPECT_EQ(core_window->layout_name, "terminals");
}

TEST_F(RootKeysTest, AChangedKeyFileReplacesTheBindings) {
  write("keys.json", R"({"global": {"ctrl-e": "layout.switch:terminals"}})");
  // A stamp of its own, however fast the file was rewritten.
  std::filesystem::last_write_time(path("keys.json"), std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
  core_window->reload_config();
  draw();
  // The old chord goes first, while the layout is still main; after ctrl-e a surviving ctrl-k
  // would switch to the layout already shown and go unnoticed.
  press("ctrl-k");
  EXPECT_EQ(core_window->layout_name, "main") << "no longer bound";
  press("ctrl-e");
  EXPECT_EQ(core_window->layout_name, "terminals");
}

TEST_F(RootKeysTest, AChordRunsItsCommandAndALayoutsSectionAppliesOnlyThere) {
  // The presses build on each other: main stays main, then terminals, main and terminals again.
  // The same ctrl-l does nothing here and switches two presses later, with only the shown layout
  // changed.
  press("ctrl-l");
  EXPECT_EQ(core_window->layout_name, "main") << "bound in the terminals layout only";
  press("ctrl-k");
  EXPECT_EQ(core_window->layout_name, "terminals") << "a command text with its shorthand argument";
  press("ctrl-l");
  EXPECT_EQ(core_window->layout_name, "main") << "the layout's own binding, through the root's key context";
  press("ctrl-j");
  EXPECT_EQ(core_window->layout_name, "terminals") << "an object binding with its arguments";
}

TEST_F(RootKeysTest, ABindingThatCannotRunSaysSoAndTerminalTextStaysWithTheTerminal) {
  const size_t before = core_window->overlays.size();
  press("ctrl-y");
  EXPECT_EQ(core_window->overlays.size(), before) << "send: texts are the focused terminal's, not commands";
  press("ctrl-u");
  // Fatal, because back() below needs at least one overlay. The count is relative to the one taken
  // at the start, so overlays already open do not matter.
  ASSERT_EQ(core_window->overlays.size(), before + 1);
  const window::Overlay& toast = core_window->overlays.back();
  EXPECT_EQ(toast.kind, window::OverlayKind::Toast);
  // The overlay itself holds only a key; the title is among the props of the copy stored under
  // that key, and at() throws if that copy was not made.
  const Value* title = core_window->copies.at(toast.copy_key).instance.props.find("title");
  ASSERT_TRUE(title);
  EXPECT_EQ(*title, Value("Key binding failed"));
}

TEST_F(RootKeysTest, MenuCommandsRunAsTheApplicationsMenuActions) {
  int hidden = 0;
  // Both spellings have to arrive as the same action type. Counting in a handler shows that each
  // press runs it exactly once.
  t.update([&](zoda::App& app) { app.on_action<keys::menu::Hide>([&](const keys::menu::Hide&, zoda::App&) { ++hidden; }); });
  press("ctrl-h");
  EXPECT_EQ(hidden, 1) << "an object binding naming a menu command";
  press("ctrl-g");
  EXPECT_EQ(hidden, 2) << "a command text naming one";
}

TEST_F(RootKeysTest, TheCopyKeyCopiesAndClearsTheSelectionOrGoesOnToTheProgram) {
  core_window->model.add_space("sp1", "one", "/w", model::Tab::with_terminal("tb1", "", "p1", "t/1"));
  core_window->model.active = "sp1";
  core_window->facts["t/1"] = Value::object();
  // Creates the view for p1 that the next line looks up; at() would throw without it.
  core_window->sync();
  auto* view = dynamic_cast<FakeView*>(core_window->terms.at("p1").view.get());
  ASSERT_TRUE(view);
  // Makes the pane's view the keyboard's holder in the faked port, so the copy command finds a
  // terminal to act on.
  ui->holder = view->own_focus();
  view->selection = "selected text";
  const int redraws = ui->redraws;
  press("ctrl-shift-c");
  EXPECT_EQ(view->copied, std::vector<std::string>{"selected text"});
  EXPECT_FALSE(view->selection) << "a copy clears the selection";
  EXPECT_GT(ui->redraws, redraws) << "and the pane shows it cleared";
  bool went_on = false;
  // Dispatched by hand because press throws the result away, and whether the key propagates is the
  // point here. The first press has already emptied the selection.
  t.update([&](zoda::App& app) {
    (void)app.update_window(*handle, [&](zoda::AnyView, zoda::Window& w, zoda::App& inner) {
      auto stroke = zoda::Keystroke::parse("ctrl-shift-c");
      const auto dispatched = w.dispatch_event(zoda::KeyDownEvent{*stroke, false, false}, inner);
      went_on = dispatched.propagate;
    });
  });
  EXPECT_EQ(view->copied.size(), 1u);
  EXPECT_TRUE(went_on) << "with nothing selected the key reaches the program";
}

TEST_F(RootKeysTest, EscapeEndsAPaneDrag) {
  core_window->pane_drag_state = window::PaneDrag{"p1", "tab", std::nullopt, {}};
  // An ordinary key first, to show that it is escape that ends the drag and not just any key
  // press.
  press("x");
  EXPECT_TRUE(core_window->pane_drag_state) << "other keys pass";
  press("escape");
  EXPECT_FALSE(core_window->pane_drag_state) << "the drag is cancelled";
}

TEST(KeyBindingText, AKeystrokeReadsBackAsItself) {
  // The hard spellings are a minus as the key itself, a key with the character it types, modifiers
  // alone and a capital letter. Parsed keystrokes are compared, not texts, so another spelling of
  // the same keystroke passes.
  for (std::string_view text : {"ctrl-shift-t", "ctrl--", "-", "alt-a->å", "cmd-shift-]", "shift", "ctrl-shift",
                                "alt-ctrl", "fn-f1", "A", "secondary-enter", "ctrl-alt-shift-cmd-fn-x"}) {
    auto parsed = keys::Keystroke::parse(text);
    ASSERT_TRUE(parsed) << text;
    auto again = keys::Keystroke::parse(keys::keystroke_text(*parsed));
    ASSERT_TRUE(again) << keys::keystroke_text(*parsed);
    EXPECT_EQ(*again, *parsed) << text << " written as " << keys::keystroke_text(*parsed);
  }
}

TEST(KeyBindingText, ABindingKeepsItsKeystrokesActionAndContext) {
  // Uses and, not, equality, or and nesting together. The framework's parser reads the same text
  // further down, and the converted predicate must equal its result, grouping included.
  auto predicate = keys::Predicate::parse("Mirvo && !(layout == main) || Terminal > Find");
  ASSERT_TRUE(predicate) << predicate.error();
  // The space separates two keystrokes pressed in sequence, so the converted binding must hold
  // two, in this order.
  auto binding = keys::KeyBinding::load("ctrl-a b", keys::ShellAction{"tab.new"}, *predicate);
  ASSERT_TRUE(binding);
  const zoda::KeyBinding framework = keys::framework_binding(*binding);
  ASSERT_EQ(framework.keystrokes().size(), 2u);
  EXPECT_EQ(framework.keystrokes()[0], *zoda::Keystroke::parse("ctrl-a"));
  EXPECT_EQ(framework.keystrokes()[1], *zoda::Keystroke::parse("b"));
  ASSERT_TRUE(framework.action().downcast<rizi_vivuz::action::ShellAction>());
  EXPECT_EQ(framework.action().downcast<rizi_vivuz::action::ShellAction>()->action, "tab.new");
  ASSERT_TRUE(framework.predicate());
  EXPECT_EQ(*framework.predicate(), *zoda::KeyBindingContextPredicate::parse("Mirvo && !(layout == main) || Terminal > Find"));

  keys::CommandBinding object{parse_json(R"({"command": "pane.split", "args": {"direction": "down"}})")};
  // The null predicate must stay absent after the conversion, and the command's arguments must
  // survive whole inside the action.
  const zoda::KeyBinding bound = keys::framework_binding(*keys::KeyBinding::load("ctrl-d", object, nullptr));
  ASSERT_TRUE(bound.action().downcast<keys::CommandBindingAction>());
  EXPECT_EQ(bound.action().downcast<keys::CommandBindingAction>()->binding, object);
  EXPECT_FALSE(bound.predicate());
  // A menu command becomes an action type of its own instead of a command text, which lets the
  // application's handlers for that type receive it.
  EXPECT_TRUE(keys::framework_binding(*keys::KeyBinding::load("ctrl-q", keys::MenuAction::Quit, nullptr))
                  .action()
                  .downcast<keys::menu::Quit>());
  // An empty binding turns into the framework's own NoAction and still occupies its chord in the
  // keymap.
  EXPECT_TRUE(keys::framework_binding(*keys::KeyBinding::load("ctrl-w", keys::NoAction{}, nullptr))
                  .action()
                  .downcast<zoda::NoAction>());
}

}  // namespace
}  // namespace window_test
