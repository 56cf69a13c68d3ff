// What the monitor measures: `FrameSampler` keeps the recent frames of one window from the
// framework's frame timings, `ResourceProbe` the process's CPU, memory and GPU figures averaged
// over the last three seconds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <span>

#include "kit/fps/gpu.h"
#include "zoda/async/time.h"
#include "zoda/profiler/profiler.h"
#include "zoda/window/handle.h"

namespace vave_vav::sampler {

using zoda::Duration;
using zoda::Instant;

// One counted frame: how many invalidations it coalesced and how long it took to draw.
struct Draw {
  uint64_t invalidations = 0;
  Duration duration;
};

class FrameSampler {
 public:
  static constexpr size_t kCapacity = 120;
  static constexpr uint32_t kSkipAfterReset = 8;

  explicit FrameSampler(zoda::WindowId window);

  // A fresh collector, empty rings, no own refresh pending, 8 frames to skip, not primed.
  void reset();
  // Takes in the timings the collector has not seen yet.
  void tick(Instant now);
  // The same for timings given by the caller (the collector's or a test's).
  void take(std::span<const zoda::profiler::TimingEvent> events, Instant now);

  // Mean draw duration of the ring; zero when empty.
  Duration mean_draw() const;
  // The sorted ring's element at min(round(clamp(p, 0, 1) × (n − 1)), n − 1); zero when empty.
  Duration percentile_draw(double p) const;
  // (last − first) / (count − 1) of the presents of the last second; zero with fewer than two
  // or a span that is not positive.
  Duration present_interval() const;
  // The longest draw of the ring; zero when empty.
  Duration longest_draw() const;

  size_t draw_count() const { return count_; }
  // The i-th counted frame, oldest first.
  const Draw& draw(size_t i) const { return ring_[(head_ + i) % kCapacity]; }
  const std::deque<Instant>& presents() const { return presents_; }
  zoda::WindowId window() const { return window_; }

  // Set by the monitor's clock when it asks for a render of its own: frames drawn from then on
  // whose invalidations were all the monitor's do not count.
  std::optional<Instant> since;
  uint64_t self_notifications = 0;
  uint32_t skip = kSkipAfterReset;
  bool primed = false;

 private:
  void push(Draw draw);

  zoda::WindowId window_;
  zoda::profiler::FrameTimingCollector collector_;
  std::array<Draw, kCapacity> ring_{};
  size_t head_ = 0;
  size_t count_ = 0;
  std::deque<Instant> presents_;
};

struct ResourceSample {
  bool gpu_present = false;
  float gpu_percent = 0;
  uint64_t memory = 0;  // bytes
  float cpu_percent = 0;  // of one core
  friend bool operator==(const ResourceSample&, const ResourceSample&) = default;
};

class ResourceProbe {
 public:
  // A probe of the process whose procfs folder is `proc`, averaging over `window`. Reads the
  // CPU time once, so that the first sample covers the time since.
  explicit ResourceProbe(Duration window = Duration::seconds(3), std::filesystem::path proc = "/proc/self",
                         std::optional<gpu::platform::Probe> gpu = gpu::platform::Probe::create());

  // The averages over the window with a reading taken now; none when the process's files
  // cannot be read.
  std::optional<ResourceSample> sample();
  std::optional<ResourceSample> sample_at(Instant now);

  bool has_gpu_probe() const { return gpu_.has_value(); }

 private:
  struct Timed {
    Instant at;
    std::optional<float> gpu;
    uint64_t memory = 0;
    float cpu = 0;
  };
  Duration window_;
  std::filesystem::path proc_;
  std::optional<gpu::platform::Probe> gpu_;
  std::optional<std::pair<uint64_t, Instant>> last_cpu_;  // ticks, when read
  double ticks_per_second_;
  std::deque<Timed> samples_;
};

}  // namespace vave_vav::sampler

namespace vave_vav {
using sampler::FrameSampler;
using sampler::ResourceProbe;
using sampler::ResourceSample;
}  // namespace vave_vav
