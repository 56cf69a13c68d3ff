// The menu bar handed to the platform, its key equivalents, and the platform's menu events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_test_support.h"
#include "zoda/keymap/keymap.h"

namespace zoda_app_test {

// Checks the way of a menu bar from set_menus to the platform and the way of menu events back to
// the App. Menus become owned values, and their actions get key equivalents looked up in the
// keymap. In the other direction the platform asks whether a command is enabled, reports a choice
// or says that a menu opened. An action that arrives while an update holds the App waits until the
// update is over, and once the App is gone it does nothing.
ZODA_UNIT_ACTION(Quit, "test::Quit");
ZODA_UNIT_ACTION(Save, "test::Save");
ZODA_UNIT_ACTION(Copy, "test::Copy");

namespace {

using zoda::KeyBinding;
using zoda::Menu;
using zoda::MenuItem;
using zoda::OwnedMenu;
using zoda::OwnedMenuItem;

// The tests rely on this order of items: Save at 0, the separator at 1, Services at 2, the Edit
// submenu at 3 and Quit at 4.
Menu file_menu(const char* title) {
  Menu menu{title, {}};
  menu.items.push_back(MenuItem::action("Save", Save{}));
  menu.items.push_back(MenuItem::separator());
  menu.items.push_back(MenuItem::os_submenu("Services", zoda::SystemMenuType::Services));
  // The third value is the disabled flag, which has to survive the conversion to an OwnedMenu.
  Menu edit{"Edit", {}, true};
  // The OsAction makes this item differ from Save and Quit: choosing it is the platform's
  // business, not that of an App handler.
  edit.items.push_back(MenuItem::action("Copy", Copy{}, zoda::OsAction::Copy));
  menu.items.push_back(MenuItem::submenu(std::move(edit)));
  menu.items.push_back(MenuItem::action("Quit", Quit{}));
  return menu;
}

// Filled with push_back because an initializer list would copy its elements, while here the Menu
// is moved.
std::vector<Menu> menus_of(Menu menu) {
  std::vector<Menu> out;
  out.push_back(std::move(menu));
  return out;
}

TEST(AppMenus, ASecondMenuBarReplacesTheFirst) {
  TestApp t;
  t.update([](App& app) { app.set_menus(menus_of(file_menu("First"))); });
  t.update([](App& app) { app.set_menus(menus_of(file_menu("Second"))); });
  std::optional<std::vector<OwnedMenu>> menus = t.platform().get_menus();
  ASSERT_TRUE(menus);
  // One entry and not two: the second call replaces the bar and does not append to it.
  ASSERT_EQ(menus->size(), 1u);
  const OwnedMenu& menu = menus->front();
  EXPECT_EQ(menu.name, "Second");
  ASSERT_EQ(menu.items.size(), 5u);
  EXPECT_TRUE(std::holds_alternative<OwnedMenuItem::Separator>(menu.items[1].kind));
  EXPECT_EQ(std::get<OwnedMenuItem::SystemMenu>(menu.items[2].kind).menu.name, "Services");
  const OwnedMenu& edit = std::get<OwnedMenuItem::Submenu>(menu.items[3].kind).menu;
  EXPECT_TRUE(edit.disabled);
  EXPECT_EQ(std::get<OwnedMenuItem::ActionItem>(edit.items[0].kind).os_action, zoda::OsAction::Copy);
}

TEST(AppMenus, OwnedMenusCloneDeeply) {
  OwnedMenu original = zoda::platform::app_menu::owned(file_menu("File"));
  OwnedMenu copy = original;
  const auto& a = std::get<OwnedMenuItem::ActionItem>(
      std::get<OwnedMenuItem::Submenu>(original.items[3].kind).menu.items[0].kind);
  const auto& b = std::get<OwnedMenuItem::ActionItem>(std::get<OwnedMenuItem::Submenu>(copy.items[3].kind).menu.items[0].kind);
  // Different pointers show that the copy cloned the action object, and partial_eq shows that the
  // clone still equals the original.
  EXPECT_NE(a.action.get(), b.action.get());
  EXPECT_TRUE(a.action->partial_eq(*b.action));
  EXPECT_EQ(b.name, "Copy");
}

TEST(AppMenus, KeyEquivalentsComeFromTheKeymap) {
  TestApp t;
  t.update([](App& app) {
    app.bind_keys({
        KeyBinding::make("ctrl-k ctrl-s", Save{}),       // two keystrokes: shown as none
        KeyBinding::make("ctrl-q", Quit{}, "Terminal"),  // no match in the default context...
        KeyBinding::make("ctrl-w", Quit{}, "Pane && os == linux"),  // ...this one matches
        KeyBinding::make("ctrl-c", Copy{}, "Terminal"),  // nothing matches: the first
    });
    app.set_menus(menus_of(file_menu("File")));
  });
  const auto& shown = t.platform().menu_key_equivalents();
  // The entry exists but is empty, since a chord of two keystrokes cannot be shown as a single
  // equivalent.
  EXPECT_EQ(shown.at("Save"), std::nullopt);
  // ctrl-q was bound first, but its context does not match, so the matching ctrl-w wins over it.
  EXPECT_EQ(shown.at("Quit"), *zoda::Keystroke::parse("ctrl-w"));
  // The only binding of Copy does not match either. It is shown all the same, as a fallback.
  EXPECT_EQ(shown.at("Copy"), *zoda::Keystroke::parse("ctrl-c"));

  t.update([](App& app) {
    // The guard keeps the keymap mutably borrowed to the end of the scope. set_menus has to read
    // the keymap for its key equivalents, so it fails here and names the conflict.
    auto writing = app.keymap()->borrow_mut();
    EXPECT_FATAL(app.set_menus(menus_of(file_menu("File"))), "already mutably borrowed");
  });
}

TEST(AppMenus, KeyEquivalentLabelsUseLinuxNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"ctrl-shift-q", "Ctrl+Shift+Q"},  // the default table's chords
      {"cmd-k", "Super+K"},              // cmd, super and win are the Super key
      {"win-k", "Super+K"},
      {"secondary-c", "Ctrl+C"},         // secondary is Control
      {"alt-f4", "Alt+F4"},
      {"ctrl-pagedown", "Ctrl+PageDown"},
      {"ctrl-alt-shift-left", "Ctrl+Alt+Shift+Left"},
      {"ctrl-shift-=", "Ctrl+Shift+="},
      {"ctrl-shift-,", "Ctrl+Shift+,"},
      {"shift-f2", "Shift+F2"},
      {"escape", "Esc"},
      {"ctrl-shift-enter", "Ctrl+Shift+Enter"},
      {"ctrl-shift", "Ctrl+Shift"},  // a modifier alone
  };
  // The parse result is dereferenced unchecked, so a row must hold a valid keystroke. Streaming
  // the text names the row that failed.
  for (const auto& [text, label] : cases)
    EXPECT_EQ(zoda::platform::app_menu::menu_key_label(*zoda::Keystroke::parse(text)), label) << text;
}

TEST(AppMenus, OpeningAMenuClearsPendingKeystrokesInEveryWindow) {
  TestApp t;
  // Two windows, so that clearing the pending keys of just one would show.
  std::vector<WindowHandle<Root>> windows{open_root_window(t), open_root_window(t)};
  for (const auto& handle : windows)
    (void)t.update([&](App& app) {
      return app.update_window(handle, [](AnyView, Window& w, App&) {
        // Leaves ctrl-k waiting, as after the first half of a chord.
        w.set_pending_keystrokes({*zoda::Keystroke::parse("ctrl-k")});
      });
    });
  t.platform().simulate_menu_open();
  for (const auto& handle : windows)
    (void)t.update([&](App& app) {
      return app.update_window(handle, [](AnyView, Window& w, App&) { EXPECT_TRUE(w.pending_keystrokes().empty()); });
    });
}

TEST(AppMenus, ValidationAndChoiceGoThroughTheApp) {
  TestApp t;
  int quits = 0;
  t.update([&](App& app) {
    app.set_menus(menus_of(file_menu("File")));
    app.on_action<Quit>([&quits](const Quit&, App&) { ++quits; });
  });
  // Quit is enabled because a handler for it is registered on the App; no window is needed.
  EXPECT_TRUE(t.platform().simulate_validate_menu_command(Quit{}));
  EXPECT_FALSE(t.platform().simulate_validate_menu_command(Save{}));  // nobody handles it
  // The item is found by its title. No update is running, so the handler has run by the time the
  // call returns.
  EXPECT_TRUE(t.platform().simulate_menu_choice("Quit"));
  EXPECT_EQ(quits, 1);
  // The system's own copy command goes to the platform, not to the App.
  EXPECT_TRUE(t.platform().simulate_menu_choice("Copy"));
  EXPECT_EQ(t.platform().os_actions(), (std::vector<zoda::OsAction>{zoda::OsAction::Copy}));
  EXPECT_FALSE(t.platform().simulate_menu_choice("Missing"));
}

TEST(AppMenus, AMenuEventDuringAnUpdateRunsAfterIt) {
  TestApp t;
  int quits = 0;
  t.update([&](App& app) { app.on_action<Quit>([&quits](const Quit&, App&) { ++quits; }); });
  t.update([&](App&) {
    // The platform delivers menu events inside a nested wait of an update.
    t.platform().simulate_menu_action(Quit{});
    t.platform().simulate_menu_open();
    // A validation needs its answer at once and cannot be put off like the action above, so it
    // says false although Quit has a handler.
    EXPECT_FALSE(t.platform().simulate_validate_menu_command(Quit{}));  // no answer while borrowed
    EXPECT_EQ(quits, 0);
  });
  // The delayed menu events wait in the main queue, and draining it brings quits from 0 to 1.
  t.run_until_parked();
  EXPECT_EQ(quits, 1);
}

TEST(AppMenus, AMenuEventAfterTheAppIsGoneDoesNothing) {
  TestApp t;
  // The platform outlives the App here and still holds its callbacks, so these have to notice that
  // the App is gone.
  t.drop_app();
  t.platform().simulate_menu_action(Quit{});
  t.platform().simulate_menu_open();
  EXPECT_FALSE(t.platform().simulate_validate_menu_command(Quit{}));
}

}  // namespace
}  // namespace zoda_app_test
