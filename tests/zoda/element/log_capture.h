// Captures the log lines of the framework's targets during a test and restores the default
// filter and sink after it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/log.h"

namespace zoda_element_test {

class LogCapture {
 public:
  explicit LogCapture(const char* filter = "zoda=trace") {
    support::log::set_sink(&sink, this);
    support::log::set_filter(support::log::Filter::parse(filter));
  }
  ~LogCapture() {
    support::log::set_sink(nullptr, nullptr);
    support::log::set_filter(support::log::Filter::parse(support::log::default_filter));
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // "target: message" per line, without time and level.
  std::vector<std::string> lines;

 private:
  static void sink(void* self, support::log::Level, std::string_view line) {
    std::string text(line);
    size_t at = text.find("zoda::");
    static_cast<LogCapture*>(self)->lines.push_back(at == std::string::npos ? text : text.substr(at));
  }
};

}  // namespace zoda_element_test
