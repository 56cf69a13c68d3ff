// The "notify" page: shows one system notification (--notify-title, --notify-body, and a button
// for each --notify-action ID:LABEL) and prints one line of JSON for every answer the user gives:
//   {"response":{"id":"zoda-demo-notify","action":"retry"}}   (a button)
//   {"response":{"id":"zoda-demo-notify","action":null}}      (a click on the notification)
// It needs no display; it runs until --hold-ms passes (0: until it is ended).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace zoda_demo::notify_page {

struct Options {
  std::string title = "zoda-demo";
  std::string body;
  std::vector<std::pair<std::string, std::string>> actions;  // id, label
  int hold_ms = 0;
};

// Parses one ID:LABEL; false when there is no colon or no id.
bool parse_action(std::string_view text, std::pair<std::string, std::string>& action);

// Answers the exit status.
int run(const Options& options);

}  // namespace zoda_demo::notify_page
