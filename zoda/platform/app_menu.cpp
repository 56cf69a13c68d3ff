#include "zoda/platform/app_menu.h"

#include "zoda/keymap.h"

namespace zoda::platform::app_menu {

MenuItem::ActionItem::ActionItem(const ActionItem& other)
    : name(other.name),
      action(other.action->boxed_clone()),
      os_action(other.os_action),
      checked(other.checked),
      disabled(other.disabled) {}

MenuItem::ActionItem& MenuItem::ActionItem::operator=(const ActionItem& other) {
  if (this != &other) *this = ActionItem(other);
  return *this;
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
