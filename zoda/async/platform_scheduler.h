// The platform scheduler: the executors' one way to the platform dispatcher. Each request
// becomes one dispatcher call: main-thread items go to dispatch_on_main_thread, background items
// to dispatch at their priority, timers to dispatch_after, real-time and dedicated tasks to a
// thread of their own. Schedule functions hold the scheduler weakly: work scheduled after it is
// gone is cancelled, never run.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <source_location>
#include <string_view>

#include "zoda/async/async.h"
#include "zoda/async/oneshot.h"
#include "zoda/platform/dispatcher.h"
#include "zoda/async/task.h"
#include "zoda/async/time.h"

namespace zoda::platform_scheduler {

using platform::PlatformDispatcher;
using platform::Priority;

class PlatformClock {
 public:
  explicit PlatformClock(std::shared_ptr<PlatformDispatcher> dispatcher) : dispatcher_(std::move(dispatcher)) {}
  UtcTime utc_now() const;
  Instant now() const { return dispatcher_->now(); }

 private:
  std::shared_ptr<PlatformDispatcher> dispatcher_;
};

// Completes once, no earlier than its duration after it was made.
class Timer {
 public:
  struct Signal {};
  explicit Timer(oneshot::Receiver<Signal> receiver) : receiver_(std::move(receiver)) {}
  struct Awaiter {
    oneshot::Receiver<Signal>::Awaiter inner;
    bool await_ready() { return inner.await_ready(); }
    template <class P>
    bool await_suspend(std::coroutine_handle<P> frame) {
      return inner.await_suspend(frame);
    }
    void await_resume() {}
  };
  Awaiter operator co_await() const { return Awaiter{receiver_.operator co_await()}; }

 private:
  oneshot::Receiver<Signal> receiver_;
};

class PlatformScheduler;

// Schedule functions (one per task, kept inside it).
struct ForegroundSchedule {
  std::weak_ptr<PlatformScheduler> scheduler;
  uint16_t executor_id;
  void operator()(Runnable runnable) const;
};
struct BackgroundSchedule {
  std::weak_ptr<PlatformScheduler> scheduler;
  Priority priority;
  void operator()(Runnable runnable) const;
};
struct BlockState;
struct BlockSchedule {
  std::shared_ptr<BlockState> state;
  void operator()(Runnable runnable) const;
};

class PlatformScheduler : public std::enable_shared_from_this<PlatformScheduler> {
 public:
  explicit PlatformScheduler(std::shared_ptr<PlatformDispatcher> dispatcher);

  PlatformDispatcher& dispatcher() const { return *dispatcher_; }
  const std::shared_ptr<PlatformDispatcher>& dispatcher_handle() const { return dispatcher_; }
  std::shared_ptr<PlatformClock> clock() const { return clock_; }
  const std::shared_ptr<std::atomic<uint64_t>>& foreground_runnables() const { return foreground_runnables_; }

  // Takes the next executor id (the first is 0; they wrap at 65,536).
  uint16_t take_executor_id() { return next_executor_id_.fetch_add(1, std::memory_order_relaxed); }

  void schedule_local(uint16_t executor_id, Runnable runnable);
  void schedule_background_with_priority(Runnable runnable, Priority priority);
  void schedule_background(Runnable runnable) { schedule_background_with_priority(std::move(runnable), Priority::Normal); }
  void spawn_realtime(platform::ThreadWork work);
  Timer timer(Duration duration, std::source_location where = std::source_location::current());
  // A task that completes once `duration` has passed; dropping it cancels the timer.
  Task<void> timer_task(Duration duration, std::source_location where = std::source_location::current());

  // Runs `future` as a task on a new thread named `name`, which ends with the task.
  template <class T>
  Task<T> spawn_dedicated(std::string_view name, Async<T> future,
                          std::source_location where = std::source_location::current()) {
    return Task<T>(task::ScheduledTask<platform::ThreadSchedule>::spawn(
        std::move(future), {where, dispatcher_->now()}, false, start_dedicated_thread(name)));
  }

  // Drives `future` on the calling thread until it completes or `timeout` passes. On the main
  // thread the wait runs other main-thread work (a foreground wait for foreground work must not
  // stall); elsewhere the thread parks. On time-out the unfinished task comes back, scheduled
  // from then on like any other (foreground on the main thread, background elsewhere).
  template <class T>
  std::expected<T, Task<T>> block(Async<T> future, std::optional<Duration> timeout, uint16_t executor_id,
                                  std::source_location where) {
    std::shared_ptr<BlockState> state = new_block_state(executor_id);
    auto [raw, first] = task::ScheduledTask<BlockSchedule>::create(
        std::move(future), {where, dispatcher_->now()}, dispatcher_->is_main_thread(), BlockSchedule{state});
    Task<T> task(raw);
    if (drive_block(*state, *raw, std::move(first), timeout)) {
      if constexpr (std::is_void_v<T>) {
        std::move(task).take_output();
        return {};
      } else {
        return std::move(task).take_output();
      }
    }
    return std::unexpected(std::move(task));
  }

 private:
  platform::ThreadSchedule start_dedicated_thread(std::string_view name);
  std::shared_ptr<BlockState> new_block_state(uint16_t executor_id);
  bool drive_block(BlockState& state, task::RawTask& task, Runnable first, std::optional<Duration> timeout);

  std::shared_ptr<PlatformDispatcher> dispatcher_;
  std::shared_ptr<PlatformClock> clock_;
  std::shared_ptr<std::atomic<uint64_t>> foreground_runnables_;
  std::atomic<uint16_t> next_executor_id_{0};
};

}  // namespace zoda::platform_scheduler

namespace zoda {
using platform_scheduler::PlatformClock;
using platform_scheduler::PlatformScheduler;
using platform_scheduler::Timer;
}  // namespace zoda
