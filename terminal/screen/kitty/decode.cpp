#include "terminal/screen/kitty/decode.h"

#include <atomic>

namespace terminal::kitty {
namespace {

std::atomic<PngDecoder> kitty_png_decoder{nullptr};

}  // namespace

void set_png_decoder(PngDecoder decoder) { kitty_png_decoder.store(decoder, std::memory_order_release); }
bool has_png_decoder() { return kitty_png_decoder.load(std::memory_order_acquire) != nullptr; }

LoadResult<ByteBuffer> inflate_zlib(std::span<const uint8_t> compressed, size_t expected, uint64_t cap) {
  (void)compressed;
  (void)expected;
  (void)cap;
  return Unexpected(LoadError::decompression_failed);
}

LoadResult<DecodedPng> decode_png(std::span<const uint8_t> png, uint64_t cap) {
  (void)png;
  (void)cap;
  return Unexpected(LoadError::unsupported_format);
}

}  // namespace terminal::kitty
