// Events go to the counter start-up sets (the usage reporter's); before that, or without one,
// they are only noted in the log at debug level.
#include "src/update/usage.h"

#include <atomic>

#include "support/log.h"

namespace mirvo_app::update {

namespace {

std::atomic<UsageCounter> usage_counter{nullptr};

}  // namespace

void count_usage(std::string_view event) {
  if (UsageCounter counter = usage_counter.load()) return counter(event);
  MIRVO_DEBUG("mirvo_app::update", "usage event {}", event);
}

void set_usage_counter(UsageCounter counter) { usage_counter.store(counter); }

}  // namespace mirvo_app::update
