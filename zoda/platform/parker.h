// Parks a thread until another thread unparks it. An unpark before the park is remembered
// (one token), so a wake-up between a check and the park is never lost.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>

#include "zoda/platform/dispatcher.h"

namespace zoda::platform::dispatcher {

class Parker {
 public:
  void unpark();
  // Takes the token if there is one; never waits.
  bool try_park();
  // Waits for the token, at most `timeout` when given; false when the time ran out first.
  bool park_for(std::optional<Duration> timeout);

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  bool token_ = false;
};

}  // namespace zoda::platform::dispatcher
