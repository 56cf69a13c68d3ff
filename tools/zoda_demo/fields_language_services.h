// Small in-process language services for the demo's code editor (--language-services): the
// editor's own words as completions (after "."), the rest of a word as the inline suggestion,
// each word's count as its hover, a word's first occurrence as its definition, "Uppercase" as the
// code action of a selection, "#rrggbb" literals as document colours and the demo's keywords as
// semantic tokens. The menus' handler draws nothing; it prints each key it is offered,
//   {"menu_key": "input::MoveDown", "taken": true}
// and takes Up, Down, Enter and Escape.
#pragma once

#include <string>

#include "kit/base/input/base/state_fwd.h"

namespace zoda_demo::fields {

using PrintLine = void (*)(const std::string& line);

// The services installed on the editor, and the menus' handler printing with `print`.
void install_language_services(dedo_rive::input::EditorState& state, PrintLine print);

// The line of a menu that just opened with its items' labels,
//   {"menu": "completions", "items": ["greet", "greeter"]}
// or none when neither menu is open.
std::string open_menu_line(const dedo_rive::input::EditorState& state);

}  // namespace zoda_demo::fields
