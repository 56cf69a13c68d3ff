// The text of small files asked for again and again (the reports beside invalid files, read for
// every `status`), read from disk only when a file changed. A file is the same as at the last read
// while its device, inode, size, modification and change times are; a file changed within the
// last second is read every time, since two writes within one tick of the file system's clock
// leave the same times.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

struct stat;

namespace mirvo_app::files {

class TextCache {
 public:
  // `settle_ns`: how long ago a file must have changed for its times to be trusted.
  explicit TextCache(int64_t settle_ns = 1'000'000'000) : settle_ns_(settle_ns) {}

  // The file's bytes; none when it is missing or cannot be read.
  std::optional<std::string> read(const std::string& path);
  // Reads from disk so far (the ones spared do not count).
  uint64_t reads() const { return reads_; }

 private:
  struct Stamp {
    uint64_t device = 0, inode = 0, size = 0;
    int64_t modified_ns = 0, changed_ns = 0;
    friend bool operator==(const Stamp&, const Stamp&) = default;
  };
  static Stamp stamp_of(const struct stat& st);
  struct Entry {
    Stamp stamp;
    std::optional<std::string> text;
  };
  std::unordered_map<std::string, Entry> entries_;  // only files whose times had settled
  uint64_t reads_ = 0;
  int64_t settle_ns_;
};

}  // namespace mirvo_app::files
