// Small images encoded in memory by the same libraries that decode them, for the decoder tests
// and the fuzz corpus. Pixels are RGBA, rows top to bottom.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tests/support/log_lines.h"

namespace zoda_image_test {

using Bytes = std::vector<uint8_t>;

struct Rgba {
  uint32_t width;
  uint32_t height;
  Bytes pixels;
};

// A width x height image whose pixel (x, y) is (x * 40, y * 60, 100, 255 - x * 10).
Rgba gradient(uint32_t width, uint32_t height, bool opaque = false);

// `exif_orientation` adds an EXIF block with that orientation tag.
Bytes encode_png(const Rgba& image, std::optional<uint16_t> exif_orientation = std::nullopt);
// 16 bits a channel, RGBA; `pixels` holds 4 values a pixel.
Bytes encode_png16(uint32_t width, uint32_t height, const std::vector<uint16_t>& pixels);
// A PNG whose header claims this size, with no pixel data after it.
Bytes png_header_only(uint32_t width, uint32_t height);
Bytes encode_jpeg(const Rgba& image, std::optional<uint16_t> exif_orientation = std::nullopt);
Bytes encode_webp(const Rgba& image, std::optional<uint16_t> exif_orientation = std::nullopt);
Bytes encode_animated_webp(const std::vector<Rgba>& frames);
Bytes encode_tiff(const Rgba& image);
Bytes encode_bmp24(const Rgba& image);
Bytes encode_bmp32_bitfields(const Rgba& image);
Bytes encode_bmp8(const Rgba& image);  // a palette of the image's colours (at most 256)
Bytes encode_ico_bmp(const Rgba& image);
Bytes encode_ico_png(const Rgba& image);
Bytes encode_ppm(const Rgba& image, bool text);

struct GifFrame {
  uint16_t left, top, width, height;
  std::vector<uint8_t> indices;  // into the global palette
  uint16_t delay_centiseconds = 0;
  int disposal = 0;
  int transparent = -1;
};
// A GIF with a global palette of up to 4 RGB colours.
Bytes encode_gif(uint16_t width, uint16_t height, const std::vector<uint8_t>& palette_rgb, const std::vector<GifFrame>& frames);
// Where the image data of frame `index` starts (its LZW code size byte).
size_t gif_frame_data_offset(const Bytes& gif, size_t index);
// Breaks the LZW stream of frame `index`: its first data sub-block becomes all ones, codes that
// point past the table.
Bytes corrupt_gif_frame(Bytes gif, size_t index);

std::span<const uint8_t> as_span(const std::string& text);

using support_test::LogLines;

}  // namespace zoda_image_test
