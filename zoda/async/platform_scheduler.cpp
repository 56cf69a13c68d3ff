#include "zoda/async/platform_scheduler.h"

#include "support/channel.h"

#include <mutex>

#include "zoda/platform/parker.h"
#include "zoda/profiler/journal.h"

namespace zoda::platform_scheduler {

UtcTime PlatformClock::utc_now() const { return time::utc_now(); }

PlatformScheduler::PlatformScheduler(std::shared_ptr<PlatformDispatcher> dispatcher)
    : dispatcher_(std::move(dispatcher)),
      clock_(std::make_shared<PlatformClock>(dispatcher_)),
      foreground_runnables_(profiler::journal::foreground_runnables()) {}

void PlatformScheduler::schedule_local(uint16_t /*executor_id*/, Runnable runnable) {
  foreground_runnables_->fetch_add(1, std::memory_order_relaxed);
  dispatcher_->dispatch_on_main_thread(std::move(runnable), Priority::Normal);
}

void PlatformScheduler::spawn_realtime(platform::ThreadWork work) { dispatcher_->spawn_realtime(std::move(work)); }

void PlatformScheduler::schedule_background_with_priority(Runnable runnable, Priority priority) {
  dispatcher_->dispatch(std::move(runnable), priority);
}

void ForegroundSchedule::operator()(Runnable runnable) const {
  if (std::shared_ptr<PlatformScheduler> s = scheduler.lock()) s->schedule_local(executor_id, std::move(runnable));
  // else: the runnable is dropped, which cancels its task
}

void BackgroundSchedule::operator()(Runnable runnable) const {
  if (std::shared_ptr<PlatformScheduler> s = scheduler.lock())
    s->schedule_background_with_priority(std::move(runnable), priority);
}

namespace {

// The schedule function of a timer's task: its one runnable waits in the delayed queue. The
// dispatcher is held weakly so that a pending timer does not keep it alive.
struct TimerSchedule {
  std::weak_ptr<PlatformDispatcher> dispatcher;
  Duration delay;
  void operator()(Runnable runnable) const {
    if (std::shared_ptr<PlatformDispatcher> d = dispatcher.lock()) d->dispatch_after(delay, std::move(runnable));
  }
};

Async<void> send_timer_signal(oneshot::Sender<Timer::Signal> signal) {
  std::move(signal).send({});
  co_return;
}

}  // namespace

Timer PlatformScheduler::timer(Duration duration, std::source_location where) {
  auto [sender, receiver] = oneshot::channel<Timer::Signal>();
  // The handle goes at once, which marks the task cancelled: running it then destroys the
  // future and with it the sender. Either way the receiver completes exactly once.
  Task<void> cancelled(task::ScheduledTask<TimerSchedule>::spawn(send_timer_signal(std::move(sender)),
                                                                  {where, dispatcher_->now()}, false,
                                                                  TimerSchedule{dispatcher_, duration}));
  return Timer(std::move(receiver));
}

namespace {
Async<void> elapse() { co_return; }
}  // namespace

Task<void> PlatformScheduler::timer_task(Duration duration, std::source_location where) {
  // The task's one poll is its completion, due once the delay has passed: awaiting it takes no
  // other task's turn.
  return Task<void>(task::ScheduledTask<TimerSchedule>::spawn(elapse(), {where, dispatcher_->now()}, false,
                                                              TimerSchedule{dispatcher_, duration}));
}

platform::ThreadSchedule PlatformScheduler::start_dedicated_thread(std::string_view name) {
  take_executor_id();
  auto [schedule, work] = platform::thread_channel();
  dispatcher_->spawn_dedicated(name, std::move(work));
  return std::move(schedule);
}

struct BlockState {
  std::weak_ptr<PlatformScheduler> scheduler;
  uint16_t executor_id = 0;
  bool on_main = false;
  platform::Parker parker;
  std::mutex mutex;
  std::optional<Runnable> pending;  // woken while blocking: run by the blocking thread
  bool blocking = true;
};

void BlockSchedule::operator()(Runnable runnable) const {
  if (state->on_main) return ForegroundSchedule{state->scheduler, state->executor_id}(std::move(runnable));
  {
    std::lock_guard lock(state->mutex);
    if (state->blocking) {
      state->pending.emplace(std::move(runnable));
      runnable = Runnable();
    }
  }
  if (runnable) return BackgroundSchedule{state->scheduler, Priority::Normal}(std::move(runnable));
  state->parker.unpark();
}

std::shared_ptr<BlockState> PlatformScheduler::new_block_state(uint16_t executor_id) {
  auto state = std::make_shared<BlockState>();
  state->scheduler = weak_from_this();
  state->executor_id = executor_id;
  state->on_main = dispatcher_->is_main_thread();
  return state;
}

bool PlatformScheduler::drive_block(BlockState& state, task::RawTask& task, Runnable first,
                                    std::optional<Duration> timeout) {
  std::optional<Instant> deadline;
  if (timeout) deadline = dispatcher_->now() + *timeout;
  std::move(first).run();
  if (task.is_finished()) return true;
  if (state.on_main) return dispatcher_->run_main_until([&] { return task.is_finished(); }, deadline);

  auto take_pending = [&] {
    std::lock_guard lock(state.mutex);
    return std::exchange(state.pending, std::nullopt);
  };
  for (;;) {
    if (std::optional<Runnable> r = take_pending()) {
      std::move(*r).run();
      if (task.is_finished()) return true;
      continue;
    }
    bool woken;
    {
      platform::PlatformGuard resolution;
      if (deadline) resolution = dispatcher_->increase_timer_resolution();
      woken = dispatcher_->park(state.parker, deadline);
    }
    if (!woken && deadline && dispatcher_->now() >= *deadline) {
      // Time is up: from now on the task runs in the background like any other.
      std::optional<Runnable> left;
      {
        std::lock_guard lock(state.mutex);
        state.blocking = false;
        left = std::exchange(state.pending, std::nullopt);
      }
      if (left) BackgroundSchedule{state.scheduler, Priority::Normal}(std::move(*left));
      return false;
    }
  }
}

}  // namespace zoda::platform_scheduler
