#include "zoda/platform/dispatcher.h"

#include "support/channel.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "zoda/error.h"
#include "zoda/platform/parker.h"

namespace zoda::platform::dispatcher {

bool PlatformDispatcher::park(Parker& parker, std::optional<Instant> deadline) {
  if (!deadline) return parker.park_for(std::nullopt);
  Duration left = *deadline - now();
  return parker.park_for(left.nanos > 0 ? left : Duration{});
}

void run_item(Runnable runnable) {
  fatal_boundary([&] {
    // The profiler's task timing hooks in here: runnable.metadata() names the spawn site.
    std::move(runnable).run();
  });
}

void realtime_priority_dispatched() { fatal("RealtimeAudio priority should use spawn_realtime, not dispatch"); }

void Parker::unpark() {
  {
    std::lock_guard lock(mutex_);
    token_ = true;
  }
  cond_.notify_one();
}

bool Parker::try_park() {
  std::lock_guard lock(mutex_);
  return std::exchange(token_, false);
}

bool Parker::park_for(std::optional<Duration> timeout) {
  std::unique_lock lock(mutex_);
  if (!timeout) {
    cond_.wait(lock, [&] { return token_; });
  } else if (!cond_.wait_for(lock, std::chrono::nanoseconds(timeout->nanos), [&] { return token_; })) {
    return false;
  }
  token_ = false;
  return true;
}

ThreadSchedule::ThreadSchedule(support::Sender<Runnable> sender)
    : sender_(new support::Sender<Runnable>(std::move(sender))) {}
ThreadSchedule::~ThreadSchedule() { delete sender_; }
void ThreadSchedule::operator()(Runnable runnable) const { (void)sender_->send(std::move(runnable)); }

std::pair<ThreadSchedule, ThreadWork> thread_channel() {
  auto [sender, work] = support::channel<Runnable>();
  return {ThreadSchedule(std::move(sender)), std::move(work)};
}

void serve_thread_work(ThreadWork& work) {
  while (std::optional<Runnable> r = work.recv()) run_item(std::move(*r));
}

}  // namespace zoda::platform::dispatcher
