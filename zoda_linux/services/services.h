// The desktop services of the Linux platform, each in its own file of this folder: system
// notifications, file prompts, the opener, credentials, idle inhibition. They share one
// session bus, opened when a service first needs it.
#pragma once

#include <memory>
#include <optional>

#include "zoda/async/executor.h"
#include "zoda/base/error.h"
#include "zoda_linux/main_loop.h"
#include "zoda_linux/services/file_chooser.h"
#include "zoda_linux/services/notifications.h"

namespace zoda_linux::services {

class SessionBus;

class Services {
 public:
  Services(MainLoop& loop, zoda::ForegroundExecutor foreground, zoda::BackgroundExecutor background);
  ~Services();
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  // The session bus, opened on first use; a bus that could not be opened is not tried again.
  zoda::Result<SessionBus*> session_bus();
  // The same, none when there is no bus.
  std::shared_ptr<SessionBus> shared_session_bus();

  zoda::ForegroundExecutor foreground;
  zoda::BackgroundExecutor background;

 private:
  MainLoop& loop_;
  std::optional<zoda::Result<std::shared_ptr<SessionBus>>> bus_;

 public:
  // After the bus: these go first.
  Notifications notifications;
  FileChooser file_chooser;
};

}  // namespace zoda_linux::services
