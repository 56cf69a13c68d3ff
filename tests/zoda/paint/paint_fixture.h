// A headless window to paint into, and the scene it paints.
#pragma once

#include <gtest/gtest.h>

#include <utility>

#include "zoda/app/app.h"
#include "zoda/scene/scene.h"
#include "zoda/text_system/text_system.h"
#include "zoda/window/window.h"
#include "zoda_test/app.h"
#include "zoda_test/draws_nothing.h"
#include "zoda_test/text_system.h"

namespace zoda_paint_test {

using namespace zoda;

struct Root : zoda_test::DrawsNothing<Root> {};

inline Bounds<Pixels> rect(float x, float y, float w, float h) { return {{px(x), px(y)}, {px(w), px(h)}}; }
inline Bounds<ScaledPixels> device(float x, float y, float w, float h) {
  return {{ScaledPixels(x), ScaledPixels(y)}, {ScaledPixels(w), ScaledPixels(h)}};
}

class PaintFixture : public ::testing::Test {
 protected:
  PaintFixture()
      : window(t.open_window<Root>(
            [](Window&, App& app) { return app.new_entity<Root>([](Context<Root>&) { return Root{}; }); })) {
    set_scale(1);
  }

  // Runs `f(Window&, App&)` inside an update of the window.
  template <class F>
  void paint(F&& f) {
    auto done = t.update([&](App& app) {
      return app.update_window(window, [&](AnyView, Window& w, App& inner) { f(w, inner); });
    });
    ASSERT_TRUE(done.has_value());
  }
  void set_scale(float scale) { t.platform_window(window).simulate_resize({px(800), px(600)}, scale); }
  zoda_test::TestPlatformWindow& platform_window() { return t.platform_window(window); }
  zoda_test::text_system::TestTextSystem& text_system() {
    return static_cast<zoda_test::text_system::TestTextSystem&>(*t.platform().text_system());
  }

  zoda_test::TestApp t;
  WindowHandle<Root> window;
};

}  // namespace zoda_paint_test
