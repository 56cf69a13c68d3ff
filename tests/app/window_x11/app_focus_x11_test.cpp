// mirvo-app with its main layout, as a person uses it: a press on what takes no keyboard (the
// tab that is already active, the bar around it) leaves the keys with the focused pane, which
// `cat -A` in it shows by writing every line typed.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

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

}  // namespace
