// The command catalogue: every command that changes the window, with its named arguments and a
// one-line help. Keys, mods, the command line and the control socket all look commands up here.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "support/json.h"

namespace mirvo_app::commands {

struct Arg {
  std::string_view name;
  // Published in the listing; the window asks for or refuses missing ones, validate_args does not.
  bool required;
};

struct Command {
  std::string_view name;  // area.verb
  std::span<const Arg> args;
  std::string_view about;
};

// All 71 commands, in listing order.
std::span<const Command> catalogue();

// Exact, case-sensitive lookup; nullptr for a name that is not a command.
const Command* find(std::string_view name);

// [{"name": ..., "args": [{"name": ..., "required": ...}, ...], "about": ...}, ...]
support::json::Value listing();

// Null, or an object of known argument names whose target ids ("id", "pane", "space",
// "terminal") are strings or null. Otherwise the error text, beginning with the command name.
std::optional<std::string> validate_args(const Command& command, const support::json::Value& args);

// The arguments that "name:value" stands for: {"index": n} when the value is an unsigned decimal
// and the command takes an index, else {first argument: value}; nothing for a command without
// arguments.
std::optional<support::json::Value> shorthand(const Command& command, std::string_view value);

}  // namespace mirvo_app::commands
