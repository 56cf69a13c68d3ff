/*
 * Turns frame events and procfs readings into the monitor's figures. `tick` hands the collector's
 * unseen events to `take`, which keeps one window's and fills a ring of draws and a queue of
 * presents; the statistics are worked out from these two on request. The resource side is
 * separate: a reading compares CPU ticks with the previous one, joins a time window of readings
 * and returns the window's means.
 */
#include "kit/fps/sampler.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <variant>
#include <vector>

#include "kit/fps/proc.h"

namespace vave_vav::sampler {

using zoda::profiler::FrameTiming;
using zoda::profiler::PresentTiming;

FrameSampler::FrameSampler(zoda::WindowId window) : window_(window) {}

void FrameSampler::reset() {
  // The new collector may deliver older events; with `primed` cleared, the next `take` counts and
  // skips them.
  collector_ = zoda::profiler::FrameTimingCollector();
  head_ = 0;
  count_ = 0;
  presents_.clear();
  since.reset();
  self_notifications = 0;
  skip = kSkipAfterReset;
  primed = false;
}

void FrameSampler::tick(Instant now) {
  std::vector<zoda::profiler::TimingEvent> events = collector_.collect_unseen();
  take(events, now);
}

void FrameSampler::push(Draw draw) {
  // When full, the oldest slot is overwritten and the head moves on, keeping `draw(0)` the oldest.
  if (count_ == kCapacity) {
    ring_[head_] = draw;
    head_ = (head_ + 1) % kCapacity;
  } else {
    ring_[(head_ + count_) % kCapacity] = draw;
    ++count_;
  }
}

void FrameSampler::take(std::span<const zoda::profiler::TimingEvent> events, Instant now) {
  // Frames waiting in the first batch add to the skip: 5 waiting make 8 into 13, so those 5 and
  // the next 8 go uncounted.
  if (!primed) {
    primed = true;
    uint64_t waiting = 0;
    for (const auto& e : events) {
      if (const FrameTiming* t = std::get_if<FrameTiming>(&e); t && t->window_id == window_) ++waiting;
    }
    skip = uint32_t(std::min<uint64_t>(uint64_t(skip) + waiting, UINT32_MAX));
  }
  for (const auto& e : events) {
    if (const FrameTiming* t = std::get_if<FrameTiming>(&e)) {
      if (t->window_id != window_) continue;
      // Only the first frame started at or after `since` is judged. One dropped here uses up none
      // of the skip.
      if (since && t->start >= *since) {
        since.reset();
        // A frame the monitor's own refresh caused alone is not the window's work.
        if (t->invalidations <= self_notifications) continue;
      }
      if (skip > 0) {
        --skip;
        continue;
      }
      push(Draw{t->invalidations, t->draw_duration()});
    } else if (const PresentTiming* p = std::get_if<PresentTiming>(&e)) {
      if (p->window_id == window_) presents_.push_back(p->end);
    }
  }
  while (!presents_.empty() && now - presents_.front() > Duration::seconds(1)) presents_.pop_front();
}

Duration FrameSampler::mean_draw() const {
  if (count_ == 0) return {};
  int64_t total = 0;
  for (size_t i = 0; i < count_; ++i) total += draw(i).duration.nanos;
  return Duration::nanoseconds(total / int64_t(count_));
}

Duration FrameSampler::percentile_draw(double p) const {
  if (count_ == 0) return {};
  std::array<int64_t, kCapacity> sorted{};
  for (size_t i = 0; i < count_; ++i) sorted[i] = draw(i).duration.nanos;
  std::sort(sorted.begin(), sorted.begin() + count_);
  const double clamped = std::isnan(p) ? 0.0 : std::clamp(p, 0.0, 1.0);
  // With 120 draws and p = 0.95, 0.95 × 119 = 113.05 rounds to index 113.
  const size_t index = std::min(size_t(std::llround(clamped * double(count_ - 1))), count_ - 1);
  return Duration::nanoseconds(sorted[index]);
}

Duration FrameSampler::present_interval() const {
  if (presents_.size() < 2) return {};
  const Duration span = presents_.back() - presents_.front();
  if (span.nanos <= 0) return {};
  // n presents enclose n − 1 intervals: 61 presents over one second give 1,000,000,000 / 60 =
  // 16,666,666 ns.
  return Duration::nanoseconds(span.nanos / int64_t(presents_.size() - 1));
}

Duration FrameSampler::longest_draw() const {
  Duration longest;
  for (size_t i = 0; i < count_; ++i) longest = std::max(longest, draw(i).duration);
  return longest;
}

ResourceProbe::ResourceProbe(Duration window, std::filesystem::path proc, std::optional<gpu::platform::Probe> gpu)
    : window_(window), proc_(std::move(proc)), gpu_(std::move(gpu)) {
  const long ticks = sysconf(_SC_CLK_TCK);
  ticks_per_second_ = ticks > 0 ? double(ticks) : 100.0;
  if (std::optional<std::string> stat = proc::read_text(proc_ / "stat")) {
    if (std::optional<uint64_t> t = proc::cpu_ticks(*stat)) last_cpu_ = {*t, zoda::time::monotonic_now()};
  }
}

std::optional<ResourceSample> ResourceProbe::sample() { return sample_at(zoda::time::monotonic_now()); }

std::optional<ResourceSample> ResourceProbe::sample_at(Instant now) {
  std::optional<std::string> status = proc::read_text(proc_ / "status");
  std::optional<std::string> stat = proc::read_text(proc_ / "stat");
  // Nothing is stored before both texts are read and parsed, so a failed reading leaves baseline
  // and history unchanged.
  if (!status || !stat) return std::nullopt;
  std::optional<uint64_t> memory = proc::memory_bytes(*status);
  std::optional<uint64_t> ticks = proc::cpu_ticks(*stat);
  if (!memory || !ticks) return std::nullopt;

  Timed timed{now, std::nullopt, *memory, 0};
  // 150 ticks at 100 per second within one second give 150 percent. Without a usable earlier
  // reading the figure stays 0 and still enters the mean.
  if (last_cpu_ && now > last_cpu_->second && *ticks >= last_cpu_->first) {
    const double busy_seconds = double(*ticks - last_cpu_->first) / ticks_per_second_;
    timed.cpu = float(busy_seconds / (now - last_cpu_->second).as_seconds() * 100.0);
  }
  last_cpu_ = {*ticks, now};
  if (gpu_) {
    if (std::optional<float> g = gpu_->sample(now)) timed.gpu = std::clamp(*g, 0.0f, 100.0f);
  }

  // Pushed before old readings are dropped, so with a window of zero or more the divisions below
  // have at least one.
  samples_.push_back(timed);
  while (!samples_.empty() && now - samples_.front().at > window_) samples_.pop_front();

  ResourceSample out;
  double cpu = 0, gpu = 0;
  uint64_t mem = 0;
  size_t gpu_count = 0;
  for (const Timed& s : samples_) {
    cpu += s.cpu;
    mem += s.memory;
    if (s.gpu) {
      gpu += *s.gpu;
      ++gpu_count;
    }
  }
  out.cpu_percent = float(cpu / double(samples_.size()));
  out.memory = uint64_t(mem / samples_.size());
  out.gpu_present = gpu_count > 0;
  out.gpu_percent = gpu_count > 0 ? float(gpu / double(gpu_count)) : 0.0f;
  return out;
}

}  // namespace vave_vav::sampler
