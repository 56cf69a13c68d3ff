// A pane attached to a terminal of a private core program in a headless window: a flood longer
// than the core's flow window arrives whole (every chunk was acknowledged), then the screen's
// coloured cells, box drawing and text are in the painted scene, and so is the kitty image the
// program sends, over the cells it asked for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "src/terminal/terminal_view.h"
#include "tests/app/mrc_real/private_core.h"
#include "zoda/app/context.h"
#include "zoda/base/color.h"
#include "zoda/scene/scene.h"
#include "zoda/window/frame/frame.h"
#include "zoda/window/window.h"
#include "zoda_test/app.h"

namespace mirvo_app::terminal {
namespace {

using zoda::App;
using zoda::Window;

// A 1 x 1 PNG, transmitted and placed over 2 x 1 cells through the kitty graphics protocol.
constexpr const char* kitty_png =
    "\\033_Gf=100,a=T,c=2,r=1;"
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg=="
    "\\033\\\\";

class PaneRealCoreTest : public mirvo_test::PrivateCoreTest {
 protected:
  void run_until(const std::function<bool()>& done, int seconds = 20) {
    for (int i = 0; i < seconds * 500; ++i) {
      t.run_until_parked();
      if (done()) return;
      ::usleep(2000);
    }
    ADD_FAILURE() << "timed out";
  }
  template <class F>
  void in_window(F&& f) {
    t.update([&](App& app) {
      zoda::Result<void> done = handle->update(app, [&](TerminalView& view, Window& window, TerminalView::Context& cx) {
        f(view, window, cx);
      });
      ASSERT_TRUE(done);
    });
  }
  void draw() {
    t.update([&](App& app) {
      (void)app.update_window(*handle, [](zoda::AnyView, Window& window, App& inner) { window.draw(inner).clear(inner); });
    });
  }

  zoda_test::TestApp t;
  std::optional<zoda::WindowHandle<TerminalView>> handle;
};

TEST_F(PaneRealCoreTest, AFloodArrivesWholeAndTheScreenIsPainted) {
  // About 3 MiB of coloured lines, three times the core's flow window, then a known screen. The
  // program starts once the pane has attached: the line it waits for is typed before, and the
  // pane sends it once attached.
  const std::string script =
      "read go; yes \"$(printf '\\033[31mred \\033[32mgreen \\033[1;34mbold blue\\033[0m plain text to fill the line')\" | "
      "head -c 3000000; "
      "printf '\\033[2J\\033[H\\033[1mtitle\\033[0m\\n'; "
      "printf '\\033[3;1H\\033[48;2;255;0;0m      \\033[0m\\n'; "
      "printf '\\342\\224\\214\\342\\224\\200\\342\\224\\220\\n'; "  // ┌─┐
      "printf '" + std::string(kitty_png) + "'; "
      "printf '\\033]0;done\\007'; sleep 60";
  auto address = core_->run({"sh", "-c", script}, std::nullopt, support::json::Value::object(), std::nullopt,
                             mrc::TerminalSize{60, 20}, support::json::Value());
  ASSERT_TRUE(address) << address.error().detailed();

  zoda::WindowOptions options;
  options.window_bounds = zoda::WindowBounds::windowed({{}, {zoda::px(600), zoda::px(400)}});
  handle = t.open_window<TerminalView>(
      [&](Window&, App& app) {
        return app.new_entity<TerminalView>(
            [&](TerminalView::Context& cx) { return TerminalView::attach(core_, *address, 60, 20, cx); });
      },
      std::move(options));
  in_window([&](TerminalView& view, Window&, TerminalView::Context& cx) { view.send_typed("\n", cx.app()); });
  draw();
  std::string title;
  run_until([&] {
    in_window([&](TerminalView& view, Window&, TerminalView::Context&) { title = view.title; });
    return title == "done";
  });
  ASSERT_EQ(title, "done") << "the whole flood came through: the core sends no more than its window unacknowledged";

  draw();
  t.run_until_parked();
  draw();
  zoda::Point<zoda::Pixels> origin;
  CellSize cell;
  float scale = 1;
  size_t glyphs = 0, box_quads = 0;
  bool red_row = false;
  bool image_over_its_cells = false;
  std::optional<vt::Vt::Bgra> image_pixels;
  in_window([&](TerminalView& view, Window& window, TerminalView::Context&) {
    origin = view.grid->borrow()->origin;
    cell = view.grid->borrow()->cell;
    scale = window.scale_factor();
    const zoda::Scene& scene = window.rendered_frame().scene;
    glyphs = scene.monochrome_sprites().size();
    // The box-drawing row (the fourth) is drawn as geometry, not glyphs.
    for (const zoda::scene::Quad& quad : scene.quads()) {
      const float top = quad.bounds.origin.y.value / scale - origin.y.value;
      box_quads += top >= 3 * cell.height && top < 4 * cell.height && quad.bounds.size.width.value / scale <= 3 * cell.width;
    }
    const zoda::Hsla red = zoda::color::rgb(0xff0000).to_hsla();
    for (const zoda::scene::Quad& quad : scene.quads()) {
      if (!(quad.background.solid == red)) continue;
      const float top = quad.bounds.origin.y.value / scale;
      const float left = quad.bounds.origin.x.value / scale;
      red_row |= std::abs(top - (origin.y.value + 2 * cell.height)) < 1 && std::abs(left - origin.x.value) < 1 &&
                 std::abs(quad.bounds.size.width.value / scale - 6 * cell.width) < 1;
    }
    // The image goes where the cursor was after the box row: the fifth row, 2 x 1 cells.
    for (const zoda::scene::PolychromeSprite& sprite : scene.polychrome_sprites()) {
      const float top = sprite.bounds.origin.y.value / scale;
      const float left = sprite.bounds.origin.x.value / scale;
      image_over_its_cells |= std::abs(top - (origin.y.value + 4 * cell.height)) < 1 &&
                              std::abs(left - origin.x.value) < 1 &&
                              std::abs(sprite.bounds.size.width.value / scale - 2 * cell.width) < 1 &&
                              std::abs(sprite.bounds.size.height.value / scale - cell.height) < 1;
    }
    const std::vector<vt::PlacedImage> placed = view.grid->borrow()->vt->placements();
    if (placed.size() == 1) image_pixels = view.grid->borrow()->vt->image_bgra(placed[0].image, {0, 0, 1, 1});
  });
  EXPECT_TRUE(red_row) << "six red cells at the start of the third row";
  EXPECT_GE(glyphs, 5u) << "the title's letters";
  EXPECT_GE(box_quads, 3u) << "the arms of ┌─┐";
  EXPECT_TRUE(image_over_its_cells) << "the 1 x 1 PNG stretched over its 2 x 1 cells";
  ASSERT_TRUE(image_pixels) << "one placement of a stored image";
  EXPECT_EQ(image_pixels->pixels, (std::vector<uint8_t>{0, 0, 255, 255})) << "its one opaque red pixel, as BGRA";
}

}  // namespace
}  // namespace mirvo_app::terminal
