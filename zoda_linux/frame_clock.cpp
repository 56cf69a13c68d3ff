#include "zoda_linux/frame_clock.h"

#include <pthread.h>
#include <time.h>

#include <system_error>
#include <thread>
#include <vector>

#include "zoda/base/error.h"

namespace zoda_linux::frame_clock {

struct FrameClocks::Clock {
  struct Subscriber {
    uint64_t id;
    std::shared_ptr<PlatformFrameSignal> signal;
    std::shared_ptr<MainWake> wake;
  };
  std::mutex mutex;  // guards what follows; never held while the thread sleeps
  std::vector<Subscriber> subscribers;
  int64_t period_ns = 16'666'667;
  uint64_t generation = 0;  // a thread serves only while its generation is current
  bool running = false;

  // The clock's thread: ticks until it is stopped or another generation took over.
  void serve(uint64_t my_generation) {
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (;;) {
      int64_t period;
      {
        std::lock_guard lock(mutex);
        if (generation != my_generation) return;
        period = period_ns;
      }
      next.tv_nsec += period;
      while (next.tv_nsec >= 1'000'000'000) {
        next.tv_nsec -= 1'000'000'000;
        ++next.tv_sec;
      }
      while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
      }
      zoda::Instant now = zoda::time::monotonic_now();
      zoda::Instant frame_time{int64_t(next.tv_sec) * 1'000'000'000 + next.tv_nsec};
      if (now - frame_time > zoda::Duration{period}) {  // fell behind (a suspended process): skip ahead
        frame_time = now;
        next.tv_sec = time_t(now.nanos / 1'000'000'000);
        next.tv_nsec = long(now.nanos % 1'000'000'000);
      }
      std::lock_guard lock(mutex);
      if (generation != my_generation) return;
      for (const Subscriber& s : subscribers) {
        s.signal->signal(frame_time);
        s.wake->raise();
      }
    }
  }
};

FrameClocks::~FrameClocks() {
  // Threads still sleeping see a new generation when they wake and end.
  std::lock_guard lock(mutex_);
  for (auto& [display, clock] : clocks_) {
    std::lock_guard clock_lock(clock->mutex);
    ++clock->generation;
    clock->running = false;
    clock->subscribers.clear();
  }
}

uint64_t FrameClocks::subscribe(uint32_t display, double refresh_hz, std::shared_ptr<PlatformFrameSignal> signal,
                                std::shared_ptr<MainWake> wake) {
  std::lock_guard lock(mutex_);
  std::shared_ptr<Clock>& clock = clocks_[display];
  if (!clock) clock = std::make_shared<Clock>();
  uint64_t id = next_subscriber_++;
  std::lock_guard clock_lock(clock->mutex);
  if (refresh_hz > 1) clock->period_ns = int64_t(1e9 / refresh_hz);
  clock->subscribers.push_back({id, std::move(signal), std::move(wake)});
  if (!clock->running) {
    clock->running = true;
    uint64_t generation = ++clock->generation;
    try {
      std::thread([clock, generation, display] {
        std::string name = "zoda-frames-" + std::to_string(display);
        pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
        clock->serve(generation);
      }).detach();
    } catch (const std::system_error&) {
      zoda::fatal("failed to spawn thread");
    }
  }
  return id;
}

void FrameClocks::unsubscribe(uint32_t display, uint64_t subscriber) {
  std::lock_guard lock(mutex_);
  auto it = clocks_.find(display);
  if (it == clocks_.end()) return;
  Clock& clock = *it->second;
  std::lock_guard clock_lock(clock.mutex);
  std::erase_if(clock.subscribers, [subscriber](const Clock::Subscriber& s) { return s.id == subscriber; });
  if (clock.subscribers.empty() && clock.running) {
    clock.running = false;
    ++clock.generation;  // the thread ends at its next wake-up
  }
}

bool FrameClocks::running(uint32_t display) const {
  std::lock_guard lock(mutex_);
  auto it = clocks_.find(display);
  if (it == clocks_.end()) return false;
  std::lock_guard clock_lock(it->second->mutex);
  return it->second->running;
}

size_t FrameClocks::subscribers(uint32_t display) const {
  std::lock_guard lock(mutex_);
  auto it = clocks_.find(display);
  if (it == clocks_.end()) return 0;
  std::lock_guard clock_lock(it->second->mutex);
  return it->second->subscribers.size();
}

size_t FrameClocks::clocks() const {
  std::lock_guard lock(mutex_);
  return clocks_.size();
}

WindowFrameSource::WindowFrameSource(std::shared_ptr<FrameClocks> clocks, std::shared_ptr<MainWake> wake)
    : clocks_(std::move(clocks)), wake_(std::move(wake)) {}

void WindowFrameSource::start(uint32_t display, double refresh_hz) {
  stop();
  subscriber_ = clocks_->subscribe(display, refresh_hz, signal_, wake_);
  display_ = display;
  running_ = true;
}

void WindowFrameSource::stop() {
  if (running_) clocks_->unsubscribe(display_, subscriber_);
  running_ = false;
  signal_->reset();
}

}  // namespace zoda_linux::frame_clock
