/*
 * Wires each executor to a platform scheduler of its own and sends timers and real-time threads
 * through it.
 */
#include "zoda/async/executor.h"

#include "support/channel.h"

namespace zoda::executor {

// Members initialize in declaration order, so `scheduler_` copies the pointer before `dispatcher_`
// moves it away.
BackgroundExecutor::BackgroundExecutor(std::shared_ptr<PlatformDispatcher> dispatcher)
    : scheduler_(std::make_shared<PlatformScheduler>(dispatcher)), dispatcher_(std::move(dispatcher)) {}

Task<void> BackgroundExecutor::timer(Duration duration, std::source_location where) const {
  if (duration.is_zero()) return Task<void>::ready();
  return scheduler_->timer_task(duration, where);
}

// A structured binding is not moved implicitly on return, hence the `std::move`.
platform::ThreadSchedule BackgroundExecutor::start_realtime_thread() const {
  auto [schedule, work] = platform::thread_channel();
  scheduler_->spawn_realtime(std::move(work));
  return std::move(schedule);
}

// The scheduler is new, so `id_` is 0.
ForegroundExecutor::ForegroundExecutor(std::shared_ptr<PlatformDispatcher> dispatcher)
    : scheduler_(std::make_shared<PlatformScheduler>(dispatcher)),
      id_(scheduler_->take_executor_id()),
      dispatcher_(std::move(dispatcher)),
      foreground_runnables_(scheduler_->foreground_runnables()) {}

}  // namespace zoda::executor
