/*
 * Decides by an exclusive flock which process serves a home folder, after checking that the folder
 * is private to the effective user. The descriptor of a taken claim lives in the HomeClaim object,
 * so the claim lasts until that object is destroyed or assigned over. The file stays on disk
 * afterwards: its existence means nothing, only the lock does. Looking for a holder and reading
 * its process id are separate steps that open the file again and create nothing.
 */
#include "src/control/claim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "src/control/server.h"
#include "src/control/socket_io.h"

namespace mirvo_app::control {

namespace {

std::string claim_parent_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

std::optional<std::string> private_folder(const std::string& folder, uid_t owner) {
  const std::string parent = claim_parent_of(folder);
  std::error_code made;
  std::filesystem::create_directories(parent, made);
  if (made) return "cannot create " + parent + ": " + made.message();
  // An existing entry is no error here, since the checks below decide whether it is fit.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return "cannot create " + folder + ": " + io::error_text(errno);
  io::Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    if (errno == ELOOP || errno == ENOTDIR) return folder + " is not a folder";
    return folder + ": " + io::error_text(errno);
  }
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return folder + ": " + io::error_text(errno);
  if (st.st_uid != owner) return folder + " belongs to another user";
  // Any group or other bit refuses the folder: 0750 & 077 leaves 050, while 0700 leaves 0.
  if ((st.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return folder + " is open to other users (mode " + mode + "); the control socket needs a folder only you can enter";
  }
  return std::nullopt;
}

HomeClaim HomeClaim::try_take(const std::string& folder) {
  if (std::optional<std::string> problem = private_folder(folder, ::geteuid()))
    return HomeClaim(Outcome::Unavailable, -1, std::move(*problem));
  const std::string path = folder + "/mirvo-app.lock";
  // Close-on-exec: a program this process starts must not hold the claim after it ends.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return HomeClaim(Outcome::Unavailable, -1, "cannot open " + path + ": " + io::error_text(errno));
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked == 0) {
    // A failure to write leaves the claim taken, only unnamed.
    const std::string pid = std::to_string(::getpid()) + "\n";
    // Emptied first, or a shorter id would leave the tail of an older one: "99\n" over "12345\n"
    // would read "99\n45\n".
    if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, pid.data(), pid.size(), 0);
    return HomeClaim(Outcome::Taken, fd, {});
  }
  // Saved before close, which may overwrite errno.
  const int why = errno;
  ::close(fd);
  if (why == EWOULDBLOCK) return HomeClaim(Outcome::Held, -1, {});
  return HomeClaim(Outcome::Unavailable, -1, "cannot lock " + path + ": " + io::error_text(why));
}

HomeClaim HomeClaim::try_take() { return try_take(socket_folder()); }

bool HomeClaim::held_elsewhere(const std::string& folder) {
  io::Fd fd(::open((folder + "/mirvo-app.lock").c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return false;
  // A shared lock conflicts only with the holder's exclusive one, and goes with the descriptor.
  int locked;
  do {
    locked = ::flock(fd.get(), LOCK_SH | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  // Any other failure to lock counts as not held.
  return locked != 0 && errno == EWOULDBLOCK;
}

// Does not look at the lock, so the id may be that of a process that has since ended; pair it with
// held_elsewhere.
std::optional<pid_t> HomeClaim::holder(const std::string& folder) {
  io::Fd fd(::open((folder + "/mirvo-app.lock").c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return std::nullopt;
  char text[24];
  const ssize_t n = ::pread(fd.get(), text, sizeof text - 1, 0);
  if (n <= 0) return std::nullopt;
  pid_t pid = 0;
  const auto [end, fault] = std::from_chars(text, text + n, pid);
  // The number must fill the text or end at a newline: "4312\n" gives 4312, while "43x", "0" and
  // "-5" give nothing.
  if (fault != std::errc() || pid <= 0 || (end != text + n && *end != '\n')) return std::nullopt;
  return pid;
}

// The source keeps its outcome but loses the descriptor, so only one object closes it.
HomeClaim::HomeClaim(HomeClaim&& other) noexcept
    : outcome_(other.outcome_), fd_(std::exchange(other.fd_, -1)), problem_(std::move(other.problem_)) {}

HomeClaim& HomeClaim::operator=(HomeClaim&& other) noexcept {
  if (this != &other) {
    // Drops the claim this object held before taking over the other's.
    if (fd_ >= 0) ::close(fd_);
    outcome_ = other.outcome_;
    fd_ = std::exchange(other.fd_, -1);
    problem_ = std::move(other.problem_);
  }
  return *this;
}

HomeClaim::~HomeClaim() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace mirvo_app::control
