// A headless window for the kit's start-up tests: its root view calls the test's builder at every
// render; input is dispatched, what it queued is run and the window is drawn again.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "zoda/app/app.h"
#include "zoda/element/view_element.h"
#include "zoda/window/frame/frame.h"
#include "zoda/window/window.h"
#include "zoda_test/app.h"

namespace kit_init_test {

using zoda::AnyElement;
using zoda::App;
using zoda::Context;
using zoda::Window;

// A view whose render calls the test's builder.
struct KitPage {
  zoda::Callback<AnyElement(Window&, App&)> build;
  AnyElement render(Window& window, Context<KitPage>& cx) { return build(window, cx.app()); }
};

struct KitWindow : testing::Test {
  zoda_test::TestApp t;
  std::optional<zoda::WindowHandle<KitPage>> handle;

  template <class F>
  void open(F build) {
    handle = t.open_window<KitPage>([&](Window&, App& app) {
      return app.new_entity<KitPage>([&](Context<KitPage>&) { return KitPage{std::move(build)}; });
    });
    draw();
  }
  template <class F>
  void in_update(F&& f) {
    t.update([&](App& app) {
      zoda::Result<void> done =
          app.update_window(*handle, [&](zoda::AnyView, Window& window, App& inner) { f(window, inner); });
      ASSERT_TRUE(done);
    });
  }
  void draw() {
    in_update([](Window& window, App& app) { window.draw(app).clear(app); });
  }
  // Dispatches the input, runs what it queued and draws what it changed.
  void send(zoda::PlatformInput input) {
    (void)t.platform_window(*handle).simulate_input(std::move(input));
    t.run_until_parked();
    draw();
  }
  void focus(const zoda::FocusHandle& focus_handle) {
    in_update([&](Window& window, App&) { window.focus(focus_handle); });
    t.run_until_parked();
    draw();
  }
  zoda::FocusHandle make_focus_handle() {
    return t.update([](App& app) { return app.focus_handle(); });
  }
};

}  // namespace kit_init_test
