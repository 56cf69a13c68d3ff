// The profiler of the frame cycle and the executors. Each window owns a `WindowProfiler` that
// times its draws, presents, input events and action handlers into five latency histograms.
// Process-wide, while tracing is on, frame and present timings stream into a bounded store that
// collectors read; every thread keeps the timings of the tasks it ran. Every timing also goes to
// the thread's frame journal, whose checks drop samples spoilt by a suspend or a hidden window.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zoda/base/small_vec.h"
#include "zoda/profiler/histogram.h"
#include "zoda/profiler/timings.h"

namespace zoda::app {
class App;
}
namespace zoda::action {
class Action;
}

namespace zoda::profiler::profiler {

using timings::WindowId;

// An open span of the window: a draw, or an input event of a named kind.
struct DrawSpan {
  Instant start;
};
struct InputSpan {
  std::string_view kind;  // static text such as "mouse_move"
  Instant start;
};
using ProfilerSpan = std::variant<DrawSpan, InputSpan>;

class WindowProfiler {
 public:
  // The five histograms, or "Failed to create … histogram: " and the reason. `digits` is the
  // histograms' precision (3 significant digits), a parameter only so the failure can be shown.
  static std::expected<WindowProfiler, std::string> create(WindowId window_id, uint8_t digits = 3);
  WindowProfiler(WindowProfiler&&) noexcept;
  WindowProfiler& operator=(WindowProfiler&&) = delete;
  ~WindowProfiler();  // records the window's closing in the journal

  void begin_draw();
  // The draw's length; zero when no draw span was open.
  Duration end_draw(std::optional<Instant> dirty_since, uint64_t dirty_marks);
  // Input dispatch opens a turn of the journal and pushes the span itself.
  void begin_input(std::string_view kind);
  void end_input(bool invalidated);
  // t0 and t1: just before and just after the scene went to the platform window.
  void record_present(Instant t0, Instant t1, bool active, bool callbacks_pending);
  // Answers the start instant pushed.
  Instant begin_action_handler(const action::Action& action, app::App& app);
  void end_action_handler();

  const LatencyHistogram& dirty_to_present_histogram() const { return *dirty_to_present_histogram_; }
  const LatencyHistogram& draw_duration_histogram() const { return *draw_duration_histogram_; }
  const LatencyHistogram& present_interval_histogram() const { return *present_interval_histogram_; }
  const LatencyHistogram& input_latency_histogram() const { return *input_latency_histogram_; }
  const LatencyHistogram& events_per_frame_histogram() const { return *events_per_frame_histogram_; }
  std::optional<Instant> pending_input_start() const { return pending_input_start_; }
  std::optional<Instant> last_present_end() const { return last_present_end_; }
  const std::optional<FrameTiming>& last_frame_timing() const { return last_frame_timing_; }
  uint64_t events_since_present() const { return events_since_present_; }
  uint64_t inputs_during_draw() const { return inputs_during_draw_; }
  size_t open_spans() const { return spans_.size(); }
  WindowId window_id() const { return window_id_; }

 private:
  WindowProfiler() = default;

  std::unique_ptr<LatencyHistogram> dirty_to_present_histogram_;
  std::unique_ptr<LatencyHistogram> draw_duration_histogram_;
  std::unique_ptr<LatencyHistogram> present_interval_histogram_;
  std::unique_ptr<LatencyHistogram> input_latency_histogram_;
  std::unique_ptr<LatencyHistogram> events_per_frame_histogram_;
  std::optional<Instant> pending_input_start_;
  std::optional<Instant> last_present_end_;
  std::optional<FrameTiming> last_frame_timing_;
  WindowId window_id_;
  small_vec::SmallVec<ProfilerSpan, 4> spans_;
  small_vec::SmallVec<std::pair<std::string_view, Instant>, 2> action_spans_;
  uint64_t events_since_present_ = 0;
  uint64_t inputs_during_draw_ = 0;
  bool last_present_animating_ = false;
  bool moved_from_ = false;
};

// The process-wide stream of timings, filled while tracing is on.
using TimingEvent = std::variant<FrameTiming, PresentTiming>;

inline constexpr size_t FRAME_TIMINGS_CAPACITY = 262'144;

// Reads the events appended since it last looked (or since it was made).
class FrameTimingCollector {
 public:
  FrameTimingCollector();
  // Oldest first; a collector that fell behind by more than the store holds gets all it holds.
  std::vector<TimingEvent> collect_unseen();

 private:
  uint64_t seen_;
};

// Turns tracing on or off; answers whether it changed. Turning it off empties the timing
// stores (the longest-task lists stay).
bool set_trace_enabled(bool enabled);
bool trace_enabled();
// How many events the store holds and has taken since it was last cleared.
std::pair<size_t, uint64_t> frame_timings_size();

}  // namespace zoda::profiler::profiler

namespace zoda::profiler {
using profiler::FrameTimingCollector;
using profiler::set_trace_enabled;
using profiler::TimingEvent;
using profiler::WindowProfiler;
}  // namespace zoda::profiler
