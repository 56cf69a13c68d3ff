// Cells from pixels, the cell height, the display facts document, and what fitting the grid
// tells the core.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "src/terminal/grid.h"
#include "tests/app/pane/pane_fixture.h"

namespace mirvo_app::terminal {
namespace {

using pane_test::PaneTest;
using pane_test::RestoreSettings;

// grid_size takes pixel and cell sizes but no padding or zoom, so it reads both from the installed
// settings. The padding counts on both sides: 500 - 2 * 10 = 480, and 480 / 9 = 53.3 gives 53
// columns. The result stays between 2 x 1 and 65535 in each direction, whatever the division
// yields.
TEST(PaneGeometry, GridSizeKeepsThePaddingTimesTheZoomAndItsBounds) {
  RestoreSettings restore;
  struct Case {
    float width, height, cell_width, cell_height, zoom;
    GridSize expected;
  };
  // Ordered comparisons with NaN are false, and converting NaN to an integer is undefined, so the
  // bounds must catch it before the conversion. The expected 2 x 1 is the lower bound.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {500, 300, 9, 18, 1, {53, 16}},          // (500 - 20) / 9, (300 - 12) / 18
      {15, 300, 9, 18, 1, {2, 16}},            // narrower than twice the padding
      {500, 10, 9, 18, 1, {53, 1}},            // lower than twice the padding
      {500, 300, 9, 18, 2, {51, 15}},          // padding 20 x 12 at zoom 2
      {500, 300, nan, nan, 1, {2, 1}},         // a quotient that is no number
      {500, 300, 0, 0, 1, {65535, 65535}},     // infinitely many: capped
      {2e6f, 2e6f, 9, 18, 1, {65535, 65535}},  // more than fit in 16 bits
  };
  for (const Case& c : cases) {
    // Starts from a copy of the current settings, so a case changes nothing but zoom and padding.
    // The install must come before the grid_size call, which would otherwise use the previous
    // case's zoom.
    settings::Settings s = *settings::get();
    s.zoom = c.zoom;
    s.terminal_padding = {10, 6};
    settings::install(s);
    EXPECT_EQ(grid_size(c.width, c.height, c.cell_width, c.cell_height), c.expected)
        << c.width << " x " << c.height << " zoom " << c.zoom;
  }
}

// Rounding up happens in device pixels and the result is divided back by the scale: 14.2 * 1.15 =
// 16.33, times 2 is 32.66, up to 33, and 33 / 2 = 16.5. Rounding before scaling would give 17 at
// both scales.
TEST(PaneGeometry, CellHeightIsTheExtentTimes1_15UpToWholeDevicePixels) {
  EXPECT_EQ(cell_height(14.2f, 2), 16.5f);  // ceil(32.66) / 2
  EXPECT_EQ(cell_height(14.2f, 1), 17.0f);  // ceil(16.33)
  // 35 / 1.5 has no exact float, so the expected value is built from floats as well. A double
  // literal would differ in its last digits and fail the exact comparison.
  EXPECT_EQ(cell_height(20, 1.5f), 23.f + 1.f / 3.f);  // ceil(34.5) / 1.5
}

TEST(PaneGeometry, DeviceCellRoundsHalvesAwayFromZeroAndKeepsOnePixel) {
  EXPECT_EQ(device_cell({9, 18}, 1), (CellPx{9, 18}));
  // 8.25 * 2 = 16.5 is the half that tells the rounding apart: away from zero gives 17, to even
  // would give 16.
  EXPECT_EQ(device_cell({8.25f, 16.5f}, 2), (CellPx{17, 33}));
  // 0.2 rounds to 0 and is raised to 1, as are the zero and the NaN below, so a cell has at least
  // one pixel to divide by.
  EXPECT_EQ(device_cell({8.4f, 0.2f}, 1), (CellPx{8, 1}));
  EXPECT_EQ(device_cell({0, std::numeric_limits<float>::quiet_NaN()}, 1), (CellPx{1, 1}));
}

// The cursor's last channel is 0x0a so that the expected "#ff800a" also proves that a small value
// keeps its leading zero.
vt::TerminalTheme sample_theme() {
  vt::TerminalTheme theme;
  theme.foreground = {0xd0, 0xd0, 0xd0};
  theme.background = {0, 0, 0};
  theme.cursor = {0xff, 0x80, 0x0a};
  return theme;
}

// display_update records in `facts` what it last produced and returns a document when the colours
// or cell it carries differ from that. The steps share one `facts`, so their order matters.
TEST(PaneGeometry, DisplayFactsAreProducedOncePerChange) {
  DisplayFacts facts;
  vt::TerminalTheme theme = sample_theme();
  auto first = display_update(facts, theme, 9, 18);
  ASSERT_TRUE(first);
  EXPECT_EQ(support::json::to_string(*first), R"({"fg":"#d0d0d0","bg":"#000000","cursor":"#ff800a","cell":[9,18]})");
  EXPECT_FALSE(display_update(facts, theme, 9, 18)) << "nothing changed";

  theme.selection = {1, 2, 3};
  theme.ansi[4] = {9, 9, 9};
  EXPECT_FALSE(display_update(facts, theme, 9, 18)) << "colours the facts do not carry";

  auto wider = display_update(facts, theme, 18, 36);
  ASSERT_TRUE(wider);
  EXPECT_EQ(support::json::to_string(*wider), R"({"fg":"#d0d0d0","bg":"#000000","cursor":"#ff800a","cell":[18,36]})");
  theme.cursor = {1, 1, 1};
  EXPECT_TRUE(display_update(facts, theme, 18, 36));

  // Matching values are not enough to stay silent: the facts also note whether a document was ever
  // produced, and a fresh object has produced none.
  DisplayFacts fresh;
  fresh.cell_width = 18;
  fresh.cell_height = 36;
  fresh.foreground = theme.foreground;
  fresh.cursor = theme.cursor;
  EXPECT_TRUE(display_update(fresh, theme, 18, 36)) << "never produced on this connection";
}

TEST(PaneGeometry, CellFontTurnsTheThreeLigatureFeaturesOffAndPicksTheWeight) {
  const zoda::text_system::Font plain = cell_font(false, zoda::text_system::FontStyle::Normal);
  const zoda::text_system::Font bold = cell_font(true, zoda::text_system::FontStyle::Italic);
  EXPECT_EQ(std::string(plain.family.view()), "JetBrains Mono");
  EXPECT_EQ(plain.weight.value, 500);
  EXPECT_EQ(bold.weight.value, 700);
  EXPECT_EQ(bold.style, zoda::text_system::FontStyle::Italic);
  ASSERT_EQ(plain.features.size(), 3u);
  for (const auto& feature : plain.features) EXPECT_EQ(feature.value, 0u) << feature.tag.view();
  // Collects the tags whose value is not zero. The vector comparison fixes their order too: calt
  // before liga.
  std::vector<std::string> on;
  for (const auto& feature : ligature_features())
    if (feature.value) on.emplace_back(feature.tag.view());
  EXPECT_EQ(on, (std::vector<std::string>{"calt", "liga"}));
  EXPECT_TRUE(plain.features == cell_font(true, zoda::text_system::FontStyle::Normal).features);
}

// Fitting a grid on a connection: what reaches the core, frame by frame.
class PaneFitTest : public PaneTest {};

// Three frames in total: one document from the first fit, a new document and the size from the
// second, nothing from the third. The size goes out again although the columns and rows did not
// change, because the cell did.
TEST_F(PaneFitTest, AScaleChangeSendsTheNewCellThenTheUnchangedSizeAndARepeatSendsNothing) {
  auto core = connected(std::string(pane_test::hello_plain) + "\nserve");
  ASSERT_TRUE(core);
  Grid grid(53, 16, core);
  // Set by hand in place of an attach; fit sends once the grid has a channel.
  grid.channel = 5;
  grid.fit(53, 16, 9, 18, 1);
  settle(*core);
  ASSERT_EQ(sent_on(5).size(), 1u) << "the first facts of this connection; the size is what the emulator has";
  // This leading 5 is the kind of the frame, which happens to equal the channel number here. Kind
  // 3 carries a size and kind 0 carries typed bytes.
  EXPECT_TRUE(sent_on(5)[0].starts_with("5 {")) << sent_on(5)[0];
  EXPECT_NE(sent_on(5)[0].find(R"("cell":[9,18])"), std::string::npos);

  grid.fit(53, 16, 9, 18, 2);
  grid.fit(53, 16, 9, 18, 2);
  settle(*core);
  const std::vector<std::string> frames = sent_on(5);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_NE(frames[1].find(R"("cell":[18,36])"), std::string::npos) << frames[1];
  // Printable bytes are logged as themselves: the character 5 is byte 0x35, which is 53, and 0x10
  // is 16.
  EXPECT_EQ(frames[2], "3 5\\x00\\x10\\x00") << "53 x 16, little-endian";
  EXPECT_EQ(grid.cell_px, (CellPx{18, 36}));
  EXPECT_EQ(grid.vt->cols, 53);
}

TEST_F(PaneFitTest, WithoutAChannelTheEmulatorFollowsAndTheCoreHearsNothing) {
  auto core = connected(std::string(pane_test::hello_plain) + "\nserve");
  ASSERT_TRUE(core);
  Grid grid(80, 24, core);
  grid.fit(100, 30, 8, 16, 1);
  settle(*core);
  // settle itself makes a call on channel 0, so one entry there means that fit added nothing.
  EXPECT_TRUE(sent_on(0).size() == 1) << "only the settling call";
  EXPECT_EQ(grid.vt->cols, 100);
  EXPECT_EQ(grid.vt->rows, 30);
  EXPECT_EQ(grid.vt->shared->cell_width, 8u);
  // Nothing was recorded as sent, so the first fit that has a channel still produces the facts.
  EXPECT_FALSE(grid.facts.sent);
}

TEST_F(PaneFitTest, AResizeSendsTheRepliesItProduced) {
  auto core = connected(std::string(pane_test::hello_plain) + "\nserve");
  ASSERT_TRUE(core);
  Grid grid(80, 24, core);
  grid.channel = 3;
  grid.fit(80, 24, 9, 18, 1);
  grid.vt->write("\x1b[?2048h");  // in-band size reports
  // Drops whatever replies the mode change queued, so that the reply checked below can come from
  // the resize alone.
  grid.vt->shared->replies.clear();
  grid.fit(90, 24, 9, 18, 1);
  settle(*core);
  const std::vector<std::string> frames = sent_on(3);
  ASSERT_EQ(frames.size(), 3u);
  // Z is byte 0x5a, which is 90 columns, and 0x18 is 24 rows. The reply in the next frame names
  // rows first, hence 24;90.
  EXPECT_EQ(frames[1], "3 Z\\x00\\x18\\x00");
  EXPECT_TRUE(frames[2].starts_with("0 \\x1b[48;24;90;")) << frames[2];
}

// The pace of new sizes, step by step on one grid: the first size and any size after a quiet
// interval are taken at once; within the interval a new size waits until the interval is over.
TEST(PaneFitPace, ANewSizeWaitsUntilTheIntervalSinceTheLastIsOver) {
  struct Step {
    const char* what;
    GridSize size;
    float scale;
    int64_t at_ms;
    GridSize emulator;             // its size afterwards
    std::optional<int64_t> due_ms; // when the waiting size is due
  };
  const int64_t interval = refit_interval.nanos / 1'000'000;
  // The size taken at 0 starts no interval, so the change at 10 goes through and the waiting
  // counts from there. Returning to the current size drops the waiting one but does not restart
  // the interval. The fixed times 50 and 60 come before 9 + interval only if the interval is
  // longer than 51 ms.
  const Step steps[] = {
      {"the emulator's first size", {100, 30}, 1, 0, {100, 30}, std::nullopt},
      {"a change after the first size", {90, 30}, 1, 10, {90, 30}, std::nullopt},
      {"a change within the interval", {80, 30}, 1, 50, {90, 30}, 10 + interval},
      {"back to the size it has", {90, 30}, 1, 60, {90, 30}, std::nullopt},
      {"rows only, just before it is due", {90, 20}, 1, 9 + interval, {90, 30}, 10 + interval},
      {"when it is due", {90, 20}, 1, 10 + interval, {90, 20}, std::nullopt},
      {"a new cell within the next interval", {90, 20}, 2, 20 + interval, {90, 20}, 10 + 2 * interval},
      {"the interval over", {90, 20}, 2, 10 + 2 * interval, {90, 20}, std::nullopt},
  };
  Grid grid(80, 24, nullptr);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // fit_paced starts no timer that this test relies on: it returns when the waiting size is due,
    // and the caller has to call again at that time, as the later steps do.
    const std::optional<zoda::Instant> due =
        grid.fit_paced(step.size, {9, 18}, step.scale, zoda::Instant{step.at_ms * 1'000'000});
    EXPECT_EQ((GridSize{grid.vt->cols, grid.vt->rows}), step.emulator);
    EXPECT_EQ(due ? std::optional(due->nanos / 1'000'000) : std::nullopt, step.due_ms);
  }
  // The last two steps ask for the same columns and rows, so the cell is what shows that the
  // change was applied.
  EXPECT_EQ(grid.cell_px, (CellPx{18, 36})) << "the new cell taken once due";
}

}  // namespace
}  // namespace mirvo_app::terminal
