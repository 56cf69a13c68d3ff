// The slowest action handlers of the process: the five longest runs at or above a threshold
// that rises as slower ones arrive.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zoda/async/time.h"

namespace zoda::profiler::actions {

struct ActionTiming {
  std::string_view name;  // static text; "un-named" for an unregistered action type
  Instant start;
  Instant end;

  Duration runtime() const { return end > start ? end - start : Duration{}; }
  // "ActionTiming { name: …, runtime: … }"
  std::string debug_text() const;
};

struct ActionStatistics {
  std::optional<std::pair<std::string_view, Instant>> current;  // the handler now running
  std::vector<ActionTiming> slowest;                            // at most five
  Duration threshold = Duration::microseconds(100);

  // Ends the current handler now and keeps it when it is among the slowest.
  void save_action_timing(Instant end);
};

// ACTION_STATISTICS, under its spin lock.
template <class F>
auto with_slowest_actions(F&& f);
ActionStatistics& lock_action_statistics();
void unlock_action_statistics();

template <class F>
auto with_slowest_actions(F&& f) {
  struct Unlock {
    ~Unlock() { unlock_action_statistics(); }
  };
  ActionStatistics& statistics = lock_action_statistics();
  Unlock unlock;
  return f(statistics);
}

inline constexpr std::string_view UNNAMED_ACTION = "un-named";

}  // namespace zoda::profiler::actions

namespace zoda::profiler {
using actions::ActionStatistics;
using actions::ActionTiming;
}  // namespace zoda::profiler
