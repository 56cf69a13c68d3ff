// A headless window to paint into, and the scene it paints.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// Fills the scene's storage with records unlike anything painted, then empties it: a record
// left unwritten by a later paint shows as junk instead of repeating an earlier paint's.
inline void poison(Scene& scene, size_t count = 8000) {
  Quad quad;
  quad.bounds = {{ScaledPixels(1), ScaledPixels(1)}, {ScaledPixels(3), ScaledPixels(3)}};
  quad.content_mask.bounds = {{ScaledPixels(0), ScaledPixels(0)}, {ScaledPixels(9), ScaledPixels(9)}};
  quad.background = Background::from(Hsla{0.123f, 0.456f, 0.789f, 0.5f});
  quad.border_color = Hsla{0.9f, 0.8f, 0.7f, 0.6f};
  quad.corner_radii = Corners<ScaledPixels>::all(ScaledPixels(77));
  quad.border_widths = Edges<ScaledPixels>::all(ScaledPixels(55));
  Shadow shadow;
  shadow.bounds = quad.bounds;
  shadow.content_mask = quad.content_mask;
  shadow.color = quad.border_color;
  shadow.blur_radius = ScaledPixels(66);
  shadow.inset = 7;
  shadow.pad = 9;
  scene.clear();
  for (size_t i = 0; i < count; ++i) {
    scene.insert_primitive(quad);
    scene.insert_primitive(shadow);
  }
  scene.clear();
}

// What a frame painted, to compare two ways of painting it: the operations in order and the
// shadow and quad records byte for byte.
struct Painted {
  std::vector<std::string> log;
  std::vector<std::byte> shadows, quads;
};
inline Painted painted_of(const Scene& scene) {
  auto bytes = [](auto records) {
    auto all = std::as_bytes(records);
    return std::vector<std::byte>(all.begin(), all.end());
  };
  Painted painted;
  for (size_t i = 0; i < scene.paint_index(); ++i) {
    auto op = scene.operation(i);
    const Primitive* p = std::get_if<Primitive>(&op);
    painted.log.push_back(p ? std::to_string(p->index()) : std::to_string(op.index()) + " layer");
  }
  painted.shadows = bytes(scene.shadows());
  painted.quads = bytes(scene.quads());
  return painted;
}

// Paints `f` under an optional content mask and opacity, inside a layer over `bounds` if asked.
template <class F>
void paint_in_context(Window& w, const std::optional<ContentMask<Pixels>>& mask, std::optional<float> opacity, bool layer,
                      const Bounds<Pixels>& bounds, F&& f) {
  auto in_mask = [&](Window&) { w.with_content_mask(mask, [&](Window&) { w.with_element_opacity(opacity, f); }); };
  if (layer) {
    w.paint_layer(bounds, in_mask);
  } else {
    in_mask(w);
  }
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
