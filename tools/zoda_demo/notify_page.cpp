/*
 * Shows one desktop notification and turns each answer to it into a line of JSON on stdout. The
 * response handler is installed before the platform loop starts, so it is in place when the
 * notification goes out from inside that loop. With a positive hold time, a timer task quits the
 * loop.
 */
#include "tools/zoda_demo/notify_page.h"

#include <cstdio>
#include <memory>
#include <optional>

#include "support/json.h"
#include "zoda/async/async.h"
#include "zoda/async/task.h"
#include "zoda/async/ui_thread.h"
#include "zoda_linux/platform.h"

namespace zoda_demo::notify_page {

namespace {
constexpr const char* NOTIFICATION_ID = "zoda-demo-notify";
}

// Splits at the first colon, so "retry:Try: again" gives "retry" and "Try: again", and "retry:"
// gives an empty label. On false, action is left as it was.
bool parse_action(std::string_view text, std::pair<std::string, std::string>& action) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  action = {std::string(text.substr(0, colon)), std::string(text.substr(colon + 1))};
  return true;
}

int run(const Options& options) {
  zoda::ui_thread::mark_ui_thread(true);
  zoda_linux::PlatformOptions platform_options;
  platform_options.system_bus = false;
  zoda_linux::LinuxPlatform platform(std::move(platform_options));

  platform.on_system_notification_response([](zoda::SystemNotificationResponse response) {
    support::json::Value answer = support::json::Value::object();
    answer.set("id", std::string(response.notification_id.view()));
    answer.set("action", response.action_id ? support::json::Value(std::string(response.action_id->view()))
                                               : support::json::Value());
    support::json::Value line = support::json::Value::object();
    line.set("response", std::move(answer));
    std::printf("%s\n", support::json::to_string(line).c_str());
    // Stdout is block-buffered when it is a pipe; the flush lets a reader see each answer as it
    // comes.
    std::fflush(stdout);
  });

  // Declared outside the callback so that the task outlives it, and after platform so that it is
  // destroyed first.
  std::optional<zoda::Task<void>> hold;
  platform.run([&] {
    zoda::SystemNotification notification{NOTIFICATION_ID, options.title, options.body, {}};
    for (const auto& [id, label] : options.actions) notification.actions.push_back({id, label});
    if (auto shown = platform.show_system_notification(std::move(notification)); !shown)
      std::fprintf(stderr, "zoda-demo: %s\n", shown.error().to_string().c_str());
    if (options.hold_ms > 0)
      hold.emplace(platform.foreground_executor().spawn(
          [timer = platform.background_executor().timer(zoda::Duration::milliseconds(options.hold_ms)),
           &platform]() mutable -> zoda::Async<void> {
            co_await timer;
            platform.quit();
          }));
  });
  return 0;
}

}  // namespace zoda_demo::notify_page
