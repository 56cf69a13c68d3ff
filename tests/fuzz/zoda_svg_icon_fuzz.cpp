// Icon documents from untrusted bytes, drawn at a width the first byte names: nothing, or a mask
// of exactly its pixels, within the icon bounds; never a crash, a hang or a runaway allocation.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "zoda/image/svg_icon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int width = 1 + data[0] % 64;
  auto mask = zoda::svg_icon::rasterize_alpha(std::span<const uint8_t>(data + 1, size - 1), width);
  if (!mask) return 0;
  if (mask->size.width.value != width || mask->size.height.value < 1 || mask->size.height.value > 512 ||
      mask->bytes.size() != size_t(mask->size.width.value) * size_t(mask->size.height.value))
    std::abort();
  return 0;
}
