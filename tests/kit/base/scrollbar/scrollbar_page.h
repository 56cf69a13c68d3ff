// The scrollbar tests' page: a 400 x 300 headless window whose root fills it with one scrollbar
// over a fake scroll source (viewport the whole window, content 3000 px tall by default), the
// pointer and touch helpers, the painted thumbs and a count of the view's notifications.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "../motion/motion_window.h"
#include "../overlay/overlay_window.h"
#include "kit/base/scrollbar/scrollbar.h"
#include "kit/base/theme/theme.h"
#include "zoda/element/any_element.h"
#include "zoda/elements/canvas.h"
#include "zoda/elements/div_element.h"
#include "zoda/platform/input.h"
#include "zoda/scene/scene.h"
#include "zoda/window/frame/frame.h"

namespace kit_scrollbar_test {

using dedo_rive::Scrollbar;
using dedo_rive::ScrollbarAxis;
using dedo_rive::ScrollbarHandle;
using dedo_rive::theme::ScrollbarMode;
using kit_overlay_test::at;
using kit_overlay_test::rect;
using zoda::App;
using zoda::Bounds;
using zoda::Duration;
using zoda::Pixels;
using zoda::Point;
using zoda::px;
using zoda::Size;
using zoda::Window;

// A scroll source the test moves by hand; it counts what the scrollbar does to it.
struct FakeSource : ScrollbarHandle {
  Bounds<Pixels> viewport = rect(0, 0, 400, 300);
  Point<Pixels> position;
  Size<Pixels> content{px(400), px(3000)};
  int sets = 0;
  int drag_starts = 0;
  int drag_ends = 0;

  Bounds<Pixels> viewport_bounds() const override { return viewport; }
  Point<Pixels> offset() const override { return position; }
  void set_offset(Point<Pixels> offset) override {
    ++sets;
    position = offset;
  }
  Size<Pixels> content_size() const override { return content; }
  void start_drag() override { ++drag_starts; }
  void end_drag() override { ++drag_ends; }
};

// A painted thumb or track, in logical pixels (the window's scale is 1).
struct Painted {
  Bounds<Pixels> bounds;
  zoda::Hsla color;
  float radius = 0;
};

// A motion window (not a test of its own: a test may open several pages).
struct ScrollbarPage : kit_motion_test::MotionWindow {
  std::shared_ptr<FakeSource> source = std::make_shared<FakeSource>();
  ScrollbarAxis axis = ScrollbarAxis::Vertical;
  std::optional<ScrollbarMode> mode;
  // Changes the scrollbar before each frame's render (styles, rate, viewport).
  zoda::Callback<Scrollbar(Scrollbar)> adjust;
  // A layer over the scrollbar takes every touch drag first.
  bool claim_touches = false;
  // The page's content comes before the bar in its (block) parent, as a scrolled box's would.
  bool content_first = false;
  int renders = 0;
  int notifications = 0;
  std::optional<zoda::Subscription> observing;

  void show() {
    open([this](Window&, App&) {
      ++renders;
      Scrollbar bar = Scrollbar(source).id("bar").axis(axis);
      if (mode) bar = std::move(bar).mode(*mode);
      if (adjust) bar = adjust(std::move(bar));
      zoda::Div page = zoda::div().size_full();
      if (content_first) page = std::move(page).child(zoda::div().size_full());
      page = std::move(page).child(zoda::element::into_any_element(std::move(bar)));
      if (claim_touches) {
        page = std::move(page).child(
            zoda::canvas([](Bounds<Pixels>, Window&, App&) {},
                         [](Bounds<Pixels>, Window& window, App&) {
                           window.on_mouse_event<zoda::TouchDragEvent>(
                               [](const zoda::TouchDragEvent&, zoda::DispatchPhase phase, Window& w, App&) {
                                 if (phase == zoda::DispatchPhase::Bubble) w.prevent_default();
                               });
                         })
                .absolute()
                .size_full());
      }
      return zoda::element::into_any_element(std::move(page));
    });
    t.platform_window(*handle).simulate_resize({px(400), px(300)}, 1.0f);
    t.run_until_parked();
    draw();
    in_window([&](Window& window, App& app) {
      observing = app.observe_internal(window.root()->entity(), [this](zoda::AnyEntity, App&) {
        ++notifications;
        return true;
      });
    });
  }
  // Changes the theme's scrollbar section (before `show`, or followed by a redraw).
  template <class F>
  void theme(F change) {
    t.update([&](App& app) { change(dedo_rive::theme::Theme::global_mut(app)); });
  }
  // The source scrolls by itself (a wheel over the content, say); the next frame sees it.
  void scroll_to(float y, float x = 0) {
    source->position = at(x, y);
    ASSERT_TRUE(redraw());
  }

  void send(zoda::PlatformInput input) {
    (void)t.platform_window(*handle).simulate_input(std::move(input));
    t.run_until_parked();
  }
  void move(Point<Pixels> p, std::optional<zoda::MouseButton> held = std::nullopt) {
    send(zoda::MouseMoveEvent{p, held, {}});
  }
  void down(Point<Pixels> p) {
    move(p);
    send(zoda::MouseDownEvent{zoda::MouseButton::Left, p, {}, 1, false});
  }
  void up(Point<Pixels> p) { send(zoda::MouseUpEvent{zoda::MouseButton::Left, p, {}, 1}); }
  void touch(zoda::TouchPhase phase, Point<Pixels> start, Point<Pixels> position) {
    in_window([&](Window& window, App& app) {
      window.dispatch_recognized_touch_gesture(zoda::TouchDragEvent{start, position, phase}, app);
    });
    t.run_until_parked();
  }

  // The visible thumbs of the rendered frame (the theme's foreground at some alpha), vertical
  // ones first.
  std::vector<Painted> thumbs() {
    std::vector<Painted> out;
    const zoda::Hsla ink = t.read([](const App& app) { return dedo_rive::theme::Theme::global(app).tokens.colors.foreground; });
    in_window([&](Window& window, App&) {
      for (const zoda::scene::Quad& q : window.rendered_frame().scene.quads()) {
        const zoda::Hsla c = q.background.solid;
        if (c.a <= 0 || c.h != ink.h || c.s != ink.s || c.l != ink.l) continue;
        out.push_back({{{px(q.bounds.origin.x.value), px(q.bounds.origin.y.value)},
                        {px(q.bounds.size.width.value), px(q.bounds.size.height.value)}},
                       c,
                       q.corner_radii.top_left.value});
      }
    });
    std::stable_sort(out.begin(), out.end(), [](const Painted& a, const Painted& b) {
      return a.bounds.size.height.value > a.bounds.size.width.value && !(b.bounds.size.height.value > b.bounds.size.width.value);
    });
    return out;
  }
  std::optional<Painted> thumb() {
    std::vector<Painted> all = thumbs();
    if (all.empty()) return std::nullopt;
    return all.front();
  }
  // Every quad of the colour, in paint order.
  std::vector<Painted> quads_of(zoda::Hsla color) {
    std::vector<Painted> out;
    in_window([&](Window& window, App&) {
      for (const zoda::scene::Quad& q : window.rendered_frame().scene.quads())
        if (q.background.solid == color)
          out.push_back({{{px(q.bounds.origin.x.value), px(q.bounds.origin.y.value)},
                          {px(q.bounds.size.width.value), px(q.bounds.size.height.value)}},
                         q.background.solid,
                         q.corner_radii.top_left.value});
    });
    return out;
  }
};

}  // namespace kit_scrollbar_test
