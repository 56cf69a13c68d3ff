// A private X server for tests: Xvfb on a display it picks itself (-displayfd), ended by its pid.
// `DisplayScope` points $DISPLAY at it for one test and restores it after.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "support/process.h"

namespace zoda_linux_test {

class Xvfb {
 public:
  Xvfb() = default;
  ~Xvfb() { stop(); }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  bool start(const std::string& screen = "1280x800x24") {
    support::process::Options options;
    options.out = support::process::Stdio::Pipe;
    auto child =
        support::process::spawn({"Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"}, options);
    if (!child) return false;
    pid_ = child->pid;
    std::string number;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{child->out, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buffer[32];
      ssize_t n = read(child->out, buffer, sizeof buffer);
      if (n <= 0) break;
      number.append(buffer, size_t(n));
    }
    support::process::close_pipes(*child);
    if (number.find('\n') == std::string::npos) {
      stop();
      return false;
    }
    name_ = ":" + number.substr(0, number.find('\n'));
    return true;
  }

  void stop() {
    if (pid_ > 0) support::process::kill_and_reap(pid_);
    pid_ = -1;
  }

  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// Sets an environment variable (none: unsets it) for a scope and restores it after.
class EnvScope {
 public:
  EnvScope(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
  }
  ~EnvScope() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }
  EnvScope(const EnvScope&) = delete;
  EnvScope& operator=(const EnvScope&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace zoda_linux_test
