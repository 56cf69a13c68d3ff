// The main window on a private X server: mirvo-window-demo opens it over a private core, makes a
// tab and splits it; the screen shows two framed panes split evenly around the gap, the accent
// border around the focused one only, and a press on the other pane moves that border.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/process.h"
#include "tests/app/mrc_real/private_core.h"
#include "tests/app/temp_dir.h"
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

  mirvo_app::test_support::TempDir temp("mirvo-window-x11");
  for (const char* folder : {"run", "state", "home", "tmp", "data", "config"})
    ASSERT_EQ(::mkdir(temp.at(folder).c_str(), 0700), 0) << folder;
  const std::string mark = temp.path().string();
  support::process::Options options = zoda_linux_test::demo_process_options(screen.server.name(),
                                                                            support::process::Stdio::Null);
  options.env.insert(options.env.end(), {{"XDG_RUNTIME_DIR", temp.at("run")},
                                         {"XDG_STATE_HOME", temp.at("state")},
                                         {"XDG_DATA_HOME", temp.at("data")},
                                         {"XDG_CONFIG_HOME", temp.at("config")},
                                         {"HOME", temp.at("home")},
                                         {"MIRVO_APP_HOME", temp.at("home") + "/app"},
                                         {"TMPDIR", temp.at("tmp")},
                                         {"MIRVO_WINDOW_X11_TEST", mark}});
  auto demo = support::process::spawn({MIRVO_WINDOW_DEMO, "--core", MIRVO_REAL_CORE, "tab.new", "pane.split:right"},
                                      options);
  ASSERT_TRUE(demo) << demo.error().detailed();

  // Split: the new pane on the right has the keyboard, so both accent columns lie right of the
  // middle of the window.
  std::vector<int> focus_line;
  const bool split = zoda_linux_test::within_seconds(30, [&] {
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
    moved = zoda_linux_test::within_seconds(10, [&] {
      focus_line = columns_of(screen, 1200, accent);
      return focus_line.size() == 2 && focus_line[1] <= gap_start;
    });
  }
  support::process::kill_and_reap(demo->pid);
  for (pid_t pid : mirvo_test::processes_with("MIRVO_WINDOW_X11_TEST=" + mark)) ::kill(pid, SIGKILL);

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

}  // namespace
