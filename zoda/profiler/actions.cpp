#include "zoda/profiler/actions.h"

#include <algorithm>

#include "zoda/base/spin_guard.h"
#include <fmt/core.h>

namespace zoda::profiler::actions {

namespace {
uint32_t g_action_statistics_lock = 0;
ActionStatistics g_action_statistics;  // ACTION_STATISTICS
constexpr size_t SLOWEST_KEPT = 5;
}  // namespace

std::string ActionTiming::debug_text() const {
  return fmt::format("ActionTiming {{ name: \"{}\", runtime: {}ns }}", name, runtime().nanos);
}

ActionStatistics& lock_action_statistics() {
  while (__atomic_exchange_n(&g_action_statistics_lock, 1u, __ATOMIC_ACQUIRE))
    while (__atomic_load_n(&g_action_statistics_lock, __ATOMIC_RELAXED)) spin_guard::spin_wait_hint();
  return g_action_statistics;
}

void unlock_action_statistics() { __atomic_store_n(&g_action_statistics_lock, 0u, __ATOMIC_RELEASE); }

void ActionStatistics::save_action_timing(Instant end) {
  if (!current) return;
  auto [name, start] = *std::exchange(current, std::nullopt);
  ActionTiming timing{name, start, end};
  if (timing.runtime() < threshold) return;
  if (slowest.size() == SLOWEST_KEPT) {
    auto fastest = std::min_element(slowest.begin(), slowest.end(),
                                    [](const ActionTiming& a, const ActionTiming& b) { return a.runtime() < b.runtime(); });
    *fastest = timing;
  } else {
    slowest.push_back(timing);
  }
  threshold = std::min_element(slowest.begin(), slowest.end(), [](const ActionTiming& a, const ActionTiming& b) {
                return a.runtime() < b.runtime();
              })->runtime();
}

}  // namespace zoda::profiler::actions
