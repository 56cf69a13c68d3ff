// Keeping the machine from idle sleep: org.freedesktop.ScreenSaver.Inhibit on the session bus,
// undone (UnInhibit) when the guard is dropped. The service ends an inhibition by itself when
// our connection closes.
#pragma once

#include <memory>
#include <string>

#include "zoda/base/error.h"
#include "zoda/platform/services.h"

namespace zoda_linux::services {

class SessionBus;

// `bus` is none without a session bus.
zoda::Result<std::unique_ptr<zoda::IdleSleepGuard>> inhibit_idle_sleep(const std::shared_ptr<SessionBus>& bus,
                                                                      const std::string& reason);

}  // namespace zoda_linux::services
