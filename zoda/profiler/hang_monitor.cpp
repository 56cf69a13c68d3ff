#include "zoda/profiler/hang_monitor.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "support/log.h"

namespace zoda::profiler::hang_monitor {

namespace detail {

struct Completion {
  std::mutex mutex;
  std::condition_variable changed;
  bool finished = false;
  bool completed = false;

  void finish(bool done) {
    {
      std::lock_guard lock(mutex);
      if (finished) return;
      finished = true;
      completed = done;
    }
    changed.notify_all();
  }
};

// One request slot: the sender puts a request in and waits until the receiver took it.
struct Rendezvous {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<Request> offered;
  uint64_t taken = 0;  // requests taken so far
  bool sender_gone = false;
  bool receiver_gone = false;
};

}  // namespace detail

namespace {
template <class Pred>
bool wait_on(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::optional<Duration> timeout,
             Pred pred) {
  if (!timeout) {
    cv.wait(lock, pred);
    return true;
  }
  return cv.wait_for(lock, std::chrono::nanoseconds(timeout->nanos), pred);
}
}  // namespace

FlushDone& FlushDone::operator=(FlushDone&& other) noexcept {
  if (this != &other) {
    if (state_) state_->finish(false);
    state_ = std::move(other.state_);
  }
  return *this;
}

FlushDone::~FlushDone() {
  if (state_) state_->finish(false);
}

void FlushDone::complete() {
  if (state_) std::exchange(state_, nullptr)->finish(true);
}

bool FlushWaiter::wait(std::optional<Duration> timeout) {
  std::unique_lock lock(state_->mutex);
  if (!wait_on(state_->changed, lock, timeout, [&] { return state_->finished; })) return false;
  return state_->completed;
}

std::pair<HangMonitor, HangMonitorReceiver> HangMonitor::channel() {
  auto shared = std::make_shared<detail::Rendezvous>();
  return {HangMonitor(shared), HangMonitorReceiver(shared)};
}

HangMonitor::~HangMonitor() {
  if (!channel_) return;
  {
    std::lock_guard lock(channel_->mutex);
    channel_->sender_gone = true;
  }
  channel_->changed.notify_all();
}

HangMonitorReceiver::~HangMonitorReceiver() {
  if (!channel_) return;
  {
    std::lock_guard lock(channel_->mutex);
    channel_->receiver_gone = true;
  }
  channel_->changed.notify_all();
}

std::optional<Request> HangMonitorReceiver::recv(std::optional<Duration> timeout) {
  std::unique_lock lock(channel_->mutex);
  if (!wait_on(channel_->changed, lock, timeout, [&] { return channel_->offered || channel_->sender_gone; }))
    return std::nullopt;
  if (!channel_->offered) return std::nullopt;
  std::optional<Request> request = std::exchange(channel_->offered, std::nullopt);
  channel_->taken += 1;
  lock.unlock();
  channel_->changed.notify_all();
  return request;
}

std::optional<FlushWaiter> HangMonitor::request_flush(Duration accept_within) {
  auto completion = std::make_shared<detail::Completion>();
  std::unique_lock lock(channel_->mutex);
  if (channel_->receiver_gone) return std::nullopt;  // the request comes back and is dropped
  uint64_t ticket = channel_->taken + 1;
  channel_->offered.emplace(Request{FlushDone(completion)});
  channel_->changed.notify_all();
  bool taken = wait_on(channel_->changed, lock, accept_within,
                       [&] { return channel_->taken >= ticket || channel_->receiver_gone; });
  if (!taken || channel_->taken < ticket) {
    // Not taken: take the request back (which cancels its completion) and give up.
    channel_->offered.reset();
    if (!taken) MIRVO_WARN("zoda::profiler", "{}", FLUSH_CANCELLED);
    return std::nullopt;
  }
  return FlushWaiter(std::move(completion));
}

}  // namespace zoda::profiler::hang_monitor
