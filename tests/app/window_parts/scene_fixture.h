// A headless framework window whose root view draws what the test builds, inside a root box of
// the window's size, and what the rendered frame holds afterwards.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

#include "zoda/app/app.h"
#include "zoda/base/color.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/window/frame/frame.h"
#include "zoda/window/window.h"
#include "zoda_test/app.h"

namespace window_parts_test {

using zoda::App;
using zoda::Pixels;
using zoda::px;
using zoda::Window;

using Builder = zoda::Callback<void(zoda::Div& root, Window&, App&)>;

// The root view: a box over the whole window that the test's builder fills.
struct BuildView {
  Builder* builder = nullptr;
  zoda::AnyElement render(Window& window, zoda::Context<BuildView>& cx) {
    zoda::Div root = zoda::div();
    root.style().size.width = zoda::Length::fraction(1.0f);
    root.style().size.height = zoda::Length::fraction(1.0f);
    root.style().display = zoda::style::Display::Flex;
    if (builder && *builder) (*builder)(root, window, cx.app());
    return zoda::element::into_any(std::move(root));
  }
};

// A painted quad, edges in logical pixels at scale 1.
struct SeenQuad {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  zoda::Background background;
  float radius = 0;
  float border = 0;
  zoda::Hsla border_color;
  zoda::Bounds<zoda::ScaledPixels> mask;  // the quad's clip
  float width() const { return x1 - x0; }
  // Whether the quad may shade the pixel whose centre is (x, y): inside both its bounds and clip.
  bool shades(float x, float y) const {
    return x >= x0 && x < x1 && y >= y0 && y < y1 && x >= mask.origin.x.value && x < mask.right().value &&
           y >= mask.origin.y.value && y < mask.bottom().value;
  }
  float height() const { return y1 - y0; }
  friend std::ostream& operator<<(std::ostream& out, const SeenQuad& q) {
    return out << "[" << q.x0 << "," << q.y0 << " .. " << q.x1 << "," << q.y1 << "]";
  }
};

class SceneFixture : public testing::Test {
 protected:
  zoda_test::TestApp t;
  std::optional<zoda::WindowHandle<BuildView>> handle;
  Builder builder;

  // Draws one frame of a window of this size with what `f` puts in the root box.
  void draw(Builder f, zoda::Size<Pixels> size = {px(1000), px(600)}) {
    builder = std::move(f);
    if (!handle) {
      handle = t.open_window<BuildView>([&](Window&, App& app) {
        return app.new_entity<BuildView>([&](zoda::Context<BuildView>&) { return BuildView{&builder}; });
      });
    }
    t.platform_window(*handle).simulate_resize(size, 1.0f);
    t.run_until_parked();
    redraw();
  }
  void redraw() {
    in_window([](Window& window, App& app) {
      window.refresh();
      window.draw(app).clear(app);
    });
  }
  template <class F>
  void in_window(F&& f) {
    ASSERT_TRUE(t.in_window(*handle, f));
  }
  std::vector<SeenQuad> quads() {
    std::vector<SeenQuad> seen;
    in_window([&](Window& window, App&) {
      for (const zoda::scene::Quad& q : window.rendered_frame().scene.quads())
        seen.push_back({q.bounds.origin.x.value, q.bounds.origin.y.value, q.bounds.right().value,
                        q.bounds.bottom().value, q.background, q.corner_radii.top_left.value,
                        q.border_widths.top.value, q.border_color, q.content_mask.bounds});
    });
    return seen;
  }
  // The quads painted in that colour.
  std::vector<SeenQuad> quads_in(zoda::Hsla color) {
    std::vector<SeenQuad> out;
    for (const SeenQuad& q : quads())
      if (q.background.solid == color && q.background.tag == zoda::color::BackgroundTag::Solid) out.push_back(q);
    return out;
  }
  std::vector<SeenQuad> bordered_in(zoda::Hsla color) {
    std::vector<SeenQuad> out;
    for (const SeenQuad& q : quads())
      if (q.border > 0 && q.border_color == color) out.push_back(q);
    return out;
  }
  void mouse_down(float x, float y, zoda::platform::MouseButton button = zoda::platform::MouseButton::Left) {
    (void)t.platform_window(*handle).simulate_input(
        zoda::platform::MouseDownEvent{button, {px(x), px(y)}, {}, 1});
    t.run_until_parked();
  }
  void mouse_move(float x, float y, std::optional<zoda::platform::MouseButton> held = std::nullopt) {
    (void)t.platform_window(*handle).simulate_input(
        zoda::platform::MouseMoveEvent{{px(x), px(y)}, held, {}});
    t.run_until_parked();
  }
};

}  // namespace window_parts_test
