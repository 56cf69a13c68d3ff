/*
 * Asks the screen saver service for an inhibition and wraps the cookie it returns in a guard whose
 * destructor gives that cookie back. The request waits for its reply, while the release is only
 * queued.
 */
#include "zoda_linux/services/idle_inhibit.h"

#include <cerrno>

#include "support/log.h"
#include "zoda_linux/services/session_bus.h"

namespace zoda_linux::services {

namespace {

constexpr const char* SCREEN_SAVER = "org.freedesktop.ScreenSaver";
constexpr const char* SCREEN_SAVER_PATH = "/org/freedesktop/ScreenSaver";

class ScreenSaverInhibition final : public zoda::IdleSleepGuard {
 public:
  ScreenSaverInhibition(std::weak_ptr<SessionBus> bus, uint32_t cookie) : bus_(std::move(bus)), cookie_(cookie) {}
  ~ScreenSaverInhibition() override {
    std::shared_ptr<SessionBus> bus = bus_.lock();
    if (!bus) return;  // the connection is gone, and the inhibition with it
    // No reply callback is given, so destroying the guard does not wait for the service; the
    // warning covers only a call that could not be queued.
    if (int rc = sd_bus_call_method_async(bus->bus(), nullptr, SCREEN_SAVER, SCREEN_SAVER_PATH, SCREEN_SAVER,
                                          "UnInhibit", nullptr, nullptr, "u", cookie_);
        rc < 0)
      MIRVO_WARN(SERVICES_LOG_TARGET, "could not end the idle inhibition: {}", bus_error_text(nullptr, rc));
    bus->process();
  }

 private:
  // Weak, so that a long-held guard does not keep the connection open.
  std::weak_ptr<SessionBus> bus_;
  uint32_t cookie_;
};

}  // namespace

zoda::Result<std::unique_ptr<zoda::IdleSleepGuard>> inhibit_idle_sleep(const std::shared_ptr<SessionBus>& bus,
                                                                      const std::string& reason) {
  if (!bus) return zoda::err(zoda::Errc::platform, "idle sleep cannot be prevented: no session bus");
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  // Blocks until the service replies, because the guard cannot be built without the cookie.
  int rc = sd_bus_call_method(bus->bus(), SCREEN_SAVER, SCREEN_SAVER_PATH, SCREEN_SAVER, "Inhibit", &error, &reply,
                              "ss", program_invocation_short_name, reason.c_str());
  uint32_t cookie = 0;
  if (rc >= 0) rc = sd_bus_message_read(reply, "u", &cookie);
  // The text is taken before the error and reply it may draw on are released. A reply without a
  // readable cookie counts as a failure too.
  std::string why = rc < 0 ? bus_error_text(&error, rc) : std::string();
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  if (rc < 0) return zoda::err(zoda::Errc::platform, "idle sleep cannot be prevented: " + why);
  return std::unique_ptr<zoda::IdleSleepGuard>(std::make_unique<ScreenSaverInhibition>(bus, cookie));
}

}  // namespace zoda_linux::services
