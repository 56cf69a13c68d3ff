// The renderer drawing into a real X11 window: a private Xvfb, a plain Xlib window standing in
// for the platform's, and the window's pixels read back from the X server.
#include "tests/zoda_linux/servers.h"  // before Xlib, whose macros collide with it

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>
#include <string_view>

#include "tests/zoda_gl/fixture.h"
#include "tools/zoda_demo/pages.h"

namespace zoda_gl_x11_test {

using namespace zoda_gl_test;

using zoda_linux_test::Xvfb;

int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

class X11Surface : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    xvfb_ = new Xvfb;
    if (!xvfb_->start()) return;
    display_ = XOpenDisplay(xvfb_->name().c_str());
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
  void SetUp() override { ASSERT_NE(display_, nullptr) << "no Xvfb"; }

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

  static inline Xvfb* xvfb_ = nullptr;
  static inline Display* display_ = nullptr;
  static inline XErrorHandler old_handler_ = nullptr;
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

// The X server keeps what a window shows: the scene it shows is not drawn again until it is
// finished anew or the surface changes.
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
  EXPECT_EQ(shown(), red) << "finished anew";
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
