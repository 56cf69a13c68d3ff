// A list's lengths along and across its axis.
#pragma once

#include "kit/base/virtual_list/scroll_handle.h"
#include "zoda/base/geometry.h"

namespace dedo_rive::virtual_list::detail {

// `along` takes the height for a vertical list and the width for a horizontal one, `across` the
// other: a 200 by 50 size with Axis::Vertical gives 50 along and 200 across.
inline Pixels along(const Size<Pixels>& size, Axis axis) { return axis == Axis::Vertical ? size.height : size.width; }
// Returns a reference into the argument, so the caller writes one component in place and leaves
// the other alone.
inline Pixels& along_mut(Size<Pixels>& size, Axis axis) { return axis == Axis::Vertical ? size.height : size.width; }
inline Pixels across(const Size<Pixels>& size, Axis axis) { return axis == Axis::Vertical ? size.width : size.height; }
inline Pixels& across_mut(Size<Pixels>& size, Axis axis) { return axis == Axis::Vertical ? size.width : size.height; }
inline Pixels along(const zoda::Point<Pixels>& point, Axis axis) { return axis == Axis::Vertical ? point.y : point.x; }
inline Pixels& along_mut(zoda::Point<Pixels>& point, Axis axis) { return axis == Axis::Vertical ? point.y : point.x; }

}  // namespace dedo_rive::virtual_list::detail
