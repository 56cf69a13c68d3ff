// The key-binding vocabulary the key file is written in: keystrokes, key-context predicates,
// actions, bindings and the keymap they are installed into, as plain records that do exactly what
// reading, checking, installing and listing the person's bindings needs. The UI framework's
// parsers read the keystroke and predicate texts, so the key file and the framework agree on
// every text; matching typed keys is the framework's business.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "kit/shell/action/shell_action.h"
#include "support/json.h"
#include "zoda/keymap/action.h"

namespace zoda::keymap::binding {
class KeyBinding;
}

namespace mirvo_app::keys {

struct Modifiers {
  bool control = false;
  bool alt = false;
  bool shift = false;
  bool platform = false;  // cmd, super, win: the Super key
  bool function = false;
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

// One key press with the modifiers held: "ctrl-a", "cmd-shift-]", "alt-a->å"; on Linux
// "secondary" means Control.
struct Keystroke {
  std::string key;                      // lower case for letters and named keys
  std::optional<std::string> key_char;  // what the key types, from the "->" form
  Modifiers modifiers;
  friend bool operator==(const Keystroke&, const Keystroke&) = default;

  // The error is: Invalid keystroke "<text>". Expected a sequence of modifiers ...
  static std::expected<Keystroke, std::string> parse(std::string_view text);
};

// Where a binding applies: an expression over the key contexts of the focused element and its
// ancestors ("Terminal", "mod == files", "Editor && !Input", "Workspace > Pane").
struct Predicate {
  enum class Kind : uint8_t { Identifier, Equal, NotEqual, Child, Not, And, Or };
  Kind kind = Kind::Identifier;
  std::string key, value;                 // Identifier (key); Equal and NotEqual (key, value)
  std::unique_ptr<const Predicate> left;  // Child (parent), Not, And, Or
  std::unique_ptr<const Predicate> right;

  // The errors: "unexpected end", "expected a ')'", "unexpected character ''@''",
  // "operands of == must be identifiers", "operands of != must be identifiers", and for texts no
  // person writes, "longer than 1024 bytes" and "nested deeper than 32 levels" (parentheses and
  // negations), so that no file can exhaust the stack.
  static constexpr size_t max_length = 1024;
  static constexpr int max_depth = 32;
  static std::expected<std::shared_ptr<const Predicate>, std::string> parse(std::string_view text);
  friend bool operator==(const Predicate& a, const Predicate& b);
};

// A command text for the window and the focused terminal ("tab.new", "pane.split:right",
// "send:\u0017"); the terminal takes "terminal.copy" and "send:" texts, the window the rest.
struct ShellAction {
  std::string text;
  friend bool operator==(const ShellAction&, const ShellAction&) = default;
};
// Hides bindings of the same keystroke from enclosing contexts, so the key reaches the focused
// view itself (a terminal).
struct NoAction {
  friend bool operator==(NoAction, NoAction) { return true; }
};
// The application's menu actions.
enum class MenuAction : uint8_t { Quit, Hide, HideOthers, ShowAll, Settings };
// The menu action a command runs as: "app.quit", "app.hide", "app.hide_others",
// "app.show_all" and "app.settings" have one.
std::optional<MenuAction> menu_action(std::string_view command);

// An object binding of the key file: {"command": ..., "args": {...}}, kept as written so that
// argument values with colons stay literal; checked only when its key is pressed.
struct CommandBinding {
  support::json::Value object;

  // The current command name and its arguments, or why the binding cannot run.
  std::expected<std::pair<std::string, support::json::Value>, std::string> command() const;
  // Equal when the objects hold the same members with equal values, in any order.
  friend bool operator==(const CommandBinding&, const CommandBinding&) = default;

  // How the action registers itself: it cannot be built from JSON.
  static constexpr std::string_view documentation = "Kept separate from string actions so colon payloads always stay literal.";
  static std::expected<CommandBinding, std::string> build(const support::json::Value&);
};

// The object binding as the framework's action: registered with the framework's action registry
// before the application starts; it cannot be built from JSON.
struct CommandBindingAction final : zoda::action::ActionBase<CommandBindingAction> {
  static constexpr std::string_view action_name = "CommandBinding";
  static constexpr std::string_view documentation = CommandBinding::documentation;
  explicit CommandBindingAction(CommandBinding binding_) : binding(std::move(binding_)) {}
  CommandBinding binding;
  friend bool operator==(const CommandBindingAction&, const CommandBindingAction&) = default;
};

// The menu actions as the framework's actions.
namespace menu {
ZODA_UNIT_ACTION(Quit, "mirvo::Quit");
ZODA_UNIT_ACTION(Hide, "mirvo::Hide");
ZODA_UNIT_ACTION(HideOthers, "mirvo::HideOthers");
ZODA_UNIT_ACTION(ShowAll, "mirvo::ShowAll");
ZODA_UNIT_ACTION(Settings, "mirvo::Settings");
}  // namespace menu

using Action = std::variant<ShellAction, NoAction, MenuAction, CommandBinding>;
// "rizi_vivuz::ShellAction", "vav::NoAction", "mirvo::Quit", ..., "CommandBinding".
std::string_view action_name(const Action& action);

struct KeyBinding {
  std::vector<Keystroke> keystrokes;
  Action action;
  std::shared_ptr<const Predicate> predicate;  // none: everywhere

  // Keystrokes separated by white space; the error is that of the first keystroke that does
  // not parse.
  static std::expected<KeyBinding, std::string> load(std::string_view keystrokes, Action action,
                                                     std::shared_ptr<const Predicate> predicate);
  // The same for fixed texts of the program, with a context text; a parse error is fatal.
  static KeyBinding make(std::string_view keystrokes, Action action, std::optional<std::string_view> context);
};

// The keystroke as binding text that reads back as the same keystroke ("ctrl-shift-t", "ctrl--",
// "alt-a->å").
std::string keystroke_text(const Keystroke& keystroke);
// The framework's action for a binding's action.
zoda::BoxedAction framework_action(const Action& action);
// The binding as the framework's keymap holds it.
zoda::keymap::binding::KeyBinding framework_binding(const KeyBinding& binding);

// All bindings, in the order added: a later binding wins over an earlier one.
struct Keymap {
  std::vector<KeyBinding> bindings;
  uint64_t change_count = 0;

  void add_bindings(std::vector<KeyBinding> added);
  void clear();
};

// What installing needs of the application: its keymap, the kit's bindings as they were before
// the first install, and the window refreshes it asks for.
struct KeyApp {
  Keymap keymap;
  std::optional<std::vector<KeyBinding>> kit_keys;
  uint32_t refreshes = 0;  // window refreshes asked for

  void clear_key_bindings();
  void bind_keys(std::vector<KeyBinding> added);
};

}  // namespace mirvo_app::keys
