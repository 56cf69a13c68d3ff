// An 8-bit RGBA image, rows top to bottom without gaps: what a window's off-screen rendering
// answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zoda::rgba_image {

struct RgbaImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;  // width * height * 4 bytes

  const uint8_t* pixel(uint32_t x, uint32_t y) const { return pixels.data() + (std::size_t(y) * width + x) * 4; }
};

}  // namespace zoda::rgba_image

namespace zoda {
using rgba_image::RgbaImage;
}
