// mirvo-app over a core that fails: a storm of splits past the core's descriptors is answered
// with errors while the window keeps answering and no terminal runs without a pane; a killed
// core leaves every pane in place with its last screen and a notice, and the panes get new
// terminals from the next core when asked.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/json.h"
#include "tests/app/window_x11/app_on_x11.h"

namespace {

namespace fs = std::filesystem;
namespace json = support::json;
namespace process = support::process;

class CoreLossOnX11 : public window_x11_test::AppOnX11 {
 protected:
  // The core server this test's window started (it carries the test's mark).
  pid_t core_server() const {
    for (pid_t pid : mirvo_test::processes_with(started_.entry()))
      if (window_x11_test::app_file_text("/proc/" + std::to_string(pid) + "/cmdline").find("server") != std::string::npos)
        return pid;
    return -1;
  }
  // The terminals the running core lists.
  std::set<std::string> in_core() const {
    std::set<std::string> out;
    auto listed = json::parse(run({MIRVO_REAL_CORE, "ls", "--json"}).out);
    if (!listed) return out;
    const json::Value* terminals = listed->is_array() ? &*listed : listed->find("terminals");
    if (terminals && terminals->is_array())
      for (const json::Value& terminal : *terminals->as_array())
        if (const json::Value* address = terminal.find("address"); address && address->is_string())
          out.insert(*address->as_string());
    return out;
  }
  bool toast_open() const {
    const json::Value status = reply({"status"});
    const json::Value* overlays = status.find("overlays");
    if (!overlays || !overlays->is_array()) return false;
    for (const json::Value& overlay : *overlays->as_array())
      if (const json::Value* mod = overlay.find("mod"); mod && *mod == json::Value("toast")) return true;
    return false;
  }
  // Dark pixels of the window's frame on the screen: text drawn in its panes.
  size_t dark_pixels(const std::string& window) const {
    const std::string where = geometry(window);
    int x = 0, y = 0, width = 0, height = 0;
    if (std::sscanf(where.c_str() + where.find("Position: "), "Position: %d,%d", &x, &y) != 2 ||
        std::sscanf(where.c_str() + where.find("Geometry: "), "Geometry: %dx%d", &width, &height) != 2)
      return 0;
    size_t dark = 0;
    for (uint32_t pixel : screen_.pixels(x, y, width, height))
      dark += ((pixel >> 16 & 0xff) + (pixel >> 8 & 0xff) + (pixel & 0xff)) < 240;
    return dark;
  }
  // `count` runs of the command line at once, each answered: the answers' texts.
  std::vector<std::string> at_once(const std::vector<std::string>& args, size_t count) const {
    process::Options o = options(real_core_dir());
    std::vector<process::Child> children;
    for (size_t i = 0; i < count; ++i) {
      std::vector<std::string> argv = args;
      argv.insert(argv.begin(), MIRVO_APP_EXE);
      auto child = process::spawn(argv, o);
      EXPECT_TRUE(child) << (child ? "" : child.error().detailed());
      if (child) children.push_back(*child);
    }
    std::vector<std::string> answers;
    for (process::Child& child : children) {
      std::string text;
      char buffer[4096];
      for (ssize_t n; (n = ::read(child.out, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
      process::close_pipes(child);
      process::wait(child.pid);
      answers.push_back(std::move(text));
    }
    return answers;
  }
};

}  // namespace

TEST_F(CoreLossOnX11, ASplitStormPastTheCoresDescriptorsIsAnsweredWithErrorsAndLeavesNoTerminalUnseen) {
  ASSERT_NO_FATAL_FAILURE(start_and_answer());
  ASSERT_TRUE(reply({"do", "space.new"}).find("terminal"));
  const pid_t core = core_server();
  ASSERT_GT(core, 0);
  // The core may open only a few more descriptors: a handful of terminals, then refusals.
  size_t open = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/" + std::to_string(core) + "/fd")) ++open;
  struct rlimit limit{};
  ASSERT_EQ(::prlimit(core, RLIMIT_NOFILE, nullptr, &limit), 0);
  limit.rlim_cur = open + 12;
  ASSERT_EQ(::prlimit(core, RLIMIT_NOFILE, &limit, nullptr), 0);

  std::vector<std::string> made;
  size_t refused_by_core = 0;
  for (int wave = 0; wave < 2; ++wave)
    for (const std::string& text : at_once({"do", "pane.split", "--direction", wave % 2 ? "down" : "right"}, 32)) {
      auto answer = json::parse(text);
      ASSERT_TRUE(answer && answer->is_object()) << "every request is answered: " << text;
      if (const json::Value* terminal = answer->find("terminal")) made.push_back(*terminal->as_string());
      else ASSERT_TRUE(answer->find("error")) << text;
      if (text.find("cannot start a terminal") != std::string::npos) ++refused_by_core;
    }
  EXPECT_GT(refused_by_core, 0u) << "the storm reached the core's limit";
  // The storm's notice may have timed out while a loaded machine served it; the notice opens
  // before a refusal is answered, so it is asked about right after one.
  bool refused_again = false;
  std::string last;
  for (int i = 0; i < 8 && !refused_again; ++i) {
    const std::string text = at_once({"do", "pane.split", "--direction", "right"}, 1).front();
    last = text;
    if (auto answer = json::parse(text); answer && answer->is_object())
      if (const json::Value* terminal = answer->find("terminal")) made.push_back(*terminal->as_string());
    refused_again = text.find("cannot start a terminal") != std::string::npos;
  }
  ASSERT_TRUE(refused_again) << "the core still refuses terminals: " << last;
  EXPECT_TRUE(toast_open()) << "the person is told that terminals could not start; the window answers";
  const std::vector<std::string> panes = shown_terminals();
  for (const std::string& terminal : made)
    EXPECT_NE(std::ranges::find(panes, terminal), panes.end()) << terminal << " was answered but has no pane";
  const std::set<std::string> running = in_core();
  EXPECT_EQ(running, std::set<std::string>(panes.begin(), panes.end())) << "no terminal runs without a pane";
}

TEST_F(CoreLossOnX11, AKilledCoreLeavesEveryPaneInPlaceWithItsLastScreenThenTheyStartAgain) {
  ASSERT_NO_FATAL_FAILURE(start_and_answer());
  const std::string window = window_of("mirvo-e2e");
  ASSERT_FALSE(window.empty());
  const json::Value made = reply({"do", "space.new"});
  ASSERT_TRUE(made.find("terminal")) << json::to_string(made);
  ASSERT_TRUE(reply({"do", "pane.split", "--direction", "right"}).find("terminal"));
  const std::string first = *made.find("terminal")->as_string();
  ASSERT_TRUE(run({MIRVO_REAL_CORE, "send", first, "for i in 1 2 3 4 5 6 7 8 9 10 11 12; do echo MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM; done",
                   "--enter"})
                  .exit.success());
  size_t drawn = 0;
  ASSERT_TRUE(zoda_linux_test::within_seconds(60, [&] {
    drawn = dark_pixels(window);
    return drawn > 4000;
  })) << "the output is not on the screen: " << drawn;
  const std::vector<std::string> before = shown_terminals();
  ASSERT_EQ(before.size(), 2u);

  const pid_t core = core_server();
  ASSERT_GT(core, 0);
  ASSERT_EQ(::kill(core, SIGKILL), 0);

  // A new core comes up; the window says its terminals ended and keeps their panes.
  EXPECT_TRUE(zoda_linux_test::within_seconds(60, [&] { return toast_open(); })) << "no notice";
  // The notice can come with the first ended terminal, before the window has marked the other.
  std::vector<std::string> marked;
  EXPECT_TRUE(zoda_linux_test::within_seconds(60, [&] {
    marked = shown_terminals();
    return marked == before;
  })) << "every pane stays in its place: " << marked.size() << " of " << before.size() << " shown";
  EXPECT_GT(dark_pixels(window), drawn / 2) << "the last screen stays";
  EXPECT_TRUE(in_core().empty());

  const json::Value restarted = reply({"do", "pane.restart"});
  ASSERT_EQ(restarted.find("panes") ? restarted.find("panes")->size() : 0u, 2u) << json::to_string(restarted);
  std::vector<std::string> after;
  EXPECT_TRUE(zoda_linux_test::within_seconds(60, [&] {
    after = shown_terminals();
    return after.size() == 2 && after[0] != before[0] && after[1] != before[1];
  }));
  EXPECT_EQ(in_core(), std::set<std::string>(after.begin(), after.end())) << "the panes show terminals of the new core";
}

// The marked panes are saved: after the window quits and starts again over the new core, they
// are still in their places, with the notice and the offer of new terminals.
TEST_F(CoreLossOnX11, PanesOfAKilledCoreStayMarkedAcrossAWindowRestart) {
  ASSERT_NO_FATAL_FAILURE(start_and_answer());
  ASSERT_TRUE(reply({"do", "space.new"}).find("terminal"));
  ASSERT_TRUE(reply({"do", "pane.split", "--direction", "right"}).find("terminal"));
  // The listing follows the model's publish, which can be a step behind the split's reply.
  std::vector<std::string> before;
  ASSERT_TRUE(zoda_linux_test::within_seconds(60, [&] { return (before = shown_terminals()).size() == 2; }))
      << json::to_string(reply({"ls"}));
  const pid_t core = core_server();
  ASSERT_GT(core, 0);
  ASSERT_EQ(::kill(core, SIGKILL), 0);
  ASSERT_TRUE(zoda_linux_test::within_seconds(60, [&] { return toast_open(); })) << "no notice";
  // The notice can come with the first ended terminal, before the window has marked the other.
  std::vector<std::string> marked;
  ASSERT_TRUE(zoda_linux_test::within_seconds(60, [&] {
    marked = shown_terminals();
    return marked == before;
  })) << marked.size() << " of the " << before.size() << " panes are shown";

  EXPECT_TRUE(app({"do", "app.quit"}).exit.success());
  ASSERT_TRUE(exit_within(60).has_value()) << "the window did not quit";
  ASSERT_NO_FATAL_FAILURE(start_and_answer());
  EXPECT_TRUE(zoda_linux_test::within_seconds(60, [&] { return toast_open(); })) << "no notice after the restart";
  EXPECT_EQ(shown_terminals(), before) << "the panes of the stopped core are not dropped";

  const json::Value restarted = reply({"do", "pane.restart"});
  EXPECT_EQ(restarted.find("panes") ? restarted.find("panes")->size() : 0u, 2u) << json::to_string(restarted);
}

namespace {

// An agent working and one waiting for the person when the core is killed: once their panes say
// they ended, neither is listed as working or needing the person any more.
TEST_F(CoreLossOnX11, AfterAKilledCoreNoAgentShowsALiveState) {
  ASSERT_NO_FATAL_FAILURE(start_and_answer());
  ASSERT_TRUE(reply({"do", "space.new"}).find("terminal"));
  for (const char* state : {"working", "blocked"}) {
    json::Value argv = json::Value::array();
    for (const std::string& word : {std::string("sh"), std::string("-c"),
                                   std::string("printf '\\033]7501;state=") + state + ":app=claude\\007'; sleep 600"})
      argv.push_back(word);
    json::Value args = json::Value::object();
    args.set("argv", std::move(argv));
    ASSERT_TRUE(reply({"do", "tab.new", json::to_string(args)}).find("terminal"));
  }
  // The statuses of the shown terminals, as `ls` gives them.
  const auto statuses = [&] {
    std::multiset<std::string> out;
    for (const json::Value& terminal : listed_terminals())
      if (const json::Value* status = terminal.find("status"); status && status->is_string()) out.insert(*status->as_string());
    return out;
  };
  ASSERT_TRUE(zoda_linux_test::within_seconds(60, [&] {
    const std::multiset<std::string> now = statuses();
    return now.contains("working") && now.contains("blocked");
  })) << "the agents never reported";

  const pid_t core = core_server();
  ASSERT_GT(core, 0);
  ASSERT_EQ(::kill(core, SIGKILL), 0);
  ASSERT_TRUE(zoda_linux_test::within_seconds(60, [&] { return toast_open(); })) << "no notice";
  std::multiset<std::string> after;
  EXPECT_TRUE(zoda_linux_test::within_seconds(60, [&] {
    after = statuses();
    return after.empty();
  })) << "still shown: " << (after.empty() ? std::string() : *after.begin());
}

}  // namespace
