// The application's menu bar as plain values: menus of action items, separators, submenus and
// menus the system fills. `App::set_menus` hands them to the platform, which shows them and
// keeps their owned form. X11 has no global menu bar: the Linux platform shows them as a window
// menu, and the system "services" menu has no counterpart there (it is kept and not shown).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "zoda/keymap/action.h"
#include "zoda/platform/keystroke.h"

namespace zoda::keymap {
class Keymap;
}

namespace zoda::platform::app_menu {

// The system's own editing commands an item may stand for; the first four are done by the
// platform instead of dispatching the item's action.
enum class OsAction : uint8_t { Cut, Copy, Paste, SelectAll, Undo, Redo };

enum class SystemMenuType : uint8_t { Services };

struct OsMenu {
  std::string name;
  SystemMenuType menu_type = SystemMenuType::Services;
};

struct MenuItem;

struct Menu {
  std::string name;
  std::vector<MenuItem> items;
  bool disabled = false;
};

struct MenuItem {
  struct Separator {};
  struct Submenu {
    Menu menu;
  };
  struct SystemMenu {
    OsMenu menu;
  };
  struct ActionItem {
    std::string name;
    BoxedAction action;
    std::optional<OsAction> os_action;
    bool checked = false;
    bool disabled = false;

    ActionItem(std::string name_, BoxedAction action_, std::optional<OsAction> os_action_ = std::nullopt,
               bool checked_ = false, bool disabled_ = false)
        : name(std::move(name_)), action(std::move(action_)), os_action(os_action_), checked(checked_),
          disabled(disabled_) {}
    // A copy clones the action.
    ActionItem(const ActionItem& other);
    ActionItem& operator=(const ActionItem& other);
    ActionItem(ActionItem&&) noexcept = default;
    ActionItem& operator=(ActionItem&&) noexcept = default;
  };

  std::variant<Separator, Submenu, SystemMenu, ActionItem> kind;

  static MenuItem separator() { return {Separator{}}; }
  static MenuItem submenu(Menu menu) { return {Submenu{std::move(menu)}}; }
  static MenuItem os_submenu(std::string name, SystemMenuType type) { return {SystemMenu{{std::move(name), type}}}; }
  template <class A>
  static MenuItem action(std::string name, A action, std::optional<OsAction> os_action = std::nullopt) {
    return {ActionItem(std::move(name), std::make_unique<A>(std::move(action)), os_action)};
  }
};

// What the platform keeps. Menus own their titles and actions already, so the owned forms are
// the same types, taken over whole; a copy clones the actions and submenus deeply.
using OwnedMenu = Menu;
using OwnedMenuItem = MenuItem;
using OwnedOsMenu = OsMenu;

inline OwnedMenu owned(Menu menu) { return menu; }

// The key equivalent a menu shows for an action: of the action's bindings, the first whose
// predicate is absent or holds in the default context, else the first; shown only when it is a
// single keystroke.
std::optional<Keystroke> menu_key_equivalent(const keymap::Keymap& keymap, const Action& action);

// How a menu writes a key equivalent beside its item, with Linux's names: "Ctrl+Shift+Q",
// "Super+K" (the `platform` flag is the Super key), "Alt+F4", "Ctrl+PageDown". There is no Fn key
// to show.
std::string menu_key_label(const Keystroke& keystroke);

}  // namespace zoda::platform::app_menu

namespace zoda {
using platform::app_menu::Menu;
using platform::app_menu::MenuItem;
using platform::app_menu::OsAction;
using platform::app_menu::OsMenu;
using platform::app_menu::OwnedMenu;
using platform::app_menu::OwnedMenuItem;
using platform::app_menu::SystemMenuType;
}  // namespace zoda
