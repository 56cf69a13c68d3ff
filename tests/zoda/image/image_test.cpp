// Image formats, content ids and decoding: every format from fixtures the test encodes itself.
#include "zoda/image/image.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fixtures.h"
#include "support/log.h"
#include "zoda/image/svg_renderer.h"

namespace zoda_image_test {
namespace {

using zoda::FrameDelay;
using zoda::Image;
using zoda::ImageFormat;
using zoda::ImageFrame;
using zoda::RenderImage;
using zoda::image::decode_gif;
using zoda::image::decode_static_image;

// The RGBA pixels of `image` in BGRA order, as decoders answer them.
Bytes bgra(const Rgba& image) {
  Bytes out = image.pixels;
  // Only red and blue trade places in each four-byte pixel: {10, 20, 30, 40} becomes {30, 20, 10,
  // 40}.
  for (size_t i = 0; i < out.size(); i += 4) std::swap(out[i], out[i + 2]);
  return out;
}

// to_image_data takes a renderer whatever the format. The tests here pass it raster images, so an
// empty asset source is enough.
zoda::SvgRenderer renderer() { return zoda::SvgRenderer(std::make_shared<zoda::assets::EmptyAssetSource>()); }

// The match is on the whole string: another letter case or an added parameter gives no format,
// while two spellings each are accepted for JPEG and TIFF.
TEST(ImageFormat, FromMimeTypeIsExact) {
  const std::vector<std::pair<std::string, std::optional<ImageFormat>>> cases = {
      {"image/png", ImageFormat::Png},   {"image/jpeg", ImageFormat::Jpeg},
      {"image/jpg", ImageFormat::Jpeg},  {"image/webp", ImageFormat::Webp},
      {"image/gif", ImageFormat::Gif},   {"image/svg+xml", ImageFormat::Svg},
      {"image/bmp", ImageFormat::Bmp},   {"image/tiff", ImageFormat::Tiff},
      {"image/tif", ImageFormat::Tiff},  {"image/ico", ImageFormat::Ico},
      {"image/x-portable-anymap", ImageFormat::Pnm},
      {"IMAGE/PNG", std::nullopt},       {"image/png; charset=binary", std::nullopt},
      {"image/svg", std::nullopt},       {"", std::nullopt},
      {"image/x-icon", std::nullopt},
  };
  for (const auto& [mime, format] : cases) EXPECT_EQ(zoda::image::from_mime_type(mime), format) << mime;
  // Pins the enumerator's number, so reordering the formats in a way that moves Pnm fails here.
  EXPECT_EQ(int(ImageFormat::Pnm), 8);
}

// A leading byte order mark and white space must not hide an SVG, but an XML declaration alone is
// not enough: the document whose root is "a" gets no format. "P7" shows that not every P and digit
// pair counts as PNM.
TEST(ImageFormat, GuessedFromLeadingBytes) {
  Rgba image = gradient(3, 2);
  const std::vector<std::pair<Bytes, std::optional<ImageFormat>>> cases = {
      {encode_png(image), ImageFormat::Png},
      {encode_jpeg(image), ImageFormat::Jpeg},
      {encode_webp(image), ImageFormat::Webp},
      {encode_gif(1, 1, {0, 0, 0}, {{0, 0, 1, 1, {0}}}), ImageFormat::Gif},
      {encode_tiff(image), ImageFormat::Tiff},
      {encode_bmp24(image), ImageFormat::Bmp},
      {encode_ico_png(image), ImageFormat::Ico},
      {encode_ppm(image, false), ImageFormat::Pnm},
      {Bytes{'<', 's', 'v', 'g', '>'}, ImageFormat::Svg},
      {Bytes(std::string_view("\xEF\xBB\xBF <?xml version=\"1.0\"?>\n<svg/>").begin(),
             std::string_view("\xEF\xBB\xBF <?xml version=\"1.0\"?>\n<svg/>").end()),
       ImageFormat::Svg},
      {Bytes{'<', '?', 'x', 'm', 'l', '>', '<', 'a', '/', '>'}, std::nullopt},
      {Bytes{'P', '7'}, std::nullopt},
      {Bytes{}, std::nullopt},
  };
  // The index names the failing case, because most of the inputs are binary and would say little
  // in a message.
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(zoda::image::guess_format(cases[i].first), cases[i].second) << i;
}

// The format is left out of the id, so the same bytes labelled PNG and GIF share one. These three
// bytes are no real image, which also shows that from_bytes does not need a decodable file to give
// an id.
TEST(Image, IdIsAHashOfTheBytesAlone) {
  Image png = Image::from_bytes(ImageFormat::Png, {1, 2, 3});
  Image gif = Image::from_bytes(ImageFormat::Gif, {1, 2, 3});
  Image other = Image::from_bytes(ImageFormat::Png, {1, 2, 4});
  EXPECT_EQ(png.id, gif.id);
  EXPECT_NE(png.id, other.id);
  EXPECT_EQ(Image::from_bytes(ImageFormat::Png, {1, 2, 3}).id, png.id);
}

TEST(RenderImage, IdsAreNewForEveryDecodeAndQueriesPastTheEnd) {
  Image image = Image::from_bytes(ImageFormat::Png, encode_png(gradient(3, 2)));
  auto first = image.to_image_data(renderer());
  auto second = image.to_image_data(renderer());
  ASSERT_TRUE(first && second);
  // One Image decoded twice gives two RenderImages with growing ids. The id therefore stands for a
  // decode result, unlike Image::id, which stands for the bytes.
  EXPECT_GT((*second)->id(), (*first)->id());
  const RenderImage& decoded = **first;
  EXPECT_EQ(decoded.frame_count(), 1u);
  EXPECT_EQ(decoded.scale_factor(), 1.0f);
  EXPECT_EQ(decoded.size(0), (zoda::Size<zoda::DevicePixels>{{3}, {2}}));
  EXPECT_EQ(decoded.render_size(0), (zoda::Size<zoda::Pixels>{zoda::px(3), zoda::px(2)}));
  EXPECT_EQ(decoded.delay(0), (FrameDelay{0, 1}));
  // Index 1 is just past the only frame. Queries there answer with zero sizes, a 100 ms delay and
  // no bytes instead of failing, so a caller that holds a stale frame index still gets a usable
  // value.
  EXPECT_EQ(decoded.render_size(1), (zoda::Size<zoda::Pixels>{}));
  EXPECT_EQ(decoded.size(1), (zoda::Size<zoda::DevicePixels>{}));
  EXPECT_EQ(decoded.delay(1), (FrameDelay{100, 1}));
  EXPECT_EQ(decoded.as_bytes(1), std::nullopt);
}

// An encoded image and the pixels it must decode to.
struct DecodeCase {
  const char* name;
  ImageFormat format;
  Bytes bytes;
  // Points at the test's own source image, which has to outlive the case list. Its pixels are
  // RGBA, so comparisons go through bgra().
  const Rgba* expected;
};

// Each lossless format gives back exactly the pixels it was given, as straight-alpha BGRA.
TEST(Decode, LosslessFormatsRoundTrip) {
  const Rgba image = gradient(5, 3);
  // 24-bit BMP and PPM have no channel for alpha, so their cases start from an opaque image. With
  // the other source the alpha would be lost in encoding and the comparison would fail for no
  // fault of the decoder.
  const Rgba opaque = gradient(5, 3, true);
  const std::vector<DecodeCase> cases = {
      {"png", ImageFormat::Png, encode_png(image), &image},
      {"webp", ImageFormat::Webp, encode_webp(image), &image},
      {"tiff", ImageFormat::Tiff, encode_tiff(image), &image},
      {"bmp 24", ImageFormat::Bmp, encode_bmp24(opaque), &opaque},
      {"bmp 32 bit fields", ImageFormat::Bmp, encode_bmp32_bitfields(image), &image},
      {"bmp 8 palette", ImageFormat::Bmp, encode_bmp8(opaque), &opaque},
      {"ico bmp", ImageFormat::Ico, encode_ico_bmp(image), &image},
      {"ico png", ImageFormat::Ico, encode_ico_png(image), &image},
      {"ppm text", ImageFormat::Pnm, encode_ppm(opaque, true), &opaque},
      {"ppm binary", ImageFormat::Pnm, encode_ppm(opaque, false), &opaque},
  };
  for (const DecodeCase& c : cases) {
    auto frames = decode_static_image(c.bytes, c.format);
    // ASSERT ends the test here on a failed decode, since the lines below read the result's value.
    ASSERT_TRUE(frames) << c.name << ": " << frames.error().to_string();
    ASSERT_EQ(frames->size(), 1u) << c.name;
    const ImageFrame& frame = frames->front();
    EXPECT_EQ(frame.width, c.expected->width) << c.name;
    EXPECT_EQ(frame.height, c.expected->height) << c.name;
    EXPECT_EQ(frame.pixels, bgra(*c.expected)) << c.name;
    // A still image carries a delay of 0/1 ms, which is not the 100 ms that RenderImage answers
    // for a frame past the end.
    EXPECT_EQ(frame.delay, (FrameDelay{0, 1})) << c.name;
  }
}

TEST(Decode, PnmVariants) {
  // In P1 a 1 is black, and digits may touch: "1 0" and "01" give black, white, white, black. P4
  // packs pixels from the high bit down, so 0x80 at width 2 is black then white. P2 with a maximum
  // of 4 scales 4 to 255. P5 with a maximum of 65535 reads two bytes per sample, high byte first,
  // so 0x8000 becomes 128. The binary samples are appended as chars because a zero byte inside the
  // literal would cut the string short.
  const std::vector<std::pair<std::string, Bytes>> cases = {
      {"P1 2 2\n1 0\n01\n", {0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255}},
      {std::string("P4 2 1\n") + char(0x80), {0, 0, 0, 255, 255, 255, 255, 255}},
      {"P2 2 1 4\n0 4\n", {0, 0, 0, 255, 255, 255, 255, 255}},
      {std::string("P5 1 1 65535\n") + char(0x80) + char(0x00), {128, 128, 128, 255}},
  };
  for (const auto& [text, expected] : cases) {
    auto frames = decode_static_image(as_span(text), ImageFormat::Pnm);
    ASSERT_TRUE(frames) << text << ": " << frames.error().to_string();
    EXPECT_EQ(frames->front().pixels, expected) << text;
  }
}

TEST(Decode, JpegIsCloseToItsSource) {
  // One flat colour over 8 x 8 pixels keeps the JPEG loss small enough for a tight tolerance.
  Rgba image{8, 8, Bytes(8 * 8 * 4)};
  for (size_t i = 0; i < image.pixels.size(); i += 4) image.pixels[i] = 200, image.pixels[i + 1] = 40, image.pixels[i + 2] = 10, image.pixels[i + 3] = 255;
  auto frames = decode_static_image(encode_jpeg(image), ImageFormat::Jpeg);
  ASSERT_TRUE(frames) << frames.error().to_string();
  const Bytes& pixels = frames->front().pixels;
  ASSERT_EQ(pixels.size(), image.pixels.size());
  for (size_t i = 0; i < pixels.size(); i += 4) {
    // The source is red 200, green 40, blue 10, so BGRA order expects 10 first and 200 third. The
    // tolerance of 4 covers the lossy coding; alpha is compared exactly because JPEG does not
    // store it and the decoder has to fill in 255.
    EXPECT_NEAR(pixels[i], 10, 4);
    EXPECT_NEAR(pixels[i + 1], 40, 4);
    EXPECT_NEAR(pixels[i + 2], 200, 4);
    EXPECT_EQ(pixels[i + 3], 255);
  }
}

// A 16 x 8 image, red on the left half and blue on the right, stored with orientation 6 (a
// quarter turn clockwise to show it): upright it is 8 x 16, red on top.
TEST(Decode, ExifOrientationSixTurnsTheImageUpright) {
  Rgba image{16, 8, Bytes(16 * 8 * 4)};
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 16; ++x) {
      uint8_t* p = &image.pixels[(y * 16 + x) * 4];
      // Green is not set here: it keeps the zero that the pixel buffer was created with.
      p[0] = x < 8 ? 255 : 0, p[2] = x < 8 ? 0 : 255, p[3] = 255;
    }
  const std::vector<std::pair<ImageFormat, Bytes>> cases = {
      {ImageFormat::Jpeg, encode_jpeg(image, 6)},
      {ImageFormat::Png, encode_png(image, 6)},
      {ImageFormat::Webp, encode_webp(image, 6)},
  };
  for (const auto& [format, bytes] : cases) {
    auto frames = decode_static_image(bytes, format);
    ASSERT_TRUE(frames) << int(format) << ": " << frames.error().to_string();
    const ImageFrame& frame = frames->front();
    EXPECT_EQ(frame.width, 8u) << int(format);
    EXPECT_EQ(frame.height, 16u) << int(format);
    // The samples are at (4, 2) and (4, 13) in rows of 8 pixels, well away from the colour border
    // at y = 8, where JPEG may blend red and blue. A clockwise quarter turn takes the stored left
    // half to the top, so a turn the wrong way would put blue here and fail.
    const uint8_t* top = &frame.pixels[(2 * 8 + 4) * 4];
    const uint8_t* bottom = &frame.pixels[(13 * 8 + 4) * 4];
    EXPECT_GT(top[2], 200) << int(format);  // red, in BGRA order
    EXPECT_LT(top[0], 50) << int(format);
    EXPECT_GT(bottom[0], 200) << int(format);
  }
  // Without the tag nothing turns.
  auto plain = decode_static_image(encode_png(image), ImageFormat::Png);
  ASSERT_TRUE(plain);
  // The same pixels keep their width of 16, so the turn above comes from the tag and not from the
  // image's shape.
  EXPECT_EQ(plain->front().width, 16u);
}

TEST(Decode, SixteenBitPngWithAlphaBecomesEightBitStraightAlpha) {
  auto frames = decode_static_image(encode_png16(2, 1, {0xffff, 0x8000, 0x0000, 0x8000, 0x1234, 0x5678, 0x9abc, 0xffff}),
                                    ImageFormat::Png);
  ASSERT_TRUE(frames) << frames.error().to_string();
  // Each result is the high byte of its sample, in BGRA order: 0x1234, 0x5678, 0x9abc become 0x9a,
  // 0x56, 0x12. The first pixel has alpha 0x80 and its red is still 0xff; premultiplied, it would
  // have come out near 0x80.
  EXPECT_EQ(frames->front().pixels, (Bytes{0x00, 0x80, 0xff, 0x80, 0x9a, 0x56, 0x12, 0xff}));
}

TEST(Decode, AnimatedWebpAsAStillImageGivesItsFirstFrame) {
  Rgba red = gradient(4, 4, true), blue = gradient(4, 4, true);
  // Both frames start as the same gradient. Byte 2 is blue in RGBA, and setting it to 250
  // throughout the second frame is what lets the last check tell which frame came back.
  for (size_t i = 0; i < blue.pixels.size(); i += 4) blue.pixels[i + 2] = 250;
  Image image = Image::from_bytes(ImageFormat::Webp, encode_animated_webp({red, blue}));
  auto decoded = image.to_image_data(renderer());
  ASSERT_TRUE(decoded) << decoded.error().to_string();
  // The image element's loader treats the same kind of file differently: its test expects an
  // animated WebP to keep both frames.
  ASSERT_EQ((*decoded)->frame_count(), 1u);
  EXPECT_EQ((*decoded)->frames()[0].pixels, bgra(red));
}

// Three frames on a 4 x 2 canvas with the palette black, red, green, blue.
std::vector<GifFrame> three_frames() {
  // An entry gives left, top, width and height, then one palette index per pixel row by row, the
  // delay in hundredths of a second (10 becomes 100 ms), the disposal, and the transparent index,
  // with -1 for none.
  return {
      {0, 0, 4, 2, {1, 1, 1, 1, 1, 1, 1, 1}, 10, 1, -1},  // all red, kept
      {0, 0, 2, 1, {2, 2}, 20, 1, -1},                    // green at the top left
      {2, 1, 2, 1, {3, 0}, 30, 1, 0},                     // blue, then a transparent pixel
  };
}
// Flat red, green, blue triples: index 2 starts at byte 6 and reads 0, 255, 0, which is green.
const std::vector<uint8_t> kPalette = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};

TEST(DecodeGif, FramesAreComposedOnTheWholeCanvasWithTheirDelays) {
  auto frames = decode_gif(encode_gif(4, 2, kPalette, three_frames()));
  ASSERT_TRUE(frames) << frames.error().to_string();
  ASSERT_EQ(frames->size(), 3u);
  const Bytes red = {0, 0, 255, 255}, green = {0, 255, 0, 255}, blue = {255, 0, 0, 255};
  // Answers one pixel's four bytes and checks on the way that the frame has the canvas size,
  // though the second and third frames are stored as 2 x 1 patches. Pixel (3, 1) starts at byte (1
  // * 4 + 3) * 4 = 28.
  auto pixel = [&](size_t frame, uint32_t x, uint32_t y) {
    const ImageFrame& f = (*frames)[frame];
    EXPECT_EQ(f.width, 4u);
    EXPECT_EQ(f.height, 2u);
    return Bytes(&f.pixels[(y * 4 + x) * 4], &f.pixels[(y * 4 + x) * 4] + 4);
  };
  EXPECT_EQ(pixel(1, 0, 0), green);
  EXPECT_EQ(pixel(1, 3, 1), red);  // the first frame shows through
  EXPECT_EQ(pixel(2, 2, 1), blue);
  EXPECT_EQ(pixel(2, 3, 1), red);  // transparent index: the canvas below stays
  EXPECT_EQ(pixel(2, 0, 0), green);
  EXPECT_EQ((*frames)[0].delay, (FrameDelay{100, 1}));
  EXPECT_EQ((*frames)[2].delay, (FrameDelay{300, 1}));
}

TEST(DecodeGif, DisposalToBackgroundClearsTheFramesArea) {
  std::vector<GifFrame> frames = three_frames();
  frames[1].disposal = 2;
  auto decoded = decode_gif(encode_gif(4, 2, kPalette, frames));
  ASSERT_TRUE(decoded);
  const ImageFrame& last = (*decoded)[2];
  // Disposal takes effect after its own frame has been shown, so it is seen in the next one. Pixel
  // (0, 0) lies in the second frame's patch and outside the third's at (2, 1), so it shows what
  // the disposal left: transparent black, not the GIF's palette entry.
  EXPECT_EQ(Bytes(&last.pixels[0], &last.pixels[4]), (Bytes{0, 0, 0, 0}));
  // Restore-to-previous brings back the canvas as it was before the frame.
  frames[1].disposal = 3;
  decoded = decode_gif(encode_gif(4, 2, kPalette, frames));
  ASSERT_TRUE(decoded);
  // The red of the first frame is back in place of the second frame's green, in BGRA order.
  EXPECT_EQ(Bytes(&(*decoded)[2].pixels[0], &(*decoded)[2].pixels[4]), (Bytes{0, 0, 255, 255}));
}

TEST(DecodeGif, ACorruptFrameIsSkippedAndLogged) {
  LogLines log("debug");
  Bytes gif = corrupt_gif_frame(encode_gif(4, 2, kPalette, three_frames()), 1);
  auto frames = decode_gif(gif);
  ASSERT_TRUE(frames) << frames.error().to_string();
  // The delays below, 100 and 300 ms, show that the survivors are the first and third frames and
  // that they keep their own timing.
  ASSERT_EQ(frames->size(), 2u);
  EXPECT_EQ((*frames)[0].delay, (FrameDelay{100, 1}));
  EXPECT_EQ((*frames)[1].delay, (FrameDelay{300, 1}));
  EXPECT_EQ(log.count("zoda::platform: Skipping GIF frame due to decode error: "), 1u);

  // One good frame would be enough for a successful decode, as above, so all three are damaged,
  // each call working on the previous call's result.
  Bytes all_bad = corrupt_gif_frame(corrupt_gif_frame(corrupt_gif_frame(encode_gif(4, 2, kPalette, three_frames()), 0), 1), 2);
  auto none = Image::from_bytes(ImageFormat::Gif, all_bad).to_image_data(renderer());
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().to_string(), "GIF could not be decoded: all frames failed");
}

TEST(DecodeGif, AsAnImageKeepsEveryFrame) {
  // Going through Image::to_image_data must keep the animation, while decode_static_image on the
  // same bytes stops at the first composed frame.
  auto decoded = Image::from_bytes(ImageFormat::Gif, encode_gif(4, 2, kPalette, three_frames())).to_image_data(renderer());
  ASSERT_TRUE(decoded);
  EXPECT_EQ((*decoded)->frame_count(), 3u);
  EXPECT_EQ((*decoded)->delay(1), (FrameDelay{200, 1}));
  // A GIF decoded as a still image is its first frame.
  auto still = decode_static_image(encode_gif(4, 2, kPalette, three_frames()), ImageFormat::Gif);
  ASSERT_TRUE(still);
  EXPECT_EQ(still->front().pixels, (*decoded)->frames()[0].pixels);
}

// Sizes that would need more memory than any image may take are refused from the header.
TEST(Decode, DecompressionBombsAreRefusedBeforeDecoding) {
  // At four bytes a pixel, 40000 x 4000 needs 640 MB and 20000 x 20000 needs 1.6 GB, though the
  // files are tiny. The GIF of 32768 x 32768 needs exactly 2^32 bytes, which would wrap to 0 in
  // 32-bit arithmetic and slip under a limit. The 5000 x 5000 GIF needs 100 MB.
  const std::vector<std::pair<ImageFormat, Bytes>> cases = {
      {ImageFormat::Png, png_header_only(40000, 4000)},
      {ImageFormat::Png, png_header_only(20000, 20000)},
      {ImageFormat::Pnm, Bytes{'P', '6', ' ', '3', '0', '0', '0', '0', ' ', '3', '0', '0', '0', '0', ' ', '2', '5', '5', '\n'}},
      {ImageFormat::Gif, encode_gif(32768, 32768, kPalette, {{0, 0, 1, 1, {0}}})},
      {ImageFormat::Gif, encode_gif(5000, 5000, kPalette, {{0, 0, 1, 1, {0}}})},  // over GIF's 50 MB
  };
  for (const auto& [format, bytes] : cases) {
    auto frames = format == ImageFormat::Gif ? decode_gif(bytes) : decode_static_image(bytes, format);
    ASSERT_FALSE(frames) << int(format);
    // The prefix tells the stage of the failure. Truncated files may also fail with "decoding
    // image: ", but here the refusal has to come while the decoder is created, before pixel memory
    // is needed.
    EXPECT_TRUE(frames.error().to_string().starts_with("creating image decoder: ")) << frames.error().to_string();
  }
}

// Only memory limits an image's size: a long side, far past what any texture holds, decodes (the
// sprite atlas refuses what the GPU cannot take).
TEST(Decode, LongSidesDecode) {
  // Long but light: 40000 x 2 pixels take 320,000 bytes, so a refusal here could only come from a
  // limit on the side length.
  const Rgba wide = gradient(40000, 2), tall = gradient(2, 40000), wide_opaque = gradient(40000, 1, true);
  const std::vector<DecodeCase> cases = {
      {"png wide", ImageFormat::Png, encode_png(wide), &wide},
      {"png tall", ImageFormat::Png, encode_png(tall), &tall},
      {"tiff", ImageFormat::Tiff, encode_tiff(wide_opaque), &wide_opaque},  // its reader premultiplies
      {"bmp", ImageFormat::Bmp, encode_bmp24(wide_opaque), &wide_opaque},
      {"ppm", ImageFormat::Pnm, encode_ppm(wide_opaque, false), &wide_opaque},
  };
  for (const DecodeCase& c : cases) {
    auto frames = decode_static_image(c.bytes, c.format);
    ASSERT_TRUE(frames) << c.name << ": " << frames.error().to_string();
    const ImageFrame& frame = frames->front();
    EXPECT_EQ(frame.width, c.expected->width) << c.name;
    EXPECT_EQ(frame.height, c.expected->height) << c.name;
    EXPECT_TRUE(frame.pixels == bgra(*c.expected)) << c.name;
  }
  // 40000 fits GIF's unsigned 16-bit width but would turn negative if read as signed. The stored
  // frame is one pixel, so the width checked below is the canvas's.
  auto gif = decode_gif(encode_gif(40000, 1, kPalette, {{0, 0, 1, 1, {0}}}));
  ASSERT_TRUE(gif) << gif.error().to_string();
  EXPECT_EQ(gif->front().width, 40000u);
}

// Damaged files of every format end in an error, never a crash or a half image.
TEST(Decode, TruncatedAndCorruptFilesGiveErrors) {
  const Rgba image = gradient(9, 7);
  const std::vector<std::pair<ImageFormat, Bytes>> valid = {
      {ImageFormat::Png, encode_png(image)},         {ImageFormat::Jpeg, encode_jpeg(image)},
      {ImageFormat::Webp, encode_webp(image)},       {ImageFormat::Tiff, encode_tiff(image)},
      {ImageFormat::Bmp, encode_bmp24(image)},       {ImageFormat::Ico, encode_ico_bmp(image)},
      {ImageFormat::Pnm, encode_ppm(image, false)},  {ImageFormat::Gif, encode_gif(4, 2, kPalette, three_frames())},
  };
  for (const auto& [format, bytes] : valid) {
    // A GIF cut after its first frame is still a picture: cut into that frame's data.
    const size_t third = format == ImageFormat::Gif ? gif_frame_data_offset(bytes, 0) + 3 : bytes.size() / 3;
    // Zero bytes is an empty file, and five bytes is less than PNG's eight-byte signature. The
    // longer cuts leave the start of a file whole, so the failure has to come from later data.
    for (size_t keep : {size_t(0), size_t(5), third, format == ImageFormat::Gif ? third : bytes.size() / 2}) {
      Bytes cut(bytes.begin(), bytes.begin() + keep);
      auto frames = decode_static_image(cut, format);
      EXPECT_FALSE(frames) << int(format) << " cut to " << keep;
      // EXPECT_FALSE lets the test go on after a failure, so the error may be read only when there
      // is one.
      if (!frames) {
        std::string text = frames.error().to_string();
        EXPECT_TRUE(text.starts_with("creating image decoder: ") || text.starts_with("decoding image: ") ||
                    text == "GIF could not be decoded: all frames failed")
            << text;
      }
    }
  }
  Bytes svg_as_png = {'<', 's', 'v', 'g', '/', '>'};
  EXPECT_FALSE(decode_static_image(svg_as_png, ImageFormat::Png));
  // The bytes are good SVG this time, yet the static decoder refuses the format: drawing SVG takes
  // a renderer, which this function is not given. SVG goes through Image::to_image_data or the
  // element's loader.
  EXPECT_FALSE(decode_static_image(svg_as_png, ImageFormat::Svg));
}

}  // namespace
}  // namespace zoda_image_test
