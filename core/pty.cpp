#include "core/pty.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

#include "src/control/socket_io.h"

namespace mirvo_core::pty {

namespace {

// What the child reports through its status pipe when it cannot go on.
struct PtyChildFailure {
  int32_t stage;  // 1: entering the folder, 2: running the program
  int32_t error;
};

winsize pty_winsize(const Size& size) {
  winsize ws{};
  ws.ws_col = size.cols;
  ws.ws_row = size.rows;
  ws.ws_xpixel = static_cast<unsigned short>(std::min<uint32_t>(uint32_t(size.cols) * size.cell_width, 65535));
  ws.ws_ypixel = static_cast<unsigned short>(std::min<uint32_t>(uint32_t(size.rows) * size.cell_height, 65535));
  return ws;
}

bool pty_executable_file(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

[[noreturn]] void pty_child(const Launch& launch, const char* slave_name, int status_fd, char* const* argv,
                            char* const* envp) {
  // Everything here runs between fork and exec: plain system calls only.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig = 1; sig < NSIG; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP) ::signal(sig, SIG_DFL);
  ::setsid();
  const int slave = ::open(slave_name, O_RDWR);
  if (slave < 0) _exit(127);
  ::ioctl(slave, TIOCSCTTY, 0);
  ::dup2(slave, 0);
  ::dup2(slave, 1);
  ::dup2(slave, 2);
  if (slave > 2) ::close(slave);
  PtyChildFailure failure{1, 0};
  if (!launch.cwd.empty() && ::chdir(launch.cwd.c_str()) != 0) {
    failure.error = errno;
  } else {
    ::execve(launch.program.c_str(), argv, envp);
    failure = {2, errno};
  }
  [[maybe_unused]] const ssize_t n = ::write(status_fd, &failure, sizeof failure);
  _exit(127);
}

std::vector<char*> pty_pointers(const std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (const std::string& text : texts) out.push_back(const_cast<char*>(text.c_str()));
  out.push_back(nullptr);
  return out;
}

}  // namespace

std::optional<std::string> find_program(const std::string& program, const std::string& path_list) {
  if (program.empty()) return std::nullopt;
  if (program.find('/') != std::string::npos) return program;
  for (size_t start = 0;;) {
    const size_t colon = path_list.find(':', start);
    std::string folder = path_list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (folder.empty()) folder = ".";
    const std::string candidate = folder + "/" + program;
    if (pty_executable_file(candidate)) return candidate;
    if (colon == std::string::npos) return std::nullopt;
    start = colon + 1;
  }
}

void set_size(int master, const Size& size) {
  const winsize ws = pty_winsize(size);
  ::ioctl(master, TIOCSWINSZ, &ws);
}

std::expected<Started, std::string> start(const Launch& launch) {
  namespace io = mirvo_app::control::io;
  const std::string shown = launch.argv.empty() ? launch.program : launch.argv[0];
  int master = -1;
  const auto failed = [&](const std::string& what, int error) {
    if (master >= 0) ::close(master);
    return std::unexpected(what + ": " + io::error_text(error));
  };

  master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return failed("cannot open a pseudo-terminal", errno);
  char slave_name[128];
  if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, slave_name, sizeof slave_name) != 0)
    return failed("cannot open a pseudo-terminal", errno);
  termios tio{};
  if (::tcgetattr(master, &tio) == 0) {
    tio.c_iflag |= IUTF8;  // erasing in canonical mode takes whole characters
    ::tcsetattr(master, TCSANOW, &tio);
  }
  set_size(master, launch.size);

  int status[2];
  if (::pipe2(status, O_CLOEXEC) != 0) return failed("cannot start `" + shown + "`", errno);
  io::Fd status_read(status[0]);
  io::Fd status_write(status[1]);
  const std::vector<char*> argv = pty_pointers(launch.argv);
  const std::vector<char*> envp = pty_pointers(launch.env);

  const pid_t pid = ::fork();
  if (pid < 0) return failed("cannot start `" + shown + "`", errno);
  if (pid == 0) {
    ::close(master);
    ::close(status[0]);
    pty_child(launch, slave_name, status[1], argv.data(), envp.data());
  }
  status_write.reset();

  // The pipe closes at exec; a report before that means the program never ran.
  PtyChildFailure failure{};
  ssize_t n;
  do {
    n = ::read(status_read.get(), &failure, sizeof failure);
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(sizeof failure)) {
    int ignored;
    while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
    }
    if (failure.stage == 1) return failed("cannot start `" + shown + "` in " + launch.cwd, failure.error);
    return failed("cannot start `" + shown + "`", failure.error);
  }

  const int flags = ::fcntl(master, F_GETFL);
  ::fcntl(master, F_SETFL, flags | O_NONBLOCK);
  return Started{pid, master};
}

}  // namespace mirvo_core::pty
