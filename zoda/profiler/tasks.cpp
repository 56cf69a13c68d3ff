/*
 * Times each runnable through a pair of hooks: the one before it notes location, scheduled time
 * and start in the calling thread's record, and the one after it turns that note into a finished
 * timing. The finished timing may enter the record's lists of longest runs and latencies, joins
 * its trace while tracing is on, and then goes to the journal. Records are made on a thread's
 * first use and shared with a process-wide registry, from which other threads can copy the
 * pointers. The registry and each record have separate spin locks.
 */
#include "zoda/profiler/tasks.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "zoda/base/error.h"
#include "zoda/base/spin_guard.h"
#include "zoda/platform/dispatcher.h"
#include "zoda/profiler/journal.h"
#include "zoda/profiler/profiler.h"

namespace zoda::profiler::tasks {

namespace {

constexpr Duration FIRST_THRESHOLD = Duration::microseconds(100);
const std::source_location PLACEHOLDER_LOCATION = std::source_location::current();

// GLOBAL_THREAD_TIMINGS: the timings of every live thread.
struct Registry {
  std::vector<std::pair<uint64_t, std::shared_ptr<ThreadTimings>>> threads;
  uint32_t lock = 0;
};
Registry& registry() {
  static Registry* threads = new Registry();  // never destroyed: threads end after static destruction
  return *threads;
}

std::optional<std::string> current_thread_name() {
  char name[16] = {};
  if (pthread_getname_np(pthread_self(), name, sizeof name) != 0 || name[0] == '\0') return std::nullopt;
  return std::string(name);
}

// THREAD_TIMINGS. The entry leaves the registry when the thread ends, so short-lived workers do
// not pile up entries nobody can read any more.
struct ThreadTimingsSlot {
  std::shared_ptr<ThreadTimings> timings;
  ~ThreadTimingsSlot();
};
// A plain bool has no destructor, so it can still be read after the slot beside it is gone;
// `thread_timings` relies on that to stop instead of touching a dead slot.
thread_local bool g_thread_timings_destroyed = false;
thread_local ThreadTimingsSlot THREAD_TIMINGS;

ThreadTimingsSlot::~ThreadTimingsSlot() {
  g_thread_timings_destroyed = true;
  if (!timings) return;
  Registry& all = registry();
  SpinGuard guard(all.lock);
  // The slot's own pointer outlives this body, so erasing the entry never frees the record while
  // the registry lock is held.
  std::erase_if(all.threads, [&](const auto& entry) { return entry.second == timings; });
}

Duration run_time(const TaskTiming& t) { return saturating_since(t.end, t.start); }
Duration latency(const TaskTiming& t) { return saturating_since(t.end, t.scheduled); }

// Puts `timing` in place of the entry smallest by `measure` (the first of equal ones) and
// answers the smallest measure kept.
Duration replace_smallest(TaskTiming (&list)[5], const TaskTiming& timing, Duration (*measure)(const TaskTiming&)) {
  auto by_measure = [&](const TaskTiming& a, const TaskTiming& b) { return measure(a) < measure(b); };
  *std::min_element(std::begin(list), std::end(list), by_measure) = timing;
  return measure(*std::min_element(std::begin(list), std::end(list), by_measure));
}

}  // namespace

ThreadTimings::ThreadTimings(std::optional<std::string> thread_name_, uint64_t thread_id_)
    : thread_name(std::move(thread_name_)),
      nth_longest_yield_time(FIRST_THRESHOLD),
      nth_longest_latency(FIRST_THRESHOLD),
      thread_id(thread_id_) {
  // Placeholders have equal instants and so measure zero, which makes them the first to be
  // replaced.
  Instant first = time::monotonic_now();
  for (TaskTiming& placeholder : longest_polls) placeholder = {PLACEHOLDER_LOCATION, first, first, first};
  Instant second = time::monotonic_now();
  for (TaskTiming& placeholder : longest_latencies) placeholder = {PLACEHOLDER_LOCATION, second, second, second};
}

// The caller holds `lock`. Taking the start out of `running_task` means a second call without a
// new start is fatal.
TaskTiming ThreadTimings::save_task_timing(Instant end) {
  std::optional<Instant> start = std::exchange(running_task.start, std::nullopt);
  if (!start) fatal("this function is only ever called after register_task_start");
  TaskTiming timing{running_task.location, running_task.scheduled, *start, end};
  // After a first run of 150 µs four zero placeholders remain, so the threshold falls from 100 µs
  // to 0 and rises again only once all five are replaced.
  if (run_time(timing) >= nth_longest_yield_time)
    nth_longest_yield_time = replace_smallest(longest_polls, timing, &run_time);
  if (latency(timing) >= nth_longest_latency)
    nth_longest_latency = replace_smallest(longest_latencies, timing, &latency);
  if (profiler::trace_enabled()) {
    if (timings.size() >= THREAD_TIMINGS_CAPACITY) timings.pop_front();
    timings.push_back(timing);
    traced_tasks += 1;
  }
  return timing;
}

std::shared_ptr<ThreadTimings> thread_timings() {
  if (g_thread_timings_destroyed) fatal("cannot access a Thread Local Storage value during or after destruction");
  if (!THREAD_TIMINGS.timings) {
    // Built before the registry lock is taken, so the spin lock does not cover the name lookup or
    // this allocation.
    auto made = std::make_shared<ThreadTimings>(current_thread_name(), static_cast<uint64_t>(gettid()));
    Registry& all = registry();
    SpinGuard guard(all.lock);
    all.threads.emplace_back(made->thread_id, made);
    THREAD_TIMINGS.timings = std::move(made);
  }
  return THREAD_TIMINGS.timings;
}

// Only the pointers are copied under the registry lock; a record's contents still need that
// record's own `lock`.
std::vector<std::shared_ptr<ThreadTimings>> all_thread_timings() {
  Registry& all = registry();
  SpinGuard guard(all.lock);
  std::vector<std::shared_ptr<ThreadTimings>> copy;
  copy.reserve(all.threads.size());
  for (const auto& entry : all.threads) copy.push_back(entry.second);
  return copy;
}

Instant update_running_task(Instant scheduled, const std::source_location& location) {
  journal::begin_foreground_turn();
  ThreadTimings& mine = *thread_timings();
  SpinGuard guard(mine.lock);
  // Read once the lock is held, so waiting for it does not count as run time.
  Instant start = time::monotonic_now();
  mine.running_task = {location, scheduled, start};
  return start;
}

void save_task_timing() {
  // Read first, so neither the lock nor the journal lengthens the task.
  Instant end = time::monotonic_now();
  TaskTiming timing;
  {
    ThreadTimings& mine = *thread_timings();
    SpinGuard guard(mine.lock);
    timing = mine.save_task_timing(end);
  }
  std::atomic<uint64_t>& runnables = *journal::foreground_runnables();
  uint64_t count = runnables.load(std::memory_order_relaxed);
  // Counts down but stops at zero, where a plain subtraction would wrap; a failed exchange reloads
  // `count` and tests it again.
  while (count != 0 && !runnables.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel)) {
  }
  journal::with_writer([&](journal::ForegroundJournalWriter& w) { w.task_ended(timing); });
}

void install_task_hooks() {
  static const bool installed = [] {
    auto before = [](Instant scheduled, const std::source_location& location) {
      (void)update_running_task(scheduled, location);
    };
    (void)platform::dispatcher::set_task_hooks({before, &save_task_timing});
    return true;
  }();
  (void)installed;
}

}  // namespace zoda::profiler::tasks
