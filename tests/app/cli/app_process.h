// The application itself started as a person would start it: in a session of its own, either from
// the desktop (no controlling terminal) or from a shell (a terminal that controls the session,
// with standard input from the null device), with the environment of this process.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>

extern char** environ;

namespace mirvo_test {

class AppProcess {
 public:
  enum class From { Desktop, Shell };

  AppProcess(const char* program, From from) {
    int err[2];
    if (::pipe2(err, O_CLOEXEC) != 0) return;
    std::string terminal;
    if (from == From::Shell) {
      terminal_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (terminal_ < 0 || ::grantpt(terminal_) != 0 || ::unlockpt(terminal_) != 0) return;
      terminal = ::ptsname(terminal_);
    }
    char* const argv[] = {const_cast<char*>(program), nullptr};
    pid_ = ::fork();
    if (pid_ == 0) {
      // Only system calls here: this process has other threads.
      ::setsid();
      // A session leader that opens a terminal makes it the session's controlling terminal.
      if (!terminal.empty() && ::open(terminal.c_str(), O_RDWR) < 0) ::_exit(120);
      const int null_device = ::open("/dev/null", O_RDWR);
      ::dup2(null_device, 0);
      ::dup2(null_device, 1);
      ::dup2(err[1], 2);
      ::execve(program, argv, environ);
      ::_exit(127);
    }
    ::close(err[1]);
    err_ = err[0];
  }
  ~AppProcess() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    if (err_ >= 0) ::close(err_);
    if (terminal_ >= 0) ::close(terminal_);
  }
  AppProcess(const AppProcess&) = delete;
  AppProcess& operator=(const AppProcess&) = delete;

  bool started() const { return pid_ > 0; }

  // The exit status once it ended within `limit_ms` (-1 for a signal), or nothing.
  std::optional<int> wait(int limit_ms = 30'000) {
    if (status_ || pid_ <= 0) return status_;
    // The process's descriptor turns readable when it ends: no polling of its status.
    const int ended = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    if (ended < 0) return status_;
    for (pollfd p{ended, POLLIN, 0}; ::poll(&p, 1, limit_ms) < 0 && errno == EINTR;) {
    }
    ::close(ended);
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return status_;
  }

  // What it wrote to standard error, once it ended (a child it left behind cannot hold this up
  // for more than a few seconds).
  std::string errors() {
    std::string out;
    char buffer[4096];
    for (pollfd p{err_, POLLIN, 0}; err_ >= 0 && ::poll(&p, 1, 5'000) > 0;) {
      const ssize_t n = ::read(err_, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<size_t>(n));
    }
    return out;
  }

 private:
  pid_t pid_ = -1;
  int err_ = -1;
  int terminal_ = -1;
  std::optional<int> status_;
};

}  // namespace mirvo_test
