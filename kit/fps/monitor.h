// `FpsMonitor`: the view behind a window's frame-rate display. Each render takes in the window's
// new frame timings, recomputes the readings at most every 500 ms, follows the display's refresh
// period (or the frame budget an overlay set) and draws the heads-up display. While it is drawn a
// clock asks for a render every interval and samples the process's resources; two intervals
// without a render stop the clock and release the frame trace, and the next render starts over
// with a fresh sampler.
//
//   zoda::Entity<FpsMonitor> monitor = vave_vav::fps_monitor(app, window);
//
// One monitor per window, kept in the application global `Monitors`. UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "kit/fps/sampler.h"
#include "kit/fps/trace.h"
#include "zoda/app/entity_map.h"
#include "zoda/async/task.h"
#include "zoda/base/color.h"
#include "zoda/base/geometry.h"
#include "zoda/base/rc.h"
#include "zoda/element/any_element.h"
#include "zoda/fwd.h"
#include "zoda/platform/values.h"

namespace zoda::app::context {
template <class T>
class Context;
}

namespace vave_vav::monitor {

template <class T>
using Context = zoda::app::context::Context<T>;

using zoda::App;
using zoda::Duration;
using zoda::Instant;
using zoda::Window;

inline constexpr Duration kDefaultPeriod = Duration::nanoseconds(16'666'667);
inline constexpr Duration kReadingsEvery = Duration::milliseconds(500);
inline constexpr Duration kMinSamplingInterval = Duration::milliseconds(200);

struct Palette {
  zoda::Hsla background = zoda::hsla(0, 0, 0.04f, 0.92f);
  zoda::Hsla text = zoda::hsla(0, 0, 0.98f, 1);
  zoda::Hsla label = zoda::hsla(0, 0, 0.62f, 1);
  zoda::Hsla good = zoda::hsla(0.41f, 0.95f, 0.56f, 1);
  zoda::Hsla warning = zoda::hsla(0.11f, 0.95f, 0.60f, 1);
  zoda::Hsla bad = zoda::hsla(0.99f, 0.90f, 0.62f, 1);
};

enum class Grade : uint8_t { Good, Warning, Bad };
// Good within the period, warning within twice it, bad beyond.
Grade grade(Duration d, Duration period);

struct Readings {
  float max_fps = 0;
  float presented_fps = 0;
  float interval_ms = 0;
  float frame_ms = 0;
  float p95_ms = 0;
  float drop_percent = 0;
  float invalidations = 0;
};

// The readings of the sampler's frames graded against `period`; MAX FPS capped at the refresh
// rate when it is known.
Readings compute_readings(const FrameSampler& sampler, Duration period, std::optional<Duration> refresh_period);

// The HUD's texts for CPU use ("{:.1}%" below 10 %, else "{:.0}%") and memory ("{:.2} GB" from
// 1 GiB on, else "{:.0} MB").
std::string cpu_text(float percent);
std::string memory_text(uint64_t bytes);

// One step of the chart's ceiling (seconds): up to the target at once, down by 4% of the gap.
float next_ceiling(float ceiling, Duration longest, Duration period);

class FpsMonitor {
 public:
  using ui_thread_only = void;

  explicit FpsMonitor(Window& window);

  zoda::AnyElement render(Window& window, Context<FpsMonitor>& cx);

  // Render steps 1 to 5 without the drawing: timings, refresh period, readings, ceiling, clock.
  void update(Window& window, Context<FpsMonitor>& cx);
  // The overlay's frame budget: it replaces the display period from now on.
  void set_frame_budget(Duration budget);
  // One tick of the clock with the sample it took; false when the clock stops.
  bool clock_tick(std::optional<ResourceSample> sample, Instant now, Context<FpsMonitor>& cx);

  // The HUD's two switches.
  void toggle_compact() { compact = !compact; }
  void toggle_presented() { presented_mode = !presented_mode; }

  FrameSampler sampler;
  std::optional<ResourceSample> resource_sample;
  Duration period = kDefaultPeriod;
  Duration sampling_interval = Duration::milliseconds(500);
  std::optional<Instant> readings_time;
  std::optional<zoda::DisplayId> display_id;
  bool display_queried = false;
  std::optional<Duration> refresh_period;
  Palette palette;
  uint64_t render_count = 0;
  Readings readings;
  float chart_ceiling = 2 * float(kDefaultPeriod.as_seconds());  // seconds
  bool budget_override = false;
  bool presented_mode = false;
  bool resource_sampling = true;
  bool compact = false;
  // Set by the overlay's render: the monitor is on show.
  bool shown = false;
  bool clock_running = false;
  // The HUD's size as last laid out: the overlay replays the HUD at this size between the
  // monitor's own renders.
  zoda::Rc<std::optional<zoda::Size<zoda::Pixels>>> hud_size = zoda::make_rc<std::optional<zoda::Size<zoda::Pixels>>>();

 private:
  void start_clock(Context<FpsMonitor>& cx);
  void refresh_display_period(Window& window, App& app);

  std::optional<FrameTraceGuard> trace_;
  std::optional<zoda::Task<void>> clock_;
  uint64_t last_tick_render_count_ = 0;
  uint32_t idle_ticks_ = 0;
};

// Window id to the window's monitor.
struct Monitors {
  std::unordered_map<uint64_t, zoda::Entity<FpsMonitor>> by_window;
};

// The window's monitor, made on first use.
zoda::Entity<FpsMonitor> fps_monitor(App& app, Window& window);

}  // namespace vave_vav::monitor

namespace vave_vav {
using monitor::fps_monitor;
using monitor::FpsMonitor;
using monitor::Monitors;
}  // namespace vave_vav
