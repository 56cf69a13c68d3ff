// Catches the log lines written while it lives (warnings and errors, and info of the application,
// as the default filter lets through), for tests of what is logged. Logging goes back to
// standard error when it goes.
#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "support/log.h"

namespace mirvo_test {

class LogCapture {
 public:
  LogCapture() { support::log::set_sink(&LogCapture::take, this); }
  ~LogCapture() { support::log::set_sink(nullptr, nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // How many lines hold the text.
  size_t count(std::string_view text) const {
    std::lock_guard lock(mutex_);
    return static_cast<size_t>(
        std::count_if(lines_.begin(), lines_.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
  }

 private:
  static void take(void* context, support::log::Level, std::string_view line) {
    auto* self = static_cast<LogCapture*>(context);
    std::lock_guard lock(self->mutex_);
    self->lines_.emplace_back(line);
  }

  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace mirvo_test
