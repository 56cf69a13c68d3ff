// The main window on a private X server: mirvo-window-demo opens it over a private core, makes a
// tab and splits it; the screen shows two framed panes split evenly around the gap, the accent
// border around the focused one only, and a press on the other pane moves that border.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/json.h"
#include "tests/app/window_x11/demo_window.h"
#include "tests/zoda_linux/demo_process.h"
#include "tests/zoda_linux/demo_screen.h"

namespace {

// The shipped main layout's focus line is the palette's "accent", the default theme's blue; the
// pane borders are "border" over white.
constexpr uint32_t accent = 0x1f62d0;
constexpr int row = 400;

// The columns of a screen row with that colour.
std::vector<int> columns_of(const zoda_linux_test::DemoScreen& screen, int width, uint32_t colour) {
  std::vector<int> found;
  for (int x = 0; x < width; ++x)
    if (screen.pixel(x, row) == colour) found.push_back(x);
  return found;
}

TEST(MainWindowOnX11, TwoFramedPanesAndTheFocusBorderFollowsAPress) {
  zoda_linux_test::DemoScreen screen;
  if (std::string failed = screen.start("1200x800x24"); !failed.empty()) GTEST_SKIP() << failed;

  window_x11_test::DemoWindow demo;
  ASSERT_EQ(demo.start(screen, {"tab.new", "pane.split:right"}), "");

  // Split: the new pane on the right has the keyboard, so both accent columns lie right of the
  // middle of the window.
  std::vector<int> focus_line;
  // A minute: a sanitised build among other test processes takes over 30 s to start the core
  // and draw both panes.
  const bool split = zoda_linux_test::within_seconds(60, [&] {
    focus_line = columns_of(screen, 1200, accent);
    return focus_line.size() == 2 && focus_line[0] > 600;
  });
  const std::vector<int> split_focus = focus_line;
  std::vector<int> panes;  // the white columns of both panes on the row
  for (int x = 0; x < 1200; ++x)
    if (screen.pixel(x, row) == 0xffffffu) panes.push_back(x);
  // Between the panes: one run of non-white columns, the gap with the two borders beside it.
  int gap_start = -1, gap_end = -1;
  for (size_t i = 1; i < panes.size(); ++i)
    if (panes[i] - panes[i - 1] > 1) {
      gap_start = panes[i - 1] + 1;
      gap_end = panes[i] - 1;
    }

  bool moved = false;
  if (split && gap_start >= 0) {
    // The window sees the pointer arrive before the press, as a person's pointer would.
    screen.input.move_to(panes.front() + 100, row);
    ::usleep(300'000);
    screen.input.button(1, true);
    ::usleep(50'000);
    screen.input.button(1, false);
    moved = zoda_linux_test::within_seconds(60, [&] {
      focus_line = columns_of(screen, 1200, accent);
      return focus_line.size() == 2 && focus_line[1] <= gap_start;
    });
  }
  demo.stop();

  ASSERT_TRUE(split) << "accent columns: " << split_focus.size();
  EXPECT_GE(split_focus.front(), gap_end) << "the border of the focused (new) pane only";
  ASSERT_FALSE(panes.empty());
  // The gap lies in the middle of the panes' span, as two equal weights put it.
  ASSERT_GE(gap_start, 0) << "no strip between two panes";
  const float middle = (panes.front() + panes.back()) / 2.0f;
  EXPECT_NEAR((gap_start + gap_end) / 2.0f, middle, 1.5f);
  EXPECT_EQ(gap_end - gap_start + 1, 8 + 2) << "the 8 px gap and a border on either side";
  EXPECT_TRUE(moved) << "the focus border did not move to the pressed pane: pressed at x " << panes.front() + 100
                     << ", " << focus_line.size() << " accent columns";
}

// The lines of a text file; none when it cannot be read.
std::vector<std::string> file_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// "rows cols", as stty prints them.
std::pair<int, int> grid_of(const std::string& line) {
  std::pair<int, int> grid{0, 0};
  std::istringstream(line) >> grid.first >> grid.second;
  return grid;
}

// The width of the widest run of white columns on the screen row: the terminal pane.
int widest_white_run(const zoda_linux_test::DemoScreen& screen, int width) {
  int widest = 0, run = 0;
  for (int x = 0; x < width; ++x) {
    run = screen.pixel(x, row) == 0xffffffu ? run + 1 : 0;
    widest = std::max(widest, run);
  }
  return widest;
}

TEST(MainWindowOnX11, ATerminalStartsAtItsShownSizeAndFollowsTheWindow) {
  zoda_linux_test::DemoScreen screen;
  if (std::string failed = screen.start("1200x800x24"); !failed.empty()) GTEST_SKIP() << failed;

  window_x11_test::DemoWindow demo;
  // The shell notes its grid whenever it changes.
  const std::string sizes = demo.temp.at("sizes");
  const std::string loop = "p=; while :; do s=$(stty size); [ \"$s\" = \"$p\" ] || echo \"$s\" >> " + sizes +
                           "; p=$s; sleep 0.1; done";
  support::json::Value argv = support::json::Value::array();
  for (const std::string& word : {std::string("sh"), std::string("-c"), loop}) argv.push_back(word);
  support::json::Value args = support::json::Value::object();
  args.set("argv", std::move(argv));
  ASSERT_EQ(demo.start(screen, {"tab.new" + support::json::to_string(args)}), "");

  const xcb_window_t window = zoda_linux_test::wait_for_viewable_window(screen.peer, screen.root());
  const bool started = zoda_linux_test::within_seconds(60, [&] { return !file_lines(sizes).empty(); });
  // Time for a resize to arrive, if the first frame had given the terminal another size.
  ::usleep(1'500'000);
  const std::vector<std::string> at_start = file_lines(sizes);
  const int wide_pane = widest_white_run(screen, 1200);

  const uint32_t smaller[] = {800, 600};
  if (window) {
    xcb_configure_window(screen.peer, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, smaller);
    xcb_flush(screen.peer);
  }
  const bool resized = zoda_linux_test::within_seconds(60, [&] { return file_lines(sizes).size() >= 2; });
  ::usleep(500'000);
  const std::vector<std::string> after = file_lines(sizes);
  const int narrow_pane = widest_white_run(screen, 800);
  demo.stop();

  ASSERT_TRUE(started) << "the shell never noted its grid";
  ASSERT_NE(window, 0u);
  std::string noted;
  for (const std::string& line : file_lines(sizes)) noted += line + "; ";
  EXPECT_EQ(at_start.size(), 1u) << "the terminal started at the size it is shown at, with no resize after: " << noted;
  ASSERT_TRUE(resized) << "the window got smaller, the terminal kept " << at_start.front();
  EXPECT_EQ(after.size(), 2u) << "one resize for one window change";
  const auto [rows_before, cols_before] = grid_of(at_start.front());
  const auto [rows_after, cols_after] = grid_of(after.back());
  EXPECT_LT(rows_after, rows_before);
  ASSERT_GT(wide_pane, 0);
  ASSERT_GT(narrow_pane, 0);
  // Columns follow the pane's shown width (the pane keeps the same padding either way).
  const float cell = float(wide_pane - narrow_pane) / float(cols_before - cols_after);
  EXPECT_NEAR(cell, float(wide_pane) / float(cols_before), 2.0f) << cols_before << " -> " << cols_after << " columns for "
                                                                  << wide_pane << " -> " << narrow_pane << " px";
}

}  // namespace
