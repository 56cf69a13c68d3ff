// Starting the scriptable fake core (tests/app/fake_core) and reading back what it received.
#pragma once

#include <sys/wait.h>

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "src/mrc/core.h"
#include "tests/app/restore.h"
#include "tests/app/temp_dir.h"

namespace mirvo_app::test_support {

// A hello of a core this application can use (no optional features).
inline constexpr const char* good_hello =
    R"(hello {"jsonrpc":"2.0","id":0,"result":{"generation":1,"version":"0.1.13","methods":["terminal.run",)"
    R"("terminal.list","terminal.kill","terminal.label","terminal.attach","terminal.keep","doc.get","doc.set",)"
    R"("events.subscribe"]}})";

// Each test starts the fake core with its own script; the fake appends what it receives to a log.
class FakeCoreTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("FAKE_CORE_LOG", temp_.at("log").c_str(), 1); }

  std::expected<std::shared_ptr<mrc::Core>, support::Error> connect(const std::string& script,
                                                                    int64_t hello_limit_ms = 20000) {
    ::setenv("FAKE_CORE_SCRIPT", script.c_str(), 1);
    return mrc::Core::connect_program(MIRVO_FAKE_CORE, hello_limit_ms);
  }

  std::shared_ptr<mrc::Core> connected(const std::string& script) {
    auto core = connect(script);
    EXPECT_TRUE(core) << core.error().detailed();
    return core ? *core : nullptr;
  }

  // Every line the fake logged: "pid <n>", "hello <line>", "frame <channel> <kind> <payload>".
  std::vector<std::string> log() const {
    std::ifstream in(temp_.path() / "log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // Only the "frame ..." lines, in the order they arrived.
  std::vector<std::string> frames() const {
    std::vector<std::string> out;
    for (std::string& line : log())
      if (line.starts_with("frame ")) out.push_back(std::move(line));
    return out;
  }

  pid_t fake_pid() const {
    const std::vector<std::string> lines = log();
    return lines.empty() ? -1 : static_cast<pid_t>(std::stol(lines[0].substr(4)));
  }

  // Gone and reaped: not even a zombie is left.
  static bool reaped(pid_t pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }
  // This process has no child at all, running or a zombie. Unlike reaped(fake_pid()) it also
  // holds when the child was killed before it could log its pid, as a loaded machine allows.
  static bool no_child_left() {
    int status = 0;
    return ::waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
  }

  mirvo_test::RestoreEnv env_{"FAKE_CORE_LOG", "FAKE_CORE_SCRIPT"};
  TempDir temp_{"mirvo-core"};
};

}  // namespace mirvo_app::test_support
