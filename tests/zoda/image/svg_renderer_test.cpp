// The SVG renderer: masks at a width, colour frames at twice the scale, the size limit, and the
// bundled fonts read once per renderer.
#include "zoda/image/svg_renderer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "fixtures.h"
#include "support/log.h"
#include "zoda/image/image.h"

namespace zoda_image_test {
namespace {

using zoda::DevicePixels;
using zoda::SvgRenderer;
using zoda::platform::atlas::SvgKey;

// The rectangle covers the whole document. The last argument goes into its tag as it stands, so it
// must begin with a space.
std::string rect_svg(int width, int height, const std::string& fill = "#ff0000", const std::string& extra = "") {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
         std::to_string(height) + "\"><rect width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) +
         "\" fill=\"" + fill + "\"" + extra + "/></svg>";
}

// Files by path, counting the loads of each.
class MapSource final : public zoda::AssetSource {
 public:
  std::map<std::string, std::string> files;
  // Looked up before the files, so a path in both maps fails.
  std::map<std::string, zoda::Error> failures;
  // Mutable because load is const. Attempts that fail or find nothing are counted too.
  mutable std::map<std::string, int> loads;

  // There are three outcomes: an error for a listed failure, an empty optional for an unknown
  // path, and otherwise a copy of the file's bytes.
  zoda::Result<std::optional<std::vector<uint8_t>>> load(const std::string& path) const override {
    ++loads[path];
    if (auto failure = failures.find(path); failure != failures.end()) return std::unexpected(failure->second);
    auto file = files.find(path);
    if (file == files.end()) return std::nullopt;
    return std::vector<uint8_t>(file->second.begin(), file->second.end());
  }
  zoda::Result<std::vector<std::string>> list(const std::string&) const override { return std::vector<std::string>{}; }
};

SvgKey key(const char* path, int width, int height) { return SvgKey{zoda::SharedString(path), {DevicePixels{width}, DevicePixels{height}}}; }

TEST(SvgRenderer, MaskTakesTheRequestedWidthAndTheDocumentsAspectRatio) {
  SvgRenderer renderer(std::make_shared<zoda::assets::EmptyAssetSource>());
  std::string svg = rect_svg(100, 50);
  // The key asks for a square, but only its width sets the scale: 200 / 100 = 2, which makes the
  // height 50 * 2 = 100.
  auto mask = renderer.render_alpha_mask(key("a.svg", 200, 200), as_span(svg));
  ASSERT_TRUE(mask) << mask.error().to_string();
  ASSERT_TRUE(*mask);
  EXPECT_EQ((*mask)->size, (zoda::Size<DevicePixels>{{200}, {100}}));
  // A mask holds one byte per pixel, with no padding between rows.
  ASSERT_EQ((*mask)->bytes.size(), 200u * 100u);
  // Full coverage in the first and last pixels shows that the rectangle reaches both corners.
  EXPECT_EQ((*mask)->bytes[0], 255);
  EXPECT_EQ((*mask)->bytes[200 * 100 - 1], 255);
}

TEST(SvgRenderer, MaskFromTheAssetSourceOrNothing) {
  auto source = std::make_shared<MapSource>();
  // Only the right half is filled, so a row reads 0, 0, 255, 255 and swapped axes would show. The
  // default fill is black, so the mask has to come from coverage and not from brightness.
  source->files["icons/dot.svg"] =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"><rect x=\"2\" width=\"2\" height=\"4\"/></svg>";
  source->failures.emplace("icons/broken.svg", zoda::Error(zoda::Errc::io, "disk on fire"));
  SvgRenderer renderer(source);
  auto mask = renderer.render_alpha_mask(key("icons/dot.svg", 4, 4), std::nullopt);
  ASSERT_TRUE(mask && *mask);
  EXPECT_EQ((*mask)->bytes, (std::vector<uint8_t>{0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255}));

  // A file that isn't there counts as success without a mask, which callers can tell from the read
  // error below.
  auto missing = renderer.render_alpha_mask(key("icons/none.svg", 4, 4), std::nullopt);
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, std::nullopt);
  auto broken = renderer.render_alpha_mask(key("icons/broken.svg", 4, 4), std::nullopt);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().detail(), "disk on fire");

  // Either side being zero is refused, even though the height does not set the mask's scale.
  for (auto [width, height] : {std::pair{0, 4}, std::pair{4, 0}}) {
    auto zero = renderer.render_alpha_mask(key("icons/dot.svg", width, height), std::nullopt);
    ASSERT_FALSE(zero);
    EXPECT_EQ(zero.error().to_string(), "can't render at a zero size");
  }
  EXPECT_EQ(source->loads["icons/dot.svg"], 1);  // a zero size never loads the file
}

TEST(SvgRenderer, SingleFrameIsTwiceTheScaleWithStraightAlpha) {
  SvgRenderer renderer(std::make_shared<zoda::assets::EmptyAssetSource>());
  // An opacity of 0.502 is 128.01 of 255, which gives the alpha of 128 expected below.
  std::string svg = rect_svg(30, 20, "rgb(127,0,0)", " fill-opacity=\"0.502\"");
  auto image = renderer.render_single_frame(as_span(svg), 1.0f);
  ASSERT_TRUE(image) << image.error().to_string();
  const zoda::RenderImage& frame = **image;
  EXPECT_EQ(frame.scale_factor(), 2.0f);
  // At scale 1 the frame has two pixels per unit, so 30 by 20 becomes 60 by 40. Dividing by the
  // scale factor of 2 gives the render size back in document units.
  EXPECT_EQ(frame.size(0), (zoda::Size<DevicePixels>{{60}, {40}}));
  EXPECT_EQ(frame.render_size(0), (zoda::Size<zoda::Pixels>{zoda::px(30), zoda::px(20)}));
  // Pixel (10, 10), at 60 pixels a row and four bytes a pixel. The bytes run blue, green, red,
  // alpha, so the red fill shows up at index 2.
  const uint8_t* pixel = frame.frames()[0].pixels.data() + (10 * 60 + 10) * 4;
  EXPECT_EQ(pixel[0], 0);
  EXPECT_EQ(pixel[1], 0);
  EXPECT_NEAR(pixel[2], 127, 2);  // through cairo's premultiplied 8 bits
  EXPECT_EQ(pixel[3], 128);

  auto doubled = renderer.render_single_frame(as_span(svg), 2.0f);
  ASSERT_TRUE(doubled);
  EXPECT_EQ((*doubled)->size(0), (zoda::Size<DevicePixels>{{120}, {80}}));
  // Each rendering gets its own id, even for the same document.
  EXPECT_NE((*doubled)->id(), frame.id());

  // The image path reaches the renderer at scale 1.
  auto decoded = zoda::Image::from_bytes(zoda::ImageFormat::Svg, std::vector<uint8_t>(svg.begin(), svg.end()))
                     .to_image_data(renderer);
  ASSERT_TRUE(decoded);
  EXPECT_EQ((*decoded)->size(0), (zoda::Size<DevicePixels>{{60}, {40}}));
}

TEST(SvgRenderer, UnpremultiplyTruncates) {
  using zoda::svg_renderer::unpremultiply;
  EXPECT_EQ(unpremultiply(64, 128), 127);  // 64 / (128 / 255) = 127.5
  // With no alpha there is nothing to divide by, so the result is 0.
  EXPECT_EQ(unpremultiply(0, 0), 0);
  EXPECT_EQ(unpremultiply(200, 255), 200);
  // 10 * 255 / 9 is about 283, which would not fit in a byte.
  EXPECT_EQ(unpremultiply(10, 9), 255);  // more colour than alpha: clamped
}

// One factor shrinks both sides: 8192 / 10000 = 0.8192, and 5000 * 0.8192 = 4096. The height was
// under the limit to begin with, so it must not be warned about.
TEST(SvgRenderer, OversizedDocumentsShrinkToTheLimitWithAWarningPerSide) {
  LogLines log("warn");
  SvgRenderer renderer(std::make_shared<zoda::assets::EmptyAssetSource>());
  std::string svg = rect_svg(10000, 5000);
  auto image = renderer.render_single_frame(as_span(svg), 0.5f);  // rasterised at scale 1
  ASSERT_TRUE(image) << image.error().to_string();
  EXPECT_EQ((*image)->size(0), (zoda::Size<DevicePixels>{{8192}, {4096}}));
  EXPECT_EQ(log.count("zoda::svg_renderer: Attempted to render pixmap where width (10000) > MAX_SIZE (8192)"), 1u);
  EXPECT_EQ(log.count("height"), 0u);
}

TEST(SvgRenderer, BadDocumentsGiveErrors) {
  SvgRenderer renderer(std::make_shared<zoda::assets::EmptyAssetSource>());
  // In turn: text that is not markup, a root tag cut short, no bytes at all, and a root with no
  // width. Both ways of rendering have to report an error for each.
  for (std::string bytes : {std::string("not svg at all"), std::string("<svg"), std::string(""),
                            std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"0\" height=\"10\"/>")}) {
    auto image = renderer.render_single_frame(as_span(bytes), 1.0f);
    EXPECT_FALSE(image) << bytes;
    auto mask = renderer.render_alpha_mask(key("x.svg", 10, 10), as_span(bytes));
    EXPECT_FALSE(mask) << bytes;
  }
  // A document smaller than half a pixel at the asked scale has no pixels.
  std::string tiny = rect_svg(1, 1);
  // One unit at twice 0.1 is 0.2 of a pixel, which rounds to none.
  auto image = renderer.render_single_frame(as_span(tiny), 0.1f);
  ASSERT_FALSE(image);
  // The code is checked so that a parse error can't pass for the size error.
  EXPECT_EQ(image.error().code(), zoda::Errc::svg_invalid_size);
}

TEST(SvgRenderer, BundledFontsAreReadOnceAndOnlyForText) {
  LogLines log("warn");
  auto source = std::make_shared<MapSource>();
  // One font gives a read error, while the others are unknown to the source and come back empty.
  // The two outcomes log different warnings, and neither stops the rendering.
  source->failures.emplace("fonts/lilex/Lilex-Regular.ttf", zoda::Error(zoda::Errc::io, "unreadable"));
  SvgRenderer renderer(source);
  std::string shapes = rect_svg(10, 10);
  ASSERT_TRUE(renderer.render_single_frame(as_span(shapes), 1.0f));
  EXPECT_TRUE(source->loads.empty());  // no text, no fonts

  // The source supplies no usable font, so the glyphs have to come from one installed on the
  // machine.
  std::string text =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"60\" height=\"20\"><text x=\"2\" y=\"15\" "
      "font-family=\"DejaVu Sans\" font-size=\"14\">Hi</text></svg>";
  auto first = renderer.render_single_frame(as_span(text), 1.0f);
  // Goes through the other method on purpose: both share the renderer's one reading of the fonts,
  // so the counts stay at 1. A failed load is not tried again either.
  auto second = renderer.render_alpha_mask(key("t.svg", 60, 20), as_span(text));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(source->loads["fonts/ibm-plex-sans/IBMPlexSans-Regular.ttf"], 1);
  EXPECT_EQ(source->loads["fonts/lilex/Lilex-Regular.ttf"], 1);
  EXPECT_EQ(log.count("Bundled font not found: fonts/ibm-plex-sans/IBMPlexSans-Regular.ttf"), 1u);
  EXPECT_EQ(log.count("Failed to load bundled font fonts/lilex/Lilex-Regular.ttf: input or output failed: unreadable"), 1u);
  // The text has ink.
  size_t ink = 0;
  // Counts the pixels more than half covered, as the comparison adds 0 or 1.
  for (uint8_t alpha : (*second)->bytes) ink += alpha > 128;
  EXPECT_GT(ink, 10u);

  // A renderer made again reads them again.
  SvgRenderer again(source);
  // The source is the same and its count goes on to 2, so what was read belongs to the renderer
  // and not to the source or the process.
  ASSERT_TRUE(again.render_single_frame(as_span(text), 1.0f));
  EXPECT_EQ(source->loads["fonts/lilex/Lilex-Regular.ttf"], 2);
}

}  // namespace
}  // namespace zoda_image_test
