// mirvo-app's control socket under clients that hold on to it: a storm of requests from 32
// clients at once, and 64 clients that start a request and never finish it. The window answers
// every request or refuses it as busy, serves a newcomer, and quits without waiting for anyone.
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "src/control/socket_io.h"
#include "support/json.h"
#include "tests/app/window_x11/app_on_x11.h"

namespace {

namespace control = mirvo_app::control;
namespace fs = std::filesystem;

using AppControlOnX11 = window_x11_test::AppOnX11;

constexpr std::string_view control_busy = R"({"error":"busy: the window is serving too many requests; try again"})"
                                          "\n";

// The control socket the application serves in the private runtime folder.
std::string control_socket(const std::string& runtime) {
  for (const auto& entry : fs::recursive_directory_iterator(runtime))
    if (entry.path().filename() == "mirvo-app.sock") return entry.path().string();
  return {};
}

// The first line of the answer to `request`, as the command line reads it; nothing when the
// connection closed without one.
std::optional<std::string> control_first_line(const std::string& socket, const std::string& request) {
  auto fd = control::io::connect_unix(socket);
  if (!fd) return std::nullopt;
  (void)control::io::write_all(fd->get(), request);
  auto line = control::io::read_line(fd->get(), size_t(1) << 24, 60'000);
  if (!line || line->empty()) return std::nullopt;
  return *line;
}

bool control_is_status(const std::optional<std::string>& line) {
  if (!line) return false;
  auto value = support::json::parse(*line);
  return value && value->is_object() && value->find("zoom");
}

}  // namespace

TEST_F(AppControlOnX11, AStormOfRequestsIsAnsweredOrRefusedBusy) {
  ASSERT_NO_FATAL_FAILURE(start_and_answer());
  const std::string socket = control_socket(temp_.at("run"));
  ASSERT_FALSE(socket.empty());
  constexpr int clients = 32, each = 2'000 / clients;
  std::atomic<int> answered = 0, busy = 0;
  std::vector<std::string> wrong(clients);
  std::vector<std::thread> threads;
  for (int t = 0; t < clients; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < each; ++i) {
        const auto line = control_first_line(socket, "{\"status\":true}\n");
        if (control_is_status(line)) ++answered;
        else if (line == control_busy) ++busy;
        else wrong[t] = line.value_or("no answer");
      }
    });
  for (std::thread& thread : threads) thread.join();
  for (const std::string& line : wrong) EXPECT_EQ(line, "");
  EXPECT_EQ(answered + busy, clients * each);
  EXPECT_GT(answered.load(), 0);
  EXPECT_TRUE(control_is_status(control_first_line(socket, "{\"status\":true}\n"))) << "the window still answers";
  EXPECT_TRUE(app({"do", "app.quit"}).exit.success());
  EXPECT_EQ(exit_within(60), 0);
}

TEST_F(AppControlOnX11, ClientsThatNeverFinishARequestGiveWayAndQuitWaitsForNone) {
  ASSERT_NO_FATAL_FAILURE(start_and_answer());
  const std::string socket = control_socket(temp_.at("run"));
  ASSERT_FALSE(socket.empty());
  // Every place taken by a client that sends half a request and never reads.
  std::vector<control::io::Fd> stalled;
  for (int i = 0; i < 64; ++i) {
    auto fd = control::io::connect_unix(socket);
    ASSERT_TRUE(fd);
    ASSERT_TRUE(control::io::write_all(fd->get(), "{\"status\":"));
    stalled.push_back(std::move(*fd));
  }
  // A newcomer is refused as busy until a stalled client has held its place long enough, then
  // served; it is never closed unanswered.
  std::vector<std::string> wrong;
  const bool served = zoda_linux_test::within_seconds(60, [&] {
    const auto line = control_first_line(socket, "{\"status\":true}\n");
    if (line != control_busy && !control_is_status(line)) wrong.push_back(line.value_or("no answer"));
    return control_is_status(line);
  });
  EXPECT_TRUE(served);
  EXPECT_EQ(wrong, std::vector<std::string>{});
  pollfd dropped{stalled.front().get(), POLLRDHUP, 0};
  EXPECT_EQ(::poll(&dropped, 1, 60'000), 1) << "the client stalled longest gave its place";

  // Quitting while the others still hold their connections.
  std::optional<std::string> quit;
  EXPECT_TRUE(zoda_linux_test::within_seconds(60, [&] {
    quit = control_first_line(socket, "{\"do\":\"app.quit\"}\n");
    return quit != control_busy;
  }));
  EXPECT_TRUE(quit && quit->find("error") == std::string::npos) << quit.value_or("no answer");
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(exit_within(60), 0);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
  RecordProperty("quit_seconds", std::to_string(seconds));
}
