// The div tests' fixture: a headless window whose root view calls the test's builder at every
// render, synthetic input followed by a frame, the virtual clock, and what the rendered frame shows.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "zoda/app/app.h"
#include "zoda/base/color.h"
#include "zoda/elements/div_element.h"
#include "zoda/element/view_element.h"
#include "zoda/window/window.h"
#include "zoda/window/frame/frame.h"
#include "zoda_test/app.h"
#include "zoda_test/draws_nothing.h"

namespace zoda_div_test {

using zoda::AnyElement;
using zoda::App;
using zoda::Bounds;
using zoda::ClickEvent;
using zoda::Context;
using zoda::Div;
using zoda::Hsla;
using zoda::MouseButton;
using zoda::Pixels;
using zoda::Point;
using zoda::px;
using zoda::ScrollHandle;
using zoda::ScrollPlacement;
using zoda::Size;
using zoda::StyleRefinement;
using zoda::Window;
using zoda::element::div;
using zoda::style::Overflow;

// Styles and expectations share the same converted constants, so a colour check compares like with
// like instead of depending on a second conversion from hex.
inline Hsla hex(uint32_t value) { return zoda::color::rgb(value).to_hsla(); }
inline const Hsla kGray = hex(0x3c3c3c), kBlue = hex(0x0078ff), kRed = hex(0xff0000), kWhite = hex(0xffffff),
                  kGreen = hex(0x00a000);

inline Point<Pixels> at(float x, float y) { return {px(x), px(y)}; }

// Absolute placement, size and background in one refinement.
template <class E>
E placed(E element, float x, float y, float w, float h, std::optional<Hsla> bg = std::nullopt) {
  StyleRefinement& s = element.style();
  // Absolute placement keeps siblings from shifting each other, so window bounds follow by adding
  // parent offsets: a child placed at 10, 10 inside a parent at 200, 20 is looked up at 210, 30.
  s.position = zoda::style::Position::Absolute;
  s.inset.left = px(x);
  s.inset.top = px(y);
  s.size.width = px(w);
  s.size.height = px(h);
  if (bg) s.background = zoda::style::Fill{zoda::Background::from(*bg)};
  return element;
}

// Takes the style by value and replaces just its background, so a hover, focus or drag-over
// callback built on it keeps the other properties it was handed.
inline StyleRefinement with_bg(StyleRefinement s, Hsla color) {
  s.background = zoda::style::Fill{zoda::Background::from(color)};
  return s;
}

struct Preview : zoda_test::DrawsNothing<Preview> {};

// A view whose render calls the test's builder.
struct Scenario {
  // Called again at each render, so variables a test captures by reference are read afresh and
  // must still exist whenever a draw runs.
  zoda::Callback<AnyElement(Window&, App&)> build;
  AnyElement render(Window& window, Context<Scenario>& cx) { return build(window, cx.app()); }
};

struct DivFixture : testing::Test {
  zoda_test::TestApp t;
  // Empty until open runs. The window helpers dereference it unchecked, so open has to come first;
  // make_focus_handle needs no window and can run before it.
  std::optional<zoda::WindowHandle<Scenario>> handle;

  template <class F>
  void open(F build, zoda::WindowOptions options = {}) {
    // Both lambdas capture by reference and the inner one moves build away, so they have to run
    // once, before open returns.
    handle = t.open_window<Scenario>(
        [&](Window&, App& app) {
          return app.new_entity<Scenario>([&](Context<Scenario>&) { return Scenario{std::move(build)}; });
        },
        std::move(options));
    draw();
  }
  template <class F>
  void in_update(F&& f) {
    t.update([&](App& app) {
      zoda::Result<void> done =
          app.update_window(*handle, [&](zoda::AnyView, Window& window, App& inner) { f(window, inner); });
      // A failure returns from this lambda alone: the test is marked failed, but the calling
      // helper goes on with its initial value, such as nullopt in focused() or 0 in
      // hitbox_count().
      ASSERT_TRUE(done);
    });
  }
  void draw() {
    in_update([](Window& window, App& app) { window.draw(app).clear(app); });
  }
  // Dispatches the event, then draws what it changed.
  void send(zoda::PlatformInput input) {
    (void)t.platform_window(*handle).simulate_input(std::move(input));
    // Queued work finishes before the draw, so the frame also shows changes the event made through
    // deferred tasks.
    t.run_until_parked();
    draw();
  }
  // Dispatches the event and runs what it queued, without drawing.
  void dispatch(zoda::PlatformInput input) {
    (void)t.platform_window(*handle).simulate_input(std::move(input));
    t.run_until_parked();
  }
  // For a change made in a captured test variable rather than by input: the window is marked for
  // redraw, then drawn, so the builder sees the new value.
  void refresh() {
    in_update([](Window& window, App&) { window.refresh(); });
    draw();
  }
  // Moves the virtual clock, runs what came due, then draws.
  void advance(zoda::Duration by) {
    t.advance_clock(by);
    t.run_until_parked();
    draw();
  }
  zoda::FocusHandle make_focus_handle() {
    return t.update([](App& app) { return app.focus_handle(); });
  }
  void focus(const zoda::FocusHandle& focus_handle) {
    in_update([&](Window& window, App&) { window.focus(focus_handle); });
    t.run_until_parked();
    draw();
  }
  std::optional<zoda::FocusId> focused() {
    std::optional<zoda::FocusId> id;
    in_update([&](Window& window, App&) { id = window.focused_id(); });
    return id;
  }
  zoda::style::CursorStyle cursor() {
    zoda::style::CursorStyle shown = zoda::style::CursorStyle::Default;
    in_update([&](Window& window, App&) { shown = window.resolved_cursor_style(); });
    return shown;
  }
  // No button is held here. A drag has to send its own MouseMoveEvent carrying MouseButton::Left.
  void move(float x, float y) { send(zoda::MouseMoveEvent{at(x, y), std::nullopt, {}}); }
  void press(float x, float y, MouseButton button = MouseButton::Left) {
    send(zoda::MouseDownEvent{button, at(x, y), {}, 1});
  }
  void release(float x, float y, MouseButton button = MouseButton::Left) {
    send(zoda::MouseUpEvent{button, at(x, y), {}, 1});
  }
  // The background of the last quad drawn at `bounds` in the rendered frame.
  std::optional<Hsla> color_at(Bounds<Pixels> bounds) {
    std::optional<Hsla> found;
    in_update([&](Window& window, App&) {
      // The loop doesn't stop at a match, so a later quad overwrites an earlier one. Bounds must
      // match exactly, float by float, and nullopt means no quad had them.
      for (const zoda::scene::Quad& quad : window.rendered_frame().scene.quads()) {
        if (quad.bounds.origin.x.value == bounds.origin.x.value && quad.bounds.origin.y.value == bounds.origin.y.value &&
            quad.bounds.size.width.value == bounds.size.width.value &&
            quad.bounds.size.height.value == bounds.size.height.value)
          found = quad.background.solid;
      }
    });
    return found;
  }
  size_t hitbox_count() {
    size_t count = 0;
    in_update([&](Window& window, App&) { count = window.rendered_frame().hitboxes.size(); });
    return count;
  }
};

inline Bounds<Pixels> box(float x, float y, float w, float h) { return {at(x, y), {px(w), px(h)}}; }

}  // namespace zoda_div_test
