/*
 * Turns paired begin and end calls around drawing, input and action handling into histogram
 * samples, journal entries and, for frames while tracing is on, events in a process-wide store. A
 * begin call opens a journal turn and pushes a start time; its end call pops that start and closes
 * the turn. A counted draw leaves its timing, and an invalidating input its start, for the next
 * present, which consumes both and derives latencies from them. Start times pass the journal's
 * validity checks before they count, so sleep and hidden windows do not distort the figures.
 * Collectors read the store under its spin lock, each from its own position.
 */
#include "zoda/profiler/profiler.h"

#include <atomic>
#include <deque>
#include <optional>
#include <utility>

#include "support/log.h"
#include "zoda/app/app.h"
#include "zoda/base/spin_guard.h"
#include "zoda/keymap/action.h"
#include "zoda/profiler/actions.h"
#include "zoda/profiler/journal.h"
#include "zoda/profiler/tasks.h"

namespace zoda::profiler::profiler {

namespace {

// The top bit is the switch of set_trace_enabled; the other bits of the word are left as they are
// by it, and a value in them also keeps tracing on.
constexpr uint64_t TRACING_BIT = uint64_t{1} << 63;
std::atomic<uint64_t> TRACE_STATE{0};

// FRAME_TIMINGS
struct FrameTimings {
  std::deque<TimingEvent> events;
  // Counts appended events, including those already pushed out of the deque, so total minus the
  // deque's size is the number lost from the front. Returns to 0 only when the store is emptied.
  uint64_t total = 0;
  uint32_t lock = 0;
};
FrameTimings& frame_timings() {
  static FrameTimings* store = new FrameTimings();  // never destroyed: threads may record at exit
  return *store;
}

// At capacity the oldest event makes room, so the deque stays bounded while total goes on
// counting. Callers test trace_enabled first; nothing here does.
void append_frame_timing(TimingEvent event) {
  FrameTimings& store = frame_timings();
  SpinGuard guard(store.lock);
  if (store.events.size() >= FRAME_TIMINGS_CAPACITY) store.events.pop_front();
  store.events.push_back(std::move(event));
  store.total += 1;
}

using journal::ForegroundJournalWriter;
using journal::with_writer;

bool window_check(WindowId window, Instant instant) { return journal::window_sample_valid(window, instant); }

std::expected<std::unique_ptr<LatencyHistogram>, std::string> latency_histogram(std::string_view what, uint8_t digits) {
  auto made = LatencyHistogram::create(1, 2, digits);
  if (!made) return std::unexpected(fmt::format("Failed to create {} histogram: {}", what, made.error()));
  return std::make_unique<LatencyHistogram>(std::move(*made));
}

}  // namespace

bool trace_enabled() { return TRACE_STATE.load(std::memory_order_relaxed) != 0; }

std::expected<WindowProfiler, std::string> WindowProfiler::create(WindowId window_id, uint8_t digits) {
  WindowProfiler profiler;
  std::pair<std::unique_ptr<LatencyHistogram>*, std::string_view> histograms[] = {
      {&profiler.dirty_to_present_histogram_, "dirty-to-present"},
      {&profiler.draw_duration_histogram_, "draw duration"},
      {&profiler.present_interval_histogram_, "present interval"},
      {&profiler.input_latency_histogram_, "input latency"},
      {&profiler.events_per_frame_histogram_, "events per frame"},
  };
  for (auto& [slot, what] : histograms) {
    auto made = latency_histogram(what, digits);
    if (!made) {
      profiler.moved_from_ = true;  // never announced, so never closed
      return std::unexpected(std::move(made.error()));
    }
    *slot = std::move(*made);
  }
  // Set only once every histogram exists: the recording methods dereference them without a null
  // check.
  profiler.window_id_ = window_id;
  journal::record_frame_pending(window_id, time::monotonic_now());
  return profiler;
}

// The source is marked as moved from, so of all the objects a profiler passes through only the
// last one announces the window's closing.
WindowProfiler::WindowProfiler(WindowProfiler&& other) noexcept
    : dirty_to_present_histogram_(std::move(other.dirty_to_present_histogram_)),
      draw_duration_histogram_(std::move(other.draw_duration_histogram_)),
      present_interval_histogram_(std::move(other.present_interval_histogram_)),
      input_latency_histogram_(std::move(other.input_latency_histogram_)),
      events_per_frame_histogram_(std::move(other.events_per_frame_histogram_)),
      pending_input_start_(other.pending_input_start_),
      last_present_end_(other.last_present_end_),
      last_frame_timing_(other.last_frame_timing_),
      window_id_(other.window_id_),
      spans_(std::move(other.spans_)),
      action_spans_(std::move(other.action_spans_)),
      events_since_present_(other.events_since_present_),
      inputs_during_draw_(other.inputs_during_draw_),
      last_present_animating_(other.last_present_animating_),
      moved_from_(std::exchange(other.moved_from_, true)) {}

WindowProfiler::~WindowProfiler() {
  if (!moved_from_ && journal::has_writer()) journal::window_closed(window_id_, time::monotonic_now());
}

// Needs a matching end_draw, which closes the turn opened here. The frame is marked pending at the
// same instant the draw span starts.
void WindowProfiler::begin_draw() {
  journal::begin_foreground_turn();
  Instant now = time::monotonic_now();
  journal::record_frame_pending(window_id_, now);
  spans_.push_back(DrawSpan{now});
}

Duration WindowProfiler::end_draw(std::optional<Instant> dirty_since, uint64_t dirty_marks) {
  std::optional<ProfilerSpan> top;
  if (!spans_.empty()) {
    top = spans_.back();
    spans_.pop_back();
  }
  // With no span, or one of another kind on top, nothing is measured and the duration is zero, but
  // the turn still ends so that the turn depth stays balanced.
  if (!top || !std::holds_alternative<DrawSpan>(*top)) {
    journal::end_turn(time::monotonic_now());
    return {};
  }
  Instant start = std::get<DrawSpan>(*top).start;
  Instant end = time::monotonic_now();
  // Only the dirty time is dropped when it fails the window check; the draw itself is judged by
  // its own start below and may still count.
  if (dirty_since && !window_check(window_id_, *dirty_since)) dirty_since.reset();
  FrameTiming timing{dirty_since, dirty_marks, window_id_, start, end};
  if (journal::sample_valid(start)) {
    (void)draw_duration_histogram_->record(static_cast<uint64_t>(timing.draw_duration().nanos));
    last_frame_timing_ = timing;
    if (trace_enabled()) append_frame_timing(timing);
    with_writer([&](ForegroundJournalWriter& w) { w.record_timing(timing); });
  }
  journal::end_turn(time::monotonic_now());
  // The duration is returned even when the sample was not counted.
  return timing.draw_duration();
}

void WindowProfiler::begin_input(std::string_view kind) {
  // One reading of the clock opens both the turn and the span: input spans are the hottest path
  // the profiler watches.
  Instant now = time::monotonic_now();
  journal::begin_foreground_turn(now);
  spans_.push_back(InputSpan{kind, now});
}

void WindowProfiler::end_input(bool invalidated) {
  std::optional<ProfilerSpan> top;
  if (!spans_.empty()) {
    top = spans_.back();
    spans_.pop_back();
  }
  if (!top || !std::holds_alternative<InputSpan>(*top)) {
    journal::end_turn(time::monotonic_now());
    return;
  }
  const InputSpan& span = std::get<InputSpan>(*top);
  // The writer is borrowed once, at one instant: the suspended time is read once and every
  // check of this span is made against what that reading found. Without a writer every check
  // passes.
  bool counts = true;
  bool pending_counts = true;
  Instant now = time::monotonic_now();
  with_writer([&](ForegroundJournalWriter& w) {
    // This check must come first: it looks at the suspended time and moves the boundary that the
    // two later window checks rely on.
    if (w.sample_valid(span.start, now)) w.record_timing(journal::InputRun{span.start, now, span.kind, invalidated});
    w.end_turn(now);
    if (!invalidated) return;
    counts = w.window_sample_still_valid(window_id_, span.start);
    if (pending_input_start_) pending_counts = w.window_sample_still_valid(window_id_, *pending_input_start_);
  });
  if (!invalidated || !counts) return;
  bool new_start = true;
  // The earliest valid input since the last present stays the start of the latency. Inputs
  // starting at 10 ms and 14 ms with a present ending at 30 ms give one sample of 20 ms and two
  // events. A start that no longer counts is discarded with its event count, and this input takes
  // its place.
  if (pending_input_start_) {
    if (pending_counts) {
      new_start = false;
    } else {
      pending_input_start_.reset();
      events_since_present_ = 0;
    }
  }
  // The input's own span is already popped, so a draw found here encloses it. Such an input is
  // counted apart and neither starts a latency nor adds to the events of the coming present.
  for (const ProfilerSpan& open : spans_) {
    if (std::holds_alternative<DrawSpan>(open)) {
      inputs_during_draw_ += 1;
      return;
    }
  }
  if (new_start) pending_input_start_ = span.start;
  events_since_present_ += 1;
}

// Pending input is consumed by every present, counted or not, so that it cannot be charged to a
// later one.
void WindowProfiler::record_present(Instant t0, Instant t1, bool active, bool callbacks_pending) {
  if (std::optional<Instant> input_start = std::exchange(pending_input_start_, std::nullopt);
      input_start && window_check(window_id_, *input_start)) {
    (void)input_latency_histogram_->record(static_cast<uint64_t>(saturating_since(t1, *input_start).nanos));
    if (events_since_present_ != 0) (void)events_per_frame_histogram_->record(events_since_present_);
  }
  events_since_present_ = 0;

  std::optional<FrameTiming> frame = std::exchange(last_frame_timing_, std::nullopt);
  // A present without a countable frame is journalled bare and leaves the last present's end and
  // animating flag untouched. If framed presents end at 100 ms and 132 ms with a bare one at 116
  // ms between them, the interval is 32 ms.
  if (!frame || !window_check(window_id_, frame->start)) {
    with_writer([&](ForegroundJournalWriter& w) { w.record_present(PresentTiming{{}, window_id_, t0, t1}, {}); });
    return;
  }
  std::optional<Instant> dirty = frame->dirty_since;
  if (dirty && !window_check(window_id_, *dirty)) dirty.reset();
  std::optional<Duration> interval;
  // An interval counts only between presents of a running animation: the previous one was active
  // with callbacks pending and this one is active. Otherwise idle time would pass for a slow
  // frame.
  if (active && last_present_animating_ && last_present_end_ && window_check(window_id_, *last_present_end_))
    interval = saturating_since(t1, *last_present_end_);
  PresentTiming present{interval, window_id_, t0, t1};
  frame->dirty_since = dirty;
  with_writer([&](ForegroundJournalWriter& w) { w.record_present(present, frame); });

  if (dirty) {
    if (auto recorded = dirty_to_present_histogram_->record(static_cast<uint64_t>(saturating_since(t1, *dirty).nanos));
        !recorded)
      MIRVO_ERROR("zoda::profiler", "failed to record dirty-to-present frame timing: {}", recorded.error());
  }
  if (interval) (void)present_interval_histogram_->record(static_cast<uint64_t>(interval->nanos));
  if (trace_enabled()) append_frame_timing(present);
  // Updated last, since the interval above is measured from the previous values.
  last_present_end_ = t1;
  last_present_animating_ = active && callbacks_pending;
}

// Action handlers run once per listener on every dispatch, so, as an input span, each end reads
// the clock once: the turn, the slowest-handler statistics and the journal's span share it, and
// the closing checks are made against the suspended time read once.
Instant WindowProfiler::begin_action_handler(const action::Action& action, app::App& app) {
  Instant now = time::monotonic_now();
  journal::begin_foreground_turn(now);
  // The name is kept as a view in the statistics and the span, so its text must outlive both. The
  // clock was read before this lookup, so the lookup's cost falls inside the handler's time.
  std::string_view name = app.actions().name_for_type(action.action_type()).value_or(actions::UNNAMED_ACTION);
  actions::with_slowest_actions([&](ActionStatistics& statistics) { statistics.current.emplace(name, now); });
  action_spans_.push_back({name, now});
  return now;
}

// Spans close in reverse order, so a nested handler ends before the one that encloses it. The turn
// ends even when no span is open.
void WindowProfiler::end_action_handler() {
  Instant now = time::monotonic_now();
  actions::with_slowest_actions([&](ActionStatistics& statistics) { statistics.save_action_timing(now); });
  std::optional<std::pair<std::string_view, Instant>> span;
  if (!action_spans_.empty()) {
    span = action_spans_.back();
    action_spans_.pop_back();
  }
  with_writer([&](ForegroundJournalWriter& w) {
    if (span && w.sample_valid(span->second, now)) w.record_timing(journal::ActionRun{span->first, span->second, now});
    w.end_turn(now);
  });
}

// The stores.

FrameTimingCollector::FrameTimingCollector() {
  FrameTimings& store = frame_timings();
  SpinGuard guard(store.lock);
  // Starting at the current total makes the collector report only events appended after its
  // creation.
  seen_ = store.total;
}

std::vector<TimingEvent> FrameTimingCollector::collect_unseen() {
  FrameTimings& store = frame_timings();
  SpinGuard guard(store.lock);
  uint64_t held = store.events.size();
  uint64_t dropped = store.total > held ? store.total - held : 0;
  // Turns a running count into an offset in the deque. With total 10 and 4 held, 6 were dropped:
  // having seen 8 skips 2 and returns the last 2, while having seen 3 skips none and returns all
  // 4. The upper bound keeps the offset inside the deque when the store was emptied and total
  // restarted.
  uint64_t already_seen = std::min(seen_ > dropped ? seen_ - dropped : 0, held);
  std::vector<TimingEvent> unseen(store.events.begin() + static_cast<ptrdiff_t>(already_seen), store.events.end());
  seen_ = store.total;
  return unseen;
}

std::pair<size_t, uint64_t> frame_timings_size() {
  FrameTimings& store = frame_timings();
  SpinGuard guard(store.lock);
  return {store.events.size(), store.total};
}

// Answers whether this call changed the switch. Among threads racing to the same setting one wins
// the exchange and does the clearing; the others find the bit already set as they want and get
// false.
bool set_trace_enabled(bool enabled) {
  uint64_t state = TRACE_STATE.load(std::memory_order_relaxed);
  for (;;) {
    if (((state & TRACING_BIT) != 0) == enabled) return false;
    uint64_t next = enabled ? (state | TRACING_BIT) : (state & ~TRACING_BIT);
    if (TRACE_STATE.compare_exchange_weak(state, next, std::memory_order_acq_rel, std::memory_order_relaxed)) break;
  }
  // After a successful exchange, state still holds the value from before it. The stores are
  // emptied only if no other bit was set, as those bits keep tracing on.
  if (!enabled && (state & ~TRACING_BIT) == 0) {
    for (const std::shared_ptr<ThreadTimings>& thread : tasks::all_thread_timings()) {
      SpinGuard guard(thread->lock);
      // Swapping with an empty deque gives its memory back, which clear() need not do.
      std::deque<TaskTiming>().swap(thread->timings);
      thread->traced_tasks = 0;
    }
    FrameTimings& store = frame_timings();
    SpinGuard guard(store.lock);
    std::deque<TimingEvent>().swap(store.events);
    store.total = 0;
  }
  return true;
}

}  // namespace zoda::profiler::profiler
