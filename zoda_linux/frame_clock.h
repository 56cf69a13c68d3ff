// Frame pacing: one clock per display, shared by every window on it. A clock is a thread that
// sleeps to each refresh of its display (clock_nanosleep to an absolute CLOCK_MONOTONIC time)
// and, at every tick, lowers each subscriber's frame signal to the tick's time and raises its
// main-loop wake; the window's main thread then asks for a frame. The ticks lie on a grid laid
// from the instant the clock started (or was realigned), each computed from that origin so that
// rounding never adds up; a thread that fell behind skips to the grid's latest point. A clock
// runs while it has subscribers: the last one leaving stops it, and the next one starts it again
// on the same thread, which waits in between without ticking.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "zoda/platform/platform.h"
#include "zoda_linux/main_loop.h"

namespace zoda_linux::frame_clock {

using zoda::platform::PlatformFrameSignal;

class FrameClocks {
 public:
  FrameClocks() = default;
  ~FrameClocks();
  FrameClocks(const FrameClocks&) = delete;
  FrameClocks& operator=(const FrameClocks&) = delete;

  // Adds a subscriber to the display's clock (made and started when needed); answers its id.
  uint64_t subscribe(uint32_t display, double refresh_hz, std::shared_ptr<PlatformFrameSignal> signal,
                     std::shared_ptr<MainWake> wake);
  // Removes it; the clock stops when it was the last.
  void unsubscribe(uint32_t display, uint64_t subscriber);
  // Lays the clock's grid anew from `origin` (its next tick one period later), when the
  // subscriber is the clock's only one: other windows keep the phase they are drawing on. A tick
  // of the old grid not yet taken is dropped.
  void realign(uint32_t display, uint64_t subscriber, zoda::Instant origin);

  // For tests and diagnostics.
  bool running(uint32_t display) const;
  size_t subscribers(uint32_t display) const;
  size_t clocks() const;

 private:
  struct Clock;
  mutable std::mutex mutex_;
  std::map<uint32_t, std::shared_ptr<Clock>> clocks_;
  uint64_t next_subscriber_ = 0;
};

// A window's tick source: subscribed to one display's clock or stopped. Stopping drops a tick
// that arrived before it.
class WindowFrameSource {
 public:
  WindowFrameSource(std::shared_ptr<FrameClocks> clocks, std::shared_ptr<MainWake> wake);
  ~WindowFrameSource() { stop(); }
  WindowFrameSource(const WindowFrameSource&) = delete;
  WindowFrameSource& operator=(const WindowFrameSource&) = delete;

  void start(uint32_t display, double refresh_hz);
  void stop();
  // See FrameClocks::realign.
  void realign(zoda::Instant origin);
  bool is_running() const { return running_; }
  uint32_t display() const { return display_; }
  PlatformFrameSignal& signal() { return *signal_; }

 private:
  std::shared_ptr<FrameClocks> clocks_;
  std::shared_ptr<MainWake> wake_;
  std::shared_ptr<PlatformFrameSignal> signal_ = std::make_shared<PlatformFrameSignal>();
  bool running_ = false;
  uint32_t display_ = 0;
  uint64_t subscriber_ = 0;
};

}  // namespace zoda_linux::frame_clock

namespace zoda_linux {
using frame_clock::FrameClocks;
using frame_clock::WindowFrameSource;
}  // namespace zoda_linux
