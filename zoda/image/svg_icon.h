// Plain icon documents drawn without the full SVG library: shapes (paths, rectangles, circles,
// ellipses, lines, polylines and polygons, in groups) filled by the nonzero rule and stroked with
// round caps and joins, in one colour. Most icons a window draws are of that kind, and drawing
// them here keeps the library, and the libraries it brings, out of the process.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "zoda/platform/atlas.h"

namespace zoda::svg_icon {

// The document's coverage at `width` device pixels, its height following the document's aspect
// ratio, one byte a pixel; nothing when the document uses anything beyond plain shapes, or when
// it is not icon-like (no size, a zero side, over 512 pixels a side, points far outside or too
// many, strokes that would cover too much), so the caller draws it in full.
std::optional<platform::atlas::AtlasPixels> rasterize_alpha(std::span<const uint8_t> bytes, int width);

}  // namespace zoda::svg_icon
