// The branches of command dispatch, split by area: each area's file answers the handler of a
// catalogue name it carries out.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "src/window/window.h"
#include "support/json.h"

namespace mirvo_app::window {

// One dispatched command as its handler sees it.
struct CommandCall {
  std::string_view name;
  const support::json::Value& args;  // an object
  bool by_person = false;
  std::optional<std::string> noted_tab;  // the tab that was active when the command began
};

using CommandHandler = void (*)(AppWindow& w, const CommandCall& call);

// One branch of dispatch: a catalogue name and its handler.
struct CommandEntry {
  std::string_view name;
  CommandHandler handler;
};
// The handler of the entry with that name; null when none has it.
CommandHandler find_handler(std::span<const CommandEntry> entries, std::string_view name);

// Spaces, tabs, panes, terminals and agents.
CommandHandler structure_handler(std::string_view name);
// Layouts, mods, overlays, the application and the window.
CommandHandler app_handler(std::string_view name);

}  // namespace mirvo_app::window
