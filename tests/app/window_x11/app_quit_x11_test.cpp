// How mirvo-app ends and starts again, as a person meets it on a private X server: closing the
// window quits the process, a start of the build tree's program with no core folders named finds
// the core it was built with (and the terminals still running there), a fresh home opens no
// release notes, and a start against a home held by a process that does not answer says so and
// ends with 1.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "src/control/claim.h"
#include "src/control/server.h"
#include "src/control/socket_io.h"
#include "src/update/version.h"
#include "support/json.h"
#include "tests/app/restore.h"
#include "tests/app/window_x11/app_on_x11.h"
#include "tests/zoda_linux/fake_notification_server.h"
#include "tests/zoda_linux/session_bus_fixture.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace json = support::json;
namespace process = support::process;

int exit_code(const process::Exit& exit) { return WIFEXITED(exit.status) ? WEXITSTATUS(exit.status) : -1; }

class AppQuitOnX11 : public window_x11_test::AppOnX11 {
 protected:
  // The options of a start with no MIRVO_CORE_DIRS at all, whatever this process has.
  process::Options bare_options() const {
    process::Options o = options(real_core_dir());
    std::vector<std::pair<std::string, std::string>> set;
    for (auto& entry : o.env)
      if (entry.first != "MIRVO_CORE_DIRS") set.push_back(std::move(entry));
    o.env.clear();
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const size_t equals = entry.find('=');
      if (equals == std::string::npos) continue;
      const std::string name = entry.substr(0, equals);
      if (name == "MIRVO_CORE_DIRS") continue;
      bool replaced = false;
      for (const auto& [given, value] : set) replaced |= given == name;
      if (!replaced) o.env.emplace_back(name, entry.substr(equals + 1));
    }
    o.env.insert(o.env.end(), set.begin(), set.end());
    o.inherit_env = false;
    return o;
  }
  void start_bare() {
    process::Options o = bare_options();
    o.out = process::Stdio::Null;
    o.err = process::Stdio::Inherit;
    auto child = process::spawn({MIRVO_APP_EXE}, o);
    ASSERT_TRUE(child) << child.error().detailed();
    app_ = child->pid;
    started_.adopt(app_);
  }
  // The window's status once it is the main window's (it names the layout shown).
  json::Value main_status() {
    json::Value status;
    EXPECT_TRUE(zoda_linux_test::within_seconds(60, [&] {
      status = reply({"status"});
      return status.find("layout") != nullptr;
    })) << json::to_string(status);
    return status;
  }
};

}  // namespace

// "Close window" of the palette (and the win98 layout's Shut Down) run window.close: the process
// ends with 0 and its place is kept, like app.quit; a start of the build tree's own program with
// no core folders named then opens one window over the core that kept running, with its
// terminal.
TEST_F(AppQuitOnX11, WindowCloseQuitsAndABareStartFindsTheCoreItWasBuiltWith) {
  ASSERT_NO_FATAL_FAILURE(start_and_answer());
  ASSERT_FALSE(window_of("mirvo-e2e").empty());
  const json::Value made = reply({"do", "space.new"});
  ASSERT_TRUE(made.find("terminal")) << json::to_string(made);
  const std::vector<std::string> before = shown_terminals();
  ASSERT_EQ(before.size(), 1u);

  EXPECT_TRUE(app({"do", "window.close"}).exit.success());
  EXPECT_EQ(exit_within(15), 0) << "closing the window ends the process";
  EXPECT_TRUE(json::parse(window_x11_test::app_file_text(home() + "/window.json"))) << "the place is kept";
  EXPECT_EQ(exit_code(app({"status"}).exit), 2) << "nobody serves the home any more";

  ASSERT_NO_FATAL_FAILURE(start_bare());
  ASSERT_FALSE(window_of("mirvo-e2e").empty()) << "the main window, not the set-up screen";
  EXPECT_EQ(*main_status().find("layout"), json::Value("panes"));
  EXPECT_TRUE(zoda_linux_test::within_seconds(60, [&] { return shown_terminals() == before; }))
      << "the terminal is where it was";
  EXPECT_TRUE(app({"do", "app.quit"}).exit.success());
  EXPECT_EQ(exit_within(15), 0);
}

// A home that never ran opens no release notes over the terminals, even with its welcome seen:
// this version's notes are recorded as presented.
TEST_F(AppQuitOnX11, AFreshHomeOpensNoWhatsNew) {
  fs::remove(home() + "/update-notes.json");
  ASSERT_NO_FATAL_FAILURE(start_and_answer());
  (void)main_status();
  (void)reply({"ls"});
  const json::Value status = reply({"status"});
  ASSERT_TRUE(status.find("overlays")) << json::to_string(status);
  EXPECT_EQ(json::to_string(*status.find("overlays")), "[]");
  auto record = json::parse(window_x11_test::app_file_text(home() + "/update-notes.json"));
  ASSERT_TRUE(record);
  EXPECT_EQ(*record->find("last_run"), json::Value(std::string(mirvo_app::update::current_version())));
  EXPECT_EQ(json::to_string(*record->find("presented")), "[\"" + std::string(mirvo_app::update::current_version()) + "\"]");
  EXPECT_TRUE(app({"do", "app.quit"}).exit.success());
  EXPECT_EQ(exit_within(15), 0);
}

// A process that holds the home folder's claim and takes connections on its socket but never
// answers: a start names it on standard error and in a desktop notice, and ends with 1.
TEST_F(AppQuitOnX11, AStartAgainstAHeldSilentHomeNamesTheHolderAndEndsWithOne) {
  zoda_linux_test::IsolatedSessionBus bus;
  ASSERT_TRUE(bus.start());
  zoda_linux_test::FakeNotificationServer notices;
  ASSERT_TRUE(notices.start(bus.address()));

  std::optional<mirvo_app::control::HomeClaim> claim;
  std::string socket;
  {
    mirvo_test::RestoreEnv env{"MIRVO_APP_HOME", "XDG_RUNTIME_DIR"};
    ::setenv("MIRVO_APP_HOME", home().c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", temp_.at("run").c_str(), 1);
    claim.emplace(mirvo_app::control::HomeClaim::try_take());
    socket = mirvo_app::control::socket_path();
  }
  ASSERT_EQ(claim->outcome(), mirvo_app::control::HomeClaim::Outcome::Taken) << claim->problem();
  mirvo_app::control::io::Fd listening(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, socket.c_str(), socket.size() + 1);
  ASSERT_EQ(::bind(listening.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listening.get(), 64), 0);

  process::Options o = options(real_core_dir());
  o.env.emplace_back("DBUS_SESSION_BUS_ADDRESS", bus.address());
  auto ran = process::run({MIRVO_APP_EXE}, o, size_t(1) << 20, 60'000);
  ASSERT_TRUE(ran) << ran.error().detailed();
  const std::string said = "another mirvo-app holds this home and does not answer: pid " + std::to_string(::getpid());
  EXPECT_EQ(exit_code(ran->exit), 1);
  EXPECT_EQ(ran->err, "mirvo-app: " + said + "\n");
  const std::vector<zoda_linux_test::FakeNotificationServer::Notify> shown = notices.notifies();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].body, said);
  EXPECT_TRUE(window_of("mirvo-e2e", 1).empty()) << "no second window";
}

// The mods' last close(cx) runs when the window closes: what it shares reaches shared.json
// before the process ends.
TEST_F(AppQuitOnX11, ClosingTheWindowGivesTheModsTheirLastMoment) {
  fs::create_directories(home() + "/mods/closer");
  std::ofstream(home() + "/mods/closer/main.js")
      << "import { View, div } from \"zoda\";\nimport { setShared } from \"mirvo\";\n"
         "export default class Closer extends View {\n"
         "  render() { return div().child(\"closer\"); }\n"
         "  close() { setShared(\"closer.closed\", true); }\n}\n";
  std::ofstream(home() + "/layouts/closing.json")
      << R"({"id": "root", "type": "row", "children": [)"
         R"({"id": "main", "type": "block", "content": {"tab": "active"}},)"
         R"({"id": "side", "type": "block", "content": {"type": "mod", "mod": "closer"}}]})";
  std::ofstream(home() + "/shared.json") << R"({"layout":"closing","frame.welcomed":"skipped"})";
  ASSERT_NO_FATAL_FAILURE(start_and_answer());
  EXPECT_EQ(*main_status().find("layout"), json::Value("closing"));
  EXPECT_TRUE(zoda_linux_test::within_seconds(60, [&] {
    const json::Value status = reply({"status"});
    const json::Value* errors = status.find("errors");
    return errors && errors->size() == 0;
  })) << json::to_string(reply({"status"}));
  EXPECT_TRUE(app({"do", "window.close"}).exit.success());
  EXPECT_EQ(exit_within(15), 0);
  const auto shared = json::parse(window_x11_test::app_file_text(home() + "/shared.json"));
  ASSERT_TRUE(shared) << window_x11_test::app_file_text(home() + "/shared.json");
  ASSERT_TRUE(shared->find("closer.closed")) << json::to_string(*shared);
  EXPECT_EQ(*shared->find("closer.closed"), json::Value(true));
}

// Quitting gives every mod its last close(cx) through the window's own mod runtime, all within
// one deadline: what a close stores is read by the next start, a terminal.kill there reaches the
// core at once (the window's queue is not drained again), and a close that never returns is
// stopped so that the process still ends.
TEST_F(AppQuitOnX11, QuittingClosesEveryModWithinOneDeadline) {
  fs::create_directories(home() + "/mods/keeper");
  std::ofstream(home() + "/mods/keeper/main.js")
      << "import { View, div } from \"zoda\";\nimport { run, setShared, terminals } from \"mirvo\";\n"
         "const closes = () => Number(localStorage.getItem(\"closes\") ?? 0);\n"
         "export default class Keeper extends View {\n"
         "  init(props, cx) {\n"
         "    setShared(\"keeper.read\", closes());\n"
         "    cx.timer.every(50, () => setShared(\"keeper.sees\", terminals().length));\n"
         "  }\n"
         "  render() { return div().child(\"keeper\"); }\n"
         "  close() {\n"
         "    localStorage.setItem(\"closes\", String(closes() + 1));\n"
         "    for (const t of terminals()) run(\"terminal.kill\", { terminal: t.address });\n"
         "  }\n}\n";
  fs::create_directories(home() + "/mods/stuck");
  std::ofstream(home() + "/mods/stuck/main.js")
      << "import { View, div } from \"zoda\";\n"
         "export default class Stuck extends View {\n"
         "  render() { return div().child(\"stuck\"); }\n"
         "  close() { for (;;) {} }\n}\n";
  // Copies load, and close, in the order of their blocks' ids.
  std::ofstream(home() + "/layouts/closing.json")
      << R"({"id": "root", "type": "row", "children": [)"
         R"({"id": "main", "type": "block", "content": {"tab": "active"}},)"
         R"({"id": "a-keeper", "type": "block", "content": {"type": "mod", "mod": "keeper"}},)"
         R"({"id": "b-stuck", "type": "block", "content": {"type": "mod", "mod": "stuck"}}]})";
  std::ofstream(home() + "/shared.json") << R"({"layout":"closing","frame.welcomed":"skipped"})";
  // The terminals running in the core.
  auto terminals_in_core = [&] {
    std::set<std::string> out;
    auto listed = json::parse(run({MIRVO_REAL_CORE, "ls", "--json"}).out);
    const json::Value* terminals = !listed ? nullptr : listed->is_array() ? &*listed : listed->find("terminals");
    if (terminals && terminals->is_array())
      for (const json::Value& terminal : *terminals->as_array())
        if (const json::Value* address = terminal.find("address"); address && address->is_string())
          if (const json::Value* state = terminal.find("state"); state && *state == json::Value("live"))
            out.insert(*address->as_string());
    return out;
  };
  auto shared_value = [&](const char* key) -> std::optional<json::Value> {
    auto shared = json::parse(window_x11_test::app_file_text(home() + "/shared.json"));
    const json::Value* read = shared ? shared->find(key) : nullptr;
    return read ? std::optional<json::Value>(*read) : std::nullopt;
  };
  auto loaded = [&] {
    return zoda_linux_test::within_seconds(60, [&] {
      const json::Value status = reply({"status"});
      const json::Value* errors = status.find("errors");
      return errors && errors->size() == 0 && status.find("layout") && *status.find("layout") == json::Value("closing");
    });
  };

  ASSERT_NO_FATAL_FAILURE(start_and_answer());
  ASSERT_TRUE(loaded()) << json::to_string(reply({"status"}));
  EXPECT_TRUE(app({"do", "space.new"}).exit.success());
  std::vector<std::string> shown;
  ASSERT_TRUE(zoda_linux_test::within_seconds(60, [&] { return (shown = shown_terminals()).size() == 1; }));
  ASSERT_TRUE(terminals_in_core().contains(shown[0]));
  ASSERT_TRUE(zoda_linux_test::within_seconds(60, [&] { return shared_value("keeper.sees") == json::Value(1); }))
      << "the keeper sees the terminal";
  EXPECT_TRUE(app({"do", "app.quit"}).exit.success());
  EXPECT_EQ(exit_within(15), 0) << "the close that never returns was stopped";
  EXPECT_FALSE(terminals_in_core().contains(shown[0])) << "the close's terminal.kill reached the core";
  EXPECT_EQ(shared_value("keeper.read"), json::Value(0));

  ASSERT_NO_FATAL_FAILURE(start_and_answer());
  ASSERT_TRUE(loaded()) << json::to_string(reply({"status"}));
  EXPECT_TRUE(zoda_linux_test::within_seconds(60, [&] { return shared_value("keeper.read") == json::Value(1); }))
      << "the next start reads what the last close stored";
  EXPECT_TRUE(app({"do", "window.close"}).exit.success());
  EXPECT_EQ(exit_within(15), 0);
}
