// The application's menus as a platform without a global menu bar keeps them: the owned menus,
// each action item with the index of its action and the label of its key binding, for the
// application's own in-window menu to show; choosing and validating an item by that index; and
// the dock menu, kept but not shown.
//
// Indexes only grow: every `set_menus` and `set_dock_menu` appends the actions of its items, so an
// index handed out earlier names the same action for the life of the process.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "zoda/base/callback.h"
#include "zoda/platform/app_menu.h"

namespace zoda::platform::menu_bar {

using app_menu::Menu;
using app_menu::MenuItem;
using app_menu::OsAction;

// One entry as the in-window menu shows it.
struct ShownItem {
  enum class Kind : uint8_t { Action, Separator, Submenu, SystemMenu };
  Kind kind = Kind::Action;
  std::string name;
  size_t index = 0;                     // action items: what `perform` and `validate` take
  std::optional<std::string> key_label;  // action items with a single-keystroke binding: "Ctrl+Shift+Q"
  std::optional<OsAction> os_action;
  bool checked = false;
  bool disabled = false;
  std::vector<ShownItem> children;  // a submenu's items
  friend bool operator==(const ShownItem&, const ShownItem&) = default;
};

struct ShownMenu {
  std::string name;
  bool disabled = false;
  std::vector<ShownItem> items;
  friend bool operator==(const ShownMenu&, const ShownMenu&) = default;
};

class MenuBar {
 public:
  // Replaces the menus; key labels are chosen now, from `keymap`.
  void set_menus(std::vector<Menu> menus, const keymap::Keymap& keymap);
  // The menus last set, none before the first.
  std::optional<std::vector<app_menu::OwnedMenu>> menus() const;
  const std::vector<ShownMenu>& shown() const { return shown_; }

  void set_dock_menu(std::vector<MenuItem> items, const keymap::Keymap& keymap);
  const std::vector<ShownItem>& dock_menu() const { return dock_; }

  void on_action(Callback<void(const Action&)> callback) { action_ = std::move(callback); }
  void on_validate(Callback<bool(const Action&)> callback) { validate_ = std::move(callback); }
  void on_will_open(Callback<void()> callback) { will_open_ = std::move(callback); }

  // An item was chosen: its action goes to the action callback. An index that names no action, or
  // no callback, does nothing.
  void perform(size_t index);
  // Whether the item can run now; false without a callback or for an unknown index.
  bool validate(size_t index);
  // A menu is about to open.
  void will_open();

 private:
  ShownItem show(const MenuItem& item, const keymap::Keymap& keymap);

  std::vector<BoxedAction> actions_;
  std::optional<std::vector<Menu>> menus_;
  std::vector<ShownMenu> shown_;
  std::vector<ShownItem> dock_;
  Callback<void(const Action&)> action_;
  Callback<bool(const Action&)> validate_;
  Callback<void()> will_open_;
};

}  // namespace zoda::platform::menu_bar
