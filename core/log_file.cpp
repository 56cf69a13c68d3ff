/*
 * LogFile takes over the log sink when standard error already is the log file, and counts the
 * bytes written so it can swap in a new file under the same descriptor. RepeatedWarnings sits in
 * front of the log and folds recurring warnings into counts.
 */
#include "core/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "core/terminal.h"
#include "support/log.h"

namespace mirvo_core {

void rotate_log(const std::string& path, off_t limit) {
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0 && st.st_size > limit) ::rename(path.c_str(), (path + ".old").c_str());
}

LogFile::~LogFile() {
  if (installed_) support::log::set_sink(nullptr, nullptr);
}

void LogFile::install(std::string path, off_t limit) {
  struct stat err{};
  struct stat file{};
  // Device and inode identify the file, however its path is spelled.
  if (::fstat(STDERR_FILENO, &err) != 0 || ::stat(path.c_str(), &file) != 0 || err.st_dev != file.st_dev ||
      err.st_ino != file.st_ino)
    return;
  path_ = std::move(path);
  limit_ = limit;
  size_ = err.st_size;
  installed_ = true;
  support::log::set_sink([](void* self, support::log::Level, std::string_view line) { static_cast<LogFile*>(self)->write(line); },
                         this);
}

void LogFile::write(std::string_view line) {
  std::string bytes(line);
  bytes.push_back('\n');
  // A write may take only part of the line, so the rest is tried again.
  for (size_t at = 0; at < bytes.size();) {
    const ssize_t n = ::write(STDERR_FILENO, bytes.data() + at, bytes.size() - at);
    if (n <= 0) break;
    at += static_cast<size_t>(n);
  }
  size_ += static_cast<off_t>(bytes.size());
  if (size_ <= limit_) return;
  // Started afresh: the old file stays beside it, once.
  ::rename(path_.c_str(), (path_ + ".old").c_str());
  // After the rename, standard error still refers to the old file; dup2 puts the new one in its
  // place. If the open fails, lines keep going to the old one.
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ::dup2(fd, STDERR_FILENO);
  ::close(fd);
  size_ = 0;
}

void RepeatedWarnings::warn(std::string_view target, const std::string& cause, std::string_view message) {
  const auto [it, fresh] = entries_.try_emplace(cause);
  Entry& e = it->second;
  if (fresh) {
    e.target = target;
    e.message = message;
    e.since_ms = steady_ms();
    MIRVO_WARN(e.target, "{}", message);
    return;
  }
  ++e.repeats;
  // No timer runs, so a summary waits for the next repeat: after a first warning at 0 s, repeats
  // at 10, 30 and 61 s write one line at 61 s, counting 3.
  if (steady_ms() - e.since_ms >= summary_every_ms) summarise(e);
}

void RepeatedWarnings::clear(const std::string& cause) {
  const auto it = entries_.find(cause);
  if (it == entries_.end()) return;
  summarise(it->second);
  entries_.erase(it);
}

void RepeatedWarnings::summarise(Entry& e) {
  // Shows the first message of the cause; the texts of later ones are not kept.
  if (e.repeats > 0) MIRVO_WARN(e.target, "{} (and {} more time(s) since)", e.message, e.repeats);
  e.repeats = 0;
  e.since_ms = steady_ms();
}

}  // namespace mirvo_core
