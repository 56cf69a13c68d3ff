// The menus a platform without a menu bar keeps for the application's own menu: key labels,
// item indexes that stay valid, and choosing, validating and opening through them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zoda/keymap/binding.h"
#include "zoda/keymap/keymap.h"
#include "zoda/platform/menu_bar.h"

namespace zoda_menu_bar_test {

// Builds one small File menu and a keymap, feeds them to a MenuBar, and checks what comes back.
// The index carried by a shown or dock item is the link between the halves: the tests read it from
// the bar, then pass it to perform or validate, which find the action again. Each test makes its
// own bar, so nothing carries over from one to the next.
ZODA_UNIT_ACTION(Quit, "menu_bar_test::Quit");
ZODA_UNIT_ACTION(Save, "menu_bar_test::Save");
ZODA_UNIT_ACTION(Find, "menu_bar_test::Find");
ZODA_UNIT_ACTION(Copy, "menu_bar_test::Copy");

using zoda::KeyBinding;
using zoda::Menu;
using zoda::MenuItem;
using zoda::platform::menu_bar::MenuBar;
using zoda::platform::menu_bar::ShownItem;

// The tests reach items by position: Save 0, separator 1, Edit 2, Quit 3, and inside Edit, Copy 0
// and Find 1. Inserting an item shifts those after it and breaks the lookups.
std::vector<Menu> file_menus() {
  Menu file{"File", {}};
  file.items.push_back(MenuItem::action("Save", Save{}));
  file.items.push_back(MenuItem::separator());
  Menu edit{"Edit", {}};
  edit.items.push_back(MenuItem::action("Copy", Copy{}, zoda::OsAction::Copy));
  edit.items.push_back(MenuItem::action("Find", Find{}));
  // Edit must be complete by here, since its contents move into the File menu.
  file.items.push_back(MenuItem::submenu(std::move(edit)));
  file.items.push_back(MenuItem::action("Quit", Quit{}));
  std::vector<Menu> menus;
  menus.push_back(std::move(file));
  return menus;
}

// Quit is bound twice so that taking simply the first binding would give the wrong label.
zoda::keymap::Keymap test_keymap() {
  zoda::keymap::Keymap keymap;
  std::vector<KeyBinding> bindings;
  bindings.push_back(KeyBinding::make("ctrl-k ctrl-s", Save{}));         // two keystrokes: no label
  bindings.push_back(KeyBinding::make("ctrl-q", Quit{}, "Terminal"));    // the default context has no Terminal
  bindings.push_back(KeyBinding::make("ctrl-shift-w", Quit{}));          // so this one shows
  bindings.push_back(KeyBinding::make("ctrl-shift-c", Copy{}));
  bindings.push_back(KeyBinding::make("ctrl-f", Find{}, "Terminal"));    // none holds: the first
  keymap.add_bindings(std::move(bindings));
  return keymap;
}

TEST(MenuBar, ItemsShowTheLabelOfTheirChosenBinding) {
  MenuBar bar;
  // Before any menus are set the answer is nullopt, not an empty list.
  EXPECT_EQ(bar.menus(), std::nullopt);
  bar.set_menus(file_menus(), test_keymap());
  ASSERT_EQ(bar.shown().size(), 1u);
  const std::vector<ShownItem>& items = bar.shown()[0].items;
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].name, "Save");
  EXPECT_EQ(items[0].key_label, std::nullopt);
  EXPECT_EQ(items[1].kind, ShownItem::Kind::Separator);
  ASSERT_EQ(items[2].kind, ShownItem::Kind::Submenu);
  EXPECT_EQ(items[2].children[0].key_label, "Ctrl+Shift+C");
  EXPECT_EQ(items[2].children[0].os_action, zoda::OsAction::Copy);
  EXPECT_EQ(items[2].children[1].key_label, "Ctrl+F");
  EXPECT_EQ(items[3].key_label, "Ctrl+Shift+W");
  EXPECT_EQ(bar.menus()->at(0).name, "File");
}

TEST(MenuBar, IndexesStayValidAcrossNewMenusAndTheDockMenu) {
  MenuBar bar;
  std::vector<std::string> chosen;
  bar.on_action([&](const zoda::Action& action) { chosen.emplace_back(action.name()); });
  bar.set_menus(file_menus(), test_keymap());
  // Copied out before the menus are replaced, to be performed afterwards.
  size_t first_quit = bar.shown()[0].items[3].index;
  bar.set_menus(file_menus(), test_keymap());
  size_t second_save = bar.shown()[0].items[0].index;
  // Greater, not merely different: numbering goes on from the earlier menus, so an old index
  // cannot come to name a new item.
  EXPECT_GT(second_save, first_quit);
  std::vector<MenuItem> dock;
  dock.push_back(MenuItem::action("Find", Find{}));
  bar.set_dock_menu(std::move(dock), test_keymap());
  EXPECT_GT(bar.dock_menu()[0].index, second_save);

  bar.perform(first_quit);
  bar.perform(second_save);
  bar.perform(bar.dock_menu()[0].index);
  bar.perform(999);  // names no action: nothing
  // The names must match in call order, and a fourth entry from 999 would fail here.
  EXPECT_EQ(chosen, (std::vector<std::string>{"menu_bar_test::Quit", "menu_bar_test::Save", "menu_bar_test::Find"}));
}

TEST(MenuBar, ValidationOpeningAndReplacedCallbacks) {
  MenuBar bar;
  bar.set_menus(file_menus(), test_keymap());
  size_t save = bar.shown()[0].items[0].index;
  EXPECT_FALSE(bar.validate(save));  // no callback: disabled
  bar.on_validate([](const zoda::Action& action) { return action.name() == "menu_bar_test::Save"; });
  EXPECT_TRUE(bar.validate(save));
  EXPECT_FALSE(bar.validate(bar.shown()[0].items[3].index));
  EXPECT_FALSE(bar.validate(999));

  int opened = 0;
  // With no callback stored this does nothing, so only the later call counts and opened ends at 1.
  bar.will_open();
  bar.on_will_open([&] { ++opened; });
  bar.will_open();
  EXPECT_EQ(opened, 1);

  // A callback stored while the old one runs replaces it.
  std::vector<int> calls;
  // The first perform records 1 and swaps the callback; the second reaches the replacement and
  // records 2.
  bar.on_action([&](const zoda::Action&) {
    calls.push_back(1);
    bar.on_action([&](const zoda::Action&) { calls.push_back(2); });
  });
  bar.perform(save);
  bar.perform(save);
  EXPECT_EQ(calls, (std::vector<int>{1, 2}));
}

}  // namespace zoda_menu_bar_test
