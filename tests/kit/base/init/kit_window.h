// A headless window for the kit's start-up tests: the motion tests' window, where input is
// dispatched, what it queued is run and the window is drawn again.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../motion/motion_window.h"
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

// The motion tests' window (the same root view, update and draw), opened without presenting.
struct KitWindow : testing::Test, kit_motion_test::MotionWindow {
  template <class F>
  void open(F build) {
    MotionWindow::open(std::move(build), false);
  }
  template <class F>
  void in_update(F&& f) {
    in_window(std::forward<F>(f));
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

// A kit window whose page writes what reaches it into `log`: each helper drives the input, lets the
// owner render again and answers what was logged meanwhile.
struct LoggingKitWindow : KitWindow {
  std::vector<std::string> log;

  // Renders again with what the test (or the owner) set.
  void rerender() {
    in_update([](Window& window, App&) { window.refresh(); });
    draw();
  }
  std::vector<std::string> drain() {
    rerender();
    return std::exchange(log, {});
  }
  // The keystroke's press and release.
  std::vector<std::string> key(const char* keystroke) {
    send(zoda::KeyDownEvent{*zoda::Keystroke::parse(keystroke), false, false});
    send(zoda::KeyUpEvent{*zoda::Keystroke::parse(keystroke)});
    return drain();
  }
  // A left click at (x, y).
  std::vector<std::string> click(float x, float y) {
    const zoda::Point<zoda::Pixels> at{zoda::px(x), zoda::px(y)};
    send(zoda::MouseDownEvent{zoda::MouseButton::Left, at, {}, 1, false});
    send(zoda::MouseUpEvent{zoda::MouseButton::Left, at, {}, 1});
    return drain();
  }
};

}  // namespace kit_init_test
