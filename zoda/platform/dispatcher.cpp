#include "zoda/platform/dispatcher.h"

#include "support/channel.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <condition_variable>
#include <mutex>

#include "zoda/base/error.h"
#include "zoda/platform/parker.h"

namespace zoda::platform::dispatcher {

bool PlatformDispatcher::park(Parker& parker, std::optional<Instant> deadline) {
  if (!deadline) return parker.park_for(std::nullopt);
  Duration left = *deadline - now();
  return parker.park_for(left.nanos > 0 ? left : Duration{});
}

namespace {
// One pointer, swapped whole, so a runnable never sees half of a pair.
std::atomic<const TaskHooks*> g_task_hooks{nullptr};
}  // namespace

TaskHooks set_task_hooks(TaskHooks hooks) {
  // Installed pairs stay (a worker may still be reading the old one); a deque keeps them put.
  // Never destroyed: a thread of its own may still be in a runnable while the process exits,
  // and reads its pair once the runnable returns.
  static std::mutex* mutex = new std::mutex();
  static std::deque<TaskHooks>* installed_pairs = new std::deque<TaskHooks>();
  const TaskHooks* installed = nullptr;
  if (hooks.update_running_task && hooks.save_task_timing) {
    std::lock_guard lock(*mutex);
    installed = &installed_pairs->emplace_back(hooks);
  }
  const TaskHooks* old = g_task_hooks.exchange(installed, std::memory_order_acq_rel);
  return old ? *old : TaskHooks{};
}

void run_item(Runnable runnable) {
  fatal_boundary([&] {
    const TaskHooks* hooks = g_task_hooks.load(std::memory_order_acquire);
    if (!hooks) return std::move(runnable).run();
    const task::TaskMetadata& metadata = runnable.metadata();
    hooks->update_running_task(metadata.spawned_at, metadata.location);
    std::move(runnable).run();
    hooks->save_task_timing();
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
