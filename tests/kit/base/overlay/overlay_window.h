// The overlay tests' window: the motion tests' frame-driven headless window, sized 400 x 300,
// with a press helper and the decorations the test platform reports.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "../motion/motion_window.h"
#include "kit/base/element_ext.h"
#include "zoda/base/geometry.h"
#include "zoda/elements/div_element.h"
#include "zoda/platform/input.h"
#include "zoda/platform/values.h"

namespace kit_overlay_test {

using zoda::Bounds;
using zoda::Pixels;
using zoda::Point;
using zoda::px;

inline Bounds<Pixels> rect(float x, float y, float w, float h) { return {{px(x), px(y)}, {px(w), px(h)}}; }
inline Point<Pixels> at(float x, float y) { return {px(x), px(y)}; }

// A plain box of a fixed size, absolutely placed at (x, y) in its parent.
inline zoda::Div box(float w, float h, float x = 0, float y = 0) {
  zoda::Div d = zoda::div();
  d.style().position = zoda::style::Position::Absolute;
  d.style().inset.left = px(x);
  d.style().inset.top = px(y);
  d.style().size.width = px(w);
  d.style().size.height = px(h);
  return d;
}

struct OverlayWindow : testing::Test, kit_motion_test::MotionWindow {
  static constexpr float kWidth = 400;
  static constexpr float kHeight = 300;

  template <class F>
  void open_sized(F build) {
    open(std::move(build));
    t.platform_window(*handle).simulate_resize({px(kWidth), px(kHeight)}, 1.0f);
    t.run_until_parked();
    draw();
  }
  void set_decorations(zoda::WindowDecorations decorations) {
    t.platform_window(*handle).set_window_decorations(decorations);
  }
  // A left press at (x, y), what it queued run, then a frame.
  void press(float x, float y) {
    (void)t.platform_window(*handle).simulate_input(zoda::MouseDownEvent{zoda::MouseButton::Left, at(x, y), {}, 1});
    (void)t.platform_window(*handle).simulate_input(zoda::MouseUpEvent{zoda::MouseButton::Left, at(x, y), {}, 1});
    t.run_until_parked();
    draw();
  }
};

// Records every prepaint of `element` into `into`.
template <class E>
E measured(E element, std::vector<Bounds<Pixels>>& into) {
  return dedo_rive::on_prepaint(std::move(element),
                                [&into](Bounds<Pixels> bounds, zoda::Window&, zoda::App&) { into.push_back(bounds); });
}

}  // namespace kit_overlay_test
