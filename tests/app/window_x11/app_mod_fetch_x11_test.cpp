// A mod whose Git dependency sits on a server that never answers: the window fetches it on a
// worker, so while git waits on that server the window answers `status` and the keys typed reach
// the focused pane's shell. The server holds git's connection unanswered for the whole test and
// notes whether git let go of it, which proves the fetch was still pending throughout.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/core.h>

#include "support/json.h"
#include "tests/app/window_x11/app_on_x11.h"
#include "tests/net/loopback_server.h"

namespace {

namespace fs = std::filesystem;
namespace json = support::json;

// Accepts connections and reads what arrives without ever answering, until the peer goes or the
// server does.
class MuteServer {
 public:
  MuteServer()
      : server_([this](int connection) {
          accepted_ += 1;
          char buffer[4096];
          while (!stopping_) {
            pollfd readable{connection, POLLIN, 0};
            if (::poll(&readable, 1, 50) <= 0) continue;
            if (::recv(connection, buffer, sizeof buffer, 0) <= 0) {
              let_go_ += 1;
              return;
            }
          }
        }) {}
  ~MuteServer() { stopping_ = true; }

  uint16_t port() const { return server_.port(); }
  int accepted() const { return accepted_; }
  int let_go() const { return let_go_; }

 private:
  std::atomic<bool> stopping_{false};  // before the server: its function reads it
  std::atomic<int> accepted_{0};
  std::atomic<int> let_go_{0};
  test_net::LoopbackServer server_;
};

using AppModFetchOnX11 = window_x11_test::AppOnX11;

}  // namespace

TEST_F(AppModFetchOnX11, AFetchOnASilentServerLeavesTheWindowAnsweringAndTyping) {
  MuteServer server;
  // The layout's terminal block carries the mod as a float.
  const std::string layout_path = home() + "/layouts/panes.json";
  std::string layout = window_x11_test::app_file_text(layout_path);
  const std::string block = R"("id": "main",)";
  const size_t at = layout.find(block);
  ASSERT_NE(at, std::string::npos) << layout;
  layout.insert(at + block.size(),
                R"( "floating": [{"id": "deps", "content": {"mod": "deps"}, "edge": "right", "align": "start"}],)");
  std::ofstream(layout_path) << layout;
  fs::create_directories(home() + "/mods/deps");
  std::ofstream(home() + "/mods/deps/rizi-vivuz.json") << fmt::format(
      R"({{"id": "deps", "name": "Deps", "entry": "main.js", "dependencies": {{"lib": "http://127.0.0.1:{}/lib.git"}}}})",
      server.port());
  std::ofstream(home() + "/mods/deps/main.js")
      << "import { View, div } from 'zoda';\nimport { word } from 'lib';\n"
         "export default class Deps extends View { render() { return div().child(word); } }\n";

  ASSERT_NO_FATAL_FAILURE(start_and_answer());
  const std::string window = window_of("mirvo-e2e");
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(zoda_linux_test::within_seconds(60, [&] { return run({"xdotool", "getwindowfocus"}).out == window + "\n"; }))
      << "the window never took the input focus";
  ASSERT_TRUE(reply({"do", "space.new"}).find("terminal"));
  ASSERT_TRUE(zoda_linux_test::within_seconds(60, [&] { return server.accepted() > 0; })) << "git never asked the server";

  // git waits on the server; the window answers, and the copy has not failed.
  const json::Value status = reply({"status"});
  ASSERT_TRUE(status.find("errors")) << json::to_string(status);
  for (const json::Value& error : *status.find("errors")->as_array())
    EXPECT_FALSE(error.as_string() && error.as_string()->starts_with("mod deps")) << *error.as_string();
  const std::string marker = temp_.at("home") + "/typed";
  run({"xdotool", "type", "--delay", "20", "touch " + marker});
  run({"xdotool", "key", "Return"});
  EXPECT_TRUE(zoda_linux_test::within_seconds(60, [&] { return fs::exists(marker); }))
      << "the keys typed did not reach the shell";
  EXPECT_TRUE(reply({"status"}).find("layout"));
  EXPECT_EQ(server.let_go(), 0) << "the fetch was still waiting on the server all along";

  EXPECT_TRUE(app({"do", "app.quit"}).exit.success());
  EXPECT_EQ(exit_within(15), 0);
}
