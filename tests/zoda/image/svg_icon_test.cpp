// Plain icons drawn without librsvg: the same coverage as librsvg gives, and anything beyond plain
// shapes left to it.
#include "zoda/image/svg_icon.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fixtures.h"
#include "zoda/image/svg_renderer.h"

namespace zoda_image_test {
namespace {

using zoda::DevicePixels;
using zoda::platform::atlas::SvgKey;

// The document with an element the icon reader does not know, so the renderer draws it in full.
std::string through_librsvg(std::string svg) {
  // Searching for '>' from the root on steps over the one that ends an XML declaration or comment
  // before it. The root must be an open tag with no '>' inside an attribute value, or the new
  // element lands in the wrong place.
  size_t root = svg.find("<svg");
  size_t end = svg.find('>', root);
  return svg.insert(end + 1, "<desc/>");
}

struct Difference {
  double total = 0;  // of every pixel's difference, beside the reference's whole coverage
  // In grey levels from 0 to 255, for the single worst pixel.
  int largest = 0;
};

// Walks both masks by index, so the caller checks first that their sizes agree. For example, {250,
// 5} against {255, 0} gives a total of 10 / 255, about 0.039, and a largest of 5.
Difference compare(const std::vector<uint8_t>& mine, const std::vector<uint8_t>& reference) {
  Difference d;
  double ink = 0;
  for (size_t i = 0; i < mine.size(); ++i) {
    int diff = std::abs(int(mine[i]) - int(reference[i]));
    d.total += diff;
    ink += reference[i];
    d.largest = std::max(d.largest, diff);
  }
  // The floor of 1 keeps a reference without any coverage from dividing by zero.
  d.total /= std::max(ink, 1.0);
  return d;
}

TEST(SvgIcon, ShippedIconsMatchLibrsvgAtEverySize) {
  // The documents are handed over as bytes, so the renderer needs no assets of its own.
  zoda::SvgRenderer renderer(std::make_shared<zoda::assets::EmptyAssetSource>());
  size_t drawn = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(ZODA_SHIPPED_ICONS)) {
    if (entry.path().extension() != ".svg") continue;
    const std::string path = entry.path().string();
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    const std::string svg = text.str();
    // Icons under these two paths may go beyond plain shapes, so the reader is free to decline
    // them.
    const bool plain = path.find("win98") == std::string::npos && path.find("/programs/") == std::string::npos;
    for (int width : {12, 14, 16, 24, 36}) {
      auto icon = zoda::svg_icon::rasterize_alpha(as_span(svg), width);
      // The icons of the default interface are all plain.
      if (plain) EXPECT_TRUE(icon) << path;
      // A declined icon leaves no mask to compare, and reading the empty result would be
      // undefined.
      if (!icon) continue;
      ++drawn;
      std::string full = through_librsvg(svg);
      // Shows that the added element does make the reader decline. Otherwise the reference could
      // come from the code under test and the comparison would prove nothing.
      ASSERT_FALSE(zoda::svg_icon::rasterize_alpha(as_span(full), width));
      auto reference = renderer.render_alpha_mask(SvgKey{zoda::SharedString(path), {DevicePixels{width}, DevicePixels{width}}}, as_span(full));
      ASSERT_TRUE(reference && *reference) << path;
      // Stops the test on a mismatch, because compare reads the reference up to the length of the
      // first mask.
      ASSERT_EQ(icon->size, (*reference)->size) << path;
      Difference d = compare(icon->bytes, (*reference)->bytes);
      // Edges within a few grey levels; at 12 pixels a stroke is one pixel wide and the two
      // anti-aliasings part most. The largest single difference is where librsvg leaves a hole
      // in the stroke of a dot smaller than the stroke.
      EXPECT_LT(d.total, 0.12) << path << " at " << width;
      // 64 levels are about a quarter of full coverage.
      EXPECT_LE(d.largest, 64) << path << " at " << width;
    }
  }
  // Keeps the test from passing on a folder that is empty or whose icons were nearly all declined.
  // An icon counts at most five times, once per width, so this takes at least 21 icons.
  EXPECT_GT(drawn, 100u);
}

TEST(SvgIcon, AnythingBeyondPlainShapesIsLeftToTheFullRenderer) {
  // Left without its closing '>' so that a case can add attributes to the root before ending the
  // tag.
  const std::string head = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" width=\"24\" height=\"24\"";
  struct Case {
    const char* what;
    std::string svg;
    // Whether the reader is expected to return a mask.
    bool plain;
  };
  // The first case is used again below for the size limit, so it has to stay a plain one.
  const Case cases[] = {
      {"a filled path", head + "><path d=\"M2 2h20v20H2z\"/></svg>", true},
      {"a round stroke", head + " fill=\"none\" stroke=\"currentColor\" stroke-linecap=\"round\" stroke-linejoin=\"round\"><path d=\"M2 2 22 22\"/></svg>", true},
      {"a comment and the declaration", "<?xml version=\"1.0\"?><!-- x -->" + head + "><g fill=\"#fff\"><circle cx=\"12\" cy=\"12\" r=\"4\"/></g></svg>", true},
      {"a butt stroke", head + " fill=\"none\" stroke=\"#000\"><path d=\"M2 2 22 22\"/></svg>", false},
      {"a transform", head + "><path transform=\"rotate(45)\" d=\"M2 2h20v20H2z\"/></svg>", false},
      {"a gradient", head + "><defs/><path d=\"M2 2h20v20H2z\" fill=\"url(#g)\"/></svg>", false},
      {"text", head + "><text x=\"2\" y=\"20\"/></svg>", false},
      {"opacity", head + "><path opacity=\"0.5\" d=\"M2 2h20v20H2z\"/></svg>", false},
      {"the even-odd rule", head + "><path fill-rule=\"evenodd\" d=\"M2 2h20v20H2z\"/></svg>", false},
      {"a style sheet", head + "><style/></svg>", false},
      {"an entity", head + "><path d=\"M2 2h20&#x20;v20H2z\"/></svg>", false},
      {"bad path data", head + "><path d=\"M2 2 Q\"/></svg>", false},
      {"no size", "<svg xmlns=\"http://www.w3.org/2000/svg\"><path d=\"M2 2h20v20H2z\"/></svg>", false},
      {"a stretched view box", "<svg viewBox=\"0 0 24 12\" width=\"24\" height=\"24\"><path d=\"M2 2h20v2H2z\"/></svg>", false},
      {"a zero side", "<svg width=\"0\" height=\"10\"/>", false},
      {"an unclosed root", head + "><path d=\"M2 2h20v20H2z\"/>", false},
      {"not a document", "not svg at all", false},
      {"a percentage", "<svg width=\"100%\" height=\"24\" viewBox=\"0 0 24 24\"/>", false},
      {"infinite numbers", head + "><path d=\"M2 2hinf\"/></svg>", false},
      {"a point far outside", head + "><path d=\"M1e300 0L0 1e300z\"/></svg>", false},
      {"a stroke wider than any icon", head + " fill=\"none\" stroke=\"#000\" stroke-width=\"1e9\" stroke-linecap=\"round\" stroke-linejoin=\"round\"><path d=\"M2 2 22 22\"/></svg>", false},
  };
  for (const Case& c : cases) EXPECT_EQ(zoda::svg_icon::rasterize_alpha(as_span(c.svg), 24).has_value(), c.plain) << c.what;
  // Larger than an icon.
  EXPECT_FALSE(zoda::svg_icon::rasterize_alpha(as_span(cases[0].svg), 600));
  // Taken with the line above, 512 is still accepted and 600 is not.
  EXPECT_TRUE(zoda::svg_icon::rasterize_alpha(as_span(cases[0].svg), 512));
}

TEST(SvgIcon, AFilledSquareOnPixelEdgesIsExactAndTheSizeFollowsTheAspectRatio) {
  // There is no view box, so width and height alone set the coordinates.
  std::string svg = "<svg width=\"8\" height=\"4\"><rect x=\"2\" y=\"1\" width=\"4\" height=\"2\"/></svg>";
  auto icon = zoda::svg_icon::rasterize_alpha(as_span(svg), 16);
  ASSERT_TRUE(icon);
  // A width of 16 over 8 units is a scale of 2, so the 4 units of height become 8 pixels.
  EXPECT_EQ(icon->size, (zoda::Size<DevicePixels>{{16}, {8}}));
  // At that scale the rectangle's x range of 2 to 6 becomes columns 4 to 11, and its y range of 1
  // to 3 becomes rows 2 to 5. Every edge falls between pixels, so no grey is allowed.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(icon->bytes[size_t(y) * 16 + x], (x >= 4 && x < 12 && y >= 2 && y < 6) ? 255 : 0) << x << "," << y;
}

}  // namespace
}  // namespace zoda_image_test
