// `ShellAction`: the one framework action that names an action by a string. Scripts bind chords
// to it and dispatch it, elements listen for it by name, and the application's key file binds its
// command texts through it. Registered with the framework under "rizi_vivuz::ShellAction", once
// for the whole process.
#pragma once

#include <string_view>

#include "zoda/base/shared_string.h"
#include "zoda/keymap/action.h"

namespace rizi_vivuz::action {

struct ShellAction final : zoda::action::ActionBase<ShellAction> {
  static constexpr std::string_view action_name = "rizi_vivuz::ShellAction";
  static constexpr std::string_view documentation =
      "An action named by a string: a command text of the key file, or a script's bound or dispatched action.";

  // Out of line, so that every user links the registration with it.
  explicit ShellAction(zoda::SharedString action);

  // The action's own name, as bound and dispatched; copies share it.
  zoda::SharedString action;

  friend bool operator==(const ShellAction& a, const ShellAction& b) { return a.action == b.action; }
};

}  // namespace rizi_vivuz::action
