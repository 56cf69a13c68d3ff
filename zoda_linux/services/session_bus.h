// The user's session bus through sd-bus, served by the main thread's loop: its replies and
// signals are handled on the main thread. One per platform, opened by the first service that
// needs it; the services of this folder share it.
#pragma once

#include <systemd/sd-bus.h>

#include <memory>
#include <string>

#include "zoda/base/error.h"
#include "zoda_linux/main_loop.h"

namespace zoda_linux::services {

// The log target of the desktop services.
inline constexpr const char* SERVICES_LOG_TARGET = "zoda::platform";

class SessionBus {
 public:
  // Connects to $DBUS_SESSION_BUS_ADDRESS (else the user's bus under $XDG_RUNTIME_DIR) and
  // watches the connection on `loop`. The error says why there is none.
  static zoda::Result<std::unique_ptr<SessionBus>> open(MainLoop& loop);
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  sd_bus* bus() const { return bus_; }
  // Handles every message that arrived and writes what is queued; the loop calls it when the
  // connection is readable, senders after queueing a message.
  void process();
  // Whether `name` has an owner now or the bus can start one.
  bool has_service(const char* name);

 private:
  SessionBus(MainLoop& loop, sd_bus* bus) : loop_(loop), bus_(bus) {}
  MainLoop& loop_;
  sd_bus* bus_;
};

// The context a callback of sd-bus was registered with (sd-bus hands back the pointer it was
// given): the one place its type is restored.
template <class T>
T* bus_context(void* userdata) {
  return static_cast<T*>(userdata);
}
// The destroy callback of a slot whose context was made with `new`.
template <class T>
void delete_bus_context(void* userdata) {
  delete bus_context<T>(userdata);
}

// The text of a failed call: the error's message, else its name, else the errno's text.
std::string bus_error_text(const sd_bus_error* error, int code);
// The error of a method reply, or none (empty) for a successful one.
std::string reply_error_text(sd_bus_message* reply);

}  // namespace zoda_linux::services
