// Choosing a face of a family for a requested stretch, style and weight, as CSS does: stretch
// first, then style, then weight, each narrowing the faces left for the next.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "zoda/text_system/font.h"

namespace zoda_linux::text::font_match {

struct FaceProperties {
  float stretch = 1;  // 1 is normal width; 0.5 ultra-condensed, 2 ultra-expanded
  zoda::FontStyle style = zoda::FontStyle::Normal;
  float weight = 400;
  friend constexpr bool operator==(FaceProperties, FaceProperties) = default;
};

// The index of the best face; none for an empty list. Ties keep the earlier face.
std::optional<size_t> best_match(std::span<const FaceProperties> faces, FaceProperties query);

}  // namespace zoda_linux::text::font_match
