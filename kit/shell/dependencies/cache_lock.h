// The lock that serializes everything done for one repository URL, across processes: an
// exclusive advisory lock on the key's lock file, held while the value lives.
#pragma once

#include <string>
#include <string_view>

#include "kit/shell/dependencies/store.h"

namespace rizi_vivuz::dependencies {

class CacheLock {
 public:
  // Tries every `lock_poll_ms` while another process holds it, for at most `lock_wait_ms`.
  static Result<CacheLock> acquire(const std::string& path, std::string_view name, const Limits& limits = {});

  CacheLock(CacheLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  CacheLock& operator=(CacheLock&&) = delete;
  CacheLock(const CacheLock&) = delete;
  ~CacheLock();

 private:
  explicit CacheLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace rizi_vivuz::dependencies
