// Per-thread timings of the tasks the executors run: the dispatchers call
// `update_running_task` before and `save_task_timing` after every runnable, on every thread.
// Each thread keeps its five longest runs and latencies and, while tracing, every timing.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <vector>

#include "zoda/profiler/timings.h"

namespace zoda::profiler::tasks {

inline constexpr size_t THREAD_TIMINGS_CAPACITY = 299'593;

// The task timings of one thread.
struct ThreadTimings {
  ThreadTimings(std::optional<std::string> thread_name, uint64_t thread_id);

  // Ends the running task at `end` and answers its timing; fatal when none runs.
  TaskTiming save_task_timing(Instant end);

  struct RunningTask {
    std::source_location location;
    Instant scheduled;
    std::optional<Instant> start;
  };

  std::deque<TaskTiming> timings;  // while tracing, the newest THREAD_TIMINGS_CAPACITY
  std::optional<std::string> thread_name;
  TaskTiming longest_polls[5];      // by run time (end − start)
  TaskTiming longest_latencies[5];  // by end − scheduled
  Duration nth_longest_yield_time;
  Duration nth_longest_latency;
  RunningTask running_task;
  uint64_t thread_id;  // the kernel's id of the thread
  uint64_t traced_tasks = 0;
  uint32_t lock = 0;  // a spin lock (SpinGuard)
};

// The calling thread's timings, made and registered on first use; the registration goes when
// the thread ends.
std::shared_ptr<ThreadTimings> thread_timings();
// Every live thread's timings.
std::vector<std::shared_ptr<ThreadTimings>> all_thread_timings();

// Around every runnable a dispatcher runs, on every thread.
Instant update_running_task(Instant scheduled, const std::source_location& location);
void save_task_timing();
// Installs the two above as the dispatchers' task hooks (application start-up).
void install_task_hooks();

}  // namespace zoda::profiler::tasks

namespace zoda::profiler {
using tasks::ThreadTimings;
}
