// The update checker: one thread for the life of the process that, 10 seconds after it starts
// and then every hour (half an hour after a failure), runs one pass of the application check and
// one of the core check; the person can ask for a pass at once. What it found is read by the
// window and mods through the update status.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace mirvo_app::update {

// The checker's time: a monotonic clock to wait on and the wall clock's Unix seconds.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual int64_t now_ms() = 0;
  virtual uint64_t unix_seconds() = 0;
  // Waits on `wake` (with `lock` held) until notified or the monotonic clock reaches `until_ms`;
  // may return early.
  virtual void wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, int64_t until_ms) = 0;
};
std::shared_ptr<Clock> system_clock();

class Checker {
 public:
  // One pass's application check (none: skipped, there is no install root) and core check.
  using AppCheck = std::function<std::expected<std::optional<std::string>, std::string>()>;
  using CoreCheck = std::function<std::optional<std::string>()>;
  struct Parts {
    AppCheck app;
    CoreCheck core;
    std::function<void(std::string_view event)> count;
    std::shared_ptr<Clock> clock;
  };
  static constexpr int64_t first_wait_s = 10;
  static constexpr int64_t wait_s = 3600;
  static constexpr int64_t failed_wait_s = 1800;

  explicit Checker(Parts parts);
  // Stops a started thread and waits for it (the process's own checker is never destroyed).
  ~Checker();
  Checker(const Checker&) = delete;
  Checker& operator=(const Checker&) = delete;

  // Starts the thread; once.
  void start();
  // Asks for a pass now: at once when the thread waits, right after the pass that runs.
  void check_now();
  // Waits the given time, or until check_now.
  void sleep(int64_t ms);

  // The application version a pass of this process staged, until it is put in place.
  std::optional<std::string> ready() const;
  void clear_ready();
  // The end of the last pass in which both checks succeeded, in Unix seconds.
  std::optional<uint64_t> checked() const;
  // Why the last pass failed, as its log says ("update check: <why>", "core update check: <why>",
  // both joined by "; "); none before the first pass ends and after one that succeeded.
  std::optional<std::string> failed() const;
  bool running() const { return running_.load(std::memory_order_relaxed); }
  bool checking() const { return checking_.load(std::memory_order_relaxed); }

 private:
  void loop();
  void pass();

  Parts parts_;
  std::atomic<bool> running_{false};
  std::atomic<bool> checking_{false};
  std::mutex wake_lock_;
  std::condition_variable wake_;
  bool woken_ = false;
  bool stopping_ = false;
  mutable std::mutex ready_lock_;
  std::optional<std::string> ready_;
  mutable std::mutex checked_lock_;
  std::optional<uint64_t> checked_;  // guarded by checked_lock_, as is failed_
  std::optional<std::string> failed_;
  int64_t next_wait_s_ = wait_s;
  std::thread thread_;
};

// The process's checker, over the install root, check, check_core and the usage reporter.
Checker& checker();

// The process's checker: started once by start-up; check_now is app.check_updates.
void start();
void check_now();
std::optional<std::string> ready();

}  // namespace mirvo_app::update
