/*
 * Connects to the user's bus, pumps its messages from the main loop and answers whether a service
 * can be reached. The main loop's watch and the connection both last as long as the SessionBus
 * object, and the free functions turn sd-bus errors into text.
 */
#include "zoda_linux/services/session_bus.h"

#include <systemd/sd-bus.h>

#include <cstring>

namespace zoda_linux::services {

namespace {
// Calls this file makes itself (and the services' own) answer within this time, or fail.
constexpr uint64_t METHOD_CALL_TIMEOUT_US = 2'000'000;
}  // namespace

zoda::Result<std::unique_ptr<SessionBus>> SessionBus::open(MainLoop& loop) {
  sd_bus* bus = nullptr;
  if (int rc = sd_bus_open_user(&bus); rc < 0)
    return zoda::err(zoda::Errc::platform, std::string("no session bus: ") + std::strerror(-rc));
  sd_bus_set_method_call_timeout(bus, METHOD_CALL_TIMEOUT_US);
  std::unique_ptr<SessionBus> session(new SessionBus(loop, bus));
  // The callback holds a bare pointer, valid because the object stays at its heap address and its
  // destructor removes the watch.
  loop.watch(sd_bus_get_fd(bus), [raw = session.get()] { raw->process(); });
  // The handshake starts now; a bus that is not there fails here.
  session->process();
  if (!sd_bus_is_open(bus)) return zoda::err(zoda::Errc::platform, "no session bus: the connection closed");
  return session;
}

SessionBus::~SessionBus() {
  // Unwatch first: closing the bus gives up the descriptor that identifies the watch.
  loop_.unwatch(sd_bus_get_fd(bus_));
  sd_bus_flush_close_unref(bus_);
}

void SessionBus::process() {
  // A positive result means progress was made and more may be waiting; zero (idle) and negative
  // (error) both end the loop.
  while (sd_bus_process(bus_, nullptr) > 0) {
  }
}

// Both calls block the calling thread, each for up to 2 s, so an unresponsive bus can cost about 4
// s.
bool SessionBus::has_service(const char* name) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  // sd-bus stores a "b" value through an int pointer, so a bool here would be overrun.
  int owned = 0;
  if (sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                         &error, &reply, "s", name) >= 0)
    sd_bus_message_read(reply, "b", &owned);
  // Unref returns null, which leaves reply empty for the second call.
  reply = sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  if (owned) return true;
  bool activatable = false;
  if (sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "ListActivatableNames", &error, &reply, "") >= 0 &&
      sd_bus_message_enter_container(reply, 'a', "s") >= 0) {
    const char* each = nullptr;
    while (!activatable && sd_bus_message_read(reply, "s", &each) > 0) activatable = std::strcmp(each, name) == 0;
  }
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  return activatable;
}

std::string bus_error_text(const sd_bus_error* error, int code) {
  if (error && error->message && *error->message) return error->message;
  if (error && error->name) return error->name;
  return std::strerror(code < 0 ? -code : code);
}

std::string reply_error_text(sd_bus_message* reply) {
  const sd_bus_error* error = sd_bus_message_get_error(reply);
  if (!error) return {};
  return bus_error_text(error, sd_bus_message_get_errno(reply));
}

}  // namespace zoda_linux::services
