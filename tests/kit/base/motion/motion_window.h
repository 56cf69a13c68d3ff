// The motion tests' window: a headless window whose root view calls the test's builder at every
// render, frames asked for as the platform asks for them, and the virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <utility>

#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/element/any_element.h"
#include "zoda/element/view_element.h"
#include "zoda/window/window.h"
#include "zoda_test/app.h"

namespace kit_motion_test {

using zoda::AnyElement;
using zoda::App;
using zoda::Context;
using zoda::Duration;
using zoda::Window;

// A view whose render calls the test's builder.
struct MotionScene {
  zoda::Callback<AnyElement(Window&, App&)> build;
  AnyElement render(Window& window, Context<MotionScene>& cx) { return build(window, cx.app()); }
};

struct MotionWindow {
  zoda_test::TestApp t;
  std::optional<zoda::WindowHandle<MotionScene>> handle;

  // Opens the window and draws its first frame; unless `present` is false, the platform then
  // shows it (and draws again first when the frame asked for another).
  template <class F>
  void open(F build, bool present = true) {
    handle = t.open_window<MotionScene>([&](Window&, App& app) {
      return app.new_entity<MotionScene>([&](Context<MotionScene>&) { return MotionScene{std::move(build)}; });
    });
    draw();
    if (present) (void)frame();
  }
  template <class F>
  void in_window(F&& f) {
    ASSERT_TRUE(t.in_window(*handle, f));
  }
  // Draws now, whatever the window asked for.
  void draw() {
    in_window([](Window& window, App& app) { window.draw(app).clear(app); });
  }
  // Every view renders again in the next frame, which the platform then asks for.
  bool redraw() {
    in_window([](Window& window, App&) { window.refresh(); });
    return frame();
  }
  // The platform asks for a frame; answers whether the window drew one.
  bool frame() { return t.frame(*handle); }
  // The virtual clock moves on by `d`, then the platform asks for a frame.
  bool after(Duration d) {
    t.advance_clock(d);
    t.run_until_parked();
    return frame();
  }
  void set_reduce_motion(bool on) {
    t.update([&](App& app) { app.set_reduce_motion(on); });
  }
};

}  // namespace kit_motion_test
