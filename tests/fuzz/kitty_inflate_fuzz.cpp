// Compressed kitty image payloads on arbitrary bytes. Inflation must never crash, never hand
// back more than its cap allows, and whatever it accepts must be exactly what zlib itself
// makes of the same stream, which must end where the input ends. The first four bytes pick the
// expected size and the cap; the rest is the stream.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "terminal/screen/kitty/decode.h"

namespace {

[[noreturn]] void kif_fail(const char* what) {
  std::fprintf(stderr, "kitty_inflate_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const size_t expected = (size_t{data[0]} << 8 | data[1]) * 4;
  const uint64_t cap = data[2] == 0 ? terminal::kitty::max_data : (uint64_t{data[2]} << 8 | data[3]) + 1;
  const std::span<const uint8_t> stream(data + 4, size - 4);

  terminal::kitty::LoadResult<terminal::ByteBuffer> out = terminal::kitty::inflate_zlib(stream, expected, cap);
  if (!out) {
    using terminal::kitty::LoadError;
    if (out.error() != LoadError::decompression_failed && out.error() != LoadError::out_of_memory) {
      kif_fail("an inflation error outside its two kinds");
    }
    return 0;
  }
  if (out->size() > std::min<uint64_t>(cap, terminal::kitty::max_data)) kif_fail("output past the cap");

  // zlib's own answer for the same bytes: one stream, ending exactly at the input's end.
  std::vector<uint8_t> ref(out->size() + 1);
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return 0;
  zs.next_in = const_cast<Bytef*>(stream.data());
  zs.avail_in = static_cast<uInt>(stream.size());
  zs.next_out = ref.data();
  zs.avail_out = static_cast<uInt>(ref.size());
  const int ret = inflate(&zs, Z_FINISH);
  const size_t made = zs.total_out;
  const bool whole = zs.avail_in == 0;
  inflateEnd(&zs);
  if (ret != Z_STREAM_END || !whole) kif_fail("accepted a stream zlib does not end at the input's end");
  if (made != out->size() || (made && std::memcmp(ref.data(), out->data(), made) != 0)) {
    kif_fail("inflated bytes differ from zlib's");
  }
  return 0;
}
