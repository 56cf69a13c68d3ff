// A platform started headless opens offscreen windows: an application window over one lays out
// and paints its frames into the scene, with text, and nothing is rasterised or shown.
#include <gtest/gtest.h>

#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/text.h"
#include "zoda/scene/scene.h"
#include "zoda/window/frame/frame.h"
#include "zoda/window/window.h"
#include "zoda_linux/offscreen_window.h"
#include "zoda_linux/platform.h"
#include "zoda_test/expect_fatal.h"

namespace zoda_linux_offscreen_test {

// The root view: a div stretched over the whole window with a solid fill and one text child. Fill
// and glyphs together are what the test's lower bound of two primitives rests on, so removing
// either can break it.
struct Boxes {
  zoda::AnyElement render(zoda::Window&, zoda::Context<Boxes>&) {
    zoda::Div root = zoda::div();
    root.style().size.width = zoda::Length::fraction(1.0f);
    root.style().size.height = zoda::Length::fraction(1.0f);
    root.style().background = zoda::style::Fill{zoda::Background::from(zoda::color::rgb(0xff0000).to_hsla())};
    return zoda::element::into_any_element(std::move(root).child(zoda::SharedString::from_static("offscreen text")));
  }
};

TEST(OffscreenWindow, HeadlessWindowsBuildFramesAndShowNothing) {
  zoda_test::UiThreadScope ui_thread;
  zoda_linux::PlatformOptions options;
  options.headless = true;
  options.system_bus = false;
  options.accessibility_bus = false;
  auto platform = std::make_shared<zoda_linux::LinuxPlatform>(std::move(options));
  ASSERT_TRUE(platform->is_headless());
  zoda::Application application = zoda::Application::with_platform(platform);
  auto app = application.cell()->borrow_mut();
  zoda::WindowOptions window_options;
  // The size given here has to match the `content_size` expected below, 320 by 240.
  window_options.window_bounds = zoda::platform::WindowBounds::windowed({{zoda::px(0), zoda::px(0)}, {zoda::px(320), zoda::px(240)}});
  window_options.title = "hidden";
  window_options.show = false;
  auto handle = app->open_window<Boxes>(std::move(window_options), [](zoda::Window&, zoda::App& a) {
    return a.new_entity<Boxes>([](zoda::Context<Boxes>&) { return Boxes{}; });
  });
  ASSERT_TRUE(handle) << handle.error().to_string();
  // The result of `update_window` is discarded, so this flag is the only sign that the inner
  // callback ran. Without it, a window that could not be updated would skip every expectation
  // inside and the test would still pass.
  bool drawn = false;
  app->update([&](zoda::App& a) {
    (void)a.update_window(*handle, [&](zoda::AnyView, zoda::Window& w, zoda::App& inner) {
      // Drawing comes first because the rendered frame's scene, read next, is what it produces.
      w.draw(inner).clear(inner);
      // The background and the text's glyphs went into the scene.
      EXPECT_GE(w.rendered_frame().scene.primitive_count(), 2u);
      w.present();
      // The cast is unchecked and relies on the headless platform having opened an offscreen
      // window. The counters read through it are checked after `present`, with one frame expected
      // for the single draw and present.
      auto& native = static_cast<zoda_linux::OffscreenWindow&>(w.platform_window());
      EXPECT_EQ(native.get_title(), "hidden");
      EXPECT_EQ(native.content_size(), (zoda::Size<zoda::Pixels>{zoda::px(320), zoda::px(240)}));
      EXPECT_EQ(native.display(), nullptr);
      EXPECT_EQ(native.frames_drawn(), 1u);
      EXPECT_GE(native.last_primitive_count(), 2u);
      // Even an empty scene gives no image, since nothing here rasterises.
      EXPECT_FALSE(native.render_to_image(zoda::Scene()));
      drawn = true;
      // Removal comes last because `native` refers to the window's own platform object.
      w.remove_window();
    });
  });
  EXPECT_TRUE(drawn);
}

}  // namespace zoda_linux_offscreen_test
