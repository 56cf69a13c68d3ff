// mirvo-app as a person starts it, on a private X server with a private core and a temporary
// home: the window opens with its application id and title, the command line drives it through
// the control socket, its panes run live shells, a screenshot is written, and quitting ends the
// process and keeps the window's size for the next start. Without a core the setup window opens
// instead. The home uses a layout of terminal blocks only (data/panes.json).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/json.h"
#include "support/process.h"
#include "tests/app/mrc_real/private_core.h"
#include "tests/app/temp_dir.h"
#include "tests/zoda_linux/demo_process.h"
#include "tests/zoda_linux/demo_screen.h"

namespace {

namespace fs = std::filesystem;
namespace json = support::json;
namespace process = support::process;

std::string start_read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The width and height in a PNG file's header; zero when it is no PNG.
std::pair<uint32_t, uint32_t> start_png_size(const std::string& path) {
  const std::string bytes = start_read(path);
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
  auto be32 = [&](size_t at) {
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
           uint32_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
  };
  return {be32(16), be32(20)};
}

class AppStartOnX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string failed = screen_.start("1400x900x24"); !failed.empty()) GTEST_SKIP() << failed;
    for (const char* folder : {"run", "state", "home", "tmp", "data", "config", "no-core"})
      ASSERT_EQ(::mkdir(temp_.at(folder).c_str(), 0700), 0) << folder;
    fs::create_directories(home() + "/layouts");
    fs::copy_file(std::string(MIRVO_X11_FIXTURES) + "/panes.json", home() + "/layouts/panes.json");
    // Shown at once, with no welcome screen (which needs the mod runtime).
    std::ofstream(home() + "/shared.json") << R"({"layout":"panes","frame.welcomed":"skipped"})";
  }
  void TearDown() override {
    if (app_ > 0) process::kill_and_reap(app_);
    for (pid_t pid : mirvo_test::processes_with(mark())) ::kill(pid, SIGKILL);
  }

  std::string home() const { return temp_.at("home") + "/app"; }
  std::string mark() const { return "MIRVO_APP_X11_TEST=" + temp_.path().string(); }

  process::Options options(const std::string& core_dirs) const {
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
                               {"MIRVO_APP_X11_TEST", temp_.path().string()}});
    return o;
  }
  std::string real_core_dir() const { return fs::path(MIRVO_REAL_CORE).parent_path().string(); }

  void start(const std::string& core_dirs) {
    process::Options o = options(core_dirs);
    o.out = process::Stdio::Null;
    o.err = process::Stdio::Inherit;
    auto child = process::spawn({MIRVO_APP_EXE}, o);
    ASSERT_TRUE(child) << child.error().detailed();
    app_ = child->pid;
  }
  // A command-line run of mirvo-app (or another program) beside the window.
  process::Output run(std::vector<std::string> argv) const {
    auto out = process::run(argv, options(real_core_dir()), size_t(1) << 20, 40'000);
    EXPECT_TRUE(out) << argv[0] << ": " << (out ? "" : out.error().detailed());
    return out ? *out : process::Output{};
  }
  process::Output app(std::vector<std::string> args) const {
    args.insert(args.begin(), MIRVO_APP_EXE);
    return run(std::move(args));
  }
  json::Value reply(std::vector<std::string> args) const {
    process::Output out = app(std::move(args));
    auto value = json::parse(out.out);
    EXPECT_TRUE(value) << out.out << out.err;
    return value ? *value : json::Value();
  }
  // The X window titled "Mirvo" of the application id, once there is one within the time given.
  std::string window_of(const std::string& app_id, int seconds = 20) const {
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
    auto ended = process::wait_for(app_, int64_t(seconds) * 1000);
    if (!ended || !*ended) return std::nullopt;
    app_ = -1;
    return (*ended)->status;
  }

  zoda_linux_test::DemoScreen screen_;
  mirvo_app::test_support::TempDir temp_{"mirvo-app-x11"};
  pid_t app_ = -1;
};

}  // namespace

TEST_F(AppStartOnX11, TheWindowOpensIsDrivenFromTheCommandLineAndKeepsItsPlace) {
  start(real_core_dir());
  ASSERT_TRUE(zoda_linux_test::within_seconds(30, [&] { return app({"status"}).exit.success(); }))
      << "the control socket never answered";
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
  EXPECT_TRUE(zoda_linux_test::within_seconds(10, [&] { return fs::exists(marker); })) << "the shell is not live";

  // The screen shows the window over the server's black root, and a shot is its frame.
  EXPECT_TRUE(zoda_linux_test::within_seconds(10, [&] { return screen_.pixel(700, 450).value_or(0) != 0; }));
  const std::string shot = temp_.at("tmp") + "/shot.png";
  EXPECT_EQ(app({"shot", shot}).out, shot + "\n");
  EXPECT_EQ(start_png_size(shot), std::make_pair(1280u, 820u));

  // Resized, then quit from the command line: the process ends and the size is kept. Xvfb's
  // display has no EDID, so the place is stored without a display and reopens centred.
  run({"xdotool", "windowsize", window, "1000", "700"});
  EXPECT_TRUE(zoda_linux_test::within_seconds(10, [&] { return geometry(window).find("1000x700") != std::string::npos; }));
  EXPECT_TRUE(app({"do", "app.quit"}).exit.success());
  EXPECT_EQ(exit_within(15), 0);
  auto place = json::parse(start_read(home() + "/window.json"));
  ASSERT_TRUE(place) << "window.json: " << start_read(home() + "/window.json");
  EXPECT_EQ(*place->find("state"), json::Value("windowed"));
  EXPECT_EQ((*place->find("bounds")->as_array())[2], json::Value::from_f32(1000));
  EXPECT_EQ((*place->find("bounds")->as_array())[3], json::Value::from_f32(700));
  EXPECT_EQ(place->find("display"), nullptr);
  EXPECT_NE(start_read(home() + "/shared.json").find(R"("layout":"panes")"), std::string::npos);

  start(real_core_dir());
  const std::string again = window_of("mirvo-e2e");
  ASSERT_FALSE(again.empty());
  EXPECT_TRUE(zoda_linux_test::within_seconds(10, [&] { return geometry(again).find("1000x700") != std::string::npos; }))
      << geometry(again);
  EXPECT_NE(geometry(again).find("Position: 200,100"), std::string::npos) << "centred on the 1400x900 screen";
  EXPECT_TRUE(app({"do", "app.quit"}).exit.success());
  EXPECT_EQ(exit_within(15), 0);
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
