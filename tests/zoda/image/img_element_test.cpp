// The image element and its loader: text sources as URLs or asset paths, loading files, embedded
// assets and URLs from a local HTTP server (errors, redirects, limits, refused schemes), decoding
// by signature, the natural size rules, animation timing on the virtual clock, the loading element
// after 200 ms and the fallback element.
#include "zoda/elements/img.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "../element/div_fixture.h"
#include "fixtures.h"
#include "http_server.h"
#include "zoda/assets/asset_cache.h"
#include "zoda/platform/curl_http_client.h"
#include "zoda/scene/scene.h"

namespace zoda_img_element_test {

using namespace zoda_div_test;
using zoda::ImageCacheError;
using zoda::ImageSource;
using zoda::Img;
using zoda::RenderImage;
using zoda::Resource;
using zoda::element::img::ImageAssetLoader;
using zoda::element::img::ImageResult;
using zoda_image_test::Bytes;
using zoda_image_test::Rgba;
using Kind = ImageCacheError::Kind;
using Reply = zoda_image_test::TestHttpServer::Reply;

// Pictures are encoded in memory and put into a MapSource, which ImgFixture installs as the app's
// assets together with a curl HTTP client. Loader tests send a resource through the asset cache
// with load(); element tests open a window and judge what was laid out or drawn by child bounds,
// image sprites and box colours. Where a load is involved, pending work has to run before the next
// draw, or the frame still shows the loading state. ImgAnimation and ImgLoading add state that
// their view closures read through the fixture, so the fixture must outlive the views.
Rgba solid(uint32_t width, uint32_t height, uint32_t rgb) {
  Rgba image{width, height, {}};
  // The colour is 0xRRGGBB, and each cast keeps the low eight bits: for 0x00ff00 the shift by 8
  // leaves 0xff as green. Alpha is fixed at 255.
  for (uint32_t i = 0; i < width * height; ++i)
    image.pixels.insert(image.pixels.end(), {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255});
  return image;
}

// Carries binary data in a string, as MapSource and the HTTP replies store it. The iterator pair
// keeps zero bytes, which a C string would stop at.
std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The width and height attributes give the picture its natural size; the rectangle fills all of
// it, so no part stays transparent.
std::string svg_of_size(int width, int height) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
         std::to_string(height) + "\"><rect width=\"100%\" height=\"100%\" fill=\"#0f0\"/></svg>";
}

// Two frames shown 100 ms and 50 ms.
Bytes two_frame_gif() {
  // Delays are in hundredths of a second, so 10 and 5 are 100 and 50 ms. The different lengths let
  // tests tell which frame survived or is showing.
  std::vector<zoda_image_test::GifFrame> frames{{0, 0, 2, 2, {0, 0, 0, 0}, 10, 0, -1},
                                                {0, 0, 2, 2, {1, 1, 1, 1}, 5, 0, -1}};
  return zoda_image_test::encode_gif(2, 2, {255, 255, 0, 0, 255, 255}, frames);
}

// Assets held in memory. The fixture keeps a shared pointer to the source it installs, so a test
// can add files afterwards, as long as it does so before the first load of that path.
class MapSource final : public zoda::AssetSource {
 public:
  std::map<std::string, std::string> files;
  zoda::Result<std::optional<std::vector<uint8_t>>> load(const std::string& path) const override {
    auto it = files.find(path);
    // A missing path is a success without a value, not an error. The loader is what turns it into
    // "Embedded resource not found".
    if (it == files.end()) return std::nullopt;
    return std::vector<uint8_t>(it->second.begin(), it->second.end());
  }
  zoda::Result<std::vector<std::string>> list(const std::string&) const override { return std::vector<std::string>{}; }
};

struct ImgFixture : DivFixture {
  std::shared_ptr<MapSource> source = std::make_shared<MapSource>();

  ImgFixture() {
    source->files["images/red.png"] = text_of(zoda_image_test::encode_png(solid(4, 2, 0xff0000)));
    source->files["images/box.svg"] = svg_of_size(30, 20);
    t.set_assets(source);
    // A real client, so URL tests run the whole way through libcurl and a local socket.
    t.update([](App& app) { app.set_http_client(std::make_shared<zoda::CurlHttpClient>()); });
  }

  // Loads the resource through the asset cache and answers the finished result.
  ImageResult load(const Resource& resource) {
    // asset_entry starts the load, which the lookup below does not do by itself. Both calls must
    // name the same resource, since that is the cache's key.
    t.update([&](App& app) { (void)app.asset_entry<ImageAssetLoader>(resource); });
    t.run_until_parked();
    std::optional<ImageResult> result =
        t.update([&](App& app) { return app.cached_asset<ImageAssetLoader>(resource); });
    // Work that has not finished becomes an ordinary error, so the calling test fails with a
    // readable text instead of reading an empty optional.
    if (!result) return std::unexpected(ImageCacheError::other("still loading"));
    return *result;
  }

  // The image sprites of the rendered frame.
  std::vector<zoda::PolychromeSprite> sprites() {
    // The sprites are copied out because the scene belongs to the window and is reached only
    // inside the update.
    std::vector<zoda::PolychromeSprite> out;
    in_update([&](Window& window, App&) {
      for (const auto& s : window.rendered_frame().scene.polychrome_sprites()) out.push_back(s);
    });
    return out;
  }
  // Runs pending work afterwards, so the window's reaction to the change is done before the caller
  // draws or moves the clock.
  void set_active(bool active) {
    t.platform_window(*handle).simulate_activation(active);
    t.run_until_parked();
  }
};

// ---- sources

TEST(ImageSourceText, IsAUrlOnlyWhenItParsesAsAnAbsoluteUrl) {
  struct Case {
    const char* text;
    bool url;
  };
  const Case cases[] = {
      {"https://example.com/a.png", true}, {"http://127.0.0.1:8080/x", true}, {"data:image/png;base64,AAAA", true},
      {"file:///tmp/a.png", true},         {"icons/a.png", false},            {"/tmp/a.png", false},
      {"a.png", false},                    {"https://", false},               {"http:", false},
      {"1http://x", false},                {":nothing", false},               {"", false},
  };
  for (const Case& c : cases) {
    ImageSource source(c.text);
    const Resource& resource = std::get<Resource>(source.kind());
    if (c.url)
      EXPECT_TRUE(std::holds_alternative<Resource::Uri>(resource.kind())) << c.text;
    else
      EXPECT_TRUE(std::holds_alternative<Resource::Embedded>(resource.kind())) << c.text;
  }
  ImageSource file = ImageSource::file("/tmp/a.png");
  EXPECT_EQ(zoda::resource::debug_string(std::get<Resource>(file.kind())), "Path(\"/tmp/a.png\")");
}

// ---- the loader

struct TempFile {
  std::string path;
  // mkstemp creates and opens a new file and writes its name over the X's, so it needs a writable
  // array and the path can be copied only afterwards. The destructor deletes the file, so the
  // object has to live until the load is done.
  explicit TempFile(const std::string& contents) {
    char name[] = "/tmp/zoda-img-XXXXXX";
    int fd = mkstemp(name);
    path = name;
    (void)!write(fd, contents.data(), contents.size());
    close(fd);
  }
  ~TempFile() { std::remove(path.c_str()); }
};

using ImgLoader = ImgFixture;

TEST_F(ImgLoader, ReadsFilesAndEmbeddedAssets) {
  TempFile png(text_of(zoda_image_test::encode_png(solid(3, 5, 0x0000ff))));
  ImageResult file = load(Resource::path(png.path));
  ASSERT_TRUE(file) << file.error().to_string();
  EXPECT_EQ((*file)->size(0), (zoda::Size<zoda::DevicePixels>{zoda::DevicePixels{3}, zoda::DevicePixels{5}}));
  // The source is pure blue, so a first byte of 255 shows BGRA order; in RGBA it would be 0.
  EXPECT_EQ((*file)->as_bytes(0)->subspan(0, 4)[0], 255);  // blue first: BGRA

  ImageResult embedded = load(Resource::embedded("images/red.png"));
  ASSERT_TRUE(embedded);
  EXPECT_EQ((*embedded)->frame_count(), 1u);

  ImageResult missing = load(Resource::embedded("images/none.png"));
  ASSERT_FALSE(missing);
  // The kind tells the sources apart: a missing embedded asset is Asset, a missing file on disk is
  // Io. message() is the bare text, and to_string() wraps it in the kind's name.
  EXPECT_EQ(missing.error().kind(), Kind::Asset);
  EXPECT_EQ(missing.error().message(), "Embedded resource not found: images/none.png");
  EXPECT_EQ(missing.error().to_string(), "Asset(\"Embedded resource not found: images/none.png\")");

  ImageResult no_file = load(Resource::path("/nonexistent/zoda/a.png"));
  ASSERT_FALSE(no_file);
  EXPECT_EQ(no_file.error().kind(), Kind::Io);
}

TEST_F(ImgLoader, DecodesBySignatureAndTriesTheRestAsSvg) {
  Bytes png = zoda_image_test::encode_png(solid(4, 4, 0x00ff00));
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<Kind> error;
    size_t frames;
  };
  // Only data without a known signature reaches the SVG parser, hence SvgParse for "hello, world".
  // The PNG cut at 40 bytes still has its 8-byte signature and 25-byte IHDR chunk, so it is taken
  // for a PNG and fails in decoding as Other. The 13 bytes of the GIF are its signature and screen
  // descriptor without a frame, which gives Image.
  const Case cases[] = {
      {"gif", text_of(two_frame_gif()), std::nullopt, 2},
      {"animated webp", text_of(zoda_image_test::encode_animated_webp({solid(2, 2, 0xff0000), solid(2, 2, 0x0000ff)})),
       std::nullopt, 2},
      {"still webp", text_of(zoda_image_test::encode_webp(solid(2, 2, 0xff0000))), std::nullopt, 1},
      {"jpeg", text_of(zoda_image_test::encode_jpeg(solid(8, 8, 0x808080))), std::nullopt, 1},
      {"svg", svg_of_size(30, 20), std::nullopt, 1},
      {"not an image", "hello, world", Kind::SvgParse, 0},
      {"empty", "", Kind::SvgParse, 0},
      {"truncated png", text_of(png).substr(0, 40), Kind::Other, 0},
      {"gif header only", text_of(two_frame_gif()).substr(0, 13), Kind::Image, 0},
  };
  for (const Case& c : cases) {
    // The case's name serves as its asset path, so no case is answered from another's cache entry.
    // The checks after the loop load "gif" and "svg" again by these names.
    source->files[c.name] = c.bytes;
    ImageResult result = load(Resource::embedded(c.name));
    if (c.error) {
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(result.error().kind(), *c.error) << c.name << ": " << result.error().to_string();
      continue;
    }
    ASSERT_TRUE(result) << c.name << ": " << result.error().to_string();
    EXPECT_EQ((*result)->frame_count(), c.frames) << c.name;
  }
  ImageResult gif = load(Resource::embedded("gif"));
  EXPECT_EQ((*gif)->delay(0).milliseconds(), 100);
  EXPECT_EQ((*gif)->delay(1).milliseconds(), 50);
  ImageResult svg = load(Resource::embedded("svg"));
  // SVGs are drawn at twice their size for sharpness: 30 x 20 becomes 60 x 40 device pixels, and
  // the scale factor of 2 brings the layout size back to 30 x 20.
  EXPECT_EQ((*svg)->scale_factor(), 2.0f);
  EXPECT_EQ((*svg)->size(0), (zoda::Size<zoda::DevicePixels>{zoda::DevicePixels{60}, zoda::DevicePixels{40}}));
}

TEST_F(ImgLoader, ACorruptGifFrameIsSkippedAndLoggedWithItsResource) {
  zoda_image_test::LogLines log("debug");
  source->files["broken.gif"] = text_of(zoda_image_test::corrupt_gif_frame(two_frame_gif(), 0));
  ImageResult result = load(Resource::embedded("broken.gif"));
  ASSERT_TRUE(result) << result.error().to_string();
  ASSERT_EQ((*result)->frame_count(), 1u);
  // 50 ms is the second frame's delay, so the damaged first frame is the one that was dropped.
  EXPECT_EQ((*result)->delay(0).milliseconds(), 50);
  EXPECT_EQ(log.count("zoda::elements::img: Skipping GIF frame in Embedded(\"broken.gif\") due to decode error: "), 1u);
  // The loader reports the skipped frame itself, with the resource's name. A second line from the
  // platform decoder would report the same frame twice.
  EXPECT_EQ(log.count("zoda::platform: Skipping GIF frame"), 0u);

  source->files["all-broken.gif"] =
      text_of(zoda_image_test::corrupt_gif_frame(zoda_image_test::corrupt_gif_frame(two_frame_gif(), 0), 1));
  ImageResult none = load(Resource::embedded("all-broken.gif"));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "GIF could not be decoded: all frames failed (Embedded(\"all-broken.gif\"))");
}

TEST_F(ImgLoader, FetchesOverHttpWithItsLimits) {
  const std::string png = text_of(zoda_image_test::encode_png(solid(4, 2, 0xff0000)));
  // "/huge" sends 66 MiB with no length, so the client can find out only by counting what arrives.
  // "/announced" relies on endless_bytes of 1 to stop the server adding its own Content-Length;
  // the stated 100,000,000 is then the sole length, and far more than what is sent. "/chunked.png"
  // splits the PNG into 7-byte chunks that the client has to join.
  zoda_image_test::TestHttpServer server({
      {"/red.png", Reply{200, {{"Content-Type", "image/png"}}, png}},
      {"/chunked.png", Reply{200, {}, png, 0, 7}},
      {"/missing", Reply{404, {}, "Not Found\r\nmore\r\nlines\r\n"}},
      {"/teapot", Reply{418, {}, "  I'm a teapot \xff  \n"}},
      {"/r1", Reply{302, {{"Location", "/r2"}}, ""}},
      {"/r2", Reply{301, {{"Location", "/red.png"}}, ""}},
      {"/loop", Reply{302, {{"Location", "/loop"}}, ""}},
      {"/to-file", Reply{302, {{"Location", "file:///etc/hostname"}}, ""}},
      {"/huge", Reply{200, {}, png, (size_t(64) << 20) + (2 << 20)}},
      {"/announced", Reply{200, {{"Content-Length", "100000000"}}, "", 1}},
      {"/garbage", Reply{200, {}, "<html>not an image</html>"}},
  });
  // Without a port the URLs below would point at port 0 and the failures would say nothing about
  // the loader.
  ASSERT_TRUE(server.started());
  struct Case {
    std::string url;
    std::optional<Kind> error;
    std::string detail;  // held by the error's text
  };
  // Error bodies are cut to their first line, lose trailing white space but keep leading spaces,
  // and get U+FFFD for the invalid byte 0xff. A redirect to a file URL fails during the fetch,
  // with a different text from a file URL given directly, which is refused by its scheme.
  // "/garbage" answers 200, so its failure comes from the bytes and not from HTTP.
  const Case cases[] = {
      {server.url("/red.png"), std::nullopt, ""},
      {server.url("/chunked.png"), std::nullopt, ""},
      {server.url("/r1"), std::nullopt, ""},
      {server.url("/missing"), Kind::BadStatus, "status: 404, body: \"Not Found\" }"},
      {server.url("/teapot"), Kind::BadStatus, "body: \"  I'm a teapot \xEF\xBF\xBD\" }"},
      {server.url("/loop"), Kind::Other, "loading image asset from \"" + server.url("/loop") + "\""},
      {server.url("/to-file"), Kind::Other, "loading image asset from"},
      {server.url("/huge"), Kind::Io, "image response too large"},
      {server.url("/announced"), Kind::Io, "image response too large"},
      {server.url("/garbage"), Kind::SvgParse, ""},
      {"file:///etc/hostname", Kind::Other, "only http and https URLs are fetched"},
      {"ftp://127.0.0.1/a.png", Kind::Other, "only http and https URLs are fetched"},
      {"http://127.0.0.1:1/nothing-listens", Kind::Other, "loading image asset from"},
  };
  for (const Case& c : cases) {
    ImageResult result = load(Resource::uri(zoda::SharedString(c.url)));
    if (!c.error) {
      ASSERT_TRUE(result) << c.url << ": " << result.error().to_string();
      // All the successful routes end at the same 4-pixel-wide PNG, so this also shows that "/r1"
      // followed both of its redirects.
      EXPECT_EQ((*result)->size(0).width.value, 4) << c.url;
      continue;
    }
    ASSERT_FALSE(result) << c.url;
    EXPECT_EQ(result.error().kind(), *c.error) << c.url << ": " << result.error().to_string();
    EXPECT_NE(result.error().to_string().find(c.detail), std::string::npos) << result.error().to_string();
  }
  ImageResult missing = load(Resource::uri(zoda::SharedString(server.url("/missing"))));
  // bad_status() has to be present before the fields below are read through it. They give the same
  // facts as the error text, with the status as a number.
  ASSERT_TRUE(missing.error().bad_status());
  EXPECT_EQ(missing.error().bad_status()->status, 404);
  EXPECT_EQ(missing.error().bad_status()->body, "Not Found");
  EXPECT_EQ(missing.error().bad_status()->uri.text.view(), server.url("/missing"));
}

// ---- the element: size

TEST_F(ImgFixture, NaturalSizeFillsWhatTheStyleLeavesOpen) {
  auto image = std::make_shared<const RenderImage>(
      RenderImage::Frames{zoda::ImageFrame{std::vector<uint8_t>(200 * 100 * 4, 255), 200, 100, 0, 0, {}}});
  struct Case {
    std::optional<zoda::Length> width, height;
    float expected_width, expected_height;
  };
  // The image is 200 x 100, a ratio of 2 to 1. A height of 50 gives a width of 100, and a width of
  // 40 gives a height of 20. Half of the 400-wide parent is 200, so the height is 100. Two rems
  // are 32 pixels at 16 to the rem, giving 64 x 32. When both sides are set, 30 x 70 stands and
  // the ratio is ignored.
  const Case cases[] = {
      {std::nullopt, px(50), 100, 50},
      {zoda::Length::fraction(0.5f), std::nullopt, 200, 100},
      {std::nullopt, std::nullopt, 200, 100},
      {px(40), std::nullopt, 40, 20},
      {std::nullopt, zoda::rems(2), 64, 32},
      {px(30), px(70), 30, 70},
  };
  for (const Case& c : cases) {
    // Shared with the callback, which belongs to the view and may run on later draws. It assigns
    // rather than appends, so the list describes the latest layout.
    auto bounds = std::make_shared<std::vector<Bounds<Pixels>>>();
    open([c, image, bounds](Window&, App&) {
      Img picture = zoda::img(image);
      // Absolute position takes the picture out of the parent's flow, so the measured size comes
      // from its own style and the image.
      picture.style().position = zoda::style::Position::Absolute;
      if (c.width) picture.style().size.width = *c.width;
      if (c.height) picture.style().size.height = *c.height;
      return zoda::element::into_any(
          placed(div(), 0, 0, 400, 300)
              .on_children_prepainted([bounds](std::span<const Bounds<Pixels>> children, Window&, App&) {
                bounds->assign(children.begin(), children.end());
              })
              .child(std::move(picture)));
    });
    ASSERT_EQ(bounds->size(), 1u);
    EXPECT_EQ((*bounds)[0].size.width.value, c.expected_width) << c.expected_width << "x" << c.expected_height;
    EXPECT_EQ((*bounds)[0].size.height.value, c.expected_height) << c.expected_width << "x" << c.expected_height;
  }
}

TEST_F(ImgFixture, AnSvgLaysOutAtItsOwnSize) {
  auto bounds = std::make_shared<std::vector<Bounds<Pixels>>>();
  open([bounds](Window&, App&) {
    Img picture = zoda::img("images/box.svg");
    picture.style().position = zoda::style::Position::Absolute;
    return zoda::element::into_any(
        placed(div(), 0, 0, 400, 300)
            .on_children_prepainted([bounds](std::span<const Bounds<Pixels>> children, Window&, App&) {
              bounds->assign(children.begin(), children.end());
            })
            .child(std::move(picture)));
  });
  // The first frame is drawn while the SVG is still loading and its size is unknown. Finishing the
  // load and drawing again replaces the recorded bounds with those of the real picture.
  t.run_until_parked();
  draw();
  ASSERT_EQ(bounds->size(), 1u);
  EXPECT_EQ((*bounds)[0].size, (Size<Pixels>{px(30), px(20)}));
  ASSERT_EQ(sprites().size(), 1u);
}

// ---- the element: image caches

struct NamedCache {};

TEST_F(ImgFixture, AnImageLoadsThroughItsOwnCacheElseTheNearestAncestors) {
  auto image = std::make_shared<const RenderImage>(
      RenderImage::Frames{zoda::ImageFrame{std::vector<uint8_t>(4 * 4, 255), 2, 2, 0, 0, {}}});
  auto asked = std::make_shared<std::vector<std::string>>();
  // A cache needs an entity to belong to. One empty entity serves all the caches here, so they are
  // told apart by the name they note and not by their entity.
  zoda::AnyEntity entity = t.update([](App& app) {
    return app.new_entity<NamedCache>([](Context<NamedCache>&) { return NamedCache{}; }).any();
  });
  // A cache that answers every resource with the image and notes who was asked.
  auto cache = [&](std::string name) {
    using Cache = zoda::element::img::AnyImageCache;
    // Captured by value, because the function is kept in the cache after this helper returns. It
    // answers at once, so the picture needs no loading time.
    auto load = [name, asked, image](const Resource& resource, Window&, App&) -> std::optional<ImageResult> {
      asked->push_back(name + " " + zoda::resource::debug_string(resource));
      return ImageResult(image);
    };
    return Cache{entity, zoda::make_rc<Cache::Load>(std::move(load))};
  };
  struct Case {
    const char* what;
    bool own, outer, inner;
    std::string answered;
  };
  // The asset path exists in no MapSource entry, so a picture can appear only when one of the
  // caches supplies it. With all three present the picture's own cache wins, and without it the
  // inner div's wins over the outer's.
  const Case cases[] = {
      {"an ancestor's", false, true, false, "outer"},
      {"the nearest ancestor's", false, true, true, "inner"},
      {"its own before any ancestor's", true, true, true, "own"},
      {"none: the asset cache, which has no such asset", false, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    asked->clear();
    open([&](Window&, App&) {
      Img picture = placed(zoda::img("only-in-a-cache.png"), 0, 0, 20, 20);
      if (c.own) picture = std::move(picture).image_cache(cache("own"));
      Div inner = placed(div(), 0, 0, 50, 50).child(std::move(picture));
      if (c.inner) inner = std::move(inner).image_cache([&](Window&, App&) { return cache("inner"); });
      Div outer = placed(div(), 0, 0, 100, 100).child(std::move(inner));
      if (c.outer) outer = std::move(outer).image_cache([&](Window&, App&) { return cache("outer"); });
      return zoda::element::into_any(std::move(outer));
    });
    t.run_until_parked();
    draw();
    // With no cache around it the picture falls back to the asset cache, where the load fails, so
    // nothing was asked and nothing is drawn.
    if (c.answered.empty()) {
      EXPECT_TRUE(asked->empty());
      EXPECT_TRUE(sprites().empty());
      continue;
    }
    ASSERT_FALSE(asked->empty());
    // The element may ask again on later draws, so the number of entries is left open, but they
    // must all come from the expected cache. The check before this keeps an empty list from
    // passing.
    for (const std::string& entry : *asked) EXPECT_EQ(entry, c.answered + " Embedded(\"only-in-a-cache.png\")");
    EXPECT_EQ(sprites().size(), 1u);
  }
}

// ---- the element: animation

struct ImgAnimation : ImgFixture {
  // Built directly from pixels, with no decoding. The two frames have their own delays, 100 and 50
  // ms, so a mix-up of the timing shows.
  std::shared_ptr<const RenderImage> gif = std::make_shared<const RenderImage>(RenderImage::Frames{
      zoda::ImageFrame{std::vector<uint8_t>(4 * 4, 200), 2, 2, 0, 0, zoda::FrameDelay{100, 1}},
      zoda::ImageFrame{std::vector<uint8_t>(4 * 4, 100), 2, 2, 0, 0, zoda::FrameDelay{50, 1}}});
  // Set by show() from the first draw, so show() has to run before frame().
  std::optional<uint32_t> first_tile;

  void show(bool with_id) {
    open([this, with_id](Window&, App&) {
      Img picture = placed(zoda::img(gif), 0, 0, 20, 20);
      if (with_id) return zoda::element::into_any(placed(div(), 0, 0, 100, 100).child(std::move(picture).id("gif")));
      return zoda::element::into_any(placed(div(), 0, 0, 100, 100).child(std::move(picture)));
    });
    // Playback runs only in an active window, so activation comes before the draw whose tile is
    // noted as frame 0.
    set_active(true);
    draw();
    first_tile = sprites().at(0).tile.tile_id;
  }
  // The frame shown: the one drawn first is frame 0.
  int frame() {
    std::vector<zoda::PolychromeSprite> shown = sprites();
    // No sprite, or several, gives -1, which fails any comparison with 0 or 1.
    if (shown.size() != 1) return -1;
    // The frames sit in different atlas tiles, and with two frames a tile other than the first
    // must be frame 1.
    return shown[0].tile.tile_id == *first_tile ? 0 : 1;
  }
  void advance_ms(int ms) { advance(zoda::Duration::milliseconds(ms)); }
};

TEST_F(ImgAnimation, FramesFollowTheirDelaysAndLatenessCarriesOver) {
  show(true);
  EXPECT_EQ(frame(), 0);
  advance_ms(99);
  EXPECT_EQ(frame(), 0);
  advance_ms(1);
  EXPECT_EQ(frame(), 1);  // 100 ms
  advance_ms(50);
  EXPECT_EQ(frame(), 0);  // then 50 ms
  // Frame 0 came back at 150 ms and is due to end at 250. This step lands at 280, so frame 1
  // starts 30 ms late and its 50 ms end at 300, not at 330.
  advance_ms(130);
  EXPECT_EQ(frame(), 1);  // 30 ms late
  advance_ms(20);
  EXPECT_EQ(frame(), 0);  // so frame 1 shows only 20 ms more
}

TEST_F(ImgAnimation, WithoutAnIdOnlyTheFirstFrameShows) {
  show(false);
  // The checks fall at 0, 100, 200 and 300 ms. An animation that was playing would be at frame 1
  // at 100 ms, so the second check would catch it.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(frame(), 0);
    advance_ms(100);
  }
}

TEST_F(ImgAnimation, AnInactiveWindowOrReducedMotionHoldsTheFrame) {
  show(true);
  advance_ms(100);
  ASSERT_EQ(frame(), 1);
  set_active(false);
  // Ten times the 50 ms delay of the shown frame passes, and none of it may count as lateness once
  // the window is active again.
  advance_ms(500);
  EXPECT_EQ(frame(), 1);
  set_active(true);
  draw();  // playback resumes with the full delay of the shown frame
  // 49 ms and then 1 ms make up the full 50 ms delay of frame 1, counted from the draw after
  // activation.
  advance_ms(49);
  EXPECT_EQ(frame(), 1);
  advance_ms(1);
  EXPECT_EQ(frame(), 0);

  t.update([](App& app) { app.set_reduce_motion(true); });
  advance_ms(300);
  EXPECT_EQ(frame(), 0);
  t.update([](App& app) { app.set_reduce_motion(false); });
}

// ---- the element: loading and fallback

struct ImgLoading : ImgFixture {
  // Shared with the loader closure, so a test can finish the load between two draws by setting it.
  std::shared_ptr<bool> ready = std::make_shared<bool>(false);
  std::shared_ptr<const RenderImage> image = std::make_shared<const RenderImage>(
      RenderImage::Frames{zoda::ImageFrame{std::vector<uint8_t>(4 * 4, 255), 2, 2, 0, 0, {}}});

  void show() {
    open([this](Window&, App&) {
      auto loader = [ready = ready, image = image](Window&, App&) -> std::optional<ImageResult> {
        // No value means still loading. The loader is asked again at the next draw, so a change of
        // the flag takes effect there without any notification.
        if (!*ready) return std::nullopt;
        return ImageResult(image);
      };
      Img picture = placed(zoda::img(ImageSource::custom(loader)), 0, 0, 20, 20).with_loading([] {
        return zoda::element::into_any(placed(div(), 0, 0, 10, 10, kGreen));
      });
      return zoda::element::into_any(placed(div(), 0, 0, 100, 100).child(std::move(picture).id("slow")));
    });
  }
  // Recognises the loading element by its green 10 x 10 box, which is smaller than the 20 x 20
  // picture, so the two cannot be mistaken for each other.
  bool loading_shown() { return color_at(box(0, 0, 10, 10)) == kGreen; }
};

TEST_F(ImgLoading, TheLoadingElementShowsOnlyAfter200Ms) {
  show();
  EXPECT_FALSE(loading_shown());
  advance(zoda::Duration::milliseconds(150));
  EXPECT_FALSE(loading_shown());
  // The wake-up at 200 ms draws again; from then on the loading element shows.
  t.advance_clock(zoda::Duration::milliseconds(60));
  // The clock now stands at 210 ms. The wake-up that fell due at 200 has to run before the draw.
  t.run_until_parked();
  draw();
  EXPECT_TRUE(loading_shown());
  *ready = true;
  draw();
  EXPECT_FALSE(loading_shown());
  // The finished picture takes the loading element's place, so there is one sprite and no green
  // box.
  EXPECT_EQ(sprites().size(), 1u);
}

TEST_F(ImgLoading, AFastLoadNeverShowsIt) {
  show();
  // The load is done at 150 ms, before the limit. The clock then goes on to 450 ms, past the time
  // when the loading element would have appeared, to show that the finished picture stays.
  advance(zoda::Duration::milliseconds(150));
  *ready = true;
  draw();
  advance(zoda::Duration::milliseconds(300));
  EXPECT_FALSE(loading_shown());
  EXPECT_EQ(sprites().size(), 1u);
}

// The wake-up reaches the view only through the window it was started in: once that window has
// closed, the view (still alive elsewhere) hears nothing.
TEST_F(ImgFixture, TheLoadingWakeNotifiesItsViewOnlyWhileItsWindowIsOpen) {
  for (bool closed : {false, true}) {
    SCOPED_TRACE(closed ? "closed" : "open");
    // Held outside the view's closure, so the wake-up lasts beyond the draw that starts it.
    std::optional<zoda::Task<void>> wake;
    open([&wake](Window& window, App& app) {
      // The view may be built more than once. Starting the wake-up on the first build alone is
      // what makes exactly one notification the right count for the open window.
      if (!wake) wake = zoda::element::img::wake_after_loading_delay(window, app);
      return zoda::element::into_any(div());
    });
    std::optional<zoda::AnyView> root;  // keeps the view alive past its window
    in_update([&](Window& window, App&) { root = window.root(); });
    auto notified = std::make_shared<int>(0);
    zoda::Subscription observed = t.update([&](App& app) {
      return app.observe_internal(root->entity(), [notified](zoda::AnyEntity, App&) {
        ++*notified;
        return true;
      });
    });
    t.run_until_parked();
    if (closed) {
      ASSERT_TRUE(t.platform_window(*handle).simulate_close());
      t.run_until_parked();
    }
    // Moves the virtual clock by exactly the delay, so a wake-up due at that very moment has to
    // run.
    t.advance_clock(zoda::element::img::kLoadingElementDelay);
    t.run_until_parked();
    EXPECT_EQ(*notified, closed ? 0 : 1);
  }
}

TEST_F(ImgFixture, AFailedLoadShowsTheFallback) {
  // The order matters: the first pass meets an asset that has not been asked for yet and can see
  // the loading state, while the second finds the failure already in the cache. Together they show
  // that the fallback works with and without an id.
  for (bool with_id : {true, false}) {
    open([with_id](Window&, App&) {
      Img picture = placed(zoda::img("images/none.png"), 0, 0, 20, 20).with_fallback([] {
        return zoda::element::into_any(placed(div(), 0, 0, 10, 10, kRed));
      });
      if (with_id) return zoda::element::into_any(placed(div(), 0, 0, 100, 100).child(std::move(picture).id("x")));
      return zoda::element::into_any(placed(div(), 0, 0, 100, 100).child(std::move(picture)));
    });
    if (with_id) EXPECT_NE(color_at(box(0, 0, 10, 10)), kRed);  // still loading (the second time it is cached)
    t.run_until_parked();
    draw();
    EXPECT_EQ(color_at(box(0, 0, 10, 10)), kRed) << with_id;
    // The fallback stands in for the picture, so a failed load leaves no image sprite behind.
    EXPECT_TRUE(sprites().empty());
  }
}

}  // namespace zoda_img_element_test
