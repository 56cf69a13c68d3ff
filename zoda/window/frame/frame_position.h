// Positions in the lists of the frame being built, taken before and after some prepaint or paint
// work, so that the same range can be replayed from the rendered frame in the next draw.
#pragma once

#include <cstddef>

#include "zoda/text_system/line_layout.h"

namespace zoda::window::frame {

using text_system::LineLayoutMark;

// Where the lists of the frame being built stood after some prepaint work.
struct PrepaintPosition {
  size_t hitboxes = 0;
  size_t tooltip_requests = 0;
  size_t deferred_draws = 0;
  size_t dispatch_nodes = 0;
  size_t accessed_element_states = 0;
  LineLayoutMark line_layouts;
  friend bool operator==(const PrepaintPosition&, const PrepaintPosition&) = default;
};

// Where the lists of the frame being built stood after some paint work.
struct PaintPosition {
  size_t scene = 0;
  size_t mouse_listeners = 0;
  size_t input_handlers = 0;
  size_t cursor_styles = 0;
  size_t accessed_element_states = 0;
  size_t tab_stops = 0;
  LineLayoutMark line_layouts;
  friend bool operator==(const PaintPosition&, const PaintPosition&) = default;
};

template <class P>
struct PositionRange {
  P start;
  P end;
};
using PrepaintRange = PositionRange<PrepaintPosition>;
using PaintRange = PositionRange<PaintPosition>;

}  // namespace zoda::window::frame

namespace zoda::window {
using frame::PaintPosition;
using frame::PaintRange;
using frame::PrepaintPosition;
using frame::PrepaintRange;
}  // namespace zoda::window
