// Opening a headless window and running code inside one of its updates.
#pragma once

#include <gtest/gtest.h>

#include <utility>

#include "zoda/app/app.h"
#include "zoda/window/window.h"
#include "zoda_test/app.h"
#include "zoda_test/draws_nothing.h"

namespace zoda_window_test {

using zoda::App;
using zoda::Window;
using zoda_test::TestApp;

struct Root : zoda_test::DrawsNothing<Root> {};

inline zoda::Bounds<zoda::Pixels> rect(float x, float y, float w, float h) {
  return {{zoda::px(x), zoda::px(y)}, {zoda::px(w), zoda::px(h)}};
}

inline zoda::WindowHandle<Root> open_root_window(TestApp& t, zoda::WindowOptions options = {}) {
  return t.open_window<Root>(
      [](Window&, App& app) { return app.new_entity<Root>([](zoda::Context<Root>&) { return Root{}; }); },
      std::move(options));
}

// Runs `f(Window&, App&)` in an update of a fresh window.
template <class F>
void in_window(TestApp& t, F&& f) {
  zoda::WindowHandle<Root> handle = open_root_window(t);
  t.update([&](App& app) {
    zoda::Result<void> done = app.update_window(handle, [&](zoda::AnyView, Window& window, App& inner) { f(window, inner); });
    ASSERT_TRUE(done);
  });
}

// A fresh headless application with one window, and updates inside that window.
struct WindowFixture : testing::Test {
  TestApp t;
  zoda::WindowHandle<Root> handle = open_root_window(t);

  // Runs `f(Window&, App&)` in an update of the window.
  template <class F>
  void in_update(F&& f) {
    t.update([&](App& app) {
      zoda::Result<void> done =
          app.update_window(handle, [&](zoda::AnyView, Window& window, App& inner) { f(window, inner); });
      ASSERT_TRUE(done);
    });
  }
  void draw() {
    in_update([](Window& window, App& app) { window.draw(app).clear(app); });
  }
  zoda_test::TestPlatformWindow& native() { return t.platform_window(handle); }
};

}  // namespace zoda_window_test
