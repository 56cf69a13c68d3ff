#include "zoda/profiler/journal.h"

namespace zoda::profiler::journal {

namespace {
thread_local std::shared_ptr<std::atomic<uint64_t>> FOREGROUND_RUNNABLES = std::make_shared<std::atomic<uint64_t>>(0);
}

std::shared_ptr<std::atomic<uint64_t>> foreground_runnables() { return FOREGROUND_RUNNABLES; }

}  // namespace zoda::profiler::journal
