/*
 * Tests how profiling data is collected for windows, action handlers and tasks. A window profiler
 * opens spans for draws and inputs, closes them into histograms, and lets a present finish the
 * measurements that run up to the screen; the thread's journal writer decides whether a sample
 * counts after a power boundary. With tracing on, draws also go to a bounded store that collectors
 * read from where they left off. The fixture replaces the thread's writer and clears the shared
 * action statistics around each test. The last tests drive the lists of slowest actions and
 * longest task runs directly with chosen times.
 */
#include "zoda/profiler/profiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "zoda/app/app.h"
#include "zoda/keymap/action.h"
#include "zoda/profiler/actions.h"
#include "zoda/profiler/journal.h"
#include "zoda/profiler/tasks.h"
#include "zoda_test/app.h"
#include "zoda_test/expect_fatal.h"

namespace {

using namespace zoda::profiler;
using zoda::Duration;
using zoda::Instant;
using zoda::profiler::journal::ForegroundJournalWriter;
using zoda::profiler::timings::WindowId;

constexpr WindowId PROFILED_WINDOW{3, 1};

// A constant reading, so the only boundaries in these tests are those made by boundary_now.
std::optional<Duration> no_suspended_time() { return Duration{}; }

// Installs a journal writer on the test's thread for its length, and leaves tracing, the frame
// timings and the action statistics as it found them.
class ProfilerFixture : public testing::Test {
 protected:
  ProfilerFixture() {
    auto [ring, publisher] = journal::ForegroundJournal::create(4096, 64);
    journal_ring = ring;
    // The writer that was installed is kept, so the destructor can put it back for later tests on
    // the same thread.
    previous = journal::replace_writer(
        ForegroundJournalWriter(std::make_shared<std::atomic<uint64_t>>(0), std::move(publisher), &no_suspended_time));
    actions::with_slowest_actions([](ActionStatistics& s) { s = ActionStatistics{}; });
  }
  ~ProfilerFixture() override {
    (void)set_trace_enabled(false);
    actions::with_slowest_actions([](ActionStatistics& s) { s = ActionStatistics{}; });
    (void)journal::replace_writer(std::move(previous));
  }

  WindowProfiler profiler() {
    auto made = WindowProfiler::create(PROFILED_WINDOW);
    EXPECT_TRUE(made.has_value());
    return std::move(*made);
  }
  // Sleep followed at once by wake leaves the writer awake with a fresh boundary, so spans already
  // open now start too early to count.
  void boundary_now() {
    journal::power_transition(true, zoda::time::monotonic_now());
    journal::power_transition(false, zoda::time::monotonic_now());
  }

  std::shared_ptr<journal::ForegroundJournal> journal_ring;
  std::optional<ForegroundJournalWriter> previous;
};

// With no dirty time given, the draw adds nothing to the dirty-to-present measurement at the next
// present.
void draw(WindowProfiler& p, std::optional<Instant> dirty_since = std::nullopt) {
  p.begin_draw();
  (void)p.end_draw(dirty_since, 1);
}
void input(WindowProfiler& p, bool invalidated = true) {
  p.begin_input("mouse_move");
  p.end_input(invalidated);
}
// The defaults describe an active window with next-frame callbacks, the state a present must be in
// for the following one to record an interval.
void present(WindowProfiler& p, bool active = true, bool callbacks = true) {
  Instant t0 = zoda::time::monotonic_now();
  p.record_present(t0, zoda::time::monotonic_now(), active, callbacks);
}

TEST_F(ProfilerFixture, ADrawThatStartedBeforeABoundaryCountsNothing) {
  ASSERT_TRUE(set_trace_enabled(true));
  // Created once tracing is on; it hands out only the events it has not returned before.
  FrameTimingCollector collector;
  WindowProfiler p = profiler();
  p.begin_draw();
  boundary_now();
  // The caller still gets the real length of the draw. Only the statistics, the last frame timing
  // and the trace store leave it out.
  Duration length = p.end_draw(std::nullopt, 1);
  EXPECT_GT(length.nanos, 0);
  EXPECT_EQ(p.draw_duration_histogram().total_count(), 0u);
  EXPECT_FALSE(p.last_frame_timing());
  EXPECT_TRUE(collector.collect_unseen().empty());

  draw(p);  // after the boundary it counts again
  EXPECT_EQ(p.draw_duration_histogram().total_count(), 1u);
  EXPECT_TRUE(p.last_frame_timing());
  EXPECT_EQ(collector.collect_unseen().size(), 1u);
}

TEST_F(ProfilerFixture, InputLatencyRunsFromTheFirstInputToThePresent) {
  WindowProfiler p = profiler();
  p.begin_input("key_down");
  // Read just after the input began, so the true start is no later than this. That makes t1 -
  // first a lower limit for the recorded latency whatever the machine's speed.
  Instant first = zoda::time::monotonic_now();
  p.end_input(true);
  // Raises the event count to 2, but the pending start stays with the first input.
  input(p);
  input(p, false);  // not invalidating: not counted
  EXPECT_EQ(p.events_since_present(), 2u);
  ASSERT_TRUE(p.pending_input_start());
  EXPECT_LE(*p.pending_input_start(), first);
  Instant t1 = zoda::time::monotonic_now();
  // No draw happened in this test: a present alone ends the input measurement, writes one latency
  // and one event count, and clears both.
  p.record_present(t1, t1, true, false);
  ASSERT_EQ(p.input_latency_histogram().total_count(), 1u);
  EXPECT_GE(p.input_latency_histogram().max(), static_cast<uint64_t>((t1 - first).nanos));
  ASSERT_EQ(p.events_per_frame_histogram().total_count(), 1u);
  EXPECT_EQ(p.events_per_frame_histogram().max(), 2u);
  EXPECT_EQ(p.events_since_present(), 0u);
  EXPECT_FALSE(p.pending_input_start());
}

TEST_F(ProfilerFixture, AnInputThatEndsDuringADrawOnlyCountsAsSuch) {
  WindowProfiler p = profiler();
  p.begin_draw();
  // The input span opens and closes inside the draw span. What it invalidates cannot be tied to
  // the frame in progress, so it counts as an input during a draw and starts no latency.
  input(p);
  (void)p.end_draw(std::nullopt, 0);
  EXPECT_EQ(p.inputs_during_draw(), 1u);
  EXPECT_EQ(p.events_since_present(), 0u);
  EXPECT_FALSE(p.pending_input_start());
  // Both nested spans were closed in order, so none is left open.
  EXPECT_EQ(p.open_spans(), 0u);
}

TEST_F(ProfilerFixture, PresentIntervalsNeedAnAnimatingDrawnPresentBefore) {
  struct Case {
    const char* name;
    // An interval needs three things: the previous present active and with callbacks, and this one
    // active. The callbacks of the second present do not matter yet, so it passes true in each
    // case.
    bool first_active, first_callbacks, second_active;
    uint64_t intervals;
  } cases[] = {
      {"animating", true, true, true, 1},
      {"the previous present had no next-frame callbacks", true, false, true, 0},
      {"the previous present was inactive", false, true, true, 0},
      {"this present is inactive", true, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new profiler for each case has no previous present, so the first present cannot record an
    // interval against the case before.
    WindowProfiler p = profiler();
    draw(p);
    present(p, c.first_active, c.first_callbacks);
    EXPECT_EQ(p.present_interval_histogram().total_count(), 0u) << "the first present has no interval";
    draw(p);
    present(p, c.second_active, true);
    EXPECT_EQ(p.present_interval_histogram().total_count(), c.intervals);
  }
}

TEST_F(ProfilerFixture, APresentWithoutADrawOnlyEndsTheInputMeasurement) {
  WindowProfiler p = profiler();
  // Passing a dirty time is what gives the following present its one dirty-to-present sample.
  draw(p, zoda::time::monotonic_now());
  present(p);
  ASSERT_TRUE(p.last_present_end());
  Instant last_end = *p.last_present_end();
  EXPECT_EQ(p.dirty_to_present_histogram().total_count(), 1u);
  input(p);
  // Without a new draw this present shows no new frame: the last present end and the frame
  // histograms stay as they were, and only the input's latency and event count are added.
  present(p);  // no draw in between
  EXPECT_EQ(p.last_present_end(), last_end);
  EXPECT_EQ(p.dirty_to_present_histogram().total_count(), 1u);
  EXPECT_EQ(p.present_interval_histogram().total_count(), 0u);
  EXPECT_EQ(p.input_latency_histogram().total_count(), 1u);
  EXPECT_EQ(p.events_per_frame_histogram().total_count(), 1u);
}

TEST_F(ProfilerFixture, EndingASpanThatIsNotOpenDoesNothing) {
  WindowProfiler p = profiler();
  EXPECT_EQ(p.end_draw(std::nullopt, 3).nanos, 0);
  p.begin_input("scroll_wheel");
  // Ending takes the open span off before looking at its kind. The input span is therefore gone,
  // and the end_input below finds nothing to count.
  EXPECT_EQ(p.end_draw(std::nullopt, 3).nanos, 0);  // the input span is taken, not a draw
  p.end_input(true);
  EXPECT_EQ(p.events_since_present(), 0u);
  EXPECT_EQ(p.draw_duration_histogram().total_count(), 0u);
}

TEST_F(ProfilerFixture, TracingFillsABoundedStoreThatTurningItOffClears) {
  // The result tells whether the state changed, so turning it on twice gives true and then false.
  EXPECT_TRUE(set_trace_enabled(true));
  EXPECT_FALSE(set_trace_enabled(true));
  FrameTimingCollector from_start;
  WindowProfiler p = profiler();
  (void)journal::replace_writer(std::nullopt);  // speed: no journal for this many draws
  // One draw more than the store holds, so the oldest is pushed out.
  for (size_t i = 0; i < profiler::FRAME_TIMINGS_CAPACITY + 1; ++i) draw(p);
  // The first number is what the store holds now, the second what was added since it was last
  // cleared.
  auto [held, total] = profiler::frame_timings_size();
  EXPECT_EQ(held, profiler::FRAME_TIMINGS_CAPACITY);
  EXPECT_EQ(total, profiler::FRAME_TIMINGS_CAPACITY + 1);
  std::vector<TimingEvent> newest = from_start.collect_unseen();
  // The collector started before the first draw but can only get what is still stored, so the
  // pushed-out draw is lost to it.
  ASSERT_EQ(newest.size(), profiler::FRAME_TIMINGS_CAPACITY);
  EXPECT_TRUE(from_start.collect_unseen().empty());
  draw(p);
  EXPECT_EQ(from_start.collect_unseen().size(), 1u);

  // Off: the stores empty; a task's longest-run lists stay.
  // Scheduled 5 ms before it ran: a long latency however quickly it ends.
  zoda::profiler::tasks::update_running_task(zoda::time::monotonic_now() - Duration::milliseconds(5),
                                             std::source_location::current());
  zoda::profiler::tasks::save_task_timing();
  // Stays valid across the switch below, so the same record can be checked before and after
  // tracing is turned off.
  auto mine = zoda::profiler::tasks::thread_timings();
  EXPECT_GE(mine->traced_tasks, 1u);
  EXPECT_TRUE(set_trace_enabled(false));
  EXPECT_FALSE(set_trace_enabled(false));
  EXPECT_EQ(profiler::frame_timings_size(), (std::pair<size_t, uint64_t>{0, 0}));
  EXPECT_TRUE(mine->timings.empty());
  EXPECT_EQ(mine->traced_tasks, 0u);
  bool kept = false;
  // Latency here runs from the scheduled time to the end, so the run made above has at least 5 ms.
  // The list is searched because the thread's record may hold other runs too.
  for (const TaskTiming& t : mine->longest_latencies) kept = kept || t.end - t.scheduled >= Duration::milliseconds(5);
  EXPECT_TRUE(kept) << "the longest latencies survive";
  draw(p);
  EXPECT_EQ(profiler::frame_timings_size().second, 0u) << "nothing is stored while tracing is off";
}

TEST_F(ProfilerFixture, WindowConstructionFailsWithTheFirstHistogramsError) {
  // The zero asks for no significant digits. The histograms are created in order, so the error
  // names the first one, with the histogram's own message after it.
  auto made = WindowProfiler::create(PROFILED_WINDOW, 0);
  ASSERT_FALSE(made.has_value());
  EXPECT_EQ(made.error(), "Failed to create dirty-to-present histogram: the significant digits must lie between 1 and 5");
  // A profiler announces its window's pending frame and its closing.
  uint64_t before = journal_ring->published.load();
  { WindowProfiler p = profiler(); }
  // One entry comes from creating the profiler, which marks a frame as pending, and one from
  // destroying it at the end of the block.
  EXPECT_EQ(journal_ring->published.load(), before + 2);
}

ZODA_UNIT_ACTION(ProfiledAction, "profiler_test::ProfiledAction");
ZODA_REGISTER_ACTION(ProfiledAction)
struct UnregisteredProfiledAction : zoda::action::ActionBase<UnregisteredProfiledAction> {
  // The type has a name of its own, but it is not registered, and the timing takes names from the
  // registry.
  static constexpr std::string_view action_name = "profiler_test::Unregistered";
};

// Spins instead of sleeping until the length has passed since the start the profiler itself
// returned. The end is read later still, so the recorded run is at least that long.
void slow_handler(WindowProfiler& p, const zoda::action::Action& action, zoda::App& app, Duration length) {
  Instant start = p.begin_action_handler(action, app);
  while (zoda::time::monotonic_now() - start < length) {
  }
  p.end_action_handler();
}

// Handlers are timed under their registered name; a type nobody registered is "un-named".
TEST_F(ProfilerFixture, ActionHandlersAreTimedUnderTheirNames) {
  zoda_test::TestApp t;
  WindowProfiler p = profiler();
  // One handler at a time: the threshold rises with the first one kept, so a second run could
  // fall below it if the first was descheduled.
  auto timed_once = [&](const zoda::action::Action& action) {
    actions::with_slowest_actions([](ActionStatistics& s) { s = ActionStatistics{}; });
    // 150 microseconds lies above the starting threshold of 100, so the run is kept even when it
    // is not delayed at all.
    t.update([&](zoda::App& app) { slow_handler(p, action, app, Duration::microseconds(150)); });
    return actions::with_slowest_actions([](ActionStatistics& s) {
      EXPECT_FALSE(s.current);
      EXPECT_EQ(s.slowest.size(), 1u);
      EXPECT_GE(s.slowest.front().runtime(), Duration::microseconds(150));
      EXPECT_NE(s.slowest.front().debug_text().find("ActionTiming { name: "), std::string::npos);
      return std::string(s.slowest.empty() ? "" : s.slowest.front().name);
    });
  };
  EXPECT_EQ(timed_once(UnregisteredProfiledAction{}), "un-named");
  EXPECT_EQ(timed_once(ProfiledAction{}), "profiler_test::ProfiledAction");
}

// The list keeps the five slowest runs at or above a threshold that rises with the list; timed on
// a made-up clock so that a descheduled test cannot make a short run look long.
TEST(ActionStatistics, KeepTheFiveSlowestAtOrAboveARisingThreshold) {
  struct Case {
    std::vector<int64_t> runs_us;
    std::vector<int64_t> kept_us;  // sorted
  };
  // In the third case 400 raises the threshold above 150 although four places are free, so 150 is
  // refused and 500 gets in. In the last, the sixth 300 replaces another 300 without making the
  // list longer, and 299 is then too short.
  const Case cases[] = {
      {{20, 99}, {}},                                                    // below the first threshold
      {{100, 20, 150}, {100, 150}},                                      // at the threshold counts
      {{400, 150, 500}, {400, 500}},                                     // the threshold rises before the list is full
      {{150, 400, 500, 600, 700, 120, 20}, {150, 400, 500, 600, 700}},   // a full list ignores faster runs
      {{150, 400, 500, 600, 700, 800}, {400, 500, 600, 700, 800}},       // a slower run replaces the fastest
      {{300, 300, 300, 300, 300, 300, 299}, {300, 300, 300, 300, 300}},  // ties at the threshold replace
  };
  Instant origin = zoda::time::monotonic_now();
  for (const Case& c : cases) {
    ActionStatistics statistics;
    for (int64_t run : c.runs_us) {
      // Sets the running action by hand with a fixed start. Saving it at origin + run gives
      // exactly that runtime, moves it to the list if it qualifies, and clears current either way.
      statistics.current.emplace("run", origin);
      statistics.save_action_timing(origin + Duration::microseconds(run));
    }
    std::vector<int64_t> kept;
    for (const ActionTiming& timing : statistics.slowest) kept.push_back(timing.runtime().nanos / 1000);
    // The test fixes which runs are kept, not the order in which the list holds them.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, c.kept_us) << "runs starting " << c.runs_us.front();
    EXPECT_FALSE(statistics.current);
  }
}

TEST(ThreadTimings, KeepTheLongestRunsAndLeaveWithTheirThread) {
  zoda::profiler::tasks::ThreadTimings timings(std::string("worker"), 1);
  // Saving with no running task is a caller's error and stops the program instead of storing a run
  // with no start.
  EXPECT_FATAL((void)timings.save_task_timing(Instant{}), "this function is only ever called after register_task_start");
  Instant origin = zoda::time::monotonic_now();
  // Fills in the running task directly and returns what saving it reports, so each run has exact
  // times without waiting for them.
  auto run = [&](int64_t scheduled_us, int64_t start_us, int64_t end_us) {
    timings.running_task = {std::source_location::current(), origin + Duration::microseconds(scheduled_us),
                            origin + Duration::microseconds(start_us)};
    return timings.save_task_timing(origin + Duration::microseconds(end_us));
  };
  for (int i = 1; i <= 6; ++i) run(0, 10, 10 + 100 * i);  // runs of 100 … 600 µs
  Duration shortest_kept = Duration::microseconds(200);
  // Six runs compete for five places, so the one of 100 microseconds falls out and the shortest
  // kept is 200. That is the length a later run has to reach.
  EXPECT_EQ(timings.nth_longest_yield_time, shortest_kept);
  for (const zoda::profiler::TaskTiming& t : timings.longest_polls) EXPECT_GE(t.end - t.start, shortest_kept);
  // A long wait but a short run: a latency, not a long poll.
  run(0, 5000, 5010);
  EXPECT_EQ(timings.nth_longest_yield_time, shortest_kept);
  // Counted from scheduling to end, the loop's runs took 110 to 610 microseconds and this one
  // 5010, while its run time of 10 is far too short for the longest polls.
  EXPECT_GT(timings.nth_longest_latency, Duration::microseconds(200));

  // A thread's entry goes with the thread.
  size_t before = zoda::profiler::tasks::all_thread_timings().size();
  std::thread([&] {
    (void)zoda::profiler::tasks::thread_timings();
    // The first call on a new thread registers it, so one more entry is visible while the thread
    // runs.
    EXPECT_EQ(zoda::profiler::tasks::all_thread_timings().size(), before + 1);
  }).join();
  // The entry is removed as the thread ends, and join returns only after that.
  EXPECT_EQ(zoda::profiler::tasks::all_thread_timings().size(), before);
}

}  // namespace
