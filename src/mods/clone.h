// Two operations the window runs on mods: cloning one under a new name (shipped mods are written
// again at every start, so a person who wants to change one clones it first), and the final
// clean-up, which gives every live copy one last close while a mod's "terminal.kill" reaches the
// core directly.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "support/error.h"
#include "support/json.h"

namespace mirvo_app::mods {

// Copies <home>/mods/<from> to <home>/mods/<to> (which must not exist yet), rewriting in its text
// files what refers to the mod's own folder and name, and records the origin as "cloned_from" in
// the copy's mod.json. The error is shown to whoever asked; a failed clone leaves no new folder.
std::expected<void, std::string> clone_mod(const std::string& home, std::string_view from, std::string_view to);

namespace clone_mod_at {
// Copies the entries of `source` into `target` (which exists): folders as folders, links as
// links, files with their permission bits, text files (UTF-8) rewritten for the new name. The
// first failure ends it.
std::expected<void, std::string> copy(const std::string& source, const std::string& target, std::string_view from,
                                      std::string_view to);
}  // namespace clone_mod_at

// A clone's text: "mods/<from>/", "\"mods/<from>\"", "'mods/<from>'" and the twelve forms of a
// "mod" key with the mod's name ("mod: \"<from>\"", "'mod':'<from>'", ...) name the clone instead,
// replaced one pattern after another over the whole text.
std::string clone_rewrite(std::string text, std::string_view from, std::string_view to);

// A mod's name: one or more ASCII letters, digits, `-` or `_`.
bool valid_mod_name(std::string_view name);

// The core as the final clean-up reaches it: one call, blocking up to the time-out.
using CoreCall = std::function<std::expected<support::json::Value, support::Error>(
    std::string_view method, support::json::Value params, int64_t timeout_ms)>;

// What a mod's "terminal.kill" uses while the final clean-up runs: the core, and the deadline
// every copy shares (monotonic milliseconds of the window's clock).
struct FinalKills {
  CoreCall core;
  int64_t deadline_ms = 0;
};
// The UI thread's slot: set only while final_cleanup runs.
const FinalKills* final_kills();

// Runs `close_each` once with the deadline while the slot holds the core and the deadline, and
// empties the slot again however `close_each` ends. A clean-up inside another is a programming
// error ("nested final cleanup").
void final_cleanup(CoreCall core, int64_t deadline_ms, const std::function<void(int64_t deadline_ms)>& close_each);

}  // namespace mirvo_app::mods
