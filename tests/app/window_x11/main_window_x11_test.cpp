// The main window on a private X server: mirvo-window-demo opens it over a private core, makes a
// tab and splits it; the screen shows two framed panes split evenly around the gap, the accent
// border around the focused one only, and a press on the other pane moves that border. Keys the
// window's root binds elsewhere (Tab, Ctrl-C, Ctrl-Shift-C) reach the program in a focused pane.
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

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
#include "zoda_linux/keyboard.h"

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
    // The window sees the pointer arrive before the press, as a person's pointer would: the
    // server hands it the move, the press and the release in the order they were made.
    screen.input.move_to(panes.front() + 100, row);
    screen.input.button(1, true);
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
  auto us = zoda_linux::keyboard::Keyboard::from_names("us");
  ASSERT_TRUE(us) << us.error().to_string();

  window_x11_test::DemoWindow demo;
  // The shell notes its grid as it starts and, whenever it changed, at each line typed; then it
  // notes the line. Typed input travels to the terminal after any resize the window sent before
  // it, so a noted line proves every such resize was seen.
  const std::string sizes = demo.temp.at("sizes"), lines = demo.temp.at("lines");
  const std::string loop = "p=$(stty size); echo \"$p\" >> " + sizes +
                           "; while read -r l; do s=$(stty size); [ \"$s\" = \"$p\" ] || echo \"$s\" >> " + sizes +
                           "; p=$s; echo \"$l\" >> " + lines + "; done";
  support::json::Value argv = support::json::Value::array();
  for (const std::string& word : {std::string("sh"), std::string("-c"), loop}) argv.push_back(word);
  support::json::Value args = support::json::Value::object();
  args.set("argv", std::move(argv));
  ASSERT_EQ(demo.start(screen, {"tab.new" + support::json::to_string(args)}), "");

  const xcb_window_t window = zoda_linux_test::wait_for_viewable_window(screen.peer, screen.root());
  ASSERT_NE(window, 0u);
  // Keys go to the window (there is no window manager to give it the keyboard); the round trip
  // makes it the focus before any key injected after.
  xcb_set_input_focus(screen.peer, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
  free(xcb_get_input_focus_reply(screen.peer, xcb_get_input_focus(screen.peer), nullptr));
  // A word and Return typed into the terminal; true once the shell noted it.
  auto typed_and_noted = [&](uint32_t letter) {
    const size_t before = file_lines(lines).size();
    for (uint32_t key : {letter, uint32_t(XKB_KEY_Return)}) {
      const std::optional<uint32_t> code = (*us)->keycode_for(key);
      if (!code) return false;
      screen.input.key(*code, true);
      screen.input.key(*code, false);
    }
    return zoda_linux_test::within_seconds(60, [&] { return file_lines(lines).size() > before; });
  };

  // Once the pane shows, the window has laid it out: a resize to another grid went before a key
  // typed now.
  const bool shown = zoda_linux_test::within_seconds(60, [&] {
    return !file_lines(sizes).empty() && widest_white_run(screen, 1200) > 0;
  });
  // The pane's width as drawn once a layout settled: the same before and after a line typed and
  // noted (a frame caught in the middle of a resize shows something else); 0 if it never settles.
  auto settled_width = [&](int screen_width) {
    int width = widest_white_run(screen, screen_width);
    for (int tries = 0; tries < 10; ++tries) {
      if (!typed_and_noted(XKB_KEY_c)) return 0;
      const int again = widest_white_run(screen, screen_width);
      if (again == width) return width;
      width = again;
    }
    return 0;
  };
  const bool started = shown && typed_and_noted(XKB_KEY_a);
  const std::vector<std::string> at_start = file_lines(sizes);
  const int wide_pane = started ? settled_width(1200) : 0;

  // Smaller: the pane is drawn narrower, then a key typed shows the resize it brought.
  const uint32_t smaller[] = {800, 600};
  xcb_configure_window(screen.peer, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, smaller);
  xcb_flush(screen.peer);
  int narrow_pane = 0;
  const bool narrower = zoda_linux_test::within_seconds(60, [&] {
    narrow_pane = widest_white_run(screen, 800);
    return narrow_pane > 0 && narrow_pane < wide_pane;
  });
  const bool resized = narrower && typed_and_noted(XKB_KEY_b);
  if (resized) narrow_pane = settled_width(800);
  const std::vector<std::string> after = file_lines(sizes);
  demo.stop();

  ASSERT_TRUE(started) << "the shell never noted its grid and a line: pane " << wide_pane << " px";
  std::string noted;
  for (const std::string& line : file_lines(sizes)) noted += line + "; ";
  EXPECT_EQ(at_start.size(), 1u) << "the terminal started at the size it is shown at, with no resize after: " << noted;
  ASSERT_TRUE(resized) << "the window got smaller, the pane " << wide_pane << " -> " << narrow_pane << " px";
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

// The bytes a program in the focused pane read, one line each as od prints them.
TEST(MainWindowOnX11, TabAndCopyKeysTypedIntoAPaneReachItsProgram) {
  zoda_linux_test::DemoScreen screen;
  if (std::string failed = screen.start("1200x800x24"); !failed.empty()) GTEST_SKIP() << failed;
  auto us = zoda_linux::keyboard::Keyboard::from_names("us");
  ASSERT_TRUE(us) << us.error().to_string();

  window_x11_test::DemoWindow demo;
  // Raw mode: Ctrl-C is a byte the program reads, not a signal. It stops at the "x" typed last.
  const std::string bytes = demo.temp.at("bytes");
  const std::string loop = "stty raw -echo; echo ready > " + bytes +
                           ".ready; while :; do c=$(dd bs=1 count=1 2>/dev/null | od -An -tx1 | tr -d ' '); echo \"$c\" >> " +
                           bytes + "; [ \"$c\" = 78 ] && break; done";
  support::json::Value argv = support::json::Value::array();
  for (const std::string& word : {std::string("sh"), std::string("-c"), loop}) argv.push_back(word);
  support::json::Value args = support::json::Value::object();
  args.set("argv", std::move(argv));
  ASSERT_EQ(demo.start(screen, {"tab.new" + support::json::to_string(args)}), "");

  const xcb_window_t window = zoda_linux_test::wait_for_viewable_window(screen.peer, screen.root());
  ASSERT_NE(window, 0u);
  xcb_set_input_focus(screen.peer, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
  free(xcb_get_input_focus_reply(screen.peer, xcb_get_input_focus(screen.peer), nullptr));
  // Once the program is in raw mode and the pane is drawn, the pane has the keyboard.
  const bool ready = zoda_linux_test::within_seconds(60, [&] {
    return !file_lines(bytes + ".ready").empty() && widest_white_run(screen, 1200) > 0;
  });
  auto code = [&](uint32_t keysym) { return (*us)->keycode_for(keysym).value_or(0); };
  const uint32_t ctrl = code(XKB_KEY_Control_L), shift = code(XKB_KEY_Shift_L);
  // A key with the modifiers held around it.
  auto chord = [&](std::vector<uint32_t> held, uint32_t keysym) {
    for (uint32_t m : held) screen.input.key(m, true);
    screen.input.key(code(keysym), true);
    screen.input.key(code(keysym), false);
    for (auto m = held.rbegin(); m != held.rend(); ++m) screen.input.key(*m, false);
  };
  std::vector<std::string> read;
  if (ready) {
    chord({}, XKB_KEY_Tab);
    chord({ctrl}, XKB_KEY_c);
    chord({shift}, XKB_KEY_Tab);
    chord({ctrl, shift}, XKB_KEY_c);
    chord({}, XKB_KEY_x);
    (void)zoda_linux_test::within_seconds(60, [&] {
      read = file_lines(bytes);
      return !read.empty() && read.back() == "78";
    });
  }
  demo.stop();

  ASSERT_TRUE(ready) << "the pane's program never started";
  std::string seen;
  for (const std::string& line : read) seen += line + " ";
  ASSERT_FALSE(read.empty()) << "the program read nothing";
  EXPECT_EQ(read.back(), "78") << "the last key never arrived: " << seen;
  // Tab, Ctrl-C and Shift-Tab as the back-tab sequence ESC [ Z; Ctrl-Shift-C with nothing selected
  // is the copy binding's and sends nothing, and the pane keeps the keyboard for the "x" after it.
  EXPECT_EQ(seen, "09 03 1b 5b 5a 78 ");
}

}  // namespace
