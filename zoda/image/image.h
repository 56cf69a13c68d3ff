// Encoded images and their decoding into `RenderImage`s: still rasters, every frame of a GIF,
// SVG documents through the SVG renderer. Decoding runs in asset loads, off the UI thread; the
// routines share no state.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "zoda/assets/assets.h"
#include "zoda/base/callback.h"
#include "zoda/base/error.h"

namespace zoda::svg_renderer {
class SvgRenderer;
}

namespace zoda::image {

// The encoded formats the framework knows; the numbering is part of the interface.
enum class ImageFormat : uint8_t { Png = 0, Jpeg, Webp, Gif, Svg, Bmp, Tiff, Ico, Pnm };

// The format for a MIME type, compared exactly ("image/jpg" and "image/tif" included); any other
// text, another letter case or a type with parameters gives nothing.
std::optional<ImageFormat> from_mime_type(std::string_view mime_type);
// The format the leading bytes announce (SVG: an XML or <svg> start); nothing when unknown.
std::optional<ImageFormat> guess_format(std::span<const uint8_t> bytes);

// Encoded image bytes with their format and a content id: a hash of the bytes alone, so equal
// bytes give equal ids whatever the format.
struct Image {
  ImageFormat format = ImageFormat::Png;
  std::vector<uint8_t> bytes;
  uint64_t id = 0;

  static Image from_bytes(ImageFormat format, std::vector<uint8_t> bytes);
  // Decodes by format: still rasters give one frame, GIFs every frame, SVGs one frame from
  // `renderer` at twice the scale. A WebP animation gives its first image only.
  Result<std::shared_ptr<const RenderImage>> to_image_data(svg_renderer::SvgRenderer renderer) const;
  friend bool operator==(const Image&, const Image&) = default;
};

// How the stored pixels turn upright: the eight values of the EXIF orientation tag.
enum class Orientation : uint8_t {
  Normal = 1,
  FlipHorizontal,
  Rotate180,
  FlipVertical,
  Transpose,  // mirrored, then turned a quarter counter-clockwise
  Rotate90,   // a quarter turn clockwise
  Transverse,
  Rotate270,
};

// A raster decoder opened on bytes it does not own: the header is read and the size checked,
// so an image too large to decode (over 512 MiB of pixels) is refused before any pixel memory is
// taken.
class ImageDecoder {
 public:
  // Fails with "creating image decoder" and the cause. `format` must be a raster format.
  static Result<ImageDecoder> open(std::span<const uint8_t> bytes, ImageFormat format);

  ImageFormat format() const { return format_; }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }

 private:
  friend Result<std::vector<ImageFrame>> decode_static_image_from_decoder(const ImageDecoder& decoder);
  ImageDecoder(std::span<const uint8_t> bytes, ImageFormat format, uint32_t width, uint32_t height)
      : bytes_(bytes), format_(format), width_(width), height_(height) {}

  std::span<const uint8_t> bytes_;
  ImageFormat format_;
  uint32_t width_;
  uint32_t height_;
};

// One upright frame of straight-alpha BGRA from a still raster (the file's orientation
// applied). Errors: "creating image decoder", "reading decoder's orientation", "decoding image",
// each with the decoder's cause.
Result<std::vector<ImageFrame>> decode_static_image(std::span<const uint8_t> bytes, ImageFormat format);
Result<std::vector<ImageFrame>> decode_static_image_from_decoder(const ImageDecoder& decoder);

// Every frame of a GIF, each composed on the whole canvas by the file's disposal rules, with its
// delay. A frame that fails to decode is skipped: logged, or handed with its error to `skipped`;
// "GIF could not be decoded: all frames failed" when none is left.
Result<std::vector<ImageFrame>> decode_gif(std::span<const uint8_t> bytes);
Result<std::vector<ImageFrame>> decode_gif(std::span<const uint8_t> bytes, FnRef<void(std::string_view error)> skipped);

// Whether the bytes are a WebP animation.
bool is_animated_webp(std::span<const uint8_t> bytes);
// Every frame of a WebP animation composed on its canvas (over transparent black), with its
// delay; the frames before one that cannot be decoded. Fails with "creating image decoder" when
// the data cannot be opened.
Result<std::vector<ImageFrame>> decode_webp_frames(std::span<const uint8_t> bytes);

}  // namespace zoda::image

namespace zoda {
using image::Image;
using image::ImageFormat;
}  // namespace zoda
