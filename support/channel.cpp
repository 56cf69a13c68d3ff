/*
 * Pairs a mutex with a condition variable so that a caller can lock, test its own state, wait and
 * test again.
 */
#include "support/channel.h"

#include <time.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace support::detail {

struct ChannelSync::Impl {
  std::mutex mutex;
  std::condition_variable changed;
  std::move_only_function<void()> waker;
};

ChannelSync::ChannelSync() : impl_(std::make_unique<Impl>()) {}
ChannelSync::~ChannelSync() = default;

void ChannelSync::lock() { impl_->mutex.lock(); }
void ChannelSync::unlock() { impl_->mutex.unlock(); }

void ChannelSync::wait() {
  // The caller must already hold the mutex; release() then keeps it locked on return.
  std::unique_lock<std::mutex> held(impl_->mutex, std::adopt_lock);
  impl_->changed.wait(held);
  held.release();
}

bool ChannelSync::wait_until(int64_t deadline_ns) {
  const int64_t left = deadline_ns - monotonic_ns();
  // A deadline of 500 at clock 800 leaves -300, so this returns false without waiting. True can
  // also follow a timeout or spurious wakeup.
  if (left <= 0) return false;
  std::unique_lock<std::mutex> held(impl_->mutex, std::adopt_lock);
  impl_->changed.wait_for(held, std::chrono::nanoseconds(left));
  held.release();
  return true;
}

void ChannelSync::notify() {
  impl_->changed.notify_all();
  // Runs on the notifying thread, before notify() returns.
  if (impl_->waker) impl_->waker();
}

void ChannelSync::set_waker(std::move_only_function<void()> waker) { impl_->waker = std::move(waker); }

}  // namespace support::detail

namespace support {

int64_t monotonic_ns() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  // 2 s and 5 ns give 2'000'000'005.
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace support
