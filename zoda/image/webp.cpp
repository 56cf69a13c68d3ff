// WebP through libwebp: still images straight to RGBA, animations through the demuxer (their
// first image, composed on the canvas, or every frame); the orientation from the EXIF chunk.
#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "zoda/image/codecs_internal.h"

namespace zoda::image::codecs {
namespace {

// Lets unique_ptr release the demuxer on each early return.
struct DemuxDeleter {
  void operator()(WebPDemuxer* demuxer) const { WebPDemuxDelete(demuxer); }
};
struct AnimDecoderDeleter {
  void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

// Wraps the bytes without copying them, so they must outlive any demuxer or decoder made from the
// result.
WebPData webp_data(std::span<const uint8_t> bytes) { return WebPData{bytes.data(), bytes.size()}; }

Decoded<Header> webp_header(std::span<const uint8_t> bytes) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK) return fail("not a WebP file");
  // A still image's size comes straight from the bitstream features; an animation is measured by
  // its canvas, which its individual frames may cover only in part.
  if (!features.has_animation) return Header{uint32_t(features.width), uint32_t(features.height)};
  WebPData data = webp_data(bytes);
  std::unique_ptr<WebPDemuxer, DemuxDeleter> demuxer(WebPDemux(&data));
  if (!demuxer) return fail("invalid WebP animation");
  return Header{WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_WIDTH), WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_HEIGHT)};
}

std::optional<Orientation> webp_orientation(std::span<const uint8_t> bytes) {
  WebPData data = webp_data(bytes);
  std::unique_ptr<WebPDemuxer, DemuxDeleter> demuxer(WebPDemux(&data));
  // The flag test answers early for files that declare no EXIF data, before any chunk is looked
  // up.
  if (!demuxer || !(WebPDemuxGetI(demuxer.get(), WEBP_FF_FORMAT_FLAGS) & EXIF_FLAG)) return std::nullopt;
  WebPChunkIterator chunk;
  if (!WebPDemuxGetChunk(demuxer.get(), "EXIF", 1, &chunk)) return std::nullopt;
  // The chunk points into the demuxer's data, so it is parsed before the iterator is released.
  std::optional<Orientation> orientation = exif_orientation({chunk.chunk.bytes, chunk.chunk.size});
  WebPDemuxReleaseChunkIterator(&chunk);
  return orientation;
}

Decoded<RgbaImage> webp_decode(std::span<const uint8_t> bytes, Header header) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK) return fail("not a WebP file");
  RgbaImage image = make_rgba(header);
  const size_t stride = size_t(header.width) * 4;
  if (!features.has_animation) {
    // The buffer was sized from the header, so the bytes must still describe the same dimensions
    // for the rows to line up with it.
    if (uint32_t(features.width) != header.width || uint32_t(features.height) != header.height)
      return fail("image size changed");
    if (!WebPDecodeRGBAInto(bytes.data(), bytes.size(), image.pixels.data(), image.pixels.size(), int(stride)))
      return fail("invalid WebP image data");
    return image;
  }
  WebPData data = webp_data(bytes);
  WebPAnimDecoderOptions options;
  // Init fills in the defaults and fails when the library's ABI differs from the headers compiled
  // against. The fields must be set after it, or it would overwrite them.
  if (!WebPAnimDecoderOptionsInit(&options)) return fail("libwebp version mismatch");
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  std::unique_ptr<WebPAnimDecoder, AnimDecoderDeleter> decoder(WebPAnimDecoderNew(&data, &options));
  if (!decoder) return fail("invalid WebP animation");
  WebPAnimInfo info;
  // The canvas must match the header exactly, since the copy below takes its length from the image
  // buffer and not from the canvas.
  if (!WebPAnimDecoderGetInfo(decoder.get(), &info) || info.canvas_width != header.width ||
      info.canvas_height != header.height)
    return fail("image size changed");
  uint8_t* canvas = nullptr;
  int timestamp = 0;
  if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp)) return fail("invalid WebP animation frame");
  // The canvas belongs to the decoder and goes with it on return, so the pixels are copied out.
  std::memcpy(image.pixels.data(), canvas, image.pixels.size());
  return image;
}

}  // namespace

// The table is a static constant, so the reference stays valid for the whole run.
const Codec& webp_codec() {
  static constexpr Codec codec{webp_header, webp_orientation, webp_decode};
  return codec;
}

}  // namespace zoda::image::codecs

namespace zoda::image {

// Reads the features alone and decodes no pixels. Bytes that are not WebP answer false, not an
// error.
bool is_animated_webp(std::span<const uint8_t> bytes) {
  WebPBitstreamFeatures features;
  return WebPGetFeatures(bytes.data(), bytes.size(), &features) == VP8_STATUS_OK && features.has_animation;
}

Result<std::vector<ImageFrame>> decode_webp_frames(std::span<const uint8_t> bytes) {
  WebPData data = codecs::webp_data(bytes);
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return err(Errc::image_decoder_open, "libwebp version mismatch");
  options.color_mode = MODE_BGRA;  // composed over transparent black
  options.use_threads = 0;
  std::unique_ptr<WebPAnimDecoder, codecs::AnimDecoderDeleter> decoder(WebPAnimDecoderNew(&data, &options));
  WebPAnimInfo info;
  if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info))
    return err(Errc::image_decoder_open, "invalid WebP animation");
  // Checked before the canvas size is multiplied out and before any frame is composed.
  if (auto fits = codecs::check_size(info.canvas_width, info.canvas_height); !fits)
    return err(Errc::image_decoder_open, fits.error());
  const size_t canvas_bytes = size_t(info.canvas_width) * info.canvas_height * 4;
  std::vector<ImageFrame> frames;
  uint64_t kept_bytes = 0;
  int previous = 0;
  while (WebPAnimDecoderHasMoreFrames(decoder.get())) {
    uint8_t* canvas = nullptr;
    int timestamp = 0;
    // Stopping here is not an error: the frames composed so far are still answered.
    if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp)) break;  // the rest cannot be composed
    // Counted before the copy, so the frame that would cross the limit is never stored. A 1000 x
    // 500 canvas adds 2,000,000 bytes a frame, however little of it changed. Crossing the limit
    // fails the whole decode and does not shorten the animation.
    kept_bytes += canvas_bytes;
    if (kept_bytes > codecs::kMaxPixelBytes) return err(Errc::image_decode, "WebP frames exceed the memory limit");
    // libwebp reports the time at which a frame ends, in milliseconds, so a delay is the
    // difference from the previous one: timestamps 100 and 250 give delays of 100 and 150. The max
    // keeps a timestamp running backwards from becoming a huge unsigned delay.
    ImageFrame frame{std::vector<uint8_t>(canvas, canvas + canvas_bytes), info.canvas_width, info.canvas_height, 0, 0,
                     FrameDelay{uint32_t(std::max(0, timestamp - previous)), 1}};
    frames.push_back(std::move(frame));
    previous = timestamp;
  }
  return frames;
}

}  // namespace zoda::image
