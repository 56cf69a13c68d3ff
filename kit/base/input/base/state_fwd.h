// Names of the text fields' state for headers that only pass it by reference: the three modes,
// the state template and the code editor's state with its update context.
#pragma once

namespace zoda::app::context {
template <class T>
class Context;
}

namespace dedo_rive::input {

struct InputMode;
struct TextareaMode;
struct EditorMode;
template <class M>
class InputBaseState;

using EditorState = InputBaseState<EditorMode>;
using EditorContext = zoda::app::context::Context<EditorState>;

}  // namespace dedo_rive::input
