// The log lines written while it lives, at the filter it is given; the default filter and sink
// come back when it goes. Lines are kept as written, without locking: for code that logs on the
// test's own thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "support/log.h"

namespace support_test {

class LogLines {
 public:
  explicit LogLines(std::string_view filter = support::log::default_filter) {
    support::log::set_filter(support::log::Filter::parse(filter));
    support::log::set_sink([](void* self, support::log::Level, std::string_view line) {
      static_cast<LogLines*>(self)->lines.emplace_back(line);
    }, this);
  }
  ~LogLines() {
    support::log::set_sink(nullptr, nullptr);
    support::log::set_filter(support::log::Filter::parse(support::log::default_filter));
  }
  LogLines(const LogLines&) = delete;
  LogLines& operator=(const LogLines&) = delete;

  // Whether a line holds `text`, and how many do.
  bool contains(std::string_view text) const { return count(text) != 0; }
  size_t count(std::string_view text) const {
    return static_cast<size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
  }

  std::vector<std::string> lines;
};

}  // namespace support_test
