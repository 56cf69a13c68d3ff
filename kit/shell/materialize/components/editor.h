// The code editor kind, `Editor`: the kit's input frame around the code editor of a retained
// `EditorState`. The text and its events live in the state; the node gives the frame its styles
// and children, and the editor's font is read from the state's options at every render.
#pragma once

#include "kit/shell/materialize/component.h"

namespace rizi_vivuz::materialize::components::editor {

inline constexpr std::string_view EDITOR_TARGET = "rizi_vivuz::materialize::components::editor";

zoda::AnyElement editor(const RenderContext& cx, NodeParts& parts);

}  // namespace rizi_vivuz::materialize::components::editor
