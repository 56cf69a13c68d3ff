// A headless framework window whose only element is a canvas that calls the test's painter, and
// what the rendered frame holds afterwards, in device pixels.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

#include "zoda/app/app.h"
#include "zoda/base/color.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/canvas.h"
#include "zoda/window/frame/frame.h"
#include "zoda/window/window.h"
#include "zoda_test/app.h"
#include "grid_text_system.h"

namespace grid_test {

using zoda::App;
using zoda::Bounds;
using zoda::Hsla;
using zoda::Pixels;
using zoda::px;
using zoda::Window;

inline Hsla hex(uint32_t value) { return zoda::color::rgb(value).to_hsla(); }
inline Bounds<Pixels> box(float x, float y, float w, float h) { return {{px(x), px(y)}, {px(w), px(h)}}; }

using Painter = zoda::Callback<void(Bounds<Pixels>, Window&, App&)>;

// The root view: a canvas over the whole window that hands its bounds to the fixture's painter.
struct PaintView {
  Painter* painter = nullptr;
  zoda::AnyElement render(Window&, zoda::Context<PaintView>&) {
    Painter* p = painter;
    auto c = zoda::canvas([](Bounds<Pixels>, Window&, App&) {},
                          [p](Bounds<Pixels> bounds, Window& window, App& app) {
                            if (p && *p) (*p)(bounds, window, app);
                          });
    c.style().size.width = zoda::Length::fraction(1.0f);
    c.style().size.height = zoda::Length::fraction(1.0f);
    return zoda::element::into_any(std::move(c));
  }
};

// A quad as the scene holds it, edges in device pixels.
struct SeenQuad {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  Hsla color;
  float radius = 0;
  float border = 0;
  Hsla border_color;
  bool same_rect(float a, float b, float c, float d) const { return x0 == a && y0 == b && x1 == c && y1 == d; }
  friend std::ostream& operator<<(std::ostream& out, const SeenQuad& q) {
    return out << "[" << q.x0 << "," << q.y0 << " .. " << q.x1 << "," << q.y1 << "]";
  }
};

// Edges as (x0, y0, x1, y1).
struct Rect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << "[" << r.x0 << "," << r.y0 << " .. " << r.x1 << "," << r.y1 << "]";
  }
};

class SceneFixture : public testing::Test {
 protected:
  SceneFixture() : SceneFixture(std::make_shared<GridTextSystem>()) {}
  explicit SceneFixture(std::shared_ptr<GridTextSystem> fonts) : text_system(fonts), t{std::move(fonts)} {}
  // Another platform text system (the real one, say); `text_system` is then null.
  explicit SceneFixture(std::shared_ptr<zoda::platform::PlatformTextSystem> fonts) : t{std::move(fonts)} {}

  std::shared_ptr<GridTextSystem> text_system;
  zoda_test::TestApp t;
  std::optional<zoda::WindowHandle<PaintView>> handle;
  Painter painter;

  // Paints one frame at this scale in a window of this logical size.
  void paint(float scale, Painter f, zoda::Size<Pixels> size = {px(400), px(300)}) {
    painter = std::move(f);
    if (!handle) {
      handle = t.open_window<PaintView>([&](Window&, App& app) {
        return app.new_entity<PaintView>([&](zoda::Context<PaintView>&) { return PaintView{&painter}; });
      });
    }
    t.platform_window(*handle).simulate_resize(size, scale);
    t.run_until_parked();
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
      for (const zoda::scene::Quad& q : window.rendered_frame().scene.quads()) {
        seen.push_back({q.bounds.origin.x.value, q.bounds.origin.y.value, q.bounds.right().value,
                        q.bounds.bottom().value, q.background.solid, q.corner_radii.top_left.value,
                        q.border_widths.top.value, q.border_color});
      }
    });
    return seen;
  }
  std::vector<Rect> rects() {
    std::vector<Rect> out;
    for (const SeenQuad& q : quads()) out.push_back({q.x0, q.y0, q.x1, q.y1});
    return out;
  }
  std::vector<zoda::scene::Path<zoda::ScaledPixels>> paths() {
    std::vector<zoda::scene::Path<zoda::ScaledPixels>> seen;
    in_window([&](Window& window, App&) {
      for (const auto& p : window.rendered_frame().scene.paths()) seen.push_back(p);
    });
    return seen;
  }
};

}  // namespace grid_test
