// mirvo-app as a person starts it, on a private X server with a private core and a temporary
// home: the window opens with its application id and title, the command line drives it through
// the control socket, its panes run live shells, a screenshot is written, and quitting ends the
// process and keeps the window's size for the next start. Without a core the setup window opens
// instead. The home uses a layout of terminal blocks only (data/panes.json).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/json.h"
#include "tests/app/window_x11/app_on_x11.h"

namespace {

namespace fs = std::filesystem;
namespace json = support::json;

// The width and height in a PNG file's header; zero when it is no PNG.
std::pair<uint32_t, uint32_t> start_png_size(const std::string& path) {
  const std::string bytes = window_x11_test::app_file_text(path);
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
  auto be32 = [&](size_t at) {
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
           uint32_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
  };
  return {be32(16), be32(20)};
}

using AppStartOnX11 = window_x11_test::AppOnX11;

// The colour most of a rectangle of the screen shows, as 0xRRGGBB; black (the bare root) when the
// rectangle cannot be read.
uint32_t most_common_colour(const std::vector<uint32_t>& pixels) {
  std::map<uint32_t, size_t> counts;
  for (uint32_t pixel : pixels) ++counts[pixel & 0xffffffu];
  uint32_t most = 0;
  size_t seen = 0;
  for (const auto& [colour, count] : counts)
    if (count > seen) std::tie(most, seen) = std::pair{colour, count};
  return most;
}

}  // namespace

TEST_F(AppStartOnX11, TheWindowOpensIsDrivenFromTheCommandLineAndKeepsItsPlace) {
  ASSERT_NO_FATAL_FAILURE(start_and_answer());
  const std::string window = window_of("mirvo-e2e");
  ASSERT_FALSE(window.empty()) << "no window with the application id as its WM_CLASS";
  EXPECT_NE(geometry(window).find("Geometry: 1280x820"), std::string::npos) << geometry(window);
  EXPECT_EQ(*reply({"status"}).find("layout"), json::Value("panes"));

  // Two live shells side by side.
  const json::Value made = reply({"do", "space.new"});
  ASSERT_TRUE(made.find("terminal")) << json::to_string(made);
  ASSERT_TRUE(reply({"do", "pane.split", "--direction", "right"}).find("terminal"));
  const json::Value listed = reply({"ls"});
  const json::Value& tab = (*listed.find("spaces")->as_array())[0].find("tabs")->as_array()->front();
  EXPECT_EQ(tab.find("terminals")->size(), 2u) << json::to_string(listed);
  const std::string marker = temp_.at("home") + "/marker";
  EXPECT_TRUE(run({MIRVO_REAL_CORE, "send", *made.find("terminal")->as_string(), "touch " + marker, "--enter"})
                  .exit.success());
  EXPECT_TRUE(zoda_linux_test::within_seconds(60, [&] { return fs::exists(marker); })) << "the shell is not live";

  // The screen shows the window over the server's black root, and a shot is its frame.
  EXPECT_TRUE(zoda_linux_test::within_seconds(60, [&] { return screen_.pixel(700, 450).value_or(0) != 0; }));
  const std::string shot = temp_.at("tmp") + "/shot.png";
  EXPECT_EQ(app({"shot", shot}).out, shot + "\n");
  EXPECT_EQ(start_png_size(shot), std::make_pair(1280u, 820u));

  // Resized, then quit from the command line: the process ends and the size is kept. Xvfb's
  // display has no EDID, so the place is stored without a display and reopens centred.
  run({"xdotool", "windowsize", window, "1000", "700"});
  EXPECT_TRUE(zoda_linux_test::within_seconds(60, [&] { return geometry(window).find("1000x700") != std::string::npos; }));
  EXPECT_TRUE(app({"do", "app.quit"}).exit.success());
  EXPECT_EQ(exit_within(15), 0);
  auto place = json::parse(window_x11_test::app_file_text(home() + "/window.json"));
  ASSERT_TRUE(place) << "window.json: " << window_x11_test::app_file_text(home() + "/window.json");
  EXPECT_EQ(*place->find("state"), json::Value("windowed"));
  EXPECT_EQ((*place->find("bounds")->as_array())[2], json::Value::from_f32(1000));
  EXPECT_EQ((*place->find("bounds")->as_array())[3], json::Value::from_f32(700));
  EXPECT_EQ(place->find("display"), nullptr);
  EXPECT_NE(window_x11_test::app_file_text(home() + "/shared.json").find(R"("layout":"panes")"), std::string::npos);

  start(real_core_dir());
  const std::string again = window_of("mirvo-e2e");
  ASSERT_FALSE(again.empty());
  EXPECT_TRUE(zoda_linux_test::within_seconds(60, [&] { return geometry(again).find("1000x700") != std::string::npos; }))
      << geometry(again);
  EXPECT_NE(geometry(again).find("Position: 200,100"), std::string::npos) << "centred on the 1400x900 screen";
  EXPECT_TRUE(app({"do", "app.quit"}).exit.success());
  EXPECT_EQ(exit_within(15), 0);
}

// Five starts at once in a fresh home: one window serves the home folder and the other four hand
// over to it and end with 0, as a single later start does.
TEST_F(AppStartOnX11, FiveStartsAtOnceLeaveOneWindowAndFourHandOver) {
  support::process::Options o = options(real_core_dir());
  o.out = support::process::Stdio::Null;
  o.err = support::process::Stdio::Inherit;
  std::vector<pid_t> starts;
  for (int i = 0; i < 5; ++i) {
    auto child = support::process::spawn({MIRVO_APP_EXE}, o);
    ASSERT_TRUE(child) << child.error().detailed();
    starts.push_back(child->pid);
    started_.adopt(child->pid);
  }
  ASSERT_TRUE(zoda_linux_test::within_seconds(60, [&] { return app({"status"}).exit.success(); }))
      << "the control socket never answered";
  // Those that hand over end once the window serves; the one that serves keeps running.
  std::set<pid_t> running(starts.begin(), starts.end());
  std::vector<int> ended;
  zoda_linux_test::within_seconds(60, [&] {
    for (pid_t pid : std::set<pid_t>(running))
      if (auto exit = support::process::wait_for(pid, 0); exit && *exit) {
        ended.push_back((*exit)->status);
        running.erase(pid);
      }
    return running.size() <= 1;
  });
  ASSERT_EQ(running.size(), 1u) << "one window serves the home folder";
  EXPECT_EQ(ended, std::vector<int>(4, 0)) << "four starts handed over";
  app_ = *running.begin();
  ASSERT_FALSE(window_of("mirvo-e2e").empty());
  std::istringstream found(run({"xdotool", "search", "--class", "mirvo-e2e"}).out);
  size_t windows = 0;
  for (std::string line; std::getline(found, line);) windows += run({"xdotool", "getwindowname", line}).out == "Mirvo\n";
  EXPECT_EQ(windows, 1u);
  EXPECT_TRUE(app({"do", "app.quit"}).exit.success());
  EXPECT_EQ(exit_within(15), 0);
}

// State files past their limits never hold up the start: a window.json and a shared.json of
// 3.9 MiB are moved aside as "<name>.bad", kept as they were, and the window opens with the
// default size, answering at once.
TEST_F(AppStartOnX11, StateFilesPastTheirLimitsAreSetAsideAndTheWindowOpensWithDefaults) {
  std::string big = "{";
  for (size_t i = 0; big.size() < (size_t(39) << 17); ++i) big += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":1";
  big += "}";
  for (const char* name : {"/window.json", "/shared.json"}) std::ofstream(home() + name) << big;
  ASSERT_NO_FATAL_FAILURE(start_and_answer());
  const std::string window = window_of("mirvo-e2e");
  ASSERT_FALSE(window.empty());
  EXPECT_NE(geometry(window).find("Geometry: 1280x820"), std::string::npos) << geometry(window);
  for (const char* name : {"/window.json.bad", "/shared.json.bad"})
    EXPECT_TRUE(window_x11_test::app_file_text(home() + name) == big) << name << " is not the file as it was";
  EXPECT_TRUE(app({"status"}).exit.success());
  EXPECT_TRUE(app({"do", "app.quit"}).exit.success());
  EXPECT_EQ(exit_within(15), 0);
  EXPECT_TRUE(json::parse(window_x11_test::app_file_text(home() + "/window.json"))) << "a fresh window.json";
}

// The main window does not wait for its core: with the core held back at its start, the window is
// on the screen in the background it keeps once the core has joined, and a command given meanwhile
// is answered once the core is there.
TEST_F(AppStartOnX11, TheWindowIsDrawnInItsBackgroundBeforeTheCoreAnswers) {
  const std::string held = temp_.at("held-core");
  const std::string go = temp_.at("tmp") + "/go";
  ASSERT_EQ(::mkdir(held.c_str(), 0700), 0);
  {
    std::ofstream script(held + "/mirvo-core");
    script << "#!/bin/sh\nif [ \"$1\" = connect ]; then while [ ! -e '" << go << "' ]; do sleep 0.01; done; fi\n"
           << "exec '" << MIRVO_REAL_CORE << "' \"$@\"\n";
  }
  ASSERT_EQ(::chmod((held + "/mirvo-core").c_str(), 0755), 0);
  start(held);
  const std::string window = window_of("mirvo-e2e");
  ASSERT_FALSE(window.empty()) << "no main window while the core is held back";
  // The window is 1280 x 820, centred on the 1400 x 900 screen.
  auto background = [&] { return most_common_colour(screen_.pixels(60, 40, 1280, 820)); };
  uint32_t early = 0;
  ASSERT_TRUE(zoda_linux_test::within_seconds(60, [&] { return (early = background()) != 0; }))
      << "the window never showed on the screen";

  std::ofstream(go).close();
  EXPECT_EQ(*reply({"status"}).find("layout"), json::Value("panes"));
  EXPECT_TRUE(zoda_linux_test::within_seconds(60, [&] { return background() == early; }))
      << std::hex << "the early background " << early << " is not the joined window's " << background();
  EXPECT_TRUE(app({"do", "app.quit"}).exit.success());
  EXPECT_EQ(exit_within(15), 0);
}

// A quit asked while the core is still on its way ends the window at once, with nothing drawn
// for the core that answers late; the next start finds the place the window was left at.
TEST_F(AppStartOnX11, AQuitBeforeTheCoreAnswersEndsTheWindow) {
  const std::string held = temp_.at("held-core");
  const std::string go = temp_.at("tmp") + "/go";
  ASSERT_EQ(::mkdir(held.c_str(), 0700), 0);
  {
    std::ofstream script(held + "/mirvo-core");
    script << "#!/bin/sh\nif [ \"$1\" = connect ]; then while [ ! -e '" << go << "' ]; do sleep 0.01; done; fi\n"
           << "exec '" << MIRVO_REAL_CORE << "' \"$@\"\n";
  }
  ASSERT_EQ(::chmod((held + "/mirvo-core").c_str(), 0755), 0);
  start(held);
  ASSERT_FALSE(window_of("mirvo-e2e").empty()) << "no main window while the core is held back";
  EXPECT_TRUE(app({"do", "app.quit"}).exit.success());
  EXPECT_EQ(exit_within(15), 0);
  EXPECT_TRUE(json::parse(window_x11_test::app_file_text(home() + "/window.json"))) << "the place is kept";
}

TEST_F(AppStartOnX11, WithoutACoreTheSetupWindowOpensWithTheSocketServed) {
  start(temp_.at("no-core"));
  // The setup window is always "mirvo-app", whatever MIRVO_APP_ID says.
  const std::string window = window_of("mirvo-app");
  ASSERT_FALSE(window.empty()) << "no setup window";
  EXPECT_NE(geometry(window).find("Geometry: 620x460"), std::string::npos) << geometry(window);
  EXPECT_TRUE(window_of("mirvo-e2e", 1).empty()) << "no main window";
  const std::string socket_folder = temp_.at("run");
  bool served = false;
  for (const auto& entry : fs::recursive_directory_iterator(socket_folder))
    served |= entry.path().filename() == "mirvo-app.sock";
  EXPECT_TRUE(served) << "the control socket is served before the setup window opens";
}

// Without a click: at a start with no space the window's own chords work, and a space made by one
// (or from the command line) takes the keys typed next.
TEST_F(AppStartOnX11, KeysWorkFromTheStartAndReachEachNewSpaceWithoutAClick) {
  ASSERT_NO_FATAL_FAILURE(start_and_answer());
  const std::string window = window_of("mirvo-e2e");
  ASSERT_FALSE(window.empty());
  // With no window manager the window takes the X input focus itself once it is mapped.
  ASSERT_TRUE(zoda_linux_test::within_seconds(60, [&] { return run({"xdotool", "getwindowfocus"}).out == window + "\n"; }))
      << "the window never took the input focus";
  auto spaces = [&] {
    const json::Value listed = reply({"ls"});
    const json::Value* all = listed.find("spaces");
    return all && all->as_array() ? all->as_array()->size() : size_t(0);
  };
  auto typed_reaches_a_shell = [&](const std::string& name) {
    const std::string marker = temp_.at("home") + "/" + name;
    run({"xdotool", "type", "--delay", "20", "touch " + marker});
    run({"xdotool", "key", "Return"});
    return zoda_linux_test::within_seconds(60, [&] { return fs::exists(marker); });
  };
  ASSERT_EQ(spaces(), 0u);
  run({"xdotool", "key", "ctrl+shift+n"});
  ASSERT_TRUE(zoda_linux_test::within_seconds(60, [&] { return spaces() == 1; })) << "ctrl-shift-n made no space";
  EXPECT_TRUE(typed_reaches_a_shell("typed-1")) << "the keys typed did not reach the new space's shell";

  ASSERT_TRUE(reply({"do", "space.new"}).find("terminal"));
  EXPECT_TRUE(typed_reaches_a_shell("typed-2")) << "the keys typed did not reach the space made from the command line";
  EXPECT_TRUE(app({"do", "app.quit"}).exit.success());
  EXPECT_EQ(exit_within(15), 0);
}
