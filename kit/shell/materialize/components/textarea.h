// The multi-line text kind, `Textarea`: the kit's input frame around the text area of a retained
// `TextareaState`, with the node's token renderer, click and hover handlers wired to its chips. The text
// and its events live in the state.
#pragma once

#include "kit/shell/materialize/component.h"

namespace rizi_vivuz::materialize::components::textarea {

inline constexpr std::string_view TEXTAREA_TARGET = "rizi_vivuz::materialize::components::textarea";

zoda::AnyElement textarea(const RenderContext& cx, NodeParts& parts);

}  // namespace rizi_vivuz::materialize::components::textarea
