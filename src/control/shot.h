// Screenshots for the control socket's `shot` request: the window's last frame as an sRGB PNG.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace mirvo_app::control {

// 8-bit RGBA pixels, row after row, at the frame's full pixel size.
struct RgbaImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;
};

// What can be photographed: the window gives the image of the last frame it drew, or says why
// it cannot ("no window frame has been rendered yet", ...).
class FrameSource {
 public:
  virtual ~FrameSource() = default;
  virtual std::expected<RgbaImage, std::string> render_to_image() = 0;
};

// PNG bytes: RGBA, 8 bits per channel, marked sRGB with the perceptual rendering intent. With
// `max_bytes`, encoding stops as soon as the PNG would grow past it: the error is then exactly
// png_too_large.
inline constexpr std::string_view png_too_large = "cannot encode PNG: it would be larger than the limit";
std::expected<std::vector<uint8_t>, std::string> encode_png(const RgbaImage& image, size_t max_bytes = SIZE_MAX);

// Writes the window's last frame to `path`, an absolute path of a ".png" file without control
// characters (a NUL among them): through
// ".mirvo-shot-<pid>.png" beside it (created exclusively), flushed to disk and renamed over the
// target. Only a regular file is ever replaced. On failure nothing is left behind.
std::expected<void, std::string> save_shot(FrameSource& window, std::string_view path);

// True when the last component of `path` ends in ".png", in any letter case.
bool has_png_extension(std::string_view path);

}  // namespace mirvo_app::control
