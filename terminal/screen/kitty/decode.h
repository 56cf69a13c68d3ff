#pragma once
// Turning received image bytes into pixels: zlib inflation of compressed payloads and PNG
// decoding through the host's decoder, both within a byte cap.
#include <cstddef>
#include <cstdint>
#include <span>

#include "terminal/lib/allocator.h"
#include "terminal/screen/kitty/loading.h"
#include "terminal/lib/byte_buffer.h"

namespace terminal::kitty {

// What the host's PNG decoder fills: 8-bit rgba pixels allocated from the allocator it was
// given, and their size.
struct DecodedPng {
  uint8_t* pixels = nullptr;
  size_t len = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

// The host's PNG decoder: decodes `png` into `out` with memory from `alloc`; false on failure
// (having freed what it allocated).
using PngDecoder = bool (*)(const lib::Allocator& alloc, std::span<const uint8_t> png, DecodedPng& out);

// Installs the process-wide decoder (null removes it), handing back the one it replaces. Any
// thread, at any time.
PngDecoder set_png_decoder(PngDecoder decoder);
bool has_png_decoder();

// Inflates a zlib stream (RFC 1950) that must end exactly at the end of `compressed`. The
// output starts at `expected` bytes when that is not 0 (else twice the input) and doubles as
// needed. Growing past `max_data` is `decompression_failed`; past `cap` (when smaller) it is
// `out_of_memory`, as is an allocation that fails.
LoadResult<ByteBuffer> inflate_zlib(std::span<const uint8_t> compressed, size_t expected, uint64_t cap);

// Decodes PNG bytes through the installed decoder, whose allocations stop at the cap:
// `unsupported_format` without a decoder, `invalid_data` when it fails or its allocator refused
// past `max_data`, `out_of_memory` when it refused past a smaller `cap` or memory ran out.
LoadResult<DecodedPng> decode_png(std::span<const uint8_t> png, uint64_t cap);

}  // namespace terminal::kitty
