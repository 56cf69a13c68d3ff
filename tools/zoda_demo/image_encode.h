// Solid-colour images encoded in memory with the system's encoders, for the demo pages that show
// decoded images without shipping image files.
#pragma once

#include <cstdint>
#include <vector>

namespace zoda_demo::image_encode {

using Bytes = std::vector<uint8_t>;

// A width x height image of one colour (0xRRGGBB); empty when the encoder fails.
Bytes solid_png(uint32_t width, uint32_t height, uint32_t rgb);
Bytes solid_jpeg(uint32_t width, uint32_t height, uint32_t rgb);
Bytes solid_webp(uint32_t width, uint32_t height, uint32_t rgb);
// One frame per colour, each shown `delay_centiseconds`, looping for ever.
Bytes solid_gif(uint16_t width, uint16_t height, const std::vector<uint32_t>& frame_rgbs, uint16_t delay_centiseconds);

}  // namespace zoda_demo::image_encode
