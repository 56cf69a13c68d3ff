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

// Bounds of argument values, in bytes: long texts ("task", "message"), "folder", any other text
// (names, ids, words), one item of "argv" (the system's limit for one program argument) and all
// of "argv".
inline constexpr size_t max_long_text_bytes = size_t(256) << 10;
inline constexpr size_t max_folder_bytes = 4096;
inline constexpr size_t max_text_bytes = 1024;
inline constexpr size_t max_argv_item_bytes = (size_t(128) << 10) - 1;
inline constexpr size_t max_argv_bytes = size_t(1) << 20;

// Null, or an object of known argument names whose values fit their kind: "argv" an array of
// strings, every other argument except the ones commands check themselves (indexes, flags,
// numbers, the words of a fixed list) or take whole ("props", "layout") a string; texts without NUL bytes and within their bound. Null
// stands for an absent argument. Otherwise the error text, beginning with the command name.
std::optional<std::string> validate_args(const Command& command, const support::json::Value& args);

// The arguments that "name:value" stands for: {"index": n} when the value is an unsigned decimal
// and the command takes an index, else {first argument: value}; nothing for a command without
// arguments.
std::optional<support::json::Value> shorthand(const Command& command, std::string_view value);

}  // namespace mirvo_app::commands
