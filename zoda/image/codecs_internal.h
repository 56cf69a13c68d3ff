// The raster codecs behind ImageDecoder: each reads its format's header and decodes the whole
// image into 8-bit RGBA with straight alpha. They get bytes from outside: every length and
// offset is checked, and a codec allocates pixel memory only for the size its header gave,
// after the decoder checked that size against the limits below.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "zoda/image/image.h"
#include "zoda/image/rgba_image.h"

namespace zoda::image::codecs {

// Decompression bombs: an image whose pixels would take more than the decoders' allocation limit
// is refused from the header, before any pixel memory is taken. Its sides are not limited
// otherwise: a texture too large for the GPU is the sprite atlas's to refuse.
inline constexpr uint64_t kMaxPixelBytes = uint64_t(512) << 20;

// A codec's failure: its cause, in words.
template <class T>
using Decoded = std::expected<T, std::string>;
inline std::unexpected<std::string> fail(std::string cause) { return std::unexpected<std::string>(std::move(cause)); }

struct Header {
  uint32_t width = 0;
  uint32_t height = 0;
};

// Whether an image of this size may be decoded; the cause when not.
Decoded<void> check_size(uint32_t width, uint32_t height);

struct Codec {
  Decoded<Header> (*read_header)(std::span<const uint8_t> bytes);
  // The EXIF orientation the file declares; nothing when it declares none.
  std::optional<Orientation> (*orientation)(std::span<const uint8_t> bytes);
  // The whole image at the header's size.
  Decoded<RgbaImage> (*decode)(std::span<const uint8_t> bytes, Header header);
};

const Codec& png_codec();
const Codec& jpeg_codec();
const Codec& webp_codec();
const Codec& gif_codec();  // the first frame, for still decoding
const Codec& tiff_codec();
const Codec& bmp_codec();
const Codec& ico_codec();
const Codec& pnm_codec();

// The orientation tag (0x0112) of an EXIF block in TIFF layout ("II*\0" or "MM\0*"), after an
// optional "Exif\0\0" prefix; nothing when absent, out of range or malformed.
std::optional<Orientation> exif_orientation(std::span<const uint8_t> exif);

// Turns `image` upright in place of itself.
void apply_orientation(RgbaImage& image, Orientation orientation);

// The pixels of a (width x height) RGBA image, taken only after the size passed check_size.
RgbaImage make_rgba(Header header);

}  // namespace zoda::image::codecs
