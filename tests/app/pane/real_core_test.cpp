// A pane attached to a terminal of a private core program in a headless window: a flood longer
// than the core's flow window arrives whole (every chunk was acknowledged), then the screen's
// coloured cells, box drawing and text are in the painted scene, and so is the kitty image the
// program sends, over the cells it asked for. A pane that attaches as a restarted window does
// shows the core's screen row for row, wherever the cursor is and whichever screen is shown.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "src/mrc/core.h"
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

// The screen as `terminal.read` gives it: every row of scrollback and screen, one line each, the
// spaces at their ends left out.
std::string rows_text(const vt::Vt& vt) {
  dededoz_terminal term = vt.library_terminal();
  dededoz_point first{};
  first.tag = DEDEDOZ_POINT_TAG_SCREEN;
  dededoz_point last{};
  last.tag = DEDEDOZ_POINT_TAG_ACTIVE;
  last.x = static_cast<uint16_t>(vt.cols - 1);
  last.y = static_cast<uint32_t>(vt.rows - 1);
  dededoz_selection all{};
  all.size = sizeof all;
  if (dededoz_terminal_grid_ref(term, &first, &all.start) != DEDEDOZ_OK ||
      dededoz_terminal_grid_ref(term, &last, &all.end) != DEDEDOZ_OK)
    return "(no screen)";
  dededoz_selection_format_options options{};
  options.size = sizeof options;
  options.format = DEDEDOZ_FORMAT_PLAIN;
  options.trim = true;
  options.selection = &all;
  uint8_t* data = nullptr;
  uint64_t length = 0;
  if (dededoz_terminal_selection_format_alloc(term, nullptr, &options, &data, &length) != DEDEDOZ_OK)
    return "(not formatted)";
  std::string text(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
  dededoz_free(nullptr, data, length);
  while (text.ends_with('\n') || text.ends_with('\r')) text.pop_back();
  return text;
}

TEST_F(PaneRealCoreTest, ARestartedWindowShowsTheCoresScreenRowForRow) {
  // The window that starts again attaches before it knows the terminal's size (at 120 x 40),
  // and its first frame fits the pane to the terminal's own 60 x 20 while the attach is under
  // way. What the pane shows then is the core's screen, and what is typed next lands where the
  // core's cursor is. `then` is typed after that (the full-screen program ends, and the screen
  // behind it shows `then_ready`), and the screen compared again.
  struct Case {
    const char* name;
    std::string script;  // the program; its output ends with `ready`
    const char* ready;
    GridSize asked{120, 40};
    const char* then = nullptr;
    const char* then_ready = nullptr;
  };
  const std::vector<Case> cases = {
      {"the cursor at column 0 of the empty last row", "seq 19; cat", "19"},
      {"the cursor at column 0 of an empty row mid-screen", "printf 'line1\\nline2\\n'; cat", "line2"},
      {"the cursor at column 0 with a smaller size asked", "printf 'line1\\nline2\\n'; cat", "line2", {40, 10}},
      {"the cursor at a later column with rows below it", "printf 'top\\n\\nbottom\\033[2;4Hmid'; cat", "mid"},
      {"a full screen over scrollback", "seq 100; cat", "100"},
      {"the alternate screen with the primary behind it",
       "printf 'shell 1\\nshell 2\\n'; printf '\\033[?1049h\\033[Halt top\\033[5;3Hmark'; read x; "
       "printf '\\033[?1049l'; cat",
       "mark", {120, 40}, "\n", "shell 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto address = core_->run({"sh", "-c", c.script}, std::nullopt, support::json::Value::object(), std::nullopt,
                               mrc::TerminalSize{60, 20}, support::json::Value());
    ASSERT_TRUE(address) << address.error().detailed();
    auto core_text = [&] {
      support::json::Value params = support::json::Value::object();
      params.set("terminal", *address);
      params.set("history", 2000);
      auto read = core_->call_timeout("terminal.read", std::move(params), mrc::call_timeout_ms);
      const support::json::Value* text = read ? read->find("text") : nullptr;
      return text && text->as_string() ? *text->as_string() : std::string("(unread)");
    };
    std::string core_shows;
    run_until([&] { return (core_shows = core_text()).find(c.ready) != std::string::npos; });

    std::optional<zoda::Entity<TerminalView>> view;
    t.update([&](App& app) {
      view = app.new_entity<TerminalView>(
          [&](TerminalView::Context& cx) { return TerminalView::attach(core_, *address, c.asked.cols, c.asked.rows, cx); });
      view->update(app, [](TerminalView& v, TerminalView::Context&) {
        auto g = v.grid->borrow_mut();
        g->fit(60, 20, g->cell.width, g->cell.height, g->scale);
      });
    });
    auto pane_text = [&] { return t.read([&](const App& app) { return rows_text(*view->read(app).grid->borrow()->vt); }); };
    // Until the pane and the core agree (and the core shows `mark`), at most the fixture's bound.
    auto same_screen = [&](const std::string& mark) {
      std::string pane_shows;
      run_until([&] {
        core_shows = core_text();
        pane_shows = pane_text();
        return core_shows.find(mark) != std::string::npos && pane_shows == core_shows;
      });
      EXPECT_EQ(pane_shows, core_shows);
    };
    same_screen(c.ready);
    auto type = [&](std::string_view bytes) {
      t.update([&](App& app) { view->update(app, [&](TerminalView& v, TerminalView::Context&) { v.send_typed(bytes, app); }); });
    };
    // The terminal echoes the key at the core's cursor, and the pane must show it at the same place.
    type("X");
    same_screen("X");
    if (c.then) {
      type(c.then);
      same_screen(c.then_ready);
      type("Y");
      same_screen("Y");
    }
    t.update([&](App& app) { view->update(app, [](TerminalView& v, TerminalView::Context& cx) { v.end_here("done", cx); }); });
    support::json::Value params = support::json::Value::object();
    params.set("terminal", *address);
    (void)core_->call_timeout("terminal.kill", std::move(params), mrc::call_timeout_ms);
  }
}

}  // namespace
}  // namespace mirvo_app::terminal
