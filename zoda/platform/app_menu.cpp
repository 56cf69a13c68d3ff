/*
 * Gives menu items value semantics and works out the shortcut shown beside them.
 * `menu_key_equivalent` picks a keystroke from the keymap's bindings that are still enabled, and
 * `menu_key_label` turns such a keystroke into text.
 */
#include "zoda/platform/app_menu.h"

#include <array>
#include <string_view>
#include <utility>

#include "zoda/keymap/keymap.h"

namespace zoda::platform::app_menu {

// The action is cloned through its pointer, so the item copied from must still hold one; a
// moved-from item must not be copied.
MenuItem::ActionItem::ActionItem(const ActionItem& other)
    : name(other.name),
      action(other.action->boxed_clone()),
      os_action(other.os_action),
      checked(other.checked),
      disabled(other.disabled) {}

MenuItem::ActionItem& MenuItem::ActionItem::operator=(const ActionItem& other) {
  // The copy is finished before the move assignment touches this item, so an exception while
  // cloning leaves it unchanged.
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
      // Answering false ends the walk, so the earliest match in keymap order wins.
      return false;
    }
    return true;
  });
  if (!chosen) chosen = first;
  // The size is checked after the choice: if the chosen binding is a two-keystroke sequence,
  // nothing is shown, even when another binding has a single keystroke.
  if (!chosen || chosen->keystrokes().size() != 1) return std::nullopt;
  return chosen->keystrokes().front();
}

std::string menu_key_label(const Keystroke& keystroke) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 18> named = {{
      {"enter", "Enter"},         {"tab", "Tab"},     {"backspace", "Backspace"}, {"escape", "Esc"},
      {"delete", "Delete"},       {"insert", "Insert"}, {"home", "Home"},         {"end", "End"},
      {"pageup", "PageUp"},       {"pagedown", "PageDown"}, {"left", "Left"},     {"right", "Right"},
      {"up", "Up"},               {"down", "Down"},   {"space", "Space"},         {"control", "Ctrl"},
      {"platform", "Super"},      {"function", "Fn"},
  }};
  const Modifiers& m = keystroke.modifiers;
  std::string label;
  if (m.control) label += "Ctrl+";
  if (m.alt) label += "Alt+";
  if (m.shift) label += "Shift+";
  if (m.platform) label += "Super+";
  const std::string& key = keystroke.key;
  for (const auto& [name, shown] : named) {
    if (key == name) return label.append(shown);
  }
  // The length test keeps the plain letter "f" out, leaving it to the letter case below; "f12"
  // becomes "F" plus "12".
  if (key.size() >= 2 && key[0] == 'f' && key.find_first_not_of("0123456789", 1) == std::string::npos)
    return label.append("F").append(key, 1);
  if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z') return label += static_cast<char>(key[0] - 'a' + 'A');
  if (key == "shift" || key == "alt") return label.append(key == "shift" ? "Shift" : "Alt");
  // Other keys, such as "/" or non-ASCII letters, appear as they are.
  return label.append(key);
}

}  // namespace zoda::platform::app_menu
