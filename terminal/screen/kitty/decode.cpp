#include "terminal/screen/kitty/decode.h"

#include <malloc.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>

#include "terminal/lib/log.h"

namespace terminal::kitty {
namespace {

std::atomic<PngDecoder> kitty_png_decoder{nullptr};

// Ends a zlib stream on every path out of `inflate_zlib`.
struct DecodeInflater {
  z_stream zs{};
  bool live = false;
  ~DecodeInflater() {
    if (live) inflateEnd(&zs);
  }
};

// Memory for the host's PNG decoder from the C heap, refusing past its budget: `max_data`
// (the protocol's limit) or a smaller screen limit, counting what is held at the moment.
struct DecodeBudget {
  uint64_t cap = 0;
  uint64_t held = 0;
  bool refused_max = false;  // a request would have passed `max_data`
  bool refused_cap = false;  // it would have passed only the smaller cap

  bool admit(uint64_t more) {
    if (held + more > max_data) {
      refused_max = true;
      return false;
    }
    if (held + more > cap) {
      refused_cap = true;
      return false;
    }
    held += more;
    return true;
  }
};

DecodeBudget& decode_budget(void* ctx) { return *static_cast<DecodeBudget*>(ctx); }

constexpr size_t decode_heap_align = alignof(std::max_align_t);

void* decode_alloc(void* ctx, size_t len, uint8_t align_log2, uintptr_t) {
  const size_t align = size_t{1} << (align_log2 & 63);
  if (!decode_budget(ctx).admit(len)) return nullptr;
  void* block = nullptr;
  if (align <= decode_heap_align) {
    block = std::malloc(len ? len : 1);
  } else if (posix_memalign(&block, align, len ? len : 1) != 0) {
    block = nullptr;
  }
  if (!block) decode_budget(ctx).held -= len;
  return block;
}

bool decode_resize(void* ctx, void* block, size_t len, uint8_t, size_t new_len, uintptr_t) {
  DecodeBudget& budget = decode_budget(ctx);
  if (new_len <= len) {
    budget.held -= len - new_len;
    return true;
  }
  if (malloc_usable_size(block) < new_len || !budget.admit(new_len - len)) return false;
  return true;
}

void* decode_remap(void* ctx, void* block, size_t len, uint8_t align_log2, size_t new_len, uintptr_t) {
  DecodeBudget& budget = decode_budget(ctx);
  if (new_len <= len) {
    budget.held -= len - new_len;
    return block;
  }
  if ((size_t{1} << (align_log2 & 63)) > decode_heap_align || !budget.admit(new_len - len)) return nullptr;
  void* moved = std::realloc(block, new_len);
  if (!moved) budget.held -= new_len - len;
  return moved;
}

void decode_free(void* ctx, void* block, size_t len, uint8_t, uintptr_t) {
  DecodeBudget& budget = decode_budget(ctx);
  budget.held -= std::min<uint64_t>(budget.held, len);
  std::free(block);
}

constexpr lib::Allocator::VTable decode_vtable{decode_alloc, decode_resize, decode_remap, decode_free};

void decode_log(std::string_view message) {
  if (lib::log::enabled()) lib::log::write(lib::log::Level::warn, "kitty_gfx", message);
}

}  // namespace

PngDecoder set_png_decoder(PngDecoder decoder) { return kitty_png_decoder.exchange(decoder, std::memory_order_acq_rel); }
bool has_png_decoder() { return kitty_png_decoder.load(std::memory_order_acquire) != nullptr; }

LoadResult<ByteBuffer> inflate_zlib(std::span<const uint8_t> compressed, size_t expected, uint64_t cap) {
  const uint64_t bound = std::min<uint64_t>(max_data, cap);
  // Growing past the protocol's limit is a bad stream; past only the screen's, no room.
  const LoadError too_big = bound == max_data ? LoadError::decompression_failed : LoadError::out_of_memory;
  if (bound == 0) return Unexpected(LoadError::out_of_memory);
  uint64_t size = expected ? expected : uint64_t{compressed.size()} * 2;
  size = std::clamp<uint64_t>(size, 1, max_data);
  size = std::min(size, bound);

  ByteBuffer out;
  if (!out.resize(size, size)) return Unexpected(LoadError::out_of_memory);
  DecodeInflater inf;
  const int init = inflateInit(&inf.zs);
  if (init == Z_MEM_ERROR) return Unexpected(LoadError::out_of_memory);
  if (init != Z_OK) return Unexpected(LoadError::decompression_failed);
  inf.live = true;
  // Sizes stay within 400 MiB, so every count fits zlib's 32-bit fields.
  if (compressed.size() > UINT32_MAX) return Unexpected(LoadError::decompression_failed);
  inf.zs.next_in = const_cast<Bytef*>(compressed.data());
  inf.zs.avail_in = static_cast<uInt>(compressed.size());

  for (;;) {
    inf.zs.next_out = out.data() + inf.zs.total_out;
    inf.zs.avail_out = static_cast<uInt>(size - inf.zs.total_out);
    int ret = inflate(&inf.zs, Z_NO_FLUSH);
    if (ret == Z_STREAM_END) break;
    if (ret == Z_MEM_ERROR) return Unexpected(LoadError::out_of_memory);
    if (ret != Z_OK && ret != Z_BUF_ERROR) return Unexpected(LoadError::decompression_failed);
    if (inf.zs.avail_out != 0) {
      // Out of input before the stream's end.
      return Unexpected(LoadError::decompression_failed);
    }
    // The output is full. A stream of exactly this size may only have its trailer left: look
    // for one more byte before growing, so a correctly sized stream never regrows.
    uint8_t extra = 0;
    inf.zs.next_out = &extra;
    inf.zs.avail_out = 1;
    ret = inflate(&inf.zs, Z_NO_FLUSH);
    if (ret == Z_STREAM_END && inf.zs.avail_out == 1) break;
    if (ret == Z_MEM_ERROR) return Unexpected(LoadError::out_of_memory);
    if (ret != Z_OK && ret != Z_STREAM_END && ret != Z_BUF_ERROR) return Unexpected(LoadError::decompression_failed);
    if (inf.zs.avail_out == 1) return Unexpected(LoadError::decompression_failed);  // no input left
    if (size >= bound) return Unexpected(too_big);
    const uint64_t grown = std::min(size * 2, bound);
    if (!out.resize(grown, grown)) return Unexpected(LoadError::out_of_memory);
    out.data()[size] = extra;
    size = grown;
    if (ret == Z_STREAM_END) break;
  }
  if (inf.zs.avail_in != 0) return Unexpected(LoadError::decompression_failed);  // bytes after the stream
  if (!out.resize(inf.zs.total_out) || !out.shrink_to_fit()) return Unexpected(LoadError::out_of_memory);
  return out;
}

LoadResult<DecodedPng> decode_png(std::span<const uint8_t> png, uint64_t cap) {
  const PngDecoder decoder = kitty_png_decoder.load(std::memory_order_acquire);
  if (!decoder) return Unexpected(LoadError::unsupported_format);
  DecodeBudget budget;
  budget.cap = cap;
  const lib::Allocator alloc{&budget, &decode_vtable};
  DecodedPng out;
  if (!decoder(alloc, png, out) || !out.pixels) {
    if (budget.refused_cap && !budget.refused_max) return Unexpected(LoadError::out_of_memory);
    return Unexpected(LoadError::invalid_data);
  }
  if (out.len > max_data) {
    decode_log("png image too large size=" + std::to_string(out.len) + " max_size=" + std::to_string(max_data));
    std::free(out.pixels);
    return Unexpected(LoadError::invalid_data);
  }
  return out;
}

}  // namespace terminal::kitty
