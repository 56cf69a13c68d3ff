// Free helpers of the terminal operations (spaces, tabs, panes, starting terminals, changes,
// adoption and attention) that need no window, and what their files share.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/model/model.h"
#include "src/window/ports.h"
#include "support/json.h"

namespace mirvo_app::window {

// The machine a new space goes on when the command names none: the active space's for a person,
// this computer for the control socket. A "machine" string argument wins ("" is this computer).
std::optional<std::string> new_space_machine(const support::json::Value& args, bool by_person,
                                             const model::Model& model);
// The user's home folder, "/" when there is none.
std::string home();
// The program-table entry for what a terminal runs: its status report's app, else its words.
support::json::Value program_of(const support::json::Value* report, const support::json::Value* argv);
// The user's login shell: SHELL, else /bin/sh.
std::string shell();
// Why a terminal that ended right after its start failed to launch, from the core's record of
// it and its last output; none when it did not fail that way.
std::optional<std::string> launch_failure(const support::json::Value& info, std::string_view text);
// The display name of an agent program.
std::string agent_name(std::string_view program);
// Where `terminal.scroll` moves a view, from its arguments, or the error for the person.
std::expected<ScrollTarget, std::string> scroll_target(const support::json::Value& args);

// The grid a view attaches with while the core does not list its terminal's size.
inline constexpr GridSize unlisted_grid{120, 40};
// Why a terminal was not started although the core started it: the window cannot show it.
inline constexpr std::string_view terminal_screen_refused = "no memory for this terminal's screen";

// The machine of a terminal address: the text before its first "/"; none without one.
std::optional<std::string> address_machine(std::string_view address);
// An id as the labels of a terminal on `machine` hold it: without "<machine>/" in front.
std::string label_id(std::string_view id, const std::optional<std::string>& machine);
// A toast for the person: {"kind": "toast", "notification": {title, body, level}}.
support::json::Value toast_request(std::string title, support::json::Value body, std::string_view level);
// The text of a JSON member when it is a string.
const std::string* string_member(const support::json::Value* object, std::string_view key);

}  // namespace mirvo_app::window
