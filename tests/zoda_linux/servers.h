// Private servers for tests, each ended by its pid (asked first, so that it cleans up after
// itself): Xvfb on a display it picks itself (-displayfd), a message bus standing in for the
// system bus. `EnvScope` points a variable ($DISPLAY, $DBUS_SYSTEM_BUS_ADDRESS) at one for a test
// and restores it after.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/process.h"

namespace zoda_linux_test {

// A server started with `argv` that prints one line when it is ready (its display or address).
class LineServer {
 public:
  LineServer() = default;
  ~LineServer() { stop(); }
  LineServer(const LineServer&) = delete;
  LineServer& operator=(const LineServer&) = delete;

  // Starts it and reads its first line; false when it did not start or said nothing in time.
  // `env`: variables set for the server on top of this process's environment.
  bool start(const std::vector<std::string>& argv, std::vector<std::pair<std::string, std::string>> env = {}) {
    support::process::Options options;
    options.out = support::process::Stdio::Pipe;
    options.env = std::move(env);
    auto child = support::process::spawn(argv, options);
    if (!child) return false;
    pid_ = child->pid;
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{child->out, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buffer[256];
      ssize_t n = read(child->out, buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, size_t(n));
    }
    support::process::close_pipes(*child);
    if (text.find('\n') == std::string::npos) {
      stop();
      return false;
    }
    line_ = text.substr(0, text.find('\n'));
    return true;
  }

  // Asks the server to end (SIGTERM), so that it removes what it made (an X server its socket);
  // one still running after 5 s is killed. True when it ended of itself or was not running.
  bool stop() {
    if (pid_ <= 0) return true;
    const pid_t pid = std::exchange(pid_, -1);
    ::kill(pid, SIGTERM);
    auto ended = support::process::wait_for(pid, 5'000);
    if (ended && *ended) return true;
    support::process::kill_and_reap(pid);
    return false;
  }

 protected:
  std::string line_;

 private:
  pid_t pid_ = -1;
};

class Xvfb : public LineServer {
 public:
  Xvfb() = default;
  ~Xvfb() { stop(); }

  // `more`: further server options, such as "-extension", "RANDR" to leave an extension out.
  bool start(const std::string& screen = "1280x800x24", const std::vector<std::string>& more = {},
             std::vector<std::pair<std::string, std::string>> env = {}) {
    // -noreset: a bare server resets when its last client leaves, and a test that closes its
    // platform and opens another (or runs one demo after another) would otherwise connect into
    // the reset and be refused.
    std::vector<std::string> argv = {"Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
    argv.insert(argv.end(), more.begin(), more.end());
    if (!LineServer::start(argv, std::move(env))) return false;
    files_.clear();
    for (std::string path : {"/tmp/.X11-unix/X" + line_, "/tmp/.X" + line_ + "-lock"})
      if (struct stat made; ::lstat(path.c_str(), &made) == 0) files_.emplace_back(std::move(path), made.st_ino);
    return true;
  }
  std::string name() const { return ":" + line_; }

  // Ends the server. When it had to be killed, the files of its display that it left go too,
  // unless a server started since has made them anew.
  void stop() {
    if (!LineServer::stop())
      for (const auto& [path, inode] : files_)
        if (struct stat left; ::lstat(path.c_str(), &left) == 0 && left.st_ino == inode) ::unlink(path.c_str());
    files_.clear();
  }

 private:
  std::vector<std::pair<std::string, ino_t>> files_;  // the display's socket and lock file, as made
};

class PrivateBus : public LineServer {
 public:
  bool start() { return LineServer::start({"dbus-daemon", "--session", "--nofork", "--print-address=1"}); }
  const std::string& address() const { return line_; }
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
