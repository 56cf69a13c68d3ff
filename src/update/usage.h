// Usage events of the update module ("app_update_failed", "core_update_ok", "core_update_failed"),
// handed to the usage reporter.
#pragma once

#include <string_view>

namespace mirvo_app::update {

void count_usage(std::string_view event);

// Where events go: the usage reporter's counter, set at start-up once the reporter runs; tests set
// their own. None: events are only noted in the log.
using UsageCounter = void (*)(std::string_view event);
void set_usage_counter(UsageCounter counter);

}  // namespace mirvo_app::update
