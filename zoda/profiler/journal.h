// The frame journal's per-thread counters.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace zoda::profiler::journal {

// The calling thread's count of work items sent to the main thread by schedulers built on it
// (FOREGROUND_RUNNABLES); the frame journal reads the main thread's.
std::shared_ptr<std::atomic<uint64_t>> foreground_runnables();

}  // namespace zoda::profiler::journal
