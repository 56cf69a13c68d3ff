// mirvo-app as a person starts it, on a private X server with a private core and a temporary
// home whose layout is of terminal blocks only (data/panes.json), driven through its control
// socket; it and everything it started are ended by a mark in their environment when the test is
// over.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "src/update/version.h"
#include "support/json.h"
#include "support/process.h"
#include "tests/app/mrc_real/private_core.h"
#include "tests/app/temp_dir.h"
#include "tests/zoda_linux/demo_process.h"
#include "tests/zoda_linux/demo_screen.h"

namespace window_x11_test {

inline std::string app_file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class AppOnX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    if (std::string failed = screen_.start("1400x900x24"); !failed.empty()) GTEST_SKIP() << failed;
    for (const char* folder : {"run", "state", "home", "tmp", "data", "config", "no-core"})
      ASSERT_EQ(::mkdir(temp_.at(folder).c_str(), 0700), 0) << folder;
    fs::create_directories(home() + "/layouts");
    fs::copy_file(std::string(MIRVO_X11_FIXTURES) + "/panes.json", home() + "/layouts/panes.json");
    // Shown at once, with no welcome screen (which needs the mod runtime).
    std::ofstream(home() + "/shared.json") << R"({"layout":"panes","frame.welcomed":"skipped"})";
    // Nor this version's release notes, which the first start of a version shows.
    std::ofstream(home() + "/update-notes.json")
        << R"({"last_run": ")" << mirvo_app::update::current_version() << R"(", "presented": []})";
  }
  std::string home() const { return temp_.at("home") + "/app"; }

  support::process::Options options(const std::string& core_dirs) const {
    namespace process = support::process;
    process::Options o = zoda_linux_test::demo_process_options(screen_.server.name(), process::Stdio::Pipe);
    o.err = process::Stdio::Pipe;
    o.env.insert(o.env.end(), {{"XDG_RUNTIME_DIR", temp_.at("run")},
                               {"XDG_STATE_HOME", temp_.at("state")},
                               {"XDG_DATA_HOME", temp_.at("data")},
                               {"XDG_CONFIG_HOME", temp_.at("config")},
                               {"HOME", temp_.at("home")},
                               {"MIRVO_APP_HOME", home()},
                               {"MIRVO_CORE_DIRS", core_dirs},
                               {"MIRVO_APP_ID", "mirvo-e2e"},
                               {"SHELL", "/bin/sh"},
                               {"TMPDIR", temp_.at("tmp")},
                               {started_.name(), started_.value()}});
    return o;
  }
  std::string real_core_dir() const { return std::filesystem::path(MIRVO_REAL_CORE).parent_path().string(); }

  void start(const std::string& core_dirs) {
    support::process::Options o = options(core_dirs);
    o.out = support::process::Stdio::Null;
    o.err = support::process::Stdio::Inherit;
    auto child = support::process::spawn({MIRVO_APP_EXE}, o);
    ASSERT_TRUE(child) << child.error().detailed();
    app_ = child->pid;
    started_.adopt(app_);
  }
  // Starts over the real core and waits until the control socket answers.
  void start_and_answer() {
    ASSERT_NO_FATAL_FAILURE(start(real_core_dir()));
    ASSERT_TRUE(zoda_linux_test::within_seconds(60, [&] { return app({"status"}).exit.success(); }))
        << "the control socket never answered";
  }
  // A command-line run of mirvo-app (or another program) beside the window.
  support::process::Output run(std::vector<std::string> argv) const {
    auto out = support::process::run(argv, options(real_core_dir()), size_t(1) << 20, 40'000);
    EXPECT_TRUE(out) << argv[0] << ": " << (out ? "" : out.error().detailed());
    return out ? *out : support::process::Output{};
  }
  support::process::Output app(std::vector<std::string> args) const {
    args.insert(args.begin(), MIRVO_APP_EXE);
    return run(std::move(args));
  }
  support::json::Value reply(std::vector<std::string> args) const {
    support::process::Output out = app(std::move(args));
    auto value = support::json::parse(out.out);
    EXPECT_TRUE(value) << out.out << out.err;
    return value ? *value : support::json::Value();
  }
  // The terminals the window's panes show, in order, as `ls` describes them.
  std::vector<support::json::Value> listed_terminals() const {
    std::vector<support::json::Value> out;
    const support::json::Value listed = reply({"ls"});
    if (const support::json::Value* spaces = listed.find("spaces"); spaces && spaces->is_array())
      for (const support::json::Value& space : *spaces->as_array())
        for (const support::json::Value& tab : *space.find("tabs")->as_array())
          for (const support::json::Value& terminal : *tab.find("terminals")->as_array()) out.push_back(terminal);
    return out;
  }
  // Their addresses.
  std::vector<std::string> shown_terminals() const {
    std::vector<std::string> out;
    for (const support::json::Value& terminal : listed_terminals()) out.push_back(*terminal.find("terminal")->as_string());
    return out;
  }
  // The X window titled "Mirvo" of the application id, once there is one within the time given.
  std::string window_of(const std::string& app_id, int seconds = 120) const {
    std::string id;
    zoda_linux_test::within_seconds(seconds, [&] {
      std::istringstream found(run({"xdotool", "search", "--class", app_id}).out);
      for (std::string line; std::getline(found, line);)
        if (run({"xdotool", "getwindowname", line}).out == "Mirvo\n") id = line;
      return !id.empty();
    });
    return id;
  }
  std::string geometry(const std::string& window) const {
    return run({"xdotool", "getwindowgeometry", window}).out;
  }
  std::optional<int> exit_within(int seconds) {
    auto ended = support::process::wait_for(app_, int64_t(seconds) * 1000);
    if (!ended || !*ended) return std::nullopt;
    app_ = -1;
    return (*ended)->status;
  }

  zoda_linux_test::DemoScreen screen_;
  mirvo_app::test_support::TempDir temp_{"mirvo-app-x11"};
  // The application and all it started, ended when the test is over, whatever its outcome.
  mirvo_test::MarkedProcesses started_{"MIRVO_APP_X11_TEST", temp_.path().string()};
  pid_t app_ = -1;
};

}  // namespace window_x11_test
