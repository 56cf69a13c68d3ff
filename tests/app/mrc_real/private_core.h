// A core server of the test's own: private runtime, state, home and temporary folders, and a mark
// in the environment that everything started for the test inherits, so that it can all be found
// and ended when the test is over.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "src/mrc/core.h"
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

class PrivateCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* folder : {"run", "state", "home", "tmp"})
      ASSERT_EQ(::mkdir(temp_.at(folder).c_str(), 0700), 0) << folder;
    ::setenv("XDG_RUNTIME_DIR", temp_.at("run").c_str(), 1);
    ::setenv("XDG_STATE_HOME", temp_.at("state").c_str(), 1);
    ::setenv("HOME", temp_.at("home").c_str(), 1);
    ::setenv("TMPDIR", temp_.at("tmp").c_str(), 1);
    ::setenv("MIRVO_REAL_CORE_TEST", temp_.path().c_str(), 1);
    auto connected = mirvo_app::mrc::Core::connect_program(MIRVO_REAL_CORE);
    ASSERT_TRUE(connected) << connected.error().detailed();
    core_ = *connected;
  }

  void TearDown() override {
    core_.reset();
    for (pid_t pid : processes_with(mark())) ::kill(pid, SIGKILL);
  }

  std::string mark() const { return "MIRVO_REAL_CORE_TEST=" + temp_.path().string(); }

  RestoreEnv env_{"XDG_RUNTIME_DIR", "XDG_STATE_HOME", "HOME",          "TMPDIR",
                  "MIRVO_REAL_CORE_TEST", "MIRVO_CORE_DIRS", "MIRVO_APP_HOME"};
  mirvo_app::test_support::TempDir temp_{"mirvo-real-core"};
  std::shared_ptr<mirvo_app::mrc::Core> core_;
};

}  // namespace mirvo_test
