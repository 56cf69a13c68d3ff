// A clock for the update checker that moves only when the test says, and that tells when the
// checker waits on it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "src/update/checker.h"

namespace update_test {

class TestClock final : public mirvo_app::update::Clock {
 public:
  int64_t now_ms() override {
    std::lock_guard hold(lock_);
    return now_;
  }
  uint64_t unix_seconds() override { return 1'700'000'000 + uint64_t(now_ms() / 1000); }
  void wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, int64_t until_ms) override {
    {
      std::lock_guard hold(lock_);
      waits_.push_back(until_ms);
      checker_lock_ = lock.mutex();
      checker_wake_ = &wake;
    }
    seen_.notify_all();
    wake.wait(lock);
  }
  // Waits until the checker has waited `count` times in all; the deadline of the last wait.
  int64_t waited(size_t count) {
    std::unique_lock hold(lock_);
    seen_.wait(hold, [&] { return waits_.size() >= count; });
    return waits_[count - 1];
  }
  void advance(int64_t ms) {
    std::mutex* checker_lock;
    std::condition_variable* checker_wake;
    {
      std::lock_guard hold(lock_);
      checker_lock = checker_lock_;
      checker_wake = checker_wake_;
    }
    // With the checker's lock held it is waiting, or has not looked at the clock yet.
    std::unique_lock outer = checker_lock ? std::unique_lock(*checker_lock) : std::unique_lock<std::mutex>();
    {
      std::lock_guard hold(lock_);
      now_ += ms;
    }
    if (checker_wake) checker_wake->notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable seen_;
  int64_t now_ = 0;
  std::vector<int64_t> waits_;
  std::mutex* checker_lock_ = nullptr;
  std::condition_variable* checker_wake_ = nullptr;
};

// Lets `checker` (over `clock`) run its first pass and waits until it is over.
inline void run_first_pass(mirvo_app::update::Checker& checker, TestClock& clock) {
  checker.start();
  clock.waited(1);
  clock.advance(10'000);
  clock.waited(2);
}

}  // namespace update_test
