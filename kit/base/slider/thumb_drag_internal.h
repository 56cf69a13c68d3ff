// Pointer drags of a slider's thumbs, shared by the track (one value) and the thumbs.
#pragma once

#include "kit/base/slider/slider_state.h"
#include "zoda/app/entity_map.h"
#include "zoda/elements/interactivity.h"

namespace dedo_rive::slider::thumb_drag {

// Makes the element with `record` drag the start thumb (`start`) or the end thumb of `state`, and
// moves the dragged thumb of any drag of this state's thumbs to the pointer.
void drag_thumb(zoda::Interactivity& record, const zoda::Entity<SliderState>& state, Axis axis, bool start);

}  // namespace dedo_rive::slider::thumb_drag
