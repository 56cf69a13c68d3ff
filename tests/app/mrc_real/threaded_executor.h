// An executor for window tests against real programs: the test's thread is the UI thread, and
// background work runs on threads of its own, handing its UI half back to the queue the test pumps.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "src/window/ports.h"

namespace window_real_core_test {

using namespace mirvo_app;

// A bound only a broken run reaches: a sanitized core on a machine loaded to twice its cores may
// take many seconds to start a terminal or answer a kill.
constexpr int64_t real_start_wait_ms = 120'000;

class ThreadedExecutor final : public window::Executor {
 public:
  ~ThreadedExecutor() override {
    for (std::thread& t : threads_) t.join();
  }
  int64_t now_ms() const override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void background(std::move_only_function<void()> work, std::move_only_function<void()> done) override {
    threads_.emplace_back([this, work = std::move(work), done = std::move(done)]() mutable {
      work();
      std::lock_guard lock(mutex_);
      ready_.push_back(std::move(done));
      wake_.notify_all();
    });
  }
  void after(int64_t delay_ms, std::move_only_function<void()> task) override {
    timers_.emplace(now_ms() + delay_ms, std::move(task));
  }
  void post(std::move_only_function<void()> task) override {
    std::lock_guard lock(mutex_);
    ready_.push_back(std::move(task));
    wake_.notify_all();
  }
  bool wait_until(const std::function<bool()>& ready, int64_t timeout_ms) override {
    return pump_until(ready, timeout_ms);
  }
  // Runs due timers and finished work on this thread until `done` holds or the time is up.
  bool pump_until(const std::function<bool()>& done, int64_t timeout_ms = real_start_wait_ms) {
    const int64_t deadline = now_ms() + timeout_ms;
    while (!done()) {
      if (now_ms() > deadline) return false;
      // The timers due now; those they set run on the next turn.
      std::vector<std::move_only_function<void()>> due;
      for (const int64_t now = now_ms(); !timers_.empty() && timers_.begin()->first <= now;) {
        due.push_back(std::move(timers_.begin()->second));
        timers_.erase(timers_.begin());
      }
      for (auto& task : due) task();
      std::move_only_function<void()> next;
      {
        std::unique_lock lock(mutex_);
        if (ready_.empty()) wake_.wait_for(lock, std::chrono::milliseconds(2));
        if (!ready_.empty()) {
          next = std::move(ready_.front());
          ready_.pop_front();
        }
      }
      if (next) next();
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::move_only_function<void()>> ready_;
  std::multimap<int64_t, std::move_only_function<void()>> timers_;
  std::vector<std::thread> threads_;
};

}  // namespace window_real_core_test
