// The server's log: core.log in the state folder, started afresh (the old one kept as
// core.log.old) whenever it passes a size, and warnings that could repeat for every frame a
// client sends written once per cause, with a count.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace mirvo_core {

// Moves `path` aside to `path`.old when it holds more than `limit` bytes.
void rotate_log(const std::string& path, off_t limit);

// Standard error as the server's log file.
class LogFile {
 public:
  static constexpr off_t default_limit = off_t(1) << 20;

  LogFile() = default;
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // When standard error is the file `path` (a bridge started the server), log lines go through
  // this object, which starts the file afresh past `limit`; otherwise nothing changes. Until it
  // is destroyed, the object must stay where it is.
  void install(std::string path, off_t limit = default_limit);
  // One line, without its line feed.
  void write(std::string_view line);

 private:
  std::string path_;
  off_t limit_ = default_limit;
  off_t size_ = 0;
  bool installed_ = false;
};

// Warnings whose cause can recur many times a second: the first one of each cause is written,
// later ones are counted and written as one line with the count when the cause ends, or once a
// minute while it goes on.
class RepeatedWarnings {
 public:
  static constexpr int64_t summary_every_ms = 60'000;

  void warn(std::string_view target, const std::string& cause, std::string_view message);
  // The cause is over: how often it recurred unwritten, if at all.
  void clear(const std::string& cause);

 private:
  struct Entry {
    std::string target;
    std::string message;
    uint64_t repeats = 0;
    int64_t since_ms = 0;
  };
  void summarise(Entry& entry);

  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace mirvo_core
