// The two executors. The background executor runs futures on the platform's worker threads at a
// priority, makes timers and tells the time; the foreground executor runs futures on the main
// thread, where all UI state lives. Both hand every runnable to a platform scheduler.
//
//   Task<int> t = background.spawn(compute(input));            // an Async<int> coroutine
//   Task<void> u = foreground.spawn([weak = self](...) -> Async<void> { ... });
//
// A callable passed to spawn is moved into the task's outermost frame, so its captures live as
// long as the task. Dropping a Task cancels it; `std::move(t).detach()` lets it finish.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <source_location>
#include <type_traits>

#include "zoda/async/async.h"
#include "zoda/platform/dispatcher.h"
#include "zoda/async/platform_scheduler.h"
#include "zoda/async/task.h"
#include "zoda/async/ui_thread.h"

namespace zoda::executor {

using platform::PlatformDispatcher;
using platform::Priority;
using platform_scheduler::BackgroundSchedule;
using platform_scheduler::ForegroundSchedule;

// A callable without arguments returning an Async.
template <class F>
concept AsyncFn = std::is_invocable_v<F&> && requires { typename std::invoke_result_t<F&>::value_type; } &&
                  std::is_same_v<std::invoke_result_t<F&>, Async<typename std::invoke_result_t<F&>::value_type>>;

template <class F>
using async_fn_result_t = typename std::invoke_result_t<F&>::value_type;

class BackgroundExecutor {
 public:
  explicit BackgroundExecutor(std::shared_ptr<PlatformDispatcher> dispatcher);

  template <class T>
  Task<T> spawn(Async<T> future, std::source_location where = std::source_location::current()) const {
    return spawn_with_priority(Priority::Normal, std::move(future), where);
  }
  template <AsyncFn F>
  Task<async_fn_result_t<F>> spawn(F f, std::source_location where = std::source_location::current()) const {
    return spawn(async::call_owned(std::move(f)), where);
  }

  template <class T>
  Task<T> spawn_with_priority(Priority priority, Async<T> future,
                              std::source_location where = std::source_location::current()) const {
    static_assert(!ui_thread::UiThreadOnly<T>, "a UI-thread-only value cannot come out of background work");
    task::TaskMetadata metadata{where, now()};
    if (priority == Priority::RealtimeAudio) {
      return Task<T>(task::ScheduledTask<platform::ThreadSchedule>::spawn(std::move(future), metadata, false,
                                                                         start_realtime_thread()));
    }
    return Task<T>(task::ScheduledTask<BackgroundSchedule>::spawn(std::move(future), metadata, false,
                                                                  BackgroundSchedule{scheduler_, priority}));
  }

  // Completes once `duration` has passed; a zero duration is complete at once.
  Task<void> timer(Duration duration, std::source_location where = std::source_location::current()) const;
  Instant now() const { return dispatcher_->now(); }

  // Runs `future` on the calling thread until it completes (see PlatformScheduler::block).
  template <class T>
  T block(Async<T> future, std::source_location where = std::source_location::current()) const {
    auto done = scheduler_->block(std::move(future), std::nullopt, 0, where);
    if constexpr (!std::is_void_v<T>) return std::move(*done);
  }
  // The output, or the unfinished task once `timeout` has passed.
  template <class T>
  std::expected<T, Task<T>> block_with_timeout(Duration timeout, Async<T> future,
                                               std::source_location where = std::source_location::current()) const {
    return scheduler_->block(std::move(future), timeout, 0, where);
  }

  const std::shared_ptr<PlatformDispatcher>& dispatcher() const { return dispatcher_; }
  const std::shared_ptr<PlatformScheduler>& scheduler() const { return scheduler_; }

 private:
  platform::ThreadSchedule start_realtime_thread() const;

  std::shared_ptr<PlatformScheduler> scheduler_;
  std::shared_ptr<PlatformDispatcher> dispatcher_;
};

class ForegroundExecutor {
 public:
  explicit ForegroundExecutor(std::shared_ptr<PlatformDispatcher> dispatcher);

  // The task is first polled when the main thread runs its runnable, never during this call.
  template <class T>
  Task<T> spawn(Async<T> future, std::source_location where = std::source_location::current()) const {
    return Task<T>(task::ScheduledTask<ForegroundSchedule>::spawn(std::move(future), {where, dispatcher_->now()}, true,
                                                                  ForegroundSchedule{scheduler_, id_}));
  }
  template <AsyncFn F>
  Task<async_fn_result_t<F>> spawn(F f, std::source_location where = std::source_location::current()) const {
    return spawn(async::call_owned(std::move(f)), where);
  }

  // Runs `future` on the main thread, running other main-thread work meanwhile; gives the
  // output, or the unfinished task once `timeout` has passed.
  template <class T>
  std::expected<T, Task<T>> block_with_timeout(Duration timeout, Async<T> future,
                                               std::source_location where = std::source_location::current()) const {
    return scheduler_->block(std::move(future), timeout, id_, where);
  }
  template <class T>
  T block(Async<T> future, std::source_location where = std::source_location::current()) const {
    auto done = scheduler_->block(std::move(future), std::nullopt, id_, where);
    if constexpr (!std::is_void_v<T>) return std::move(*done);
  }

  uint16_t id() const { return id_; }
  const std::shared_ptr<PlatformDispatcher>& dispatcher() const { return dispatcher_; }
  const std::shared_ptr<PlatformScheduler>& scheduler() const { return scheduler_; }
  // Work items sent to the main thread so far (the frame journal reads it).
  uint64_t foreground_runnables() const { return foreground_runnables_->load(std::memory_order_relaxed); }

 private:
  std::shared_ptr<PlatformScheduler> scheduler_;
  uint16_t id_;
  std::shared_ptr<PlatformDispatcher> dispatcher_;
  std::shared_ptr<std::atomic<uint64_t>> foreground_runnables_;
};

}  // namespace zoda::executor

namespace zoda {
using executor::BackgroundExecutor;
using executor::ForegroundExecutor;
}  // namespace zoda
