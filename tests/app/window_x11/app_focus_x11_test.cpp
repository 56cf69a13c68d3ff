// mirvo-app with its main layout, as a person uses it: a press on what takes no keyboard (the
// tab that is already active, the bar around it) leaves the keys with the focused pane, which
// `cat -A` in it shows by writing every line typed; Tab and Shift-Tab go round a dialog's buttons,
// the focused one drawn with a ring.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/json.h"
#include "tests/app/window_x11/app_on_x11.h"

namespace {

namespace json = support::json;

class FocusOnX11 : public window_x11_test::AppOnX11 {
 protected:
  void SetUp() override {
    AppOnX11::SetUp();
    if (IsSkipped()) return;
    // The shipped main layout, with its tab bar and sidebar mods.
    std::ofstream(home() + "/shared.json") << R"({"layout":"main","frame.welcomed":"skipped"})";
  }
  std::string typed() const { return temp_.at("tmp") + "/typed"; }
  bool file_has(const std::string& text) const {
    return window_x11_test::app_file_text(typed()).find(text) != std::string::npos;
  }
  std::string keyboard() const {
    const json::Value status = reply({"status"});
    const json::Value* holder = status.find("keyboard");
    return holder && holder->is_string() ? *holder->as_string() : std::string();
  }
  // The window's pixels on the screen, row by row (0xRRGGBB), and its width.
  std::vector<uint32_t> pixels_of(const std::string& window, int& width) const {
    const std::string where = geometry(window);
    int x = 0, y = 0, height = 0;
    width = 0;
    if (std::sscanf(where.c_str() + where.find("Position: "), "Position: %d,%d", &x, &y) != 2 ||
        std::sscanf(where.c_str() + where.find("Geometry: "), "Geometry: %dx%d", &width, &height) != 2)
      return {};
    return screen_.pixels(x, y, width, height);
  }
  void type_line(const std::string& window, const std::string& text) {
    EXPECT_TRUE(run({"xdotool", "type", "--window", window, "--delay", "20", text}).exit.success());
    EXPECT_TRUE(run({"xdotool", "key", "--window", window, "Return"}).exit.success());
  }
};

TEST_F(FocusOnX11, APressOnTheActiveTabOrTheEmptyBarLeavesTheKeysWithThePane) {
  ASSERT_NO_FATAL_FAILURE(start_and_answer());
  const std::string window = window_of("mirvo-e2e");
  ASSERT_FALSE(window.empty());
  json::Value args = json::Value::object();
  json::Value argv = json::Value::array();
  for (const std::string& word : {std::string("sh"), std::string("-c"), "exec cat -A > '" + typed() + "'"})
    argv.push_back(word);
  args.set("argv", std::move(argv));
  const json::Value made = reply({"do", "space.new", json::to_string(args)});
  ASSERT_TRUE(made.find("terminal")) << json::to_string(made);
  ASSERT_TRUE(zoda_linux_test::within_seconds(60, [&] { return keyboard() == "pane"; })) << keyboard();
  type_line(window, "one");
  ASSERT_TRUE(zoda_linux_test::within_seconds(60, [&] { return file_has("one$\n"); }))
      << window_x11_test::app_file_text(typed());

  // The active tab, then the empty stretch of the tab bar between "+" and the panel buttons:
  // the main layout's sidebar is 268 px wide and its tab bar 42 px high.
  const std::vector<std::pair<std::string, std::string>> presses = {{"300", "21"}, {"700", "21"}};
  for (const auto& [x, y] : presses) {
    EXPECT_TRUE(run({"xdotool", "mousemove", "--window", window, x, y, "click", "1"}).exit.success());
    const std::string line = "after " + x;
    type_line(window, line);
    EXPECT_TRUE(zoda_linux_test::within_seconds(60, [&] { return file_has(line + "$\n"); }))
        << "the keys typed after a press at " << x << "," << y << " were lost: "
        << window_x11_test::app_file_text(typed());
    EXPECT_EQ(keyboard(), "pane");
  }
}

// The light look's accent, the "Confirm" button's colour; its border is the accent too until the
// button holds the keyboard, when the ring takes the border's place.
constexpr uint32_t light_accent = 0x1f62d0;

TEST_F(FocusOnX11, TabAndShiftTabGoRoundAConfirmDialogsButtonsWithTheRingDrawn) {
  ASSERT_NO_FATAL_FAILURE(start_and_answer());
  const std::string window = window_of("mirvo-e2e");
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(reply({"do", "mod.open", "--name", "confirm"}).find("ok"));
  // The row through the middle of "Confirm": where its accent starts, and the pixel left of it.
  struct Row {
    int accent_left = -1;
    uint32_t before = 0;
    std::vector<uint32_t> line;
  };
  const auto look = [&] {
    int width = 0;
    const std::vector<uint32_t> all = pixels_of(window, width);
    Row row;
    int top = -1, bottom = -1;
    for (size_t i = 0; i < all.size(); ++i)
      if (all[i] == light_accent) {
        const int y = int(i) / width;
        if (top < 0) top = y;
        bottom = y;
      }
    if (top < 0) return row;
    const int middle = (top + bottom) / 2;
    row.line.assign(all.begin() + middle * width, all.begin() + (middle + 1) * width);
    for (int x = width - 1; x >= 0; --x)
      if (row.line[x] == light_accent) row.accent_left = x;
    if (row.accent_left > 0) row.before = row.line[row.accent_left - 1];
    return row;
  };
  Row focused;
  // The dialog takes the keyboard on "Confirm" once it is drawn.
  ASSERT_TRUE(zoda_linux_test::within_seconds(60, [&] {
    focused = look();
    return focused.accent_left > 0 && focused.before != 0xffffffu && keyboard() == "mod";
  })) << "no dialog with its Confirm button ringed";
  const uint32_t ring = focused.before;
  const auto ring_left_of_confirm = [&](const Row& row) {
    for (int x = 0; x + 2 < row.accent_left; ++x)
      if (row.line[x] == ring) return true;
    return false;
  };
  EXPECT_FALSE(ring_left_of_confirm(focused));

  // Tab: the ring moves to "Cancel" and "Confirm" gets its accent border back.
  EXPECT_TRUE(run({"xdotool", "key", "--window", window, "Tab"}).exit.success());
  Row row;
  EXPECT_TRUE(zoda_linux_test::within_seconds(60, [&] {
    row = look();
    return row.accent_left == focused.accent_left - 2 && ring_left_of_confirm(row);
  })) << "Tab left the ring where it was";
  // Tab again: round to "Confirm", never out of the dialog; Shift-Tab back to "Cancel".
  EXPECT_TRUE(run({"xdotool", "key", "--window", window, "Tab"}).exit.success());
  EXPECT_TRUE(zoda_linux_test::within_seconds(60, [&] {
    row = look();
    return row.accent_left == focused.accent_left && !ring_left_of_confirm(row);
  })) << "the second Tab did not come back to Confirm";
  EXPECT_TRUE(run({"xdotool", "key", "--window", window, "shift+Tab"}).exit.success());
  EXPECT_TRUE(zoda_linux_test::within_seconds(60, [&] {
    row = look();
    return row.accent_left == focused.accent_left - 2 && ring_left_of_confirm(row);
  })) << "Shift-Tab did not go back to Cancel";
  // Enter on "Cancel" closes the dialog and runs nothing.
  EXPECT_TRUE(run({"xdotool", "key", "--window", window, "Return"}).exit.success());
  EXPECT_TRUE(zoda_linux_test::within_seconds(60, [&] { return look().accent_left < 0; }));
}

}  // namespace
