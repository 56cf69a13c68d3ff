// What the window's command files share: the state of one command in flight, argument readers
// and the small rules some commands apply. Not for use outside src/window.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "src/commands/commands.h"
#include "src/layout/node.h"
#include "src/window/window.h"
#include "support/json.h"

namespace mirvo_app::window {

// One command between its dispatch and its reply. A command that waits for a core marks itself
// deferred; its reply may still arrive before dispatch returns (a refusal found at once).
struct AppWindow::CommandFlight {
  CommandDone done;
  bool deferred = false;
  bool dispatched = false;
  std::optional<support::json::Value> early;
};

// A command name and its arguments after the current name, the colon shorthand and the
// catalogue's validation: the catalogue's command, or the refusal; neither for a name the
// catalogue does not have (it may be a mod's).
struct Resolved {
  std::string name;
  const commands::Command* command = nullptr;
  support::json::Value args;
  std::optional<std::string> error;
};
Resolved resolve_command(std::string_view name, support::json::Value args);

// {"ok": true} and {"error": text}.
support::json::Value ok_reply();
support::json::Value error_reply(std::string_view message);

// A value as messages quote it: in double quotes with escapes. An optional one reads
// Some("value"), or None when there is none.
std::string quote_value(std::string_view text);
std::string quoted_option(const std::string* text);

// An index argument: a non-negative whole JSON number (1 = first); none for anything else.
std::optional<uint64_t> index_arg(const support::json::Value& args, std::string_view name);
// A flag argument: true or false.
std::optional<bool> flag_arg(const support::json::Value& args, std::string_view name);

// A mod's default overlay request: the `overlay` object of its mod.json, else an empty object.
support::json::Value mod_overlay(const std::string& folder);
// A layout's theme choice after picking `name`: it takes the light or the dark side by its own
// lightness, as `is_light` tells.
layout::ThemeChoice with_theme(const std::optional<layout::ThemeChoice>& current, std::string_view name,
                               bool (*is_light)(std::string_view));
layout::ThemeChoice with_theme(const std::optional<layout::ThemeChoice>& current, std::string_view name);

// Theme and mod names are single file names of letters, digits, "-" and "_".
bool valid_file_stem(std::string_view name);

}  // namespace mirvo_app::window
