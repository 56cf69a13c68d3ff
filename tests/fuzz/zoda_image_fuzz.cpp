// Image decoding from untrusted bytes: the format is guessed from the leading bytes (or, when
// nothing matches, named by the first byte) and the bytes decoded as that format, SVG through
// the renderer. Any outcome but a crash, a leak or a runaway allocation is fine; a decoded image
// must hold exactly its frames' pixels.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "zoda/image/image.h"
#include "zoda/image/svg_renderer.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const zoda::SvgRenderer renderer(std::make_shared<zoda::assets::EmptyAssetSource>());
  std::span<const uint8_t> bytes(data, size);
  std::optional<zoda::ImageFormat> format = zoda::image::guess_format(bytes);
  if (!format) {
    if (size == 0) return 0;
    format = zoda::ImageFormat(data[0] % 9);
    bytes = bytes.subspan(1);
  }
  zoda::Image image = zoda::Image::from_bytes(*format, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  auto decoded = image.to_image_data(renderer);
  if (!decoded) return 0;
  const zoda::RenderImage& result = **decoded;
  check(result.frame_count() >= 1);
  for (const zoda::ImageFrame& frame : result.frames())
    check(frame.pixels.size() == size_t(frame.width) * frame.height * 4 && frame.width > 0 && frame.height > 0);
  return 0;
}
