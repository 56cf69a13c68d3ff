// Test helpers for the framework's fatal errors and its UI-thread mark.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "zoda/base/error.h"
#include "zoda/async/ui_thread.h"

// Runs `statement` and expects it to end in the fatal error whose message is exactly `text`.
#define EXPECT_FATAL(statement, text)                                          \
  do {                                                                         \
    std::optional<std::string> zoda_fatal_message_;                            \
    try {                                                                      \
      statement;                                                               \
    } catch (const ::zoda::FatalError& zoda_fatal_error_) {                    \
      zoda_fatal_message_ = zoda_fatal_error_.message;                         \
    }                                                                          \
    if (!zoda_fatal_message_) ADD_FAILURE() << "no fatal error; expected: " << (text); \
    else EXPECT_EQ(*zoda_fatal_message_, std::string_view(text));              \
  } while (0)

namespace zoda_test {

// Marks the current thread as the UI thread for a test's duration and restores the mark after.
class UiThreadScope {
 public:
  UiThreadScope() : previous_(zoda::ui_thread::mark_ui_thread(true)) {}
  ~UiThreadScope() { zoda::ui_thread::mark_ui_thread(previous_); }
  UiThreadScope(const UiThreadScope&) = delete;
  UiThreadScope& operator=(const UiThreadScope&) = delete;

 private:
  bool previous_;
};

}  // namespace zoda_test
