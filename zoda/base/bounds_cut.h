// A rectangle less other rectangles, as the rectangles left: how much of an area others leave
// uncovered, for painting only what shows and for leaving out what is hidden.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "zoda/base/geometry.h"

namespace zoda::geometry {

// `area` less every rectangle of `cut`, in order; nothing (no answer) as soon as more than
// `most` pieces would be left, where tracking them costs more than it spares.
std::optional<std::vector<Bounds<Pixels>>> bounds_less(const Bounds<Pixels>& area,
                                                       std::span<const Bounds<Pixels>> cut, size_t most);
std::optional<std::vector<Bounds<ScaledPixels>>> bounds_less(const Bounds<ScaledPixels>& area,
                                                             std::span<const Bounds<ScaledPixels>> cut, size_t most);

}  // namespace zoda::geometry
