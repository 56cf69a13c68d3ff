// How the materializer logs: warnings for misuse and errors for operations it cannot use, under
// "rizi_vivuz::materialize" (component checks under their module's path). A description is drawn
// on every frame its view shows (hover, animation), so while one is drawn each message is written
// once per description, node and text; outside a drawing every message is written. A message is
// formatted only when its level is enabled for its target.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "support/log.h"

namespace rizi_vivuz::materialize {

inline constexpr std::string_view TARGET = "rizi_vivuz::materialize";

// What one description already reported, by node and text; kept with the description.
using Reported = std::unordered_set<uint64_t>;

// While it lives, messages are filtered through `reported`; scopes nest.
class [[nodiscard]] ReportScope {
 public:
  explicit ReportScope(Reported& reported);
  ~ReportScope();
  ReportScope(const ReportScope&) = delete;
  ReportScope& operator=(const ReportScope&) = delete;

 private:
  Reported* previous_;
};

// The node whose materialization is under way, for the messages written meanwhile.
class [[nodiscard]] ReportingNode {
 public:
  explicit ReportingNode(uint32_t node);
  ~ReportingNode();
  ReportingNode(const ReportingNode&) = delete;
  ReportingNode& operator=(const ReportingNode&) = delete;

 private:
  uint64_t previous_;
};

// Writes one formatted event unless the drawing in progress already wrote it for this node.
void report(support::log::Level level, std::string_view target, std::string_view text);

template <class... A>
void warn(std::string_view target, fmt::format_string<A...> format, A&&... args) {
  if (!support::log::enabled(support::log::Level::Warn, target)) return;
  report(support::log::Level::Warn, target, fmt::format(format, std::forward<A>(args)...));
}
template <class... A>
void error(std::string_view target, fmt::format_string<A...> format, A&&... args) {
  if (!support::log::enabled(support::log::Level::Error, target)) return;
  report(support::log::Level::Error, target, fmt::format(format, std::forward<A>(args)...));
}

}  // namespace rizi_vivuz::materialize
