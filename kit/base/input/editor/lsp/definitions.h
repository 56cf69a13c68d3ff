// The code editor's definitions and hovers: go to the definition at the caret, the definition
// link under the pointer while Ctrl is held (underlined, with a pointing hand, Ctrl-click
// follows it), and the hover popover's content for the word under the pointer.
#pragma once

#include <cstddef>
#include <optional>

#include "kit/base/input/base/state_fwd.h"
#include "zoda/fwd.h"

namespace zoda::platform::keystroke {
struct Modifiers;
}
namespace zoda::platform::input {
struct MouseDownEvent;
struct MouseMoveEvent;
}  // namespace zoda::platform::input
namespace zoda::window::hitbox {
struct Hitbox;
}

namespace dedo_rive::input::definitions {

// The pointer's modifier that looks definitions up and follows them: Ctrl here, where the desktop
// keeps Super for itself.
bool is_definition_modifier(const zoda::platform::keystroke::Modifiers& modifiers);

// `input::GoToDefinition`: asks for the definition at the caret and goes to the first one, unless
// the caret, the text or the focus changed meanwhile; the editor losing the focus cancels it.
void on_action_go_to_definition(EditorState& state, zoda::Window& window, EditorContext& cx);

// Looks up the definitions of the word at `offset`, unless it is the word already resolved.
void handle_hover_definition(EditorState& state, size_t offset, zoda::Window& window, EditorContext& cx);

// A Ctrl-press (without Alt) on the resolved link follows its first definition: true, the press
// is taken. Otherwise false, and the press is an ordinary one.
bool handle_click_hover_definition(EditorState& state, const zoda::platform::input::MouseDownEvent& event, size_t offset,
                                   zoda::Window& window, EditorContext& cx);

// Where the resolved link shows, from the last layout, inserted as a hitbox of this frame; none
// when no link is resolved or the editor has not been laid out.
std::optional<zoda::window::hitbox::Hitbox> hover_definition_hitbox(const EditorState& state, zoda::Window& window);

// The pointer over the editor at `offset`: Alt clears the link and the popover, Ctrl looks up the
// link, otherwise the popover's content is asked for (after a pause unless one is shown).
void handle_mouse_move(EditorState& state, size_t offset, const zoda::platform::input::MouseMoveEvent& event, zoda::Window& window,
                       EditorContext& cx);

}  // namespace dedo_rive::input::definitions
