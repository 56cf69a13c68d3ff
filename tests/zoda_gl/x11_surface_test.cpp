// The renderer drawing into a real X11 window: a private Xvfb, a plain Xlib window standing in
// for the platform's, and the window's pixels read back from the X server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/zoda_gl/changing_scenes.h"
#include "tests/zoda_gl/fixture.h"
#include "tests/zoda_linux/servers.h"
#include "tools/zoda_demo/pages.h"
#include "zoda_gl/device_internal.h"
#include "zoda_gl/shm_present.h"

// Last: Xlib defines short macros (None, Bool, Status) that the headers above must not see.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace zoda_gl_x11_test {

using namespace zoda_gl_test;
using GlRendererPtr = std::unique_ptr<GlRenderer>;
using zoda_linux_test::Xvfb;

int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

class X11Surface : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { start_server({}); }
  // `connect_to`: how clients name the server, from its display number (":N").
  static void start_server(const std::vector<std::string>& more,
                           std::string (*connect_to)(const std::string&) = [](const std::string& name) { return name; }) {
    xvfb_ = new Xvfb;
    if (!xvfb_->start("1280x800x24", more)) {
      why_ = "Xvfb did not start";
      return;
    }
    display_ = XOpenDisplay(connect_to(xvfb_->name()).c_str());
    if (!display_) why_ = "cannot open " + connect_to(xvfb_->name());
    old_handler_ = XSetErrorHandler(ignore_x_errors);
  }
  static void TearDownTestSuite() {
    if (display_) {
      keep_mesa_driver_loaded();
      zoda_gl::surface::release_x11_display(display_);
      XCloseDisplay(display_);
      XSetErrorHandler(old_handler_);
    }
    display_ = nullptr;
    xvfb_->stop();
    delete xvfb_;
  }
  void SetUp() override { ASSERT_NE(display_, nullptr) << why_; }

  Window open_window(int width, int height) {
    XSetWindowAttributes attributes{};
    attributes.event_mask = StructureNotifyMask | ExposureMask;
    Window window = XCreateWindow(display_, DefaultRootWindow(display_), 0, 0, unsigned(width), unsigned(height), 0,
                                  CopyFromParent, InputOutput, CopyFromParent, CWEventMask, &attributes);
    XMapWindow(display_, window);
    XEvent event;
    do XWindowEvent(display_, window, StructureNotifyMask, &event);
    while (event.type != MapNotify);
    return window;
  }

  zoda_gl::X11Window native(Window window) {
    return {display_, window, uint32_t(XVisualIDFromVisual(DefaultVisual(display_, DefaultScreen(display_))))};
  }

  // The window's pixels as the X server holds them.
  RgbaImage window_pixels(Window window, int width, int height) {
    XSync(display_, False);
    XImage* x = XGetImage(display_, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    RgbaImage image;
    if (!x) return image;
    image.width = uint32_t(width);
    image.height = uint32_t(height);
    for (int y = 0; y < height; ++y) {
      for (int px = 0; px < width; ++px) {
        unsigned long p = XGetPixel(x, px, y);
        image.pixels.insert(image.pixels.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 255});
      }
    }
    XDestroyImage(x);
    return image;
  }

  GlRendererPtr window_renderer(Window window, int width, int height) {
    zoda_gl::RenderSurface surface;
    surface.window = native(window);
    surface.size = {{width}, {height}};
    auto renderer = GlRenderer::create(std::make_shared<InstanceBufferPool>(), surface);
    EXPECT_TRUE(renderer) << renderer.error().to_string();
    return renderer ? std::move(*renderer) : nullptr;
  }

  // Frames of changing colours and sizes, growing and shrinking: after each, the window shows
  // exactly the frame the renderer draws off screen, upright, to its far corner.
  void expect_frames_shown(Window window, GlRenderer& renderer) {
    const zoda_demo::pages::Page* probe = zoda_demo::pages::find("probe");
    ASSERT_TRUE(probe);
    struct Step {
      int width, height;
      uint32_t background;
    };
    const Step steps[] = {{400, 300, 0x0000ff}, {400, 300, 0x00ff00}, {400, 300, 0xffff00}, {640, 480, 0x00ffff},
                          {640, 480, 0x0000ff}, {200, 150, 0xff00ff}, {200, 150, 0x808080}};
    int width = 400, height = 300;
    for (const Step& step : steps) {
      SCOPED_TRACE(::testing::Message() << step.width << " x " << step.height << " on #" << std::hex << step.background);
      if (step.width != width || step.height != height) {
        width = step.width;
        height = step.height;
        XResizeWindow(display_, window, unsigned(width), unsigned(height));
        XSync(display_, False);
        renderer.update_drawable_size({{width}, {height}});
      }
      Scene scene;
      scene.insert_primitive(quad(rect(0, 0, float(width), float(height)), rgb(step.background)));
      probe->paint(scene, *renderer.sprite_atlas(), 1);
      scene.finish();
      ASSERT_TRUE(renderer.present(scene));
      auto expected = renderer.render_to_image(scene);
      ASSERT_TRUE(expected);
      ASSERT_EQ(expected->width, uint32_t(width));
      RgbaImage shown = window_pixels(window, width, height);
      EXPECT_EQ(differing_pixels(shown, *expected, 1), 0);
      EXPECT_EQ(describe(pixel_at(shown, 50, 50)), "(255, 0, 0, 255)");  // the probe's red quad, upright
      EXPECT_EQ(describe(pixel_at(shown, width - 1, height - 1)), describe(pixel_at(*expected, width - 1, height - 1)));
    }
  }

  // A window's frames, presented the way expected.
  void expect_presented_through(bool shared_memory) {
    Window window = open_window(400, 300);
    GlRendererPtr renderer = window_renderer(window, 400, 300);
    ASSERT_TRUE(renderer);
    EXPECT_EQ(renderer->presents_through_shared_memory(), shared_memory);
    expect_frames_shown(window, *renderer);
    renderer.reset();
    XDestroyWindow(display_, window);
  }

  static inline Xvfb* xvfb_ = nullptr;
  static inline Display* display_ = nullptr;
  static inline XErrorHandler old_handler_ = nullptr;
  static inline std::string why_;  // why there is no display
};

TEST_F(X11Surface, TheWindowShowsWhatTheRendererDrawsOffScreen) {
  const zoda_demo::pages::Page* probe = zoda_demo::pages::find("probe");
  ASSERT_TRUE(probe);
  Window window = open_window(400, 300);
  auto pool = std::make_shared<InstanceBufferPool>();
  zoda_gl::RenderSurface surface;
  surface.window = native(window);
  surface.size = {{400}, {300}};
  auto renderer = GlRenderer::create(pool, surface);
  ASSERT_TRUE(renderer) << renderer.error().to_string();

  Scene scene;
  probe->paint(scene, *(*renderer)->sprite_atlas(), 1);
  scene.finish();
  ASSERT_TRUE((*renderer)->present(scene));
  auto expected = (*renderer)->render_to_image(scene);
  ASSERT_TRUE(expected);
  RgbaImage shown = window_pixels(window, 400, 300);
  EXPECT_EQ(differing_pixels(shown, *expected, 1), 0);
  EXPECT_EQ(describe(pixel_at(shown, 50, 50)), "(255, 0, 0, 255)");  // the red quad, upright

  // After a resize the next frame has the new size.
  XResizeWindow(display_, window, 200, 150);
  XSync(display_, False);
  (*renderer)->update_drawable_size({{200}, {150}});
  ASSERT_TRUE((*renderer)->present(scene));
  auto smaller = (*renderer)->render_to_image(scene);
  ASSERT_TRUE(smaller);
  EXPECT_EQ(smaller->width, 200u);
  EXPECT_EQ(differing_pixels(window_pixels(window, 200, 150), *smaller, 1), 0);

  renderer->reset();
  XDestroyWindow(display_, window);
}

// Only rasterisers that run on the CPU present through shared memory: their frames are in main
// memory already, while a GPU's readback would stall it.
TEST(SoftwareRasteriser, IsKnownByItsRendererName) {
  const std::pair<const char*, bool> cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Software Rasterizer", false},  // not one of Mesa's names for its own
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},
      {"virgl (llvmpipe)", false},  // the host's rasteriser: the guest's frames cross to it anyway
      {"", false},
  };
  for (const auto& [name, software] : cases) EXPECT_EQ(zoda_gl::device::is_software_renderer(name), software) << name;
}

// Software-rasterised frames reach a window of a local server through shared memory.
TEST_F(X11Surface, FramesReachTheWindowThroughSharedMemory) {
  expect_presented_through(/*shared_memory=*/true);
}

// Attaching memory by descriptor came with MIT-SHM 1.2: older servers are left to EGL.
TEST(ShmPresenter, AttachesByDescriptorFromMitShm12) {
  const struct {
    uint16_t major, minor;
    bool attaches;
  } cases[] = {{1, 2, true}, {1, 3, true}, {2, 0, true}, {1, 1, false}, {1, 0, false}, {0, 9, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(zoda_gl::shm_present::attaches_descriptors(c.major, c.minor), c.attaches) << c.major << "." << c.minor;
  }
}

// The sizes of this process's mappings of frame memory, and how many descriptors of it it holds.
struct FrameMemory {
  std::vector<size_t> mapped;
  int open = 0;
  bool operator==(const FrameMemory&) const = default;
};
std::ostream& operator<<(std::ostream& out, const FrameMemory& memory) {
  out << "mapped {";
  for (size_t bytes : memory.mapped) out << " " << bytes;
  return out << " }, " << memory.open << " open";
}
constexpr std::string_view frame_memory_name = "/memfd:zoda-frame";

FrameMemory own_frame_memory() {
  FrameMemory memory;
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find(frame_memory_name) == std::string::npos) continue;
    unsigned long begin = 0, end = 0;
    char dash = 0;
    std::istringstream(line) >> std::hex >> begin >> dash >> end;
    memory.mapped.push_back(end - begin);
  }
  std::sort(memory.mapped.begin(), memory.mapped.end());
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (!error && target.starts_with(frame_memory_name)) ++memory.open;
  }
  return memory;
}

size_t page_rounded(size_t bytes) {
  const auto page = size_t(sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}

// Two buffers are mapped while the window presents; the frames of a resize reuse them while they
// fit and fill a quarter of them at least, else they follow the size. No descriptor of them stays
// open here once the server has its own, and nothing is left mapped once the renderer goes.
TEST_F(X11Surface, SharedMemoryFollowsTheWindowAndGoesWithTheRenderer) {
  ASSERT_EQ(own_frame_memory(), FrameMemory{}) << "left by an earlier renderer";
  Window window = open_window(64, 64);
  GlRendererPtr renderer = window_renderer(window, 64, 64);
  ASSERT_TRUE(renderer && renderer->presents_through_shared_memory());
  EXPECT_EQ(own_frame_memory(), FrameMemory{}) << "none before the first frame";
  // Two frames that change every pixel, the last one red: both go through the one buffer.
  const auto present_twice = [&] {
    for (uint32_t colour : {0x0000ffu, 0xff0000u}) {
      Scene scene;
      scene.insert_primitive(quad(rect(0, 0, 64, 64), rgb(colour)));
      scene.finish();
      ASSERT_TRUE(renderer->present(scene));
    }
    XSync(display_, False);
  };
  present_twice();
  const FrameMemory at_64{{page_rounded(64 * 64 * 4)}, 0};
  EXPECT_EQ(own_frame_memory(), at_64);
  const auto resize = [&](int width, int height) {
    XResizeWindow(display_, window, unsigned(width), unsigned(height));
    renderer->update_drawable_size({{width}, {height}});
    present_twice();
  };
  resize(40, 30);
  EXPECT_EQ(own_frame_memory(), at_64) << "a smaller frame that fills a quarter of the buffer reuses it";
  EXPECT_EQ(describe(pixel_at(window_pixels(window, 40, 30), 39, 29)), "(255, 0, 0, 255)");
  resize(32, 16);
  EXPECT_EQ(own_frame_memory(), (FrameMemory{{page_rounded(32 * 16 * 4)}, 0}));
  EXPECT_EQ(describe(pixel_at(window_pixels(window, 32, 16), 31, 15)), "(255, 0, 0, 255)");
  resize(64, 64);
  EXPECT_EQ(own_frame_memory(), at_64) << "a frame larger than the buffer has a new one";
  renderer.reset();
  XSync(display_, False);
  EXPECT_EQ(own_frame_memory(), FrameMemory{});
  XDestroyWindow(display_, window);
}

// A transparent window (32-bit ARGB visual) gets the frame's alpha with its colours.
TEST_F(X11Surface, ATransparentWindowShowsTheFramesAlpha) {
  XVisualInfo argb{};
  ASSERT_TRUE(XMatchVisualInfo(display_, DefaultScreen(display_), 32, TrueColor, &argb)) << "no ARGB visual";
  XSetWindowAttributes attributes{};
  attributes.colormap = XCreateColormap(display_, DefaultRootWindow(display_), argb.visual, AllocNone);
  attributes.event_mask = StructureNotifyMask;
  Window window = XCreateWindow(display_, DefaultRootWindow(display_), 0, 0, 64, 64, 0, 32, InputOutput, argb.visual,
                                CWColormap | CWBorderPixel | CWBackPixel | CWEventMask, &attributes);
  XMapWindow(display_, window);
  XSync(display_, False);
  zoda_gl::RenderSurface surface;
  surface.window = zoda_gl::X11Window{display_, window, uint32_t(argb.visualid)};
  surface.size = {{64}, {64}};
  surface.transparent = true;
  auto renderer = GlRenderer::create(std::make_shared<InstanceBufferPool>(), surface);
  ASSERT_TRUE(renderer) << renderer.error().to_string();
  EXPECT_TRUE((*renderer)->presents_through_shared_memory());
  Scene scene;
  scene.insert_primitive(quad(rect(0, 0, 32, 64), Hsla{0, 1, 0.5f, 0.5f}));  // half-transparent red
  scene.insert_primitive(quad(rect(32, 0, 32, 64), rgb(0x0000ff)));
  scene.finish();
  ASSERT_TRUE((*renderer)->present(scene));
  auto expected = (*renderer)->render_to_image(scene);
  ASSERT_TRUE(expected);
  XSync(display_, False);
  XImage* x = XGetImage(display_, window, 0, 0, 64, 64, AllPlanes, ZPixmap);
  ASSERT_TRUE(x);
  for (auto [px, py] : {std::pair{16, 32}, std::pair{48, 32}, std::pair{0, 63}}) {
    const unsigned long p = XGetPixel(x, px, py);
    const Pixel shown{uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), uint8_t(p >> 24)};
    EXPECT_EQ(describe(shown), describe(pixel_at(*expected, px, py))) << px << ", " << py;
  }
  XDestroyImage(x);
  renderer->reset();
  XDestroyWindow(display_, window);
  XFreeColormap(display_, attributes.colormap);
}

// Through shared memory only the pixels a frame changed are drawn, read back and put, each frame
// into the segment the last one was put from: after each step the window shows exactly the frame
// drawn whole.
TEST_F(X11Surface, FramesPutInPartShowWhatWholeFramesShow) {
  Window window = open_window(256, 256);
  GlRendererPtr renderer = window_renderer(window, 256, 256);
  ASSERT_TRUE(renderer && renderer->presents_through_shared_memory());
  using namespace zoda_gl_changing_scenes;
  expect_steps_drawn_as_whole_frames(
      *renderer, scene_changes(),
      [&](Size<DevicePixels> size) {
        XResizeWindow(display_, window, unsigned(size.width.value), unsigned(size.height.value));
        XSync(display_, False);
      },
      [&](GlRenderer& r) { return window_pixels(window, r.drawable_size().width.value, r.drawable_size().height.value); });
  renderer.reset();
  XDestroyWindow(display_, window);
}

// A server without MIT-SHM gets its frames through EGL's window surface.
class X11SurfaceWithoutShm : public X11Surface {
 protected:
  static void SetUpTestSuite() { start_server({"-extension", "MIT-SHM"}); }
};

TEST_F(X11SurfaceWithoutShm, FramesReachTheWindowThroughEgl) {
  expect_presented_through(/*shared_memory=*/false);
}

// A server reached over the network cannot be handed this process's memory, whatever it offers.
class X11SurfaceOverTcp : public X11Surface {
 protected:
  static void SetUpTestSuite() {
    start_server({"-listen", "tcp"}, [](const std::string& name) { return "127.0.0.1" + name; });
  }
};

TEST_F(X11SurfaceOverTcp, FramesReachTheWindowThroughEgl) {
  expect_presented_through(/*shared_memory=*/false);
}

// The X server keeps what a window shows: the scene it shows is not drawn again, and a scene
// finished anew reaches the window only where it changed, until the window's pixels are lost
// or the surface changes.
TEST_F(X11Surface, PresentingTheSceneTheWindowShowsDrawsNothing) {
  Window window = open_window(64, 64);
  zoda_gl::RenderSurface surface;
  surface.window = native(window);
  surface.size = {{64}, {64}};
  auto renderer = GlRenderer::create(std::make_shared<InstanceBufferPool>(), surface);
  ASSERT_TRUE(renderer) << renderer.error().to_string();
  Scene scene;
  scene.insert_primitive(quad(rect(0, 0, 64, 64), rgb(0xff0000)));
  scene.finish();
  // Paints the window green behind the renderer's back, so that a draw shows.
  auto paint_green = [&] {
    GC gc = XCreateGC(display_, window, 0, nullptr);
    XSetForeground(display_, gc, 0x00ff00);
    XFillRectangle(display_, window, gc, 0, 0, 64, 64);
    XFreeGC(display_, gc);
  };
  auto shown = [&] { return describe(pixel_at(window_pixels(window, 64, 64), 32, 32)); };
  const std::string red = "(255, 0, 0, 255)", green = "(0, 255, 0, 255)";

  ASSERT_TRUE((*renderer)->present(scene));
  EXPECT_EQ(shown(), red);
  paint_green();
  ASSERT_TRUE((*renderer)->present(scene));
  EXPECT_EQ(shown(), green) << "the same revision again";
  scene.finish();
  ASSERT_TRUE((*renderer)->present(scene));
  EXPECT_EQ(shown(), green) << "finished anew, unchanged";
  (*renderer)->window_contents_lost();
  scene.finish();
  ASSERT_TRUE((*renderer)->present(scene));
  EXPECT_EQ(shown(), red) << "after the window's pixels were lost";
  paint_green();
  (*renderer)->update_drawable_size({{64}, {64}});
  ASSERT_TRUE((*renderer)->present(scene));
  EXPECT_EQ(shown(), red) << "after a size update";
  paint_green();
  (*renderer)->update_transparency(false);
  ASSERT_TRUE((*renderer)->present(scene));
  EXPECT_EQ(shown(), red) << "after a transparency update";
  renderer->reset();
  XDestroyWindow(display_, window);
}

// A resize exposes the window after the frame drawn at the new size was put: an exposure is
// painted over by a whole frame of the window's size put after the server sent it, never by an
// older frame, one of another size or a part of a frame.
TEST_F(X11Surface, AnExposureIsPaintedOverOnlyByAWholeFramePutAfterIt) {
  Window window = open_window(64, 64);
  GlRendererPtr renderer = window_renderer(window, 64, 64);
  ASSERT_TRUE(renderer && renderer->presents_through_shared_memory());
  // The sequence number of the window's latest exposure (they share the renderer's connection).
  auto latest_exposure = [&] {
    XSync(display_, False);
    XEvent event;
    uint32_t serial = 0;
    while (XCheckWindowEvent(display_, window, ExposureMask, &event)) serial = uint32_t(event.xexpose.serial);
    EXPECT_NE(serial, 0u) << "no exposure";
    return serial;
  };
  // A grey window with a small square of `colour` in its top-left tile.
  Scene scene;
  auto present = [&](uint32_t colour, float side) {
    scene.clear();
    scene.insert_primitive(quad(rect(0, 0, side, side), rgb(0x808080)));
    scene.insert_primitive(quad(rect(4, 4, 8, 8), rgb(colour)));
    scene.finish();
    ASSERT_TRUE(renderer->present(scene));
  };

  const uint32_t mapped = latest_exposure();
  EXPECT_FALSE(renderer->window_painted_after(mapped)) << "nothing put yet";
  present(0xff0000, 64);
  EXPECT_TRUE(renderer->window_painted_after(mapped));

  XResizeWindow(display_, window, 96, 96);
  const uint32_t grown = latest_exposure();
  EXPECT_FALSE(renderer->window_painted_after(grown)) << "the frame put before the resize";
  renderer->update_drawable_size({{96}, {96}});
  EXPECT_FALSE(renderer->window_painted_after(mapped)) << "a frame of another size";
  present(0xff0000, 96);
  EXPECT_TRUE(renderer->window_painted_after(grown));

  XClearArea(display_, window, 0, 0, 10, 10, True);
  const uint32_t cleared = latest_exposure();
  EXPECT_FALSE(renderer->window_painted_after(cleared));
  present(0x00ff00, 96);  // only the tile that changed is put
  EXPECT_FALSE(renderer->window_painted_after(cleared)) << "a part of a frame";
  renderer->window_contents_lost();
  present(0x0000ff, 96);
  EXPECT_TRUE(renderer->window_painted_after(cleared));
  renderer.reset();
  XDestroyWindow(display_, window);
}

TEST_F(X11Surface, AWindowEglCannotDrawIntoIsAnErrorNotACrash) {
  Window window = open_window(64, 64);
  XDestroyWindow(display_, window);
  XSync(display_, False);
  zoda_gl::RenderSurface surface;
  surface.window = native(window);
  surface.size = {{64}, {64}};
  auto renderer = GlRenderer::create(std::make_shared<InstanceBufferPool>(), surface);
  ASSERT_FALSE(renderer);
  EXPECT_EQ(renderer.error().code(), Errc::gpu);

  zoda_gl::X11Window unknown_visual = native(open_window(64, 64));
  unknown_visual.visual_id = 0xfffff;
  surface.window = unknown_visual;
  auto refused = GlRenderer::create(std::make_shared<InstanceBufferPool>(), surface);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().detail(), "no EGL configuration for the window's visual 0xfffff");
}

// Letting go of a display ends its EGL device while renderers, their pool and atlas may still
// name it: they answer errors and drop cleanly, and the display's next renderer gets a new device.
TEST_F(X11Surface, RenderersOutliveTheirDisplaysDevice) {
  Window window = open_window(64, 64);
  zoda_gl::RenderSurface surface;
  surface.window = native(window);
  surface.size = {{64}, {64}};
  auto renderer = GlRenderer::create(std::make_shared<InstanceBufferPool>(), surface);
  ASSERT_TRUE(renderer) << renderer.error().to_string();
  Scene scene;
  scene.insert_primitive(quad(rect(0, 0, 64, 64), rgb(0xff0000)));
  scene.finish();
  ASSERT_TRUE((*renderer)->present(scene));

  keep_mesa_driver_loaded();
  zoda_gl::surface::release_x11_display(display_);
  EXPECT_FALSE((*renderer)->present(scene));
  EXPECT_FALSE((*renderer)->render_to_image(scene));
  renderer->reset();

  auto again = GlRenderer::create(std::make_shared<InstanceBufferPool>(), surface);
  ASSERT_TRUE(again) << again.error().to_string();
  ASSERT_TRUE((*again)->present(scene));
  EXPECT_EQ(describe(pixel_at(window_pixels(window, 64, 64), 32, 32)), "(255, 0, 0, 255)");
  again->reset();
  XDestroyWindow(display_, window);
}

}  // namespace zoda_gl_x11_test
