// BMP and ICO: small decoders of our own. Neither format has a packaged library of its own on
// Debian that decodes from memory without pulling a toolkit in, and both are simple: a header,
// an optional palette and rows of pixels (an icon adds a directory and a 1-bit mask).
// Uncompressed rows of 1, 4, 8, 16, 24 and 32 bits and bit-field masks are read; run-length
// compressed bitmaps are refused.
#include <algorithm>
#include <bit>
#include <cstring>

#include "zoda/image/codecs_internal.h"

namespace zoda::image::codecs {
namespace {

// Little-endian reads without a bounds check: the caller must have made sure that the bytes exist.
// The bytes 28 00 (hex) read as 40.
uint32_t u16_at(std::span<const uint8_t> b, size_t at) { return uint32_t(b[at] | b[at + 1] << 8); }
uint32_t u32_at(std::span<const uint8_t> b, size_t at) { return u16_at(b, at) | u16_at(b, at + 2) << 16; }

enum : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

// A device-independent bitmap: the header that BMP files and icon entries share.
struct Dib {
  uint32_t width = 0;
  uint32_t height = 0;  // of the colour image (an icon's header counts the mask too)
  bool bottom_up = true;
  uint32_t bits = 0;
  uint32_t masks[4] = {};  // red, green, blue, alpha; used for 16 and 32 bits
  // This span and `pixels` are views into the input bytes, so a Dib must not outlive them.
  std::span<const uint8_t> palette;
  size_t palette_entry = 4;
  std::span<const uint8_t> pixels;  // the colour rows, then an icon's mask rows
  bool icon = false;
};

// Rows are padded to whole 32-bit words: 3 pixels of 24 bits are 72 bits, which take 12 bytes. The
// product is 64-bit so that a large width cannot wrap it.
size_t row_bytes(uint32_t width, uint32_t bits) { return ((uint64_t(width) * bits + 31) / 32) * 4; }

// `dib` starts at the bitmap header; `pixel_offset`, when known, is where the rows start in it.
Decoded<Dib> parse_dib(std::span<const uint8_t> dib, std::optional<size_t> pixel_offset, bool icon) {
  if (dib.size() < 12) return fail("bitmap header is truncated");
  Dib out;
  out.icon = icon;
  const uint32_t header_size = u32_at(dib, 0);
  int64_t height;
  uint32_t compression = kRgb, colours_used = 0;
  // The short header holds unsigned 16-bit sizes and three-byte palette entries, and has no
  // compression or colour count, so those keep their defaults.
  if (header_size == 12) {
    out.width = u16_at(dib, 4);
    height = u16_at(dib, 6);
    out.bits = u16_at(dib, 10);
    out.palette_entry = 3;
  } else if (header_size >= 40 && header_size <= 124 && dib.size() >= header_size) {
    int32_t width = int32_t(u32_at(dib, 4));
    height = int32_t(u32_at(dib, 8));
    if (width <= 0) return fail("bitmap has no width");
    out.width = uint32_t(width);
    out.bits = u16_at(dib, 14);
    compression = u32_at(dib, 16);
    colours_used = u32_at(dib, 32);
  } else {
    return fail("unknown bitmap header");
  }
  // A negative height marks rows stored top to bottom. Icons may not use it, since their mask rows
  // are read bottom-up.
  if (height < 0) {
    if (icon || height == INT32_MIN) return fail("invalid bitmap height");
    out.bottom_up = false;
    height = -height;
  }
  // An icon's header counts colour and mask rows together: 64 means an image 32 rows high.
  if (icon) height /= 2;
  out.height = uint32_t(height);
  if (compression == kRle4 || compression == kRle8) return fail("run-length compressed bitmaps are not supported");
  if (compression != kRgb && compression != kBitFields && compression != kAlphaBitFields)
    return fail("unsupported bitmap compression");
  // `at` walks past the header, then any separate masks, then the palette, and ends where the rows
  // start if no offset was given.
  size_t at = header_size;
  if (out.bits == 16) {
    out.masks[0] = 0x7c00, out.masks[1] = 0x03e0, out.masks[2] = 0x001f;
  } else if (out.bits == 32) {
    out.masks[0] = 0xff0000, out.masks[1] = 0xff00, out.masks[2] = 0xff;
    // Only icons get a default alpha mask. In a plain bitmap the fourth byte is ignored unless the
    // header names an alpha mask.
    if (icon) out.masks[3] = 0xff000000;
  } else if (out.bits != 1 && out.bits != 4 && out.bits != 8 && out.bits != 24) {
    return fail("unsupported bitmap bit depth");
  }
  if (compression != kRgb) {
    if (out.bits != 16 && out.bits != 32) return fail("bit fields need 16 or 32 bits");
    size_t count = compression == kAlphaBitFields ? 4 : 3;
    if (header_size >= 56) count = 4;
    // After a 40-byte header the masks are separate data and move the cursor. Longer headers
    // contain them from byte 40, so the loop stops at the header's end: 52 bytes hold three masks,
    // 56 hold four.
    if (header_size == 40) {
      if (dib.size() < at + count * 4) return fail("bitmap masks are truncated");
      for (size_t i = 0; i < count; ++i) out.masks[i] = u32_at(dib, at + i * 4);
      at += count * 4;
    } else {
      for (size_t i = 0; i < count && 40 + i * 4 + 4 <= header_size; ++i) out.masks[i] = u32_at(dib, 40 + i * 4);
    }
  }
  if (out.bits <= 8) {
    // A colour count of zero means the full table, such as 16 entries for 4 bits. The limit of 256
    // is tested before the count is used to size the palette.
    size_t entries = colours_used ? colours_used : size_t(1) << out.bits;
    if (entries > 256) return fail("bitmap palette is too large");
    if (dib.size() < at + entries * out.palette_entry) return fail("bitmap palette is truncated");
    out.palette = dib.subspan(at, entries * out.palette_entry);
    at += entries * out.palette_entry;
  }
  // A BMP file states where its rows start, which may leave a gap after the palette. An icon entry
  // does not, so the computed position stands.
  if (pixel_offset) at = *pixel_offset;
  if (auto fits = check_size(out.width, out.height); !fits) return fail(fits.error());
  size_t needed = row_bytes(out.width, out.bits) * out.height;
  if (icon) needed += row_bytes(out.width, 1) * out.height;
  // Testing `at` first keeps the subtraction from wrapping. Only the colour rows are required
  // here; an icon's mask may be cut short, and decode_dib checks for it.
  if (at > dib.size() || dib.size() - at < row_bytes(out.width, out.bits) * out.height)
    return fail("bitmap pixels are truncated");
  out.pixels = dib.subspan(at, std::min(needed, dib.size() - at));
  return out;
}

// A channel read through a mask, scaled to 8 bits.
uint8_t channel(uint32_t value, uint32_t mask) {
  // A missing channel has to leave early, because a zero mask would give a zero divisor below.
  if (!mask) return 0;
  uint32_t shifted = (value & mask) >> std::countr_zero(mask);
  uint32_t max = mask >> std::countr_zero(mask);
  // Rounds to the nearest value: 16 in a five-bit channel gives (16 × 255 + 15) / 31 = 132. The
  // 64-bit product leaves room for wide masks.
  return uint8_t((uint64_t(shifted) * 255 + max / 2) / max);
}

// Expects `image` to have the bitmap's own size, and relies on parse_dib having checked that every
// colour row is present.
void decode_dib(const Dib& dib, RgbaImage& image) {
  const size_t stride = row_bytes(dib.width, dib.bits);
  bool any_alpha = false;
  for (uint32_t y = 0; y < dib.height; ++y) {
    // Output runs from the top down, so in a bottom-up bitmap of 4 rows the first output row reads
    // stored row 3.
    const uint8_t* row = dib.pixels.data() + size_t(dib.bottom_up ? dib.height - 1 - y : y) * stride;
    uint8_t* out = image.pixels.data() + size_t(y) * dib.width * 4;
    for (uint32_t x = 0; x < dib.width; ++x, out += 4) {
      if (dib.bits <= 8) {
        uint32_t bit = x * dib.bits;
        // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 starts at bit 12, so it is
        // the low half of byte 1.
        uint32_t index = (row[bit / 8] >> (8 - dib.bits - bit % 8)) & ((1u << dib.bits) - 1);
        size_t at = size_t(index) * dib.palette_entry;
        // Palette entries are stored blue, green, red. An index beyond a short palette leaves the
        // colour bytes as they were allocated.
        if (at + 2 < dib.palette.size()) out[0] = dib.palette[at + 2], out[1] = dib.palette[at + 1], out[2] = dib.palette[at];
        out[3] = 255;
      } else if (dib.bits == 24) {
        out[0] = row[x * 3 + 2], out[1] = row[x * 3 + 1], out[2] = row[x * 3], out[3] = 255;
      } else {
        // The top byte is widened to unsigned before its shift, since shifting the promoted int by
        // 24 could reach the sign bit.
        uint32_t value = dib.bits == 16 ? uint32_t(row[x * 2] | row[x * 2 + 1] << 8)
                                        : uint32_t(row[x * 4] | row[x * 4 + 1] << 8 | row[x * 4 + 2] << 16 | uint32_t(row[x * 4 + 3]) << 24);
        out[0] = channel(value, dib.masks[0]), out[1] = channel(value, dib.masks[1]), out[2] = channel(value, dib.masks[2]);
        out[3] = dib.masks[3] ? channel(value, dib.masks[3]) : 255;
        // A 32-bit icon whose alpha is zero throughout is taken to carry no alpha, and falls
        // through to the mask.
        any_alpha |= out[3] != 0;
      }
    }
  }
  // An icon's mask makes pixels transparent, unless its colour rows carry their own alpha.
  if (!dib.icon || (dib.bits == 32 && any_alpha)) return;
  const size_t mask_stride = row_bytes(dib.width, 1);
  const size_t mask_at = stride * dib.height;
  // With an incomplete mask, the alpha written by the colour pass stays.
  if (dib.pixels.size() < mask_at + mask_stride * dib.height) return;
  for (uint32_t y = 0; y < dib.height; ++y) {
    const uint8_t* row = dib.pixels.data() + mask_at + size_t(dib.height - 1 - y) * mask_stride;
    // A set mask bit means transparent. Pixel 10 is read from byte 1, shifted right by 5.
    for (uint32_t x = 0; x < dib.width; ++x)
      image.pixels[(size_t(y) * dib.width + x) * 4 + 3] = (row[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
  }
}

Decoded<Dib> parse_bmp(std::span<const uint8_t> bytes) {
  // The 14-byte file header plus the smallest bitmap header, 12 bytes.
  if (bytes.size() < 14 + 12 || bytes[0] != 'B' || bytes[1] != 'M') return fail("not a BMP file");
  size_t offset = u32_at(bytes, 10);
  // The offset counts from the start of the file, while parse_dib sees the data after the file
  // header. This bound keeps the subtraction below from wrapping: 54 becomes 40.
  if (offset < 14 + 12) return fail("invalid BMP pixel offset");
  return parse_dib(bytes.subspan(14), offset - 14, false);
}

// Runs the same parse as decoding, so truncated pixels are already reported here.
Decoded<Header> bmp_header(std::span<const uint8_t> bytes) {
  Decoded<Dib> dib = parse_bmp(bytes);
  if (!dib) return fail(std::move(dib.error()));
  return Header{dib->width, dib->height};
}

std::optional<Orientation> no_orientation(std::span<const uint8_t>) { return std::nullopt; }

Decoded<RgbaImage> bmp_decode(std::span<const uint8_t> bytes, Header header) {
  Decoded<Dib> dib = parse_bmp(bytes);
  if (!dib) return fail(std::move(dib.error()));
  // The image is allocated from `header` but filled by the bitmap's own size, so a mismatch would
  // write outside the buffer.
  if (dib->width != header.width || dib->height != header.height) return fail("image size changed");
  RgbaImage image = make_rgba(header);
  decode_dib(*dib, image);
  return image;
}

// The icon's largest image (then the deepest): its bytes, a bitmap or a PNG file.
Decoded<std::span<const uint8_t>> ico_entry(std::span<const uint8_t> bytes) {
  if (bytes.size() < 6 || u16_at(bytes, 0) != 0 || (u16_at(bytes, 2) != 1 && u16_at(bytes, 2) != 2))
    return fail("not an ICO file");
  const uint32_t count = u16_at(bytes, 4);
  if (count == 0) return fail("icon holds no image");
  if (bytes.size() < 6 + size_t(count) * 16) return fail("icon directory is truncated");
  std::span<const uint8_t> best;
  uint64_t best_rank = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = 6 + size_t(i) * 16;
    // One byte cannot hold 256, so the directory stores it as 0.
    uint64_t width = bytes[at] ? bytes[at] : 256, height = bytes[at + 1] ? bytes[at + 1] : 256;
    uint32_t size = u32_at(bytes, at + 8), offset = u32_at(bytes, at + 12);
    // A bad entry is skipped rather than failing the icon. Checking the offset first keeps the
    // subtraction from wrapping.
    if (offset > bytes.size() || size > bytes.size() - offset || size == 0) continue;
    // The area sits above the 16-bit depth, so depth only decides between equal areas: 32×32 at 32
    // bits beats 32×32 at 8, but not 48×48 at 8. On a full tie the later entry wins.
    uint64_t rank = (width * height) << 16 | u16_at(bytes, at + 6);
    if (rank >= best_rank) best_rank = rank, best = bytes.subspan(offset, size);
  }
  if (best.empty()) return fail("icon entries lie outside the file");
  return best;
}

bool is_png(std::span<const uint8_t> bytes) { return bytes.size() >= 8 && std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) == 0; }

// Header and decode choose their entry through the same function, so the same bytes give both the
// same image. An entry holding a PNG file goes to that codec whole.
Decoded<Header> ico_header(std::span<const uint8_t> bytes) {
  Decoded<std::span<const uint8_t>> entry = ico_entry(bytes);
  if (!entry) return fail(std::move(entry.error()));
  if (is_png(*entry)) return png_codec().read_header(*entry);
  // An entry has no file header and thus no pixel offset: its rows directly follow the masks and
  // palette.
  Decoded<Dib> dib = parse_dib(*entry, std::nullopt, true);
  if (!dib) return fail(std::move(dib.error()));
  return Header{dib->width, dib->height};
}

Decoded<RgbaImage> ico_decode(std::span<const uint8_t> bytes, Header header) {
  Decoded<std::span<const uint8_t>> entry = ico_entry(bytes);
  if (!entry) return fail(std::move(entry.error()));
  if (is_png(*entry)) return png_codec().decode(*entry, header);
  Decoded<Dib> dib = parse_dib(*entry, std::nullopt, true);
  if (!dib) return fail(std::move(dib.error()));
  if (dib->width != header.width || dib->height != header.height) return fail("image size changed");
  RgbaImage image = make_rgba(header);
  decode_dib(*dib, image);
  return image;
}

}  // namespace

const Codec& bmp_codec() {
  // Static storage keeps the returned reference valid for the whole program, and constexpr means
  // that nothing is initialised at run time.
  static constexpr Codec codec{bmp_header, no_orientation, bmp_decode};
  return codec;
}

const Codec& ico_codec() {
  static constexpr Codec codec{ico_header, no_orientation, ico_decode};
  return codec;
}

}  // namespace zoda::image::codecs
