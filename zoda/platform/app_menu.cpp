#include "zoda/platform/app_menu.h"

#include "zoda/keymap.h"

namespace zoda::platform::app_menu {

OwnedMenuItem::ActionItem::ActionItem(const ActionItem& other)
    : name(other.name),
      action(other.action->boxed_clone()),
      os_action(other.os_action),
      checked(other.checked),
      disabled(other.disabled) {}

OwnedMenuItem::ActionItem& OwnedMenuItem::ActionItem::operator=(const ActionItem& other) {
  if (this != &other) *this = ActionItem(other);
  return *this;
}

OwnedOsMenu owned(OsMenu menu) { return {std::move(menu.name), menu.menu_type}; }

OwnedMenu owned(Menu menu) {
  OwnedMenu out{std::move(menu.name), {}, menu.disabled};
  out.items.reserve(menu.items.size());
  for (MenuItem& item : menu.items) out.items.push_back(owned(std::move(item)));
  return out;
}

OwnedMenuItem owned(MenuItem item) {
  return std::visit(
      [](auto& kind) -> OwnedMenuItem {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, MenuItem::Separator>) return {OwnedMenuItem::Separator{}};
        else if constexpr (std::is_same_v<K, MenuItem::Submenu>) return {OwnedMenuItem::Submenu{owned(std::move(kind.menu))}};
        else if constexpr (std::is_same_v<K, MenuItem::SystemMenu>) return {OwnedMenuItem::SystemMenu{owned(std::move(kind.menu))}};
        else
          return {OwnedMenuItem::ActionItem(std::move(kind.name), std::move(kind.action), kind.os_action, kind.checked,
                                            kind.disabled)};
      },
      item.kind);
}

std::optional<Keystroke> menu_key_equivalent(const keymap::Keymap& keymap, const Action& action) {
  const keymap::KeyBinding* first = nullptr;
  const keymap::KeyBinding* chosen = nullptr;
  const keymap::context::KeyContext& context = keymap::context::default_context();
  keymap.bindings_for_action(action, [&](const keymap::KeyBinding& binding) {
    if (!first) first = &binding;
    if (!binding.predicate() || binding.predicate()->eval(std::span(&context, 1))) {
      chosen = &binding;
      return false;
    }
    return true;
  });
  if (!chosen) chosen = first;
  if (!chosen || chosen->keystrokes().size() != 1) return std::nullopt;
  return chosen->keystrokes().front();
}

}  // namespace zoda::platform::app_menu
