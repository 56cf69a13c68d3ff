/*
 * Connects to the session bus on demand and caches the outcome, lending it as a raw pointer or as
 * shared ownership.
 */
#include "zoda_linux/services/services.h"

#include "zoda_linux/services/session_bus.h"

namespace zoda_linux::services {

// notifications takes the foreground member, already initialised because it is declared earlier;
// the parameter has been moved from by then.
Services::Services(MainLoop& loop, zoda::ForegroundExecutor foreground_executor,
                   zoda::BackgroundExecutor background_executor)
    : foreground(std::move(foreground_executor)),
      background(std::move(background_executor)),
      loop_(loop),
      notifications(foreground, [this] { return session_bus(); }) {}

Services::~Services() = default;

zoda::Result<SessionBus*> Services::session_bus() {
  if (!bus_) {
    zoda::Result<std::unique_ptr<SessionBus>> opened = SessionBus::open(loop_);
    if (opened) bus_ = std::shared_ptr<SessionBus>(std::move(*opened));
    else bus_ = std::unexpected(opened.error());
  }
  if (!*bus_) return std::unexpected(bus_->error());
  return bus_->value().get();
}

std::shared_ptr<SessionBus> Services::shared_session_bus() {
  if (!session_bus()) return nullptr;
  // Copying the pointer shares ownership, so a caller can keep the connection beyond this object.
  return bus_->value();
}

}  // namespace zoda_linux::services
