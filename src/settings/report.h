// Problem reports beside the configuration files: "<name>.error" in the home folder says why
// "<name>.json" was not applied, and disappears once the file is good again.
#pragma once

#include <string_view>

namespace mirvo_app::settings {

// Logs a warning and writes "<name>.error" (atomically) with
// "<name>.json was not applied: <error>" and a line feed.
void report(std::string_view name, std::string_view error);

// Removes "<name>.error"; a missing report is fine.
void clear_report(std::string_view name);

}  // namespace mirvo_app::settings
