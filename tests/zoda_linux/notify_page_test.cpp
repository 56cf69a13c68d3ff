// zoda-demo's "notify" page against the fake notification server: the notification it shows and
// the answers it prints.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/process.h"
#include "tests/zoda_linux/fake_notification_server.h"
#include "tests/zoda_linux/servers.h"

namespace {

using zoda_linux_test::FakeNotificationServer;
using zoda_linux_test::IsolatedSessionBus;

// Reads the child's lines until there are `count` or a minute passed.
std::vector<std::string> notify_page_lines(int fd, std::string& text, size_t count) {
  // Counts newlines, not reads, so a half-received answer does not end the wait. With
  // `{"a":1}\n{"b"` in the text the result is 1.
  auto complete = [&] {
    size_t n = 0;
    for (char c : text) n += c == '\n';
    return n;
  };
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (complete() < count && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    // The short poll lets the deadline be checked even while the child prints nothing; a timeout
    // or an interrupted poll just goes round again.
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[512];
    ssize_t n = read(fd, buffer, sizeof buffer);
    // End of file or a read error ends the wait early, so the result can hold fewer than `count`
    // lines.
    if (n <= 0) break;
    text.append(buffer, size_t(n));
  }
  std::vector<std::string> lines;
  // Only text closed by a newline becomes a line: "a\nb" gives just "a", and the "b" stays behind
  // in `text`.
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

TEST(NotifyPage, ShowsTheNotificationAndPrintsEachAnswer) {
  IsolatedSessionBus bus;
  ASSERT_TRUE(bus.start());
  FakeNotificationServer server;
  ASSERT_TRUE(server.start(bus.address()));

  support::process::Options options;
  options.out = support::process::Stdio::Pipe;
  options.err = support::process::Stdio::Inherit;
  options.env = {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}, {"DISPLAY", ""}, {"ASAN_OPTIONS", "detect_leaks=0"}};
  auto demo = support::process::spawn({ZODA_DEMO_PATH, "--page", "notify", "--notify-title", "Tests passed",
                                       "--notify-body", "412 of 412", "--notify-action", "rerun:Run again",
                                       "--notify-action", "log:Show log"},
                                      options);
  ASSERT_TRUE(demo.has_value());
  // A minute: a sanitised demo on a loaded machine takes seconds to start.
  zoda_linux_test::within_seconds(60, [&] { return !server.notifies().empty(); });
  // The result of the wait above is dropped, so this check is what catches a timeout. It also
  // catches a second notification, and it guards the index on the next line.
  ASSERT_EQ(server.notifies().size(), 1u);
  FakeNotificationServer::Notify shown = server.notifies()[0];
  EXPECT_EQ(shown.summary, "Tests passed");
  EXPECT_EQ(shown.body, "412 of 412");
  // The list is flat, key then label. The "default" pair with its empty label comes last although
  // the command line names only the two other actions.
  EXPECT_EQ(shown.actions, (std::vector<std::string>{"rerun", "Run again", "log", "Show log", "default", ""}));

  // Both answers are sent before anything is read; the pipe holds the demo's output until then. A
  // named action is printed as its key, while "default" is printed as null.
  server.invoke(shown.id, "log");
  server.invoke(shown.id, "default");
  std::string text;
  std::vector<std::string> lines = notify_page_lines(demo->out, text, 2);
  // The demo is ended here instead of being waited for, and the pipes are closed only after the
  // lines have been collected.
  support::process::kill_and_reap(demo->pid);
  support::process::close_pipes(*demo);
  EXPECT_EQ(lines, (std::vector<std::string>{R"({"response":{"id":"zoda-demo-notify","action":"log"}})",
                                             R"({"response":{"id":"zoda-demo-notify","action":null}})"}));
}

}  // namespace
