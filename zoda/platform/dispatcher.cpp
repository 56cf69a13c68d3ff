#include "zoda/platform/dispatcher.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "zoda/error.h"
#include "zoda/platform/parker.h"
#include "zoda/platform/thread_queue.h"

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

struct ThreadQueue::State {
  std::mutex mutex;
  std::condition_variable cond;
  std::deque<Runnable> items;
  bool sender_gone = false;
  bool receiver_gone = false;
};

ThreadQueue::ThreadQueue() : state_(std::make_unique<State>()) {}
ThreadQueue::~ThreadQueue() = default;

void ThreadQueue::send(Runnable runnable) {
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->receiver_gone) {
      state_->items.push_back(std::move(runnable));
      state_->cond.notify_one();
      return;
    }
  }
  // runnable is dropped here, outside the lock: its task is cancelled
}

void ThreadQueue::close_sender() {
  std::lock_guard lock(state_->mutex);
  state_->sender_gone = true;
  state_->cond.notify_all();
}

void ThreadQueue::close_receiver() {
  std::deque<Runnable> left;
  {
    std::lock_guard lock(state_->mutex);
    state_->receiver_gone = true;
    left.swap(state_->items);
  }
}

std::optional<Runnable> ThreadQueue::recv() {
  std::unique_lock lock(state_->mutex);
  state_->cond.wait(lock, [&] { return !state_->items.empty() || state_->sender_gone; });
  if (state_->items.empty()) return std::nullopt;
  Runnable r = std::move(state_->items.front());
  state_->items.pop_front();
  return r;
}

std::optional<Runnable> ThreadQueue::try_recv() {
  std::lock_guard lock(state_->mutex);
  if (state_->items.empty()) return std::nullopt;
  Runnable r = std::move(state_->items.front());
  state_->items.pop_front();
  return r;
}

bool ThreadQueue::has_runnable() {
  std::lock_guard lock(state_->mutex);
  return !state_->items.empty();
}

bool ThreadQueue::is_finished() {
  std::lock_guard lock(state_->mutex);
  return state_->sender_gone && state_->items.empty();
}

ThreadQueueSender::~ThreadQueueSender() {
  if (queue_) queue_->close_sender();
}

void ThreadQueueSender::operator()(Runnable runnable) const { queue_->send(std::move(runnable)); }

void serve_thread_queue(ThreadQueue& queue) {
  while (std::optional<Runnable> r = queue.recv()) run_item(std::move(*r));
  queue.close_receiver();
}

}  // namespace zoda::platform::dispatcher
