// The pane view in a headless window: the grid fitted to the canvas every frame, focus reported
// to the core on change, the notice, the root box's id, key context and background, and the
// embedded terminal font measured by the real text system.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "src/bench/bench.h"
#include "src/terminal/fonts.h"
#include "src/terminal/terminal_view.h"
#include "tests/app/pane/pane_fixture.h"
#include "zoda/app/context.h"
#include "zoda/keymap/context.h"
#include "zoda/window/frame/frame.h"
#include "zoda/scene/scene.h"
#include "zoda/text_system/text_system.h"
#include "zoda/window/window.h"
#include "zoda_linux/text/text_system.h"

namespace mirvo_app::terminal {
namespace {

using pane_test::failure;
using pane_test::PaneTest;
using pane_test::reply;
using zoda::App;
using zoda::Entity;
using zoda::Window;

using PaneViewTest = pane_test::PaneWindowTest;

// Script for the fake core: it greets without features, waits for the attach request, answers it
// with channel 5 and then keeps serving. That 5 is why the tests here read the pane's frames with
// `sent_on(5)`; change both together.
const std::string attaching = std::string(pane_test::hello_plain) + "\nawait terminal.attach\nreply terminal.attach " +
                              reply(R"({"channel":5})") + "\nserve";

TEST_F(PaneViewTest, EveryFrameFitsTheGridToTheCanvasAndCountsTheRender) {
  auto core = connected(attaching);
  ASSERT_TRUE(core);
  open(core);
  run_until_attached();
  // The counter outlives a single window, so the test compares a difference and takes its starting
  // value after the attach, when earlier renders are already counted.
  const uint64_t renders = bench::TERMINAL.load();
  draw();
  EXPECT_EQ(bench::TERMINAL.load(), renders + 1);
  CellSize cell;
  in_window([&](TerminalView&, Window& window, TerminalView::Context&) { cell = cell_size(window); });
  EXPECT_EQ(grid_cells(), grid_size(500, 300, cell.width, cell.height));
  settle(*core);
  const std::vector<std::string> frames = sent_on(5);
  // On the channel, a frame of kind 3 carries a size. The attach asked for 80 x 24 while the
  // canvas gives its own grid, so exactly one correction is expected; a second would mean that an
  // unchanged size was sent again.
  EXPECT_EQ(std::count_if(frames.begin(), frames.end(), [](const std::string& f) { return f.starts_with("3 "); }), 1)
      << "the size fitted while attaching went to the core once the attach succeeded";

}

TEST_F(PaneViewTest, FocusGoesToTheCoreOnlyWhenItChanges) {
  auto core = connected(attaching);
  ASSERT_TRUE(core);
  open(core);
  // The first frame on the channel shows that the attach was answered and that the pane has begun
  // reporting. Focusing the pane earlier would change the state found at attach, and with it the
  // first expected frame.
  run_until([&] { return !sent_on(5).empty(); });
  draw();
  std::optional<zoda::FocusHandle> other;
  in_window([&](TerminalView& view, Window& window, TerminalView::Context& cx) {
    // A second handle gives the focus somewhere else to go, so that the pane can lose it later in
    // the test.
    other = cx.app().focus_handle();
    window.focus(view.focus);
  });
  draw();
  // The repeated draw is deliberate: focus has not moved since the last one, so it must add no
  // frame.
  draw();
  std::vector<zoda::KeyContext> contexts;
  in_window([&](TerminalView& view, Window& window, TerminalView::Context& cx) {
    // Read while the pane still has the focus; the stack follows the focused element, and the last
    // entry is the innermost context.
    contexts = window.context_stack();
    EXPECT_TRUE(view.owns_keyboard_focus(window, cx));
    EXPECT_EQ(view.focus_target(cx).id(), view.focus.id());
    window.focus(*other);
  });
  ASSERT_FALSE(contexts.empty());
  EXPECT_EQ(contexts.back(), zoda::KeyContext::try_from("Terminal"));
  draw();
  settle(*core);
  std::vector<std::string> focus_frames;
  for (const std::string& frame : sent_on(5))
    if (frame.starts_with("4 ")) focus_frames.push_back(frame);
  // Kind 4 carries one byte, 1 for focused and 0 for not, which the fake logs escaped. Traced: 0
  // at attach, 1 after the pane is focused, nothing for the second draw, 0 once `other` takes the
  // focus.
  EXPECT_EQ(focus_frames, (std::vector<std::string>{"4 \\x00", "4 \\x01", "4 \\x00"}))
      << "the state found at attach, then one frame per change";
}

TEST_F(PaneViewTest, TheRootFillsThePaneWithTheThemeBackgroundAndTheNoticeSaysWhyItIsOver) {
  auto core = connected(std::string(pane_test::hello_plain) + "\nserve");  // the attach is never answered
  ASSERT_TRUE(core);
  // Works on a copy and installs it before the window opens, so the first frame already uses the
  // half opacity. The fixture's `settings_` member puts the old values back.
  settings::Settings translucent = *settings::get();
  translucent.terminal_opacity = 0.5f;
  settings::install(translucent);
  open(core);
  draw();
  const vt::Rgb bg = vt::theme().background;
  // Packs the three channels as 0xRRGGBB, so 0x12, 0x34, 0x56 become 0x123456. Opacity has no
  // place in that number and is set on the result.
  zoda::Hsla expected = zoda::color::rgb((uint32_t{bg.r} << 16) | (uint32_t{bg.g} << 8) | bg.b).to_hsla();
  expected.a = 0.5f;
  const settings::Hsla raised = settings::color("raised");
  auto quads = [&] {
    std::vector<zoda::scene::Quad> out;
    in_window([&](TerminalView&, Window& window, TerminalView::Context&) {
      for (const zoda::scene::Quad& quad : window.rendered_frame().scene.quads()) out.push_back(quad);
    });
    return out;
  };
  // Finds the notice by its fill alone, the theme's `raised` colour. The check holds as long as
  // nothing else in this view is painted with exactly that colour.
  auto has_notice = [&] {
    for (const zoda::scene::Quad& quad : quads())
      if (quad.background.solid == zoda::Hsla{raised.h, raised.s, raised.l, raised.a}) return true;
    return false;
  };
  // Quads are looked at in paint order, so the first is the root box behind everything else. Its
  // bounds are in scaled pixels, which equal the window's 500 x 300 at a scale factor of 1.
  const std::vector<zoda::scene::Quad> first = quads();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first[0].bounds.size.width.value, 500);
  EXPECT_EQ(first[0].bounds.size.height.value, 300);
  EXPECT_EQ(first[0].background.solid, expected);
  EXPECT_FALSE(has_notice()) << "connecting: no notice";

  in_window([](TerminalView& view, Window&, TerminalView::Context& cx) {
    // Setting the flag directly stands in for a lost connection; `notify` is needed for the view
    // to be rendered again with it.
    view.lost = true;
    cx.notify();
  });
  draw();
  EXPECT_TRUE(has_notice()) << "reconnecting to core…";
  in_window([](TerminalView& view, Window&, TerminalView::Context& cx) {
    view.lost = false;
    cx.notify();
  });
  draw();
  EXPECT_FALSE(has_notice());
}

// A storm of sizes (a resize every frame, as a drag or a script gives them): the emulator takes
// a new size at most once per interval, rewrapping its history, and the core hears only the sizes
// it took; once the storm is over the pane ends as one resize straight to the last size would
// leave it.
TEST_F(PaneViewTest, AStormOfSizesIsTakenAtMostOncePerIntervalAndEndsAsOneResizeToTheLast) {
  auto core = connected(attaching);
  ASSERT_TRUE(core);
  open(core);
  run_until_attached();
  std::string history;
  // The lines differ in length, from 22 to 82 characters, so a change of width rewraps some and
  // leaves others. Equal lines could hide a mistake in the rewrapping.
  for (int i = 1; i <= 400; ++i)
    history += "line " + std::to_string(i) + " of the history" + std::string(size_t(i * 7 % 60), '.') + "\r\n";
  history += "$ ";
  // Written straight into the emulator, past the core, so that `alone` can be given the very same
  // bytes.
  in_window([&](TerminalView& view, Window&, TerminalView::Context&) { view.grid->borrow()->vt->write(history); });
  draw();
  CellSize cell;
  CellPx px;
  in_window([&](TerminalView& view, Window& window, TerminalView::Context&) {
    cell = cell_size(window);
    px = view.grid->borrow()->cell_px;
  });
  const GridSize before = grid_cells();
  ASSERT_EQ(before, grid_size(500, 300, cell.width, cell.height));
  // The same emulator, left alone until the storm is over.
  vt::Vt alone(80, 24);
  alone.write(history);
  // Brings the second emulator to the pane's starting grid and cell pixels, so that the two differ
  // later just by the resizes they went through.
  alone.resize(before.cols, before.rows, px.width, px.height);
  // Settling has to come before clearing: a size frame still on its way would otherwise be logged
  // afterwards and be counted as part of the storm.
  settle(*core);
  clear_log();

  const std::vector<std::pair<float, float>> storm = {{620, 340}, {430, 260}, {700, 420}, {380, 300}, {560, 310}};
  // One step of the storm: the platform reports the new size, the pending work runs, and a frame
  // is drawn, which is where the pane fits its grid. The step does not advance the test clock, so
  // all five sizes fall within one interval.
  auto resize_to = [&](std::pair<float, float> size) {
    t.platform_window(*handle).simulate_resize({zoda::px(size.first), zoda::px(size.second)}, 1.0f);
    t.run_until_parked();
    draw();
  };
  resize_to(storm[0]);
  const GridSize first = grid_size(storm[0].first, storm[0].second, cell.width, cell.height);
  EXPECT_EQ(grid_cells(), first) << "a size after a quiet time is taken at once";
  for (size_t i = 1; i < storm.size(); ++i) {
    resize_to(storm[i]);
    EXPECT_EQ(grid_cells(), first) << "size " << i << " waits: the interval since the last is not over";
  }
  t.advance_clock(refit_interval);
  draw();
  const GridSize last = grid_size(storm.back().first, storm.back().second, cell.width, cell.height);
  EXPECT_EQ(grid_cells(), last) << "the waiting size is taken once it is due, without another resize";

  settle(*core);
  std::vector<std::string> sizes;
  for (const std::string& frame : sent_on(5))
    if (frame.starts_with("3 ")) sizes.push_back(frame);
  // Five sizes give two frames, for the first and the last. A grid of 70 x 14 would be logged as
  // "3 F\x00\x0e\x00", since 70 is the printable byte F.
  EXPECT_EQ(sizes, (std::vector<std::string>{pane_test::size_frame(first), pane_test::size_frame(last)}));

  alone.resize(last.cols, last.rows, px.width, px.height);
  std::string shown;
  // Compares history, screen and cursor, so text lost or wrapped differently by the detour through
  // the first size would show.
  in_window([&](TerminalView& view, Window&, TerminalView::Context&) { shown = pane_test::all_text(*view.grid->borrow()->vt); });
  EXPECT_EQ(shown, pane_test::all_text(alone));

  // Quiet again: the next size is taken at once.
  t.advance_clock(refit_interval);
  // The clock was moved on once more because the last size was taken just before; without that
  // this one would have to wait.
  resize_to({500, 300});
  EXPECT_EQ(grid_cells(), before);
}

TEST(PaneFont, TheEmbeddedTerminalFontMeasuresTheCell) {
  auto fonts = std::make_shared<zoda_linux::text::LinuxTextSystem>(
      std::vector<std::string>{"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"});
  auto text = zoda::TextSystem::create(fonts);
  ASSERT_TRUE(add_embedded_fonts(*text));
  const std::vector<std::string> names = text->all_font_names();
  EXPECT_NE(std::find(names.begin(), names.end(), "JetBrains Mono"), names.end());
  // The application gets the same font system that the embedded fonts were added to; with another
  // one the window could not measure them.
  zoda_test::TestApp t(fonts);
  // Optionals, because the result of `update_window` is dropped: if the callback did not run, they
  // stay empty and the assertions below fail.
  std::optional<CellSize> cell;
  std::optional<support::json::Value> facts;
  auto window = t.open_window<pane_test::Blank>([](Window&, App& app) { return app.new_entity<pane_test::Blank>(
      [](zoda::Context<pane_test::Blank>&) { return pane_test::Blank{}; }); });
  t.update([&](App& app) {
    (void)app.update_window(window, [&](zoda::AnyView, Window& w, App&) {
      cell = cell_size(w);
      facts = initial_display(w);
    });
  });
  ASSERT_TRUE(cell);
  EXPECT_FLOAT_EQ(cell->width, 8.0f) << "600 units of 1000 at 14 px, 8.4, drawn and told at whole pixels";
  EXPECT_EQ(cell->height, 22.0f) << "(1020 + 300) / 1000 x 14 x 1.15 = 21.25, up to 22";
  ASSERT_TRUE(facts);
  const support::json::Value* cells = facts->find("cell");
  ASSERT_TRUE(cells);
  EXPECT_EQ(support::json::to_string(*cells), "[8,22]") << "a terminal started in this window is told its cell";
}

}  // namespace
}  // namespace mirvo_app::terminal
