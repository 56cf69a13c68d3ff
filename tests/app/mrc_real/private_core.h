// A core server of the test's own: private runtime, state, home and temporary folders, and a mark
// in the environment that everything started for the test inherits, so that it can all be found
// and ended when the test is over.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/mrc/core.h"
#include "support/process.h"
#include "tests/app/core_server.h"
#include "tests/app/restore.h"
#include "tests/app/temp_dir.h"

namespace mirvo_test {

// Every process whose environment holds exactly `entry` ("NAME=value"), this one excepted.
inline std::vector<pid_t> processes_with(const std::string& entry) {
  std::vector<pid_t> out;
  DIR* proc = ::opendir("/proc");
  if (!proc) return out;
  while (const dirent* e = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    if (pid <= 0 || *end != '\0' || pid == ::getpid()) continue;
    const int fd = ::open(("/proc/" + std::string(e->d_name) + "/environ").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    std::string environ;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) environ.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    for (size_t at = 0; at < environ.size();) {
      const size_t zero = environ.find('\0', at);
      if (environ.compare(at, (zero == std::string::npos ? environ.size() : zero) - at, entry) == 0) {
        out.push_back(static_cast<pid_t>(pid));
        break;
      }
      if (zero == std::string::npos) break;
      at = zero + 1;
    }
  }
  ::closedir(proc);
  return out;
}

// The children of this process whose command line holds `word`.
inline std::vector<pid_t> children_with(std::string_view word) {
  std::vector<pid_t> out;
  DIR* proc = ::opendir("/proc");
  if (!proc) return out;
  while (const dirent* e = ::readdir(proc)) {
    const std::string pid = e->d_name;
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent != ::getpid()) continue;
    std::ifstream cmdline("/proc/" + pid + "/cmdline");
    std::string args((std::istreambuf_iterator<char>(cmdline)), {});
    if (args.find(word) != std::string::npos) out.push_back(static_cast<pid_t>(std::stoi(pid)));
  }
  ::closedir(proc);
  return out;
}

// The processes a test starts with a mark in their environment ("NAME=value"), which whatever they
// start in turn inherits: ended by process id and reaped when the guard goes, so also after a
// failed assertion. While the guard lives this process is their subreaper: a core server leaves
// its starter's process tree, and comes back to this process (not to an init that may never reap
// it) once it has ended.
class MarkedProcesses {
 public:
  MarkedProcesses(std::string name, std::string value) : name_(std::move(name)), value_(std::move(value)) {
    ::prctl(PR_GET_CHILD_SUBREAPER, &subreaper_before_);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  }
  ~MarkedProcesses() {
    end();
    ::prctl(PR_SET_CHILD_SUBREAPER, subreaper_before_);
  }
  MarkedProcesses(const MarkedProcesses&) = delete;
  MarkedProcesses& operator=(const MarkedProcesses&) = delete;

  const std::string& name() const { return name_; }
  const std::string& value() const { return value_; }
  std::string entry() const { return name_ + "=" + value_; }
  // A child started with the mark: it ends first.
  void adopt(pid_t child) { children_.push_back(child); }

  // Ends the adopted children, then everything else with the mark (looking again for what was
  // started meanwhile), and reaps whatever became this process's child.
  void end() {
    // One reaped already (it ended, and its test waited for it) is left alone: its pid may be
    // another process's by now.
    for (pid_t child : children_)
      if (::waitpid(child, nullptr, WNOHANG) == 0) support::process::kill_and_reap(child);
    children_.clear();
    std::vector<pid_t> killed;
    for (int round = 0; round < 5; ++round) {
      const std::vector<pid_t> found = processes_with(entry());
      if (found.empty()) break;
      for (pid_t pid : found) ::kill(pid, SIGKILL);
      killed.insert(killed.end(), found.begin(), found.end());
    }
    // A process whose parent was killed with it comes back here once that parent has gone.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!killed.empty() && std::chrono::steady_clock::now() < deadline) {
      std::erase_if(killed, [](pid_t pid) {
        int status = 0;
        const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
        return reaped == pid || (reaped < 0 && ::kill(pid, 0) != 0);
      });
      if (!killed.empty()) ::usleep(10'000);
    }
  }

 private:
  std::string name_, value_;
  std::vector<pid_t> children_;
  int subreaper_before_ = 0;
};

class PrivateCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* folder : {"run", "state", "home", "tmp"})
      ASSERT_EQ(::mkdir(temp_.at(folder).c_str(), 0700), 0) << folder;
    ::setenv("XDG_RUNTIME_DIR", temp_.at("run").c_str(), 1);
    ::setenv("XDG_STATE_HOME", temp_.at("state").c_str(), 1);
    ::setenv("HOME", temp_.at("home").c_str(), 1);
    ::setenv("TMPDIR", temp_.at("tmp").c_str(), 1);
    ::setenv(marked_.name().c_str(), marked_.value().c_str(), 1);
    // The server starts first, and the connection is made once it listens: a start slowed by a
    // loaded machine is waited for, not taken for a core that does not answer.
    auto server = start_core_server(MIRVO_REAL_CORE, temp_.at("run/mirvo-core"), temp_.at("run/mirvo-core/core.sock"));
    ASSERT_TRUE(server) << server.error();
    marked_.adopt(*server);
    core_ = connect();
    ASSERT_TRUE(core_);
  }

  // Another connection to the test's server, through a bridge as the application makes it.
  std::shared_ptr<mirvo_app::mrc::Core> connect() const {
    auto connected = mirvo_app::mrc::Core::connect_program(MIRVO_REAL_CORE, core_start_bound_ms);
    EXPECT_TRUE(connected) << connected.error().detailed();
    return connected ? *connected : nullptr;
  }

  void TearDown() override {
    core_.reset();
    marked_.end();
  }

  RestoreEnv env_{"XDG_RUNTIME_DIR", "XDG_STATE_HOME", "HOME",          "TMPDIR",
                  "MIRVO_REAL_CORE_TEST", "MIRVO_CORE_DIRS", "MIRVO_APP_HOME"};
  mirvo_app::test_support::TempDir temp_{"mirvo-real-core"};
  MarkedProcesses marked_{"MIRVO_REAL_CORE_TEST", temp_.path().string()};
  std::shared_ptr<mirvo_app::mrc::Core> core_;
};

}  // namespace mirvo_test
