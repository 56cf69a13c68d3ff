// Image formats, content ids, still decoding with the file's orientation, and the dispatch of
// Image::to_image_data by format.
#include <cstring>
#include <string_view>
#include <utility>

#include "zoda/assets/asset_cache.h"
#include "zoda/image/image.h"
#include "zoda/image/codecs_internal.h"
#include "zoda/image/svg_renderer.h"

namespace zoda::image {

// The match is exact: upper case or a parameter after the type, as in "image/png; q=1", finds
// nothing.
std::optional<ImageFormat> from_mime_type(std::string_view mime_type) {
  static constexpr std::pair<std::string_view, ImageFormat> kTypes[] = {
      {"image/png", ImageFormat::Png},      {"image/jpeg", ImageFormat::Jpeg},
      {"image/jpg", ImageFormat::Jpeg},     {"image/webp", ImageFormat::Webp},
      {"image/gif", ImageFormat::Gif},      {"image/svg+xml", ImageFormat::Svg},
      {"image/bmp", ImageFormat::Bmp},      {"image/tiff", ImageFormat::Tiff},
      {"image/tif", ImageFormat::Tiff},     {"image/ico", ImageFormat::Ico},
      {"image/x-portable-anymap", ImageFormat::Pnm},
  };
  for (const auto& [type, format] : kTypes)
    if (type == mime_type) return format;
  return std::nullopt;
}

namespace {

bool starts_with(std::span<const uint8_t> bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() && std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

// An SVG document starts, after white space and a byte order mark, with "<?xml", "<svg" or a
// comment or doctype that a "<svg" follows early.
bool looks_like_svg(std::span<const uint8_t> bytes) {
  // Looks at the first 4096 bytes at most, so a "<svg" behind a longer comment isn't found, and a
  // large file costs no more than a small one.
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), std::min<size_t>(bytes.size(), 4096));
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  // The byte order mark is removed first, as it isn't in the white space set and would stop this
  // search at once.
  size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return false;
  text.remove_prefix(start);
  if (text.starts_with("<svg")) return true;
  return (text.starts_with("<?xml") || text.starts_with("<!")) && text.find("<svg") != std::string_view::npos;
}

}  // namespace

std::optional<ImageFormat> guess_format(std::span<const uint8_t> bytes) {
  if (starts_with(bytes, "\x89PNG\r\n\x1a\n")) return ImageFormat::Png;
  if (starts_with(bytes, "\xff\xd8\xff")) return ImageFormat::Jpeg;
  if (starts_with(bytes, "GIF87a") || starts_with(bytes, "GIF89a")) return ImageFormat::Gif;
  // RIFF is a container shared with other formats. Bytes 4 to 7 hold its length, so the WebP name
  // is looked for at byte 8, once 12 bytes are known to exist.
  if (starts_with(bytes, "RIFF") && bytes.size() >= 12 && std::memcmp(bytes.data() + 8, "WEBP", 4) == 0)
    return ImageFormat::Webp;
  if (starts_with(bytes, "BM")) return ImageFormat::Bmp;
  if (starts_with(bytes, "II*\0") || starts_with(bytes, "MM\0*")) return ImageFormat::Tiff;
  // The length is given because the signature begins with a zero byte, where a plain literal would
  // end as an empty prefix that matches any input.
  if (starts_with(bytes, std::string_view("\0\0\1\0", 4))) return ImageFormat::Ico;
  if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '6') return ImageFormat::Pnm;
  // Last, since it searches text while the tests above compare a few fixed bytes.
  if (looks_like_svg(bytes)) return ImageFormat::Svg;
  return std::nullopt;
}

Image Image::from_bytes(ImageFormat format, std::vector<uint8_t> bytes) {
  FxHasher hasher;
  // The hash is taken before `bytes` is moved into the image. It covers the bytes alone, so equal
  // bytes under two formats get the same id.
  hasher.write_bytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return Image{format, std::move(bytes), hasher.finish()};
}

namespace codecs {

Decoded<void> check_size(uint32_t width, uint32_t height) {
  if (width == 0 || height == 0) return fail("image has a zero size");
  // Widened to 64 bits before multiplying, as the sides are full 32-bit values from the file.
  // 16384x8192 pixels make exactly 536,870,912 bytes and pass; one more row doesn't.
  if (uint64_t(width) * height * 4 > kMaxPixelBytes)
    return fail("image of " + std::to_string(width) + "x" + std::to_string(height) + " pixels exceeds the size limit");
  return {};
}

RgbaImage make_rgba(Header header) {
  RgbaImage image;
  image.width = header.width;
  image.height = header.height;
  // Zero bytes are transparent black, so pixels a codec leaves unwritten are invisible. The size
  // must have passed check_size, since nothing is checked here.
  image.pixels.assign(size_t(header.width) * header.height * 4, 0);
  return image;
}

namespace {

// Bounds-checked integers in the block's byte order; a read past the end gives nothing instead of
// a value.
struct ExifReader {
  std::span<const uint8_t> data;
  bool little;
  std::optional<uint32_t> u16(size_t at) const {
    if (at + 2 > data.size()) return std::nullopt;
    return little ? uint32_t(data[at] | data[at + 1] << 8) : uint32_t(data[at] << 8 | data[at + 1]);
  }
  std::optional<uint32_t> u32(size_t at) const {
    // The two halves trade places with the byte order. Big-endian 00 00 00 08 has its low half at
    // `at` + 2, which gives 0 << 16 | 8 = 8.
    auto low = u16(little ? at : at + 2), high = u16(little ? at + 2 : at);
    if (!low || !high) return std::nullopt;
    return *high << 16 | *low;
  }
};

}  // namespace

std::optional<Orientation> exif_orientation(std::span<const uint8_t> exif) {
  // Offsets inside the block count from the TIFF header, so the prefix must go before any is used.
  if (exif.size() >= 6 && std::memcmp(exif.data(), "Exif\0\0", 6) == 0) exif = exif.subspan(6);
  if (exif.size() < 8) return std::nullopt;
  bool little;
  if (std::memcmp(exif.data(), "II*\0", 4) == 0) {
    little = true;
  } else if (std::memcmp(exif.data(), "MM\0*", 4) == 0) {
    little = false;
  } else {
    return std::nullopt;
  }
  ExifReader reader{exif, little};
  // Bytes 4 to 7 hold the offset of the first directory, the one searched here. It comes from the
  // file and may point anywhere; the reader refuses what lies outside.
  std::optional<uint32_t> ifd = reader.u32(4);
  if (!ifd) return std::nullopt;
  std::optional<uint32_t> count = reader.u16(*ifd);
  if (!count) return std::nullopt;
  for (uint32_t i = 0; i < *count; ++i) {
    // Entries of 12 bytes follow the two-byte count: with the directory at 8, entry 0 is at 10 and
    // entry 1 at 22. A count larger than the data ends at the first tag that can't be read.
    size_t entry = size_t(*ifd) + 2 + size_t(i) * 12;
    std::optional<uint32_t> tag = reader.u16(entry);
    if (!tag) return std::nullopt;
    if (*tag != 0x0112) continue;
    std::optional<uint32_t> type = reader.u16(entry + 2);
    // A 16-bit value sits in the first two bytes of the four-byte value field in either byte
    // order, so u16 is right for both.
    std::optional<uint32_t> value = reader.u16(entry + 8);
    // Type 3 is the 16-bit integer. An unread type compares unequal to 3 and is refused as well.
    // The range test guards the cast below, which relies on the enumerators having the EXIF values
    // 1 to 8.
    if (type != 3u || !value || *value < 1 || *value > 8) return std::nullopt;
    return Orientation(*value);
  }
  return std::nullopt;
}

void apply_orientation(RgbaImage& image, Orientation orientation) {
  if (orientation == Orientation::Normal) return;
  const uint32_t w = image.width, h = image.height;
  // Relies on the enum's order: Transpose and the values after it exchange width and height.
  const bool swaps = orientation >= Orientation::Transpose;
  RgbaImage out;
  out.width = swaps ? h : w;
  out.height = swaps ? w : h;
  out.pixels.resize(image.pixels.size());
  const auto* src = reinterpret_cast<const uint32_t*>(image.pixels.data());
  auto* dst = reinterpret_cast<uint32_t*>(out.pixels.data());
  for (uint32_t y = 0; y < out.height; ++y) {
    for (uint32_t x = 0; x < out.width; ++x) {
      // The loop runs over the output and looks up the source pixel for each place. For Rotate90
      // on a 3x2 image the output is 2x3, and its top left pixel comes from x = 0, y = 2 - 1 - 0 =
      // 1, the source's bottom left: a clockwise turn.
      uint32_t sx = x, sy = y;
      switch (orientation) {
        case Orientation::Normal: break;
        case Orientation::FlipHorizontal: sx = w - 1 - x; break;
        case Orientation::Rotate180: sx = w - 1 - x, sy = h - 1 - y; break;
        case Orientation::FlipVertical: sy = h - 1 - y; break;
        case Orientation::Transpose: sx = y, sy = x; break;
        case Orientation::Rotate90: sx = y, sy = h - 1 - x; break;
        case Orientation::Transverse: sx = w - 1 - y, sy = h - 1 - x; break;
        case Orientation::Rotate270: sx = w - 1 - y, sy = x; break;
      }
      std::memcpy(dst + size_t(y) * out.width + x, src + size_t(sy) * w + sx, 4);
    }
  }
  // Built in a second buffer, as source and target places overlap; both exist until this move.
  image = std::move(out);
}

}  // namespace codecs

namespace {

// Null means the format has no raster codec, which is the case for SVG; ImageDecoder::open turns
// that into an error.
const codecs::Codec* codec_for(ImageFormat format) {
  switch (format) {
    case ImageFormat::Png: return &codecs::png_codec();
    case ImageFormat::Jpeg: return &codecs::jpeg_codec();
    case ImageFormat::Webp: return &codecs::webp_codec();
    case ImageFormat::Gif: return &codecs::gif_codec();
    case ImageFormat::Bmp: return &codecs::bmp_codec();
    case ImageFormat::Tiff: return &codecs::tiff_codec();
    case ImageFormat::Ico: return &codecs::ico_codec();
    case ImageFormat::Pnm: return &codecs::pnm_codec();
    case ImageFormat::Svg: return nullptr;
  }
  return nullptr;
}

// RGBA to BGRA, in place.
void swap_red_blue(std::vector<uint8_t>& pixels) {
  // Its own inverse: a second call restores RGBA. Alpha and green stay where they are.
  for (size_t i = 0; i + 3 < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
}

ImageFrame whole_frame(RgbaImage image, FrameDelay delay) {
  swap_red_blue(image.pixels);
  return ImageFrame{std::move(image.pixels), image.width, image.height, 0, 0, delay};
}

}  // namespace

Result<ImageDecoder> ImageDecoder::open(std::span<const uint8_t> bytes, ImageFormat format) {
  const codecs::Codec* codec = codec_for(format);
  if (!codec) return err(Errc::image_decoder_open, "SVG is not a raster format");
  codecs::Decoded<codecs::Header> header = codec->read_header(bytes);
  if (!header) return err(Errc::image_decoder_open, std::move(header.error()));
  // Repeated for all codecs here, so decode isn't reached with a size that read_header let through
  // unchecked.
  if (auto fits = codecs::check_size(header->width, header->height); !fits)
    return err(Errc::image_decoder_open, std::move(fits.error()));
  return ImageDecoder(bytes, format, header->width, header->height);
}

Result<std::vector<ImageFrame>> decode_static_image_from_decoder(const ImageDecoder& decoder) {
  // Not null for a decoder that came from open, which refuses formats without a codec.
  const codecs::Codec& codec = *codec_for(decoder.format_);
  Orientation orientation = codec.orientation(decoder.bytes_).value_or(Orientation::Normal);
  codecs::Decoded<RgbaImage> image = codec.decode(decoder.bytes_, {decoder.width_, decoder.height_});
  if (!image) return err(Errc::image_decode, std::move(image.error()));
  // Runs after decoding because the codec works at the header's size. The frame's sides can
  // therefore be the decoder's exchanged.
  codecs::apply_orientation(*image, orientation);
  std::vector<ImageFrame> frames;
  frames.push_back(whole_frame(std::move(*image), FrameDelay{0, 1}));
  return frames;
}

Result<std::vector<ImageFrame>> decode_static_image(std::span<const uint8_t> bytes, ImageFormat format) {
  Result<ImageDecoder> decoder = ImageDecoder::open(bytes, format);
  if (!decoder) return std::unexpected(std::move(decoder.error()));
  return decode_static_image_from_decoder(*decoder);
}

Result<std::shared_ptr<const RenderImage>> Image::to_image_data(svg_renderer::SvgRenderer renderer) const {
  if (format == ImageFormat::Svg) return renderer.render_single_frame(bytes, 1.0f);
  // decode_gif gives all frames with their delays; decode_static_image would stop at a GIF's
  // first. The other formats give a single frame with delay 0.
  Result<std::vector<ImageFrame>> frames =
      format == ImageFormat::Gif ? decode_gif(bytes) : decode_static_image(bytes, format);
  if (!frames) return std::unexpected(std::move(frames.error()));
  RenderImage::Frames list;
  for (ImageFrame& frame : *frames) list.push_back(std::move(frame));
  return std::make_shared<const RenderImage>(std::move(list));
}

}  // namespace zoda::image
