// The slider kinds, each over one retained `SliderState`: `Slider` (the root, announcing the
// value), `SliderTrack` (presses and drags), `SliderIndicator` (the groove positions are measured
// against, with the filled range) and `SliderThumb` (the knob). The fill and the thumbs are placed
// from the state on every frame, since a drag moves the value without a script render.
#pragma once

#include <cstdint>

#include "kit/shell/description/arena.h"
#include "kit/shell/materialize/component.h"

namespace rizi_vivuz::materialize::components::slider {

inline constexpr std::string_view SLIDER_TARGET = "rizi_vivuz::materialize::components::slider";

// Whether the node, or any node beneath it (depth first), is a `SliderIndicator` of the slider
// state `state`; false for an id past the end.
bool records_bounds(const spec::SpecArena& arena, uint64_t state, uint32_t node);

zoda::AnyElement slider(const RenderContext& cx, NodeParts& parts);
zoda::AnyElement slider_track(const RenderContext& cx, NodeParts& parts);
zoda::AnyElement slider_indicator(const RenderContext& cx, NodeParts& parts);
zoda::AnyElement slider_thumb(const RenderContext& cx, NodeParts& parts);

}  // namespace rizi_vivuz::materialize::components::slider
