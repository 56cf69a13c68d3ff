// The svg element in a headless window: which document it draws (inline data, then an external
// file, then an asset path), tinting with the text colour and nothing without one, the external
// file read once and its failure logged once, and the transformation about the centre.
#include "zoda/elements/svg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <unistd.h>
#include <vector>

#include "div_fixture.h"
#include "log_capture.h"
#include "zoda/assets/asset_cache.h"
#include "zoda/assets/assets.h"
#include "zoda/platform/atlas.h"
#include "zoda/scene/scene.h"

namespace zoda_svg_element_test {

using namespace zoda_div_test;
using zoda::MonochromeSprite;
using zoda::SharedString;
using zoda::Svg;
using zoda::Transformation;
using zoda::platform::atlas::SvgKey;

// The rect names no fill, so the red or blue a test expects has to come from the element's text
// colour and not from the document.
std::string square_svg() {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"><rect width=\"4\" height=\"4\"/></svg>";
}

// The application's embedded files, counting what is read.
class CountingSource final : public zoda::AssetSource {
 public:
  std::map<std::string, std::string> files;
  // Mutable because load() is const, and atomic so that a load on another thread would still be
  // counted correctly.
  mutable std::atomic<int> loads{0};

  // Counts before looking up, so a request for a missing path counts too. A missing path answers
  // an empty optional, which is a successful result and not an error.
  zoda::Result<std::optional<std::vector<uint8_t>>> load(const std::string& path) const override {
    ++loads;
    auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return std::vector<uint8_t>(it->second.begin(), it->second.end());
  }
  zoda::Result<std::vector<std::string>> list(const std::string&) const override { return std::vector<std::string>{}; }
};

// A file in the test's temporary folder, removed at the end.
struct TempFile {
  std::string path;
  explicit TempFile(const std::string& contents) {
    // mkstemp writes the chosen name over the X's, so this must be a writable array, and `path`
    // can be taken only after the call.
    char name[] = "/tmp/zoda-svg-XXXXXX";
    int fd = mkstemp(name);
    path = name;
    (void)!write(fd, contents.data(), contents.size());
    close(fd);
  }
  // Deleting a file that a test has already removed merely fails here, and the result is ignored.
  ~TempFile() { std::remove(path.c_str()); }
};

struct SvgElement : DivFixture {
  // Shared with the application, so a test can read the load count while the application uses the
  // source.
  std::shared_ptr<CountingSource> source = std::make_shared<CountingSource>();

  SvgElement() {
    source->files["icons/asset.svg"] = square_svg();
    t.set_assets(source);
  }

  // An icon of 20 by 20 at (10, 10), red unless told otherwise.
  template <class Configure>
  void show(Configure configure, std::optional<Hsla> color = kRed) {
    // Everything is captured by value, so the builder does not rely on the arguments of show()
    // when it runs for a later frame.
    open([configure, color](Window&, App&) mutable {
      Svg icon = placed(zoda::svg(), 10, 10, 20, 20);
      if (color) icon.style().text.color = *color;
      return zoda::element::into_any(placed(div(), 0, 0, 100, 100).child(configure(std::move(icon))));
    });
  }
  std::vector<MonochromeSprite> sprites() {
    std::vector<MonochromeSprite> out;
    in_update([&](Window& window, App&) {
      // Copies the sprites out, so the tests can compare them after the update has ended and the
      // frame has been replaced.
      for (const MonochromeSprite& s : window.rendered_frame().scene.monochrome_sprites()) out.push_back(s);
    });
    return out;
  }
  // Whether the icon was rasterised under `key` (at twice its 20 px size).
  bool rasterised(const std::string& key) {
    return t.platform_window(*handle).atlas().contains(
        zoda::AtlasKey(SvgKey{SharedString(key), {zoda::DevicePixels{40}, zoda::DevicePixels{40}}}));
  }
};

std::shared_ptr<const std::vector<uint8_t>> bytes_of(const std::string& text) {
  return std::make_shared<const std::vector<uint8_t>>(text.begin(), text.end());
}

TEST_F(SvgElement, InlineDataComesFirstThenTheExternalFileThenTheAssetPath) {
  TempFile file(square_svg());
  struct Case {
    bool data, external, path;
    const char* drawn;  // the key rasterised, or none
  };
  const Case cases[] = {
      {true, true, true, "inline"},
      {true, false, true, "inline"},
      {false, true, true, "external"},
      {false, false, true, "icons/asset.svg"},
      {false, false, false, nullptr},
  };
  for (const Case& c : cases) {
    std::string external = file.path;
    show([c, external](Svg icon) {
      // The setters' results are dropped and `icon` itself is returned, so this relies on each
      // setter changing the icon in place.
      if (c.data) (void)std::move(icon).data("inline", bytes_of(square_svg()));
      if (c.external) (void)std::move(icon).external_path(SharedString(external));
      if (c.path) (void)std::move(icon).path("icons/asset.svg");
      return icon;
    });
    // Only the third case gets here: the first also names the external file, but its inline data
    // wins and it must draw at once.
    if (c.external && !c.data) {
      // Nothing while the file loads, though the asset path is there.
      EXPECT_TRUE(sprites().empty());
      t.run_until_parked();
      draw();
    }
    std::vector<MonochromeSprite> shown = sprites();
    if (!c.drawn) {
      EXPECT_TRUE(shown.empty());
      continue;
    }
    // Stops the test on a wrong count, since the lines below index the first sprite.
    ASSERT_EQ(shown.size(), 1u) << c.drawn;
    EXPECT_EQ(shown[0].color, kRed);
    // The sprite keeps the logical numbers, 10 and 20, so the window's scale is 1 here. The 40 px
    // in the atlas key is therefore extra raster resolution and not the drawn size.
    EXPECT_EQ(shown[0].bounds, (Bounds<zoda::ScaledPixels>{{zoda::ScaledPixels(10), zoda::ScaledPixels(10)},
                                                          {zoda::ScaledPixels(20), zoda::ScaledPixels(20)}}));
    // "external" in the table stands for the temporary file's path, which is known only at run
    // time.
    EXPECT_TRUE(rasterised(std::string(c.drawn) == "external" ? file.path : c.drawn)) << c.drawn;
    // Earlier cases did rasterise "inline", so this relies on show() leaving `handle` on a window
    // whose atlas lacks their entries.
    EXPECT_FALSE(rasterised(c.drawn == std::string("inline") ? "icons/asset.svg" : "inline"));
  }
}

TEST_F(SvgElement, WithoutATextColourNothingIsDrawnOrLoaded) {
  TempFile file(square_svg());
  std::string external = file.path;
  show([](Svg icon) { return std::move(icon).path("icons/asset.svg"); }, std::nullopt);
  EXPECT_TRUE(sprites().empty());
  // An empty scene alone would also fit an icon that was loaded and then not painted. The zero
  // count shows that the source was never asked.
  EXPECT_EQ(source->loads.load(), 0);
  show([external](Svg icon) { return std::move(icon).external_path(SharedString(external)); }, std::nullopt);
  // Gives a load that was wrongly started the chance to finish, so the checks below cannot pass
  // merely because it was still pending.
  t.run_until_parked();
  draw();
  EXPECT_TRUE(sprites().empty());
  EXPECT_FALSE(t.with_app([&](App& app) { return app.cached_asset<zoda::element::SvgAsset>(SharedString(external)); }));
}

TEST_F(SvgElement, AMissingExternalFileDrawsNothingAndIsLoggedOnce) {
  // Installed before the icon is first drawn, and limited to errors of the svg target so that
  // other log lines do not disturb the count.
  zoda_element_test::LogCapture log("zoda::elements::svg=error");
  // The asset path exists and would draw on its own. The empty scene below shows that it does not
  // replace an external file that failed.
  show([](Svg icon) { return std::move(icon).external_path("/nonexistent/zoda/icon.svg").path("icons/asset.svg"); });
  t.run_until_parked();
  // Loading or logging again on each frame would leave more than one line after these extra
  // frames.
  for (int frame = 0; frame < 3; ++frame) refresh();
  EXPECT_TRUE(sprites().empty());
  ASSERT_EQ(log.lines.size(), 1u);
  // The message must name this source file, where the icon is built, as well as the path that
  // failed.
  EXPECT_NE(log.lines[0].find("svg_element_test.cpp"), std::string::npos) << log.lines[0];
  EXPECT_NE(log.lines[0].find("/nonexistent/zoda/icon.svg"), std::string::npos) << log.lines[0];
}

TEST_F(SvgElement, TheFileIsReadOnceForEveryElementNamingIt) {
  TempFile file(square_svg());
  std::string external = file.path;
  open([external](Window&, App&) {
    auto icon = [&](int i) {
      // The icons start at x 10, 35 and 60. The last ends at 80, inside the 100 px parent.
      Svg icon = placed(zoda::svg(), 10 + 25 * i, 10, 20, 20);
      icon.style().text.color = kBlue;
      return std::move(icon).external_path(SharedString(external));
    };
    return zoda::element::into_any(placed(div(), 0, 0, 100, 40).child(icon(0)).child(icon(1)).child(icon(2)));
  });
  t.run_until_parked();
  draw();
  EXPECT_EQ(sprites().size(), 3u);
  // A file changed on disk is not read again.
  std::remove(file.path.c_str());
  // Draws again with the file gone, so three sprites are possible only if the contents already
  // loaded are used.
  refresh();
  EXPECT_EQ(sprites().size(), 3u);
}

TEST_F(SvgElement, TransformationTurnsAndMovesAboutTheCentre) {
  // A quarter turn with y pointing down: (25, 20) lies 5 right of the centre and lands 5 below it,
  // at (20, 25).
  show([](Svg icon) { return std::move(icon).path("icons/asset.svg").with_transformation(Transformation::rotated(std::numbers::pi_v<float> / 2)); });
  std::vector<MonochromeSprite> shown = sprites();
  ASSERT_EQ(shown.size(), 1u);
  // The centre (20, 20) stays; a point right of it turns to below it.
  auto apply = [&](float x, float y) { return shown[0].transformation.apply({zoda::ScaledPixels(x), zoda::ScaledPixels(y)}); };
  EXPECT_NEAR(apply(20, 20).x.value, 20, 1e-4);
  EXPECT_NEAR(apply(20, 20).y.value, 20, 1e-4);
  EXPECT_NEAR(apply(25, 20).x.value, 20, 1e-4);
  EXPECT_NEAR(apply(25, 20).y.value, 25, 1e-4);

  // At scale 2, in device pixels: scaled by 2, then moved 3 logical (6 device) pixels right.
  zoda::TransformationMatrix m = Transformation{{2, 2}, at(3, 0), 0}.into_matrix(at(20, 20), 2);
  // The centre (20, 20) becomes (40, 40) in device pixels. The point lies 1 right of it, which
  // doubles to 2, and the move adds 6, giving x = 48. Its y is on the centre and stays 40.
  zoda::Point<zoda::ScaledPixels> p = m.apply({zoda::ScaledPixels(41), zoda::ScaledPixels(40)});
  EXPECT_NEAR(p.x.value, 40 + 2 + 6, 1e-4);
  EXPECT_NEAR(p.y.value, 40, 1e-4);
  // With no scaling, move or turn, shifting to the centre and back must cancel out exactly,
  // whatever the centre is.
  EXPECT_EQ(Transformation{}.into_matrix(at(20, 20), 2), zoda::TransformationMatrix::unit());
}

}  // namespace zoda_svg_element_test
