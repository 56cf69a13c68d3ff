// Log lines of the shell at warning level and up, kept for the span of a test.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/log.h"

namespace shell_test {

struct WarningLines {
  std::vector<std::string> lines;
  WarningLines() {
    support::log::set_filter(support::log::Filter::parse("warn"));
    support::log::set_sink([](void* self, support::log::Level, std::string_view line) {
      static_cast<WarningLines*>(self)->lines.emplace_back(line);
    }, this);
  }
  ~WarningLines() {
    support::log::set_sink(nullptr, nullptr);
    support::log::set_filter(support::log::Filter::parse(support::log::default_filter));
  }
  WarningLines(const WarningLines&) = delete;
  WarningLines& operator=(const WarningLines&) = delete;
  bool saw(std::string_view text) const {
    for (const auto& l : lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
};

}  // namespace shell_test
