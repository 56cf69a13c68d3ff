/*
 * Hands out stamps, widens pixels to rgba, and answers size and lookup questions about an image,
 * whose first frame lives apart from its animation's frames.
 */
#include "terminal/screen/kitty/image.h"

#include <atomic>
#include <cstring>

namespace terminal::kitty {
namespace {

std::atomic<uint64_t> kitty_stamp_counter{0};

}  // namespace

// `fetch_add` returns the old value, so adding 1 makes the first stamp 1.
uint64_t next_stamp() { return kitty_stamp_counter.fetch_add(1, std::memory_order_relaxed) + 1; }

Result<ByteBuffer> rgba_from_format(Format format, std::span<const uint8_t> pixels) {
  ByteBuffer out;
  switch (format) {
    case Format::rgba:
      if (!out.append(pixels)) return Unexpected(Error::OutOfMemory);
      return out;
    case Format::rgb: {
      // A partial pixel at the end is dropped: 7 bytes give 2 pixels and 8 output bytes.
      const size_t count = pixels.size() / 3;
      if (!out.resize(count * 4)) return Unexpected(Error::OutOfMemory);
      const uint8_t* src = pixels.data();
      uint8_t* dst = out.data();
      for (size_t i = 0; i < count; ++i, src += 3, dst += 4) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        dst[3] = 255;
      }
      return out;
    }
    case Format::png: break;
  }
  return Unexpected(Error::InvalidValue);
}

uint64_t Image::byte_size() const {
  uint64_t total = data_absent ? absent_len : data.size();
  if (animation) {
    for (const Animation::Frame& f : animation->frames) total += f.data.size();
  }
  return total;
}

std::optional<std::span<const uint8_t>> Image::frame_data(uint32_t frame) const {
  if (frame == 1) {
    if (data_absent) return std::nullopt;
    return data.bytes();
  }
  // Frame 3 is `frames[1]`. Turning frame 0 away first keeps the subtraction from wrapping, and
  // without an animation `extra_frames()` is 0, so the pointer is not followed.
  if (frame < 2 || frame - 2 >= extra_frames()) return std::nullopt;
  return animation->frames[frame - 2].data.bytes();
}

}  // namespace terminal::kitty
