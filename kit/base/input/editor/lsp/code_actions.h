// The code editor's code-action menu: every installed provider is asked for the actions on the
// active selection, and their answers become one menu, each action tagged with its provider.
#pragma once

#include "kit/base/input/base/state_fwd.h"
#include "zoda/fwd.h"

namespace dedo_rive::input {

namespace code_actions {

// Always asks anew, also while the menu is open.
void on_action_toggle_code_actions(EditorState& state, zoda::Window& window, EditorContext& cx);

// Replaces the pending completion or code-action request (an open completion menu stays open).
// Providers that fail are skipped; an empty list closes and clears the menu; a list that arrives
// while the editor is not focused is dropped.
void handle_code_action_trigger(EditorState& state, zoda::Window& window, EditorContext& cx);

}  // namespace code_actions
}  // namespace dedo_rive::input
