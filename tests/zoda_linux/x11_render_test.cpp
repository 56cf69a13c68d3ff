// The platform's windows drawing with the OpenGL renderer under a private Xvfb: what the X
// server shows of a window is what the renderer draws off screen, before and after a resize, and
// a lost connection ends drawing without a crash.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/zoda_gl/fixture.h"
#include "tests/zoda_linux/demo_process.h"
#include "tests/zoda_linux/loop_wait.h"
#include "tests/zoda_linux/servers.h"
#include "tools/zoda_demo/pages.h"
#include "zoda/elements/text_runs.h"
#include "zoda/style/style.h"
#include "zoda/window/handle.h"
#include "zoda_linux/platform.h"
#include "zoda_linux/quad_frame.h"
#include "zoda_linux/text/text_system.h"
#include "zoda_linux/window.h"
#include "zoda_test/expect_fatal.h"

namespace zoda_linux_render_test {

using zoda::px;
using zoda::platform::FrameRequest;
using zoda::platform::WindowParams;
using zoda::platform::WindowVisibility;
using zoda_gl_test::describe;
using zoda_gl_test::differing_pixels;
using zoda_gl_test::pixel_at;
using zoda_linux::LinuxPlatform;
using zoda_linux::PlatformOptions;
using zoda_linux::X11Window;
using zoda_linux_test::Xvfb;

const ::testing::Environment* const software_gl = ::testing::AddGlobalTestEnvironment(new zoda_gl_test::SoftwareGl);

zoda::AnyWindowHandle handle(uint32_t n) { return zoda::AnyWindowHandle(zoda::WindowId{n, 1}, {}); }

// A platform with the real renderers on a private server, and one window drawing a demo page
// each time its frame clock asks.
class X11Render : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.start()) << "Xvfb did not start";
    PlatformOptions options;
    options.system_bus = false;
    options.display_name = server_.name();
    platform_.emplace(std::move(options));
    ASSERT_FALSE(platform_->is_headless());
  }
  void TearDown() override {
    window_.reset();
    // The platform gives up the process's last EGL display as it closes.
    zoda_gl_test::keep_mesa_driver_loaded();
    platform_.reset();
    server_.stop();
  }

  X11Window& open_page(std::string_view name) {
    page_ = zoda_demo::pages::find(name);
    EXPECT_NE(page_, nullptr);
    WindowParams params;
    params.bounds = {{px(0), px(0)}, page_->size};
    auto opened = platform_->open_window(handle(1), std::move(params));
    EXPECT_TRUE(opened) << opened.error().to_string();
    window_ = std::move(*opened);
    X11Window& window = static_cast<X11Window&>(*window_);
    window.on_request_frame([this, &window](FrameRequest) {
      scene_.clear();
      page_->paint(scene_, *window.sprite_atlas(), window.scale_factor());
      scene_.finish();
      window.draw(scene_);
      ++frames_;
    });
    return window;
  }

  template <class F>
  bool run_until(F done) { return zoda_linux_test::run_loop_until(platform_->dispatcher().main_loop(), done, 10000); }
  // Runs until one more frame was drawn.
  bool next_frame(X11Window& window) {
    int wanted = frames_ + 1;
    window.frame_waker()();
    return run_until([&] { return frames_ >= wanted; });
  }

  zoda_test::UiThreadScope ui_thread_;
  Xvfb server_;
  std::optional<LinuxPlatform> platform_;
  std::unique_ptr<zoda::PlatformWindow> window_;
  const zoda_demo::pages::Page* page_ = nullptr;
  zoda::Scene scene_;
  int frames_ = 0;
};

TEST_F(X11Render, TheWindowShowsWhatItsRendererDrawsOffScreen) {
  X11Window& window = open_page("probe");
  // The first frame goes out as the window is asked to show, before the server reports it mapped.
  ASSERT_TRUE(run_until([&] { return frames_ >= 1 && window.visibility() == WindowVisibility::Visible; }))
      << "no frame, or the window was never mapped";

  auto shown = window.screen_pixels();
  ASSERT_TRUE(shown) << shown.error().to_string();
  auto expected = window.render_to_image(scene_);
  ASSERT_TRUE(expected) << expected.error().to_string();
  ASSERT_EQ(shown->width, 400u);
  ASSERT_EQ(shown->height, 300u);
  EXPECT_EQ(differing_pixels(*shown, *expected, 1), 0);
  EXPECT_EQ(describe(pixel_at(*shown, 70, 50)), "(255, 0, 0, 255)");     // the red quad, upright
  EXPECT_EQ(describe(pixel_at(*shown, 5, 295)), "(200, 200, 200, 255)");  // the background
  EXPECT_EQ(describe(pixel_at(*shown, 200, 130)), "(255, 255, 0, 255)");  // the path triangle

  // A resize reaches the renderer: the next frame has the new size.
  window.resize({px(200), px(150)});
  ASSERT_TRUE(run_until([&] { return window.content_size().width == px(200); }));
  ASSERT_TRUE(next_frame(window));
  auto smaller = window.screen_pixels();
  auto smaller_expected = window.render_to_image(scene_);
  ASSERT_TRUE(smaller && smaller_expected);
  EXPECT_EQ(smaller_expected->width, 200u);
  EXPECT_EQ(smaller_expected->height, 150u);
  EXPECT_EQ(differing_pixels(*smaller, *smaller_expected, 1), 0);
}

TEST_F(X11Render, ClosingOneWindowLeavesTheOtherDrawing) {
  X11Window& first = open_page("probe");
  auto other = platform_->open_window(handle(2), WindowParams{.bounds = {{px(0), px(0)}, {px(50), px(50)}}});
  ASSERT_TRUE(other) << other.error().to_string();
  ASSERT_NE(first.sprite_atlas(), nullptr);
  EXPECT_NE((*other)->sprite_atlas(), nullptr);
  ASSERT_TRUE(run_until([&] { return frames_ >= 1; }));
  other->reset();
  ASSERT_TRUE(next_frame(first)) << "closing one window leaves the other drawing";
}

TEST_F(X11Render, ALostConnectionEndsDrawingCleanly) {
  X11Window& window = open_page("probe");
  ASSERT_TRUE(run_until([&] { return frames_ >= 1; }));
  // Frames stop first: Mesa's software path spends minutes swapping into a connection whose
  // server has gone before anyone has read from it.
  window.on_request_frame([](FrameRequest) {});
  server_.stop();
  platform_->run([] {});  // returns: the loss ends the run loop
  window.draw(scene_);    // nothing is drawn once the connection is known to be lost
  EXPECT_FALSE(window.screen_pixels());
}

// Runs zoda-demo with `arguments` against the server, through `wrapper` when given (a program
// that runs the rest of its command line); answers its exit status.
int run_demo(const std::string& display, std::vector<std::string> arguments, std::vector<std::string> wrapper = {}) {
  arguments.insert(arguments.begin(), ZODA_DEMO_PATH);
  arguments.insert(arguments.begin(), wrapper.begin(), wrapper.end());
  auto child = support::process::spawn(
      arguments, zoda_linux_test::demo_process_options(display, support::process::Stdio::Null));
  if (!child) return -1;
  support::process::Exit exit = support::process::wait(child->pid);
  return WIFEXITED(exit.status) ? WEXITSTATUS(exit.status) : -1;
}

std::optional<zoda::RgbaImage> read_png(const std::string& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return std::nullopt;
  png.format = PNG_FORMAT_RGBA;
  zoda::RgbaImage image;
  image.width = png.width;
  image.height = png.height;
  image.pixels.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) return std::nullopt;
  return image;
}

// The page's shot from a window on the server, and its shot drawn off screen (--headless).
struct DemoShots {
  std::optional<zoda::RgbaImage> shown;
  std::optional<zoda::RgbaImage> drawn;
};

DemoShots demo_shots(const std::string& display, const std::string& page) {
  std::string dir = ::testing::TempDir();
  std::string windowed = dir + "zoda-demo-" + page + "-window-" + std::to_string(getpid()) + ".png";
  std::string headless = dir + "zoda-demo-" + page + "-headless-" + std::to_string(getpid()) + ".png";
  DemoShots shots;
  if (run_demo(display, {"--page", page, "--shot", windowed, "--frames", "3"}) == 0) shots.shown = read_png(windowed);
  if (run_demo(display, {"--page", page, "--headless", "--shot", headless}) == 0) shots.drawn = read_png(headless);
  std::remove(windowed.c_str());
  std::remove(headless.c_str());
  return shots;
}

TEST_F(X11Render, ZodaDemoShotsInAWindowAndOffScreenAgree) {
  auto [shown, drawn] = demo_shots(server_.name(), "probe");
  ASSERT_TRUE(shown && drawn);
  ASSERT_EQ(shown->width, 400u);
  EXPECT_EQ(differing_pixels(*shown, *drawn, 1), 0);
  EXPECT_EQ(describe(pixel_at(*shown, 70, 50)), "(255, 0, 0, 255)");
  // Without a display the window cannot open: a clear message, no crash.
  EXPECT_EQ(run_demo("", {"--page", "probe"}), 1);
}

// Under a bare X server (no window manager) every page ends by itself after --frames frames and
// --hold-ms more milliseconds, the pages that take input as well, and not before its hold.
TEST_F(X11Render, ZodaDemoEndsAfterItsFramesAndItsHold) {
  struct Case {
    std::vector<std::string> arguments;
    int hold_ms;
  };
  const Case cases[] = {
      {{"--page", "hit", "--pos", "0,0", "--size", "300x300", "--hold-ms", "2000"}, 2000},
      {{"--page", "gallery", "--hold-ms", "1000"}, 1000},
      {{"--page", "hit", "--frames", "3"}, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = c.arguments;
    SCOPED_TRACE(argv[1] + " " + argv.back());
    argv.insert(argv.begin(), ZODA_DEMO_PATH);
    auto started = std::chrono::steady_clock::now();
    auto child = support::process::spawn(argv, zoda_linux_test::demo_process_options(server_.name(), support::process::Stdio::Null));
    ASSERT_TRUE(child);
    // A bound only a demo that never ends reaches.
    auto ended = support::process::wait_for(child->pid, 60'000);
    if (!ended || !*ended) {
      support::process::kill_and_reap(child->pid);
      ADD_FAILURE() << "the demo was still running after a minute";
      continue;
    }
    EXPECT_TRUE(WIFEXITED((*ended)->status) && WEXITSTATUS((*ended)->status) == 0) << "status " << (*ended)->status;
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(c.hold_ms)) << "it ended before its hold";
  }
}

// Shared memory the demo cannot have for its frames (a file size limit of 256 KiB leaves it none
// for a frame of 400 x 300, while its shot still fits) leaves the window presenting through EGL:
// one line says so, and the window shows every frame as before.
TEST_F(X11Render, SharedMemoryThatCannotBeMadeLeavesTheWindowPresentingThroughEgl) {
  const std::string dir = ::testing::TempDir(), tag = std::to_string(getpid());
  const std::string windowed = dir + "zoda-demo-limited-" + tag + ".png", log = dir + "zoda-demo-limited-" + tag + ".log";
  const std::string headless = dir + "zoda-demo-limited-headless-" + tag + ".png";
  // Past the limit a write fails with EFBIG rather than ending the process; errors are logged even
  // where the test runner turns the log off.
  const int status = run_demo(
      server_.name(), {"--page", "probe", "--shot", windowed, "--frames", "3"},
      {"/bin/sh", "-c", "trap '' XFSZ; export MIRVO_APP_LOG=error; exec prlimit --fsize=262144 \"$@\" 2>\"$0\"", log});
  std::optional<zoda::RgbaImage> shown = status == 0 ? read_png(windowed) : std::nullopt;
  std::optional<zoda::RgbaImage> drawn =
      run_demo(server_.name(), {"--page", "probe", "--headless", "--shot", headless}) == 0 ? read_png(headless) : std::nullopt;
  std::string errors;
  if (FILE* f = std::fopen(log.c_str(), "r")) {
    for (int c; (c = std::fgetc(f)) != EOF;) errors.push_back(char(c));
    std::fclose(f);
  }
  for (const std::string& path : {windowed, headless, log}) std::remove(path.c_str());
  ASSERT_EQ(status, 0) << errors;
  ASSERT_TRUE(shown && drawn);
  EXPECT_EQ(differing_pixels(*shown, *drawn, 1), 0);
  EXPECT_EQ(describe(pixel_at(*shown, 70, 50)), "(255, 0, 0, 255)");
  size_t lines = 0;
  for (size_t at = 0; (at = errors.find("presenting through shared memory failed", at)) != std::string::npos; ++at) ++lines;
  EXPECT_EQ(lines, 1u) << errors;
  EXPECT_NE(errors.find("File too large"), std::string::npos) << errors;
}

// The top-left of the darker-than-half-grey pixels in the rows [top, bottom) of a white image.
std::optional<std::pair<int, int>> ink_top_left(const zoda::RgbaImage& image, uint32_t top, uint32_t bottom) {
  std::optional<std::pair<int, int>> found;
  for (uint32_t y = top; y < bottom && y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      const uint8_t* p = &image.pixels[(size_t(y) * image.width + x) * 4];
      if (p[0] >= 128 && p[1] >= 128 && p[2] >= 128) continue;
      if (!found) found = {int(x), int(y)};
      found->first = std::min(found->first, int(x));
    }
  }
  return found;
}

TEST_F(X11Render, TheTextPageShowsItsLinesWhereItsElementsPutThem) {
  auto [shown, drawn] = demo_shots(server_.name(), "text");
  ASSERT_TRUE(shown && drawn);
  ASSERT_EQ(shown->width, 400u);
  ASSERT_EQ(shown->height, 80u);
  EXPECT_EQ(differing_pixels(*shown, *drawn, 1), 0);
  EXPECT_EQ(describe(pixel_at(*shown, 395, 75)), "(255, 255, 255, 255)");

  // The first line's ink starts at (10, 10) plus the bearing of "T" in DejaVu Sans Mono at 14 px:
  // its box's left, and its top below the line box's top (half the leading, the line's ascent,
  // up to the glyph's top).
  zoda_linux::text::LinuxTextSystem fonts(std::vector<std::string>{"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"});
  auto mono = fonts.font_id(zoda::text_system::font("DejaVu Sans Mono"));
  ASSERT_TRUE(mono);
  float to_px = 14.0f / float(fonts.font_metrics(*mono).units_per_em);
  auto t = fonts.glyph_for_char(*mono, U'T');
  ASSERT_TRUE(t);
  auto box = fonts.typographic_bounds(*mono, *t);
  ASSERT_TRUE(box);
  zoda::FontRun run{1, *mono};
  zoda::text_system::LineLayout line = fonts.layout_line("T", px(14), {&run, 1});
  float ascent = line.ascent.value, descent = line.descent.value;
  float line_height = zoda::element::text_runs::snap_line_height(
      zoda::style::TextStyle().line_height.to_pixels(zoda::AbsoluteLength(px(14)), px(16)), 1).value;
  // Glyphs sit on whole device pixels vertically.
  float baseline = std::round(10 + (line_height - ascent - descent) / 2 + ascent);
  float ink_left = 10 + box->origin.x * to_px;
  float ink_top = baseline - (box->origin.y + box->size.height) * to_px;
  auto ink = ink_top_left(*shown, 0, 35);
  ASSERT_TRUE(ink) << "no ink on the first line";
  EXPECT_NEAR(ink->first, ink_left, 1.0f);
  EXPECT_NEAR(ink->second, ink_top, 1.0f);

  // The second line ends in a colour emoji.
  bool coloured = false;
  for (uint32_t y = 40; y < 70; ++y) {
    for (uint32_t x = 60; x < 140; ++x) {
      const uint8_t* p = &shown->pixels[(size_t(y) * shown->width + x) * 4];
      coloured |= std::abs(int(p[0]) - int(p[2])) > 80;
    }
  }
  EXPECT_TRUE(coloured) << "no colour where the emoji should be";
}


using zoda_gl_test::quad;
using zoda_gl_test::rect;
using zoda_gl_test::rgb;

zoda::RgbaImage image_of(const zoda_linux::quad_frame::Pixels& painted) {
  zoda::RgbaImage image{uint32_t(painted.width), uint32_t(painted.height), {}};
  image.pixels.reserve(painted.argb.size() * 4);
  for (uint32_t p : painted.argb) {
    image.pixels.insert(image.pixels.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 255});
  }
  return image;
}

zoda::Quad bordered(zoda_gl_test::Rect bounds, zoda::Hsla fill, zoda::Hsla border, zoda::Edges<zoda::ScaledPixels> widths) {
  zoda::Quad q = quad(bounds, fill);
  q.border_color = border;
  q.border_widths = widths;
  return q;
}

zoda::Edges<zoda::ScaledPixels> edges(float top, float right, float bottom, float left) {
  return {zoda::ScaledPixels(top), zoda::ScaledPixels(right), zoda::ScaledPixels(bottom), zoda::ScaledPixels(left)};
}

// A window's layout as quads: the background, a sidebar and a tab bar with borders, a pane
// with a translucent selection, and a popup clipped by its parent.
void layout(zoda::Scene& scene) {
  scene.insert_primitive(quad(rect(0, 0, 160, 120), rgb(0x1e2228)));
  scene.insert_primitive(bordered(rect(0, 0, 40, 120), rgb(0x282c34), rgb(0x3e4452), edges(0, 1, 0, 0)));
  scene.insert_primitive(bordered(rect(40, 0, 120, 24), rgb(0x21252b), rgb(0x3e4452), edges(0, 0, 2, 0)));
  scene.insert_primitive(bordered(rect(48, 4, 50, 16), rgb(0x2c313a), zoda::hsla(0.58f, 0.6f, 0.6f, 1), edges(1, 1, 3, 1)));
  scene.insert_primitive(quad(rect(40, 24, 120, 96), rgb(0x101418)));
  scene.insert_primitive(quad(rect(50, 40, 70, 30), zoda::hsla(0.6f, 0.8f, 0.5f, 0.35f)));
  scene.insert_primitive(bordered(rect(60, 50, 40, 20), rgb(0x3a3f4b), zoda::hsla(0.1f, 0.9f, 0.6f, 0.5f), edges(2, 2, 2, 2)));
  scene.insert_primitive(quad(rect(130, 90, 60, 60), rgb(0xc0c0c0), rect(40, 24, 110, 86)));
  scene.insert_primitive(quad(rect(-10, 110, 30, 30), rgb(0xff0000)));
}

// What a window shows while its GL renderer starts: its quads, painted in software as GL paints
// them.
TEST_F(X11Render, QuadsPaintedBeforeGlAreTheQuadsOfTheGlFrame) {
  auto opened = platform_->open_window(handle(1), WindowParams{.bounds = {{px(0), px(0)}, {px(160), px(120)}}});
  ASSERT_TRUE(opened) << opened.error().to_string();
  X11Window& window = static_cast<X11Window&>(**opened);

  struct Case {
    const char* what;
    void (*build)(zoda::Scene&);
  };
  const Case cases[] = {
      {"a layout of bordered, translucent and clipped quads", layout},
      {"quads in drawing order, the later on top",
       [](zoda::Scene& s) {
         s.insert_primitive(quad(rect(10, 10, 80, 80), rgb(0x00ff00)));
         s.insert_primitive(quad(rect(30, 30, 80, 80), rgb(0x0000ff)));
         s.insert_primitive(quad(rect(20, 20, 20, 20), zoda::hsla(0, 1, 0.5f, 0.5f)));
       }},
      {"borders only: a transparent fill",
       [](zoda::Scene& s) { s.insert_primitive(bordered(rect(20, 20, 100, 60), zoda::hsla(0, 0, 0, 0), rgb(0xffffff), edges(1, 4, 8, 2))); }},
      {"nothing: the frame is cleared to black", [](zoda::Scene&) {}},
  };
  for (const Case& c : cases) {
    zoda::Scene scene;
    c.build(scene);
    scene.finish();
    zoda_linux::quad_frame::Pixels painted;
    zoda_linux::quad_frame::paint_frame(scene, painted, 160, 120);
    auto drawn = window.render_to_image(scene);
    ASSERT_TRUE(drawn) << drawn.error().to_string();
    EXPECT_EQ(differing_pixels(image_of(painted), *drawn, 1), 0) << c.what;
  }

  // A rounded quad: its corners are cut, the rest is GL's.
  zoda::Scene scene;
  zoda::Quad rounded = quad(rect(20, 20, 80, 60), rgb(0xe0a040));
  rounded.corner_radii = zoda::Corners<zoda::ScaledPixels>::all(zoda::ScaledPixels(12));
  scene.insert_primitive(rounded);
  scene.finish();
  zoda_linux::quad_frame::Pixels painted;
  zoda_linux::quad_frame::paint_frame(scene, painted, 160, 120);
  auto drawn = window.render_to_image(scene);
  ASSERT_TRUE(drawn);
  zoda::RgbaImage image = image_of(painted);
  EXPECT_EQ(describe(pixel_at(image, 21, 21)), "(0, 0, 0, 255)") << "the corner is cut";
  for (int y = 0; y < 120; ++y) {
    for (int x = 0; x < 160; ++x) {
      const bool near_corner = (x < 33 || x >= 87) && (y < 33 || y >= 67);
      if (!near_corner && !zoda_gl_test::near(pixel_at(image, x, y), pixel_at(*drawn, x, y), 1))
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << describe(pixel_at(image, x, y)) << ", GL drew "
                      << describe(pixel_at(*drawn, x, y));
    }
  }
}

// Text drawn before GL, from the coverage the atlas still holds: glyphs in opaque and translucent
// ink, over a translucent selection, cut by a mask, and under a quad painted after them, as GL
// draws them.
TEST_F(X11Render, TextPaintedBeforeGlIsTheTextOfTheGlFrame) {
  auto opened = platform_->open_window(handle(1), WindowParams{.bounds = {{px(0), px(0)}, {px(160), px(120)}}});
  ASSERT_TRUE(opened) << opened.error().to_string();
  X11Window& window = static_cast<X11Window&>(**opened);
  const zoda::Size<zoda::DevicePixels> side{{10}, {14}};
  std::vector<uint8_t> glyph(140);
  for (size_t i = 0; i < glyph.size(); ++i) glyph[i] = uint8_t(i % 7 == 0 ? 0 : i % 5 == 0 ? 255 : i * 37);
  auto tile = window.sprite_atlas()->get_or_insert_with(zoda::platform::atlas::SvgKey{"glyph", side}, [&] {
    return zoda::platform::atlas::AtlasBuildResult(zoda::platform::atlas::AtlasPixels{side, glyph});
  });
  ASSERT_TRUE(tile && *tile);
  auto read = [&](const zoda::AtlasTile& asked, std::vector<uint8_t>& into) {
    if (!(asked == **tile)) return false;
    into = glyph;
    return true;
  };
  const zoda_linux::quad_frame::CoverageSource coverage = read;
  auto sprite = [&](float x, float y, zoda::Hsla ink, zoda_gl_test::Rect mask = zoda_gl_test::whole) {
    zoda::MonochromeSprite s;
    s.bounds = rect(x, y, 10, 14);
    s.content_mask.bounds = mask;
    s.color = ink;
    s.tile = **tile;
    return s;
  };
  zoda::Scene scene;
  scene.insert_primitive(quad(rect(0, 0, 160, 120), rgb(0x1e2228)));
  scene.insert_primitive(quad(rect(40, 10, 60, 30), zoda::hsla(0.6f, 0.8f, 0.5f, 0.35f)));
  scene.insert_primitive(sprite(10, 10, zoda::hsla(0, 0, 0.9f, 1)));
  scene.insert_primitive(sprite(50, 16, zoda::hsla(0.3f, 0.7f, 0.6f, 1)));
  scene.insert_primitive(sprite(70, 16, zoda::hsla(0, 0, 1, 0.5f)));
  scene.insert_primitive(sprite(10, 60, zoda::hsla(0.1f, 0.9f, 0.6f, 1), rect(0, 0, 160, 66)));
  scene.insert_primitive(quad(rect(14, 14, 4, 4), rgb(0xff0000)));
  scene.finish();
  zoda_linux::quad_frame::Pixels painted;
  zoda_linux::quad_frame::paint_frame(scene, painted, 160, 120, &coverage);
  auto drawn = window.render_to_image(scene);
  ASSERT_TRUE(drawn) << drawn.error().to_string();
  // Within 2 of GL's: ink over the translucent selection is rounded to 8 bits at each blend.
  EXPECT_EQ(differing_pixels(image_of(painted), *drawn, 2), 0);
  EXPECT_EQ(describe(pixel_at(image_of(painted), 15, 15)), "(255, 0, 0, 255)") << "the later quad is on top";

  // Without the coverage at hand the glyphs are left out: the quads alone.
  zoda_linux::quad_frame::Pixels quads_only;
  zoda_linux::quad_frame::paint_frame(scene, quads_only, 160, 120);
  EXPECT_EQ(describe(pixel_at(image_of(quads_only), 11, 11)), "(30, 34, 40, 255)");
}

// The first window of a platform asked to start GL in the background: its first frame shows its
// quads at once, whatever GL has done by then, and once GL is ready the window asks for a whole
// frame, which shows the rest too.
TEST_F(X11Render, ARendererStartingInTheBackgroundShowsTheQuadsThenHandsOverToGl) {
  zoda_gl_test::keep_mesa_driver_loaded();
  platform_.reset();
  PlatformOptions options;
  options.system_bus = false;
  options.display_name = server_.name();
  options.start_renderer_in_background = true;
  platform_.emplace(std::move(options));

  auto opened = platform_->open_window(handle(1), WindowParams{.bounds = {{px(0), px(0)}, {px(160), px(120)}}});
  ASSERT_TRUE(opened) << opened.error().to_string();
  window_ = std::move(*opened);
  X11Window& window = static_cast<X11Window&>(*window_);
  ASSERT_NE(window.sprite_atlas(), nullptr) << "the atlas is there before GL";
  window.on_request_frame([&](FrameRequest) {
    scene_.clear();
    layout(scene_);
    zoda::Underline line;  // left out until GL draws
    line.bounds = rect(50, 100, 80, 6);
    line.content_mask.bounds = zoda_gl_test::whole;
    line.color = rgb(0xffff00);
    line.thickness = zoda::ScaledPixels(6);
    scene_.insert_primitive(line);
    scene_.finish();
    window.draw(scene_);
    ++frames_;
  });

  ASSERT_TRUE(run_until([&] { return frames_ >= 1; })) << "no frame after the window was mapped";
  auto first = window.screen_pixels();
  ASSERT_TRUE(first) << first.error().to_string();
  zoda::Scene quads_only;
  layout(quads_only);
  quads_only.finish();
  zoda_linux::quad_frame::Pixels painted;
  zoda_linux::quad_frame::paint_frame(quads_only, painted, 160, 120);
  const zoda::RgbaImage quads = image_of(painted);
  int wrong = 0;
  for (int y = 0; y < 96; ++y) {  // above the underline
    for (int x = 0; x < 160; ++x) wrong += !zoda_gl_test::near(pixel_at(*first, x, y), pixel_at(quads, x, y), 1);
  }
  EXPECT_EQ(wrong, 0) << "the first frame shows the layout's quads";

  // GL's frames show the underline.
  auto underlined = [&] {
    auto now = window.screen_pixels();
    return now && describe(pixel_at(*now, 90, 103)) == "(255, 255, 0, 255)";
  };
  ASSERT_TRUE(run_until(underlined)) << "GL never took over";
  auto shown = window.screen_pixels();
  auto expected = window.render_to_image(scene_);
  ASSERT_TRUE(shown && expected);
  EXPECT_EQ(differing_pixels(*shown, *expected, 1), 0);
}


TEST(QuadFrameChanges, TheSmallestRectangleHoldingWhatDiffers) {
  using zoda_linux::quad_frame::Area;
  using zoda_linux::quad_frame::Pixels;
  const Pixels plain{4, 3, std::vector<uint32_t>(12, 0x102030)};
  auto with = [&](std::vector<std::pair<int, uint32_t>> changes) {
    Pixels p = plain;
    for (auto [at, pixel] : changes) p.argb[size_t(at)] = pixel;
    return p;
  };
  struct Case {
    const char* name;
    Pixels shown, next;
    std::optional<Area> changed;
  };
  const Case cases[] = {
      {"alike", plain, plain, std::nullopt},
      {"one pixel", plain, with({{6, 0xff0000}}), Area{2, 1, 1, 1}},
      {"two corners", plain, with({{1, 0xff0000}, {8, 0x00ff00}}), Area{0, 0, 2, 3}},
      {"back to plain", with({{11, 0xff0000}}), plain, Area{3, 2, 1, 1}},
      {"another size", Pixels{2, 2, std::vector<uint32_t>(4, 0x102030)}, plain, Area{0, 0, 4, 3}},
      {"nothing shown yet", Pixels{}, plain, Area{0, 0, 4, 3}},
      {"nothing to show", plain, Pixels{}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(zoda_linux::quad_frame::changed_area(c.shown, c.next), c.changed) << c.name;
}

// The quads before GL reach the window as changes to what it shows: a frame of its own
// background leaves it as the server filled it, and later frames, back to the background too,
// show exactly their quads.
TEST_F(X11Render, QuadFramesShowTheirQuadsThroughOnlyTheirChanges) {
  constexpr uint32_t background = 0x1e2228;
  WindowParams params;
  params.bounds = {{px(0), px(0)}, {px(160), px(120)}};
  params.background_rgb = background;
  auto opened = platform_->open_window(handle(1), std::move(params));
  ASSERT_TRUE(opened) << opened.error().to_string();
  window_ = std::move(*opened);
  X11Window& window = static_cast<X11Window&>(*window_);
  ASSERT_TRUE(run_until([&] { return window.screen_pixels().has_value(); })) << "the window was never mapped";

  // A client of its own puts the quads; a round trip on it orders them before the reads.
  xcb_connection_t* c = xcb_connect(server_.name().c_str(), nullptr);
  ASSERT_FALSE(xcb_connection_has_error(c));
  const uint32_t visual = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root_visual;
  auto presenter = zoda_linux::quad_frame::QuadPresenter::create(c, window.xid(), visual, background);
  ASSERT_TRUE(presenter) << presenter.error().to_string();
  auto shows = [&](const zoda::Scene& scene) {
    (*presenter)->present(scene, 160, 120);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    zoda_linux::quad_frame::Pixels painted;
    zoda_linux::quad_frame::paint_frame(scene, painted, 160, 120);
    auto now = window.screen_pixels();
    return now ? differing_pixels(*now, image_of(painted), 0) : -1;
  };
  zoda::Scene plain;
  plain.insert_primitive(quad(rect(0, 0, 160, 120), rgb(background)));
  plain.finish();
  zoda::Scene laid_out;
  layout(laid_out);
  laid_out.finish();

  EXPECT_EQ(shows(plain), 0) << "the server's background is the frame";
  EXPECT_EQ(shows(laid_out), 0);
  EXPECT_EQ(shows(plain), 0) << "what the layout drew is gone";
  EXPECT_EQ(shows(laid_out), 0);
  // Pixels the window lost come back whole, though the frame did not change.
  xcb_clear_area(c, 0, window.xid(), 0, 0, 0, 0);
  (*presenter)->contents_lost();
  EXPECT_EQ(shows(laid_out), 0);
  presenter->reset();
  xcb_disconnect(c);
}

}  // namespace zoda_linux_render_test
