// A reader-writer lock with upgradable reads: plain readers share it; one upgradable reader at a
// time shares it with them and can turn its read into the write lock in place, with no writer
// slipping in between (writers and upgradable readers also hold `upgrade_`).
#pragma once

#include <mutex>
#include <shared_mutex>

namespace zoda::text_system {

class UpgradableLock {
 public:
  void lock_shared() { rw_.lock_shared(); }
  void unlock_shared() { rw_.unlock_shared(); }
  void lock() {
    upgrade_.lock();
    rw_.lock();
  }
  void unlock() {
    rw_.unlock();
    upgrade_.unlock();
  }
  void lock_upgradable() {
    upgrade_.lock();
    rw_.lock_shared();
  }
  void unlock_upgradable() {
    rw_.unlock_shared();
    upgrade_.unlock();
  }
  // Upgradable read to write: waits for plain readers to leave.
  void upgrade() {
    rw_.unlock_shared();
    rw_.lock();
  }

 private:
  std::mutex upgrade_;
  std::shared_mutex rw_;
};

// An upgradable read that may become the write lock; releases whichever it holds.
class UpgradableGuard {
 public:
  explicit UpgradableGuard(UpgradableLock& lock) : lock_(&lock) { lock_->lock_upgradable(); }
  ~UpgradableGuard() { release(); }
  UpgradableGuard(const UpgradableGuard&) = delete;
  UpgradableGuard& operator=(const UpgradableGuard&) = delete;

  void upgrade() {
    lock_->upgrade();
    written_ = true;
  }
  void release() {
    if (!lock_) return;
    if (written_) lock_->unlock();
    else lock_->unlock_upgradable();
    lock_ = nullptr;
  }

 private:
  UpgradableLock* lock_;
  bool written_ = false;
};

}  // namespace zoda::text_system
