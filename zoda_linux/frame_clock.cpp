#include "zoda_linux/frame_clock.h"

#include <pthread.h>
#include <time.h>

#include <cmath>
#include <condition_variable>
#include <system_error>
#include <thread>
#include <vector>

#include "zoda/base/error.h"

namespace zoda_linux::frame_clock {

namespace {

constexpr double DEFAULT_PERIOD_NS = 1e9 / 60;

timespec as_timespec(zoda::Instant at) {
  return timespec{time_t(at.nanos / 1'000'000'000), long(at.nanos % 1'000'000'000)};
}

}  // namespace

struct FrameClocks::Clock {
  struct Subscriber {
    uint64_t id;
    std::shared_ptr<PlatformFrameSignal> signal;
    std::shared_ptr<MainWake> wake;
  };
  std::mutex mutex;  // guards what follows; never held while the thread sleeps
  // Wakes the thread parked while the clock has no subscribers.
  std::condition_variable resumed;
  std::vector<Subscriber> subscribers;
  double period_ns = DEFAULT_PERIOD_NS;
  // The grid: tick n falls at origin + n periods; `ticks` is the last one served.
  zoda::Instant origin;
  uint64_t ticks = 0;
  uint64_t phase = 0;       // changes whenever the grid is laid anew
  uint64_t generation = 0;  // a thread serves only while its generation is current
  bool running = false;
  bool has_thread = false;

  zoda::Instant tick_time(uint64_t n) const { return origin + zoda::Duration{std::llround(double(n) * period_ns)}; }

  void lay_grid(zoda::Instant from) {
    origin = from;
    ticks = 0;
    ++phase;
  }

  // The clock's thread: ticks while the clock runs and waits, parked, while it does not, so
  // that a window waking from idle (a key typed after a pause) starts no thread before its
  // frame; it ends once another generation took over.
  void serve(uint64_t my_generation) {
    for (;;) {
      zoda::Instant next;
      uint64_t my_phase;
      {
        std::unique_lock lock(mutex);
        resumed.wait(lock, [&] { return running || generation != my_generation; });
        if (generation != my_generation) return;
        next = tick_time(ticks + 1);
        my_phase = phase;
      }
      timespec until = as_timespec(next);
      while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
      }
      zoda::Instant now = zoda::time::monotonic_now();
      std::lock_guard lock(mutex);
      if (generation != my_generation) return;
      if (!running || phase != my_phase) continue;  // stopped, or realigned while asleep
      ++ticks;
      if ((now - next).nanos > int64_t(period_ns)) {  // fell behind (a starved thread): skip ahead
        ticks = uint64_t(double((now - origin).nanos) / period_ns);
        next = tick_time(ticks);
      }
      for (const Subscriber& s : subscribers) {
        s.signal->signal(next);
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
    clock->resumed.notify_all();
  }
}

uint64_t FrameClocks::subscribe(uint32_t display, double refresh_hz, std::shared_ptr<PlatformFrameSignal> signal,
                                std::shared_ptr<MainWake> wake) {
  std::lock_guard lock(mutex_);
  std::shared_ptr<Clock>& clock = clocks_[display];
  if (!clock) clock = std::make_shared<Clock>();
  uint64_t id = next_subscriber_++;
  std::lock_guard clock_lock(clock->mutex);
  zoda::Instant now = zoda::time::monotonic_now();
  if (refresh_hz > 1 && 1e9 / refresh_hz != clock->period_ns) {
    clock->lay_grid(clock->running ? clock->tick_time(clock->ticks) : now);  // the new period from the last tick
    clock->period_ns = 1e9 / refresh_hz;
  }
  clock->subscribers.push_back({id, std::move(signal), std::move(wake)});
  if (!clock->running) {
    clock->running = true;
    clock->lay_grid(now);
    if (clock->has_thread) {
      clock->resumed.notify_one();
      return id;
    }
    clock->has_thread = true;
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
  if (clock.subscribers.empty()) clock.running = false;  // the thread parks at its next wake-up
}

void FrameClocks::realign(uint32_t display, uint64_t subscriber, zoda::Instant origin) {
  std::lock_guard lock(mutex_);
  auto it = clocks_.find(display);
  if (it == clocks_.end()) return;
  Clock& clock = *it->second;
  std::lock_guard clock_lock(clock.mutex);
  if (clock.running && clock.subscribers.size() == 1 && clock.subscribers[0].id == subscriber) {
    clock.lay_grid(origin);
    // A tick of the old grid signalled but not yet taken would ask for a frame off the new grid,
    // right after the one the caller is drawing now.
    clock.subscribers[0].signal->reset();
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

void WindowFrameSource::realign(zoda::Instant origin) {
  if (running_) clocks_->realign(display_, subscriber_, origin);
}

void WindowFrameSource::stop() {
  if (running_) clocks_->unsubscribe(display_, subscriber_);
  running_ = false;
  signal_->reset();
}

}  // namespace zoda_linux::frame_clock
