/*
 * Turns menu descriptions into plain entries that an in-window menu can draw, and routes a chosen
 * entry back to its action by number. Building an entry stores a clone of its action in actions_,
 * and the menus and the dock menu share that one list. Choosing and validating look the number up
 * there and call the stored callback.
 */
#include "zoda/platform/menu_bar.h"

#include <utility>
#include <variant>

namespace zoda::platform::menu_bar {

ShownItem MenuBar::show(const MenuItem& item, const keymap::Keymap& keymap) {
  ShownItem shown;
  if (std::holds_alternative<MenuItem::Separator>(item.kind)) {
    shown.kind = ShownItem::Kind::Separator;
  } else if (const auto* submenu = std::get_if<MenuItem::Submenu>(&item.kind)) {
    shown.kind = ShownItem::Kind::Submenu;
    shown.name = submenu->menu.name;
    shown.disabled = submenu->menu.disabled;
    // Children go through the same walk, so their actions are numbered in reading order along with
    // those around them.
    for (const MenuItem& child : submenu->menu.items) shown.children.push_back(show(child, keymap));
  } else if (const auto* system = std::get_if<MenuItem::SystemMenu>(&item.kind)) {
    // The system fills it elsewhere; here it is an empty submenu.
    shown.kind = ShownItem::Kind::SystemMenu;
    shown.name = system->menu.name;
  } else {
    const auto& action = std::get<MenuItem::ActionItem>(item.kind);
    shown.name = action.name;
    shown.os_action = action.os_action;
    shown.checked = action.checked;
    shown.disabled = action.disabled;
    if (std::optional<Keystroke> key = app_menu::menu_key_equivalent(keymap, *action.action))
      shown.key_label = app_menu::menu_key_label(*key);
    // The index is the list's size before the append: with five actions kept, this item gets 5.
    shown.index = actions_.size();
    actions_.push_back(action.action->boxed_clone());
  }
  return shown;
}

void MenuBar::set_menus(std::vector<Menu> menus, const keymap::Keymap& keymap) {
  std::vector<ShownMenu> shown;
  for (const Menu& menu : menus) {
    ShownMenu top{menu.name, menu.disabled, {}};
    for (const MenuItem& item : menu.items) top.items.push_back(show(item, keymap));
    shown.push_back(std::move(top));
  }
  // The old entries stay in place until the new ones are complete.
  shown_ = std::move(shown);
  // The move comes last because the loop above still reads the items.
  menus_ = std::move(menus);
}

std::optional<std::vector<app_menu::OwnedMenu>> MenuBar::menus() const { return menus_; }

void MenuBar::set_dock_menu(std::vector<MenuItem> items, const keymap::Keymap& keymap) {
  std::vector<ShownItem> shown;
  for (const MenuItem& item : items) shown.push_back(show(item, keymap));
  dock_ = std::move(shown);
}

// The callback is taken out while it runs and put back unless a newer one was stored meanwhile.
void MenuBar::perform(size_t index) {
  if (index >= actions_.size() || !action_) return;
  // The callback gets its own clone, so it may call set_menus, which grows actions_, while it
  // still uses the action.
  BoxedAction chosen = actions_[index]->boxed_clone();
  // While the callback runs action_ is empty, so a nested perform returns at the check above.
  Callback<void(const Action&)> taken = std::exchange(action_, nullptr);
  taken(*chosen);
  if (!action_) action_ = std::move(taken);
}

bool MenuBar::validate(size_t index) {
  if (index >= actions_.size() || !validate_) return false;
  BoxedAction asked = actions_[index]->boxed_clone();
  // Taken out as in perform; a nested validate therefore answers false.
  Callback<bool(const Action&)> taken = std::exchange(validate_, nullptr);
  bool enabled = taken(*asked);
  if (!validate_) validate_ = std::move(taken);
  return enabled;
}

void MenuBar::will_open() {
  if (!will_open_) return;
  Callback<void()> taken = std::exchange(will_open_, nullptr);
  taken();
  if (!will_open_) will_open_ = std::move(taken);
}

}  // namespace zoda::platform::menu_bar
