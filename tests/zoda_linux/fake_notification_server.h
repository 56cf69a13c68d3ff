// A notification server for tests: owns org.freedesktop.Notifications on a private bus,
// records every Notify and CloseNotification call, and sends the server's signals when asked.
#pragma once

#include <systemd/sd-bus.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "tests/zoda_linux/session_bus_fixture.h"

namespace zoda_linux_test {

// Bus handlers write the records and the test reads them, both under mutex_, and the test gets
// copies it can look through while more calls arrive. start() has to succeed before signals are
// asked for. The handlers hold a pointer to this object, so it must stay in place while the peer
// serves it.
class FakeNotificationServer {
 public:
  struct Notify {
    std::string app;
    uint32_t replaces = 0;
    std::string summary;
    std::string body;
    std::vector<std::string> actions;
    uint32_t id = 0;  // the id it answered
  };

  bool start(const std::string& address) {
    // The object is added before the name is requested, so a client that sees the name owned also
    // finds the object behind it.
    return peer_.start(address, [this](sd_bus* bus) {
      return sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                      VTABLE, this) >= 0 &&
             sd_bus_request_name(bus, "org.freedesktop.Notifications", 0) >= 0;
    });
  }

  std::vector<Notify> notifies() {
    std::lock_guard lock(mutex_);
    return notifies_;
  }
  std::vector<uint32_t> closes() {
    std::lock_guard lock(mutex_);
    return closes_;
  }
  // The user chose `action` of notification `id` ("default": clicked its body).
  void invoke(uint32_t id, std::string action) {
    // Captured by value, so the function does not depend on the caller's arguments.
    peer_.run([id, action](sd_bus* bus) {
      sd_bus_emit_signal(bus, "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "ActionInvoked", "us",
                         id, action.c_str());
    });
  }
  void close(uint32_t id) {
    peer_.run([id](sd_bus* bus) { emit_closed(bus, id); });
  }

 private:
  // Shared by close() and the CloseNotification handler, so a client sees the same signal with the
  // same reason, 3, from both.
  static void emit_closed(sd_bus* bus, uint32_t id) {
    sd_bus_emit_signal(bus, "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "NotificationClosed",
                       "uu", id, 3u);
  }

  static int notify(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto* self = static_cast<FakeNotificationServer*>(userdata);
    Notify n;
    const char *app, *icon, *summary, *body;
    // The strings point into the message and last only as long as it does, so they are copied
    // below.
    if (sd_bus_message_read(m, "susss", &app, &n.replaces, &icon, &summary, &body) < 0) return -EINVAL;
    n.app = app;
    n.summary = summary;
    n.body = body;
    if (sd_bus_message_enter_container(m, 'a', "s") < 0) return -EINVAL;
    // The strings are kept flat, in the order sent; the read returns 0 at the end of the array.
    // The hints and the time-out behind it are left unread.
    const char* action;
    while (sd_bus_message_read(m, "s", &action) > 0) n.actions.emplace_back(action);
    sd_bus_message_exit_container(m);
    {
      std::lock_guard lock(self->mutex_);
      // A replacing call gets its own id back. Otherwise the counter is raised first: from 40, the
      // first new id is 41, then 42.
      n.id = n.replaces ? n.replaces : ++self->next_id_;
      // Recorded before the reply goes out, so a client that has its id can already be found in
      // notifies().
      self->notifies_.push_back(n);
    }
    return sd_bus_reply_method_return(m, "u", n.id);
  }

  static int close_notification(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto* self = static_cast<FakeNotificationServer*>(userdata);
    uint32_t id = 0;
    if (sd_bus_message_read(m, "u", &id) < 0) return -EINVAL;
    {
      std::lock_guard lock(self->mutex_);
      self->closes_.push_back(id);
    }
    // The signal is sent before the method's reply, so the caller may see the closing first.
    emit_closed(sd_bus_message_get_bus(m), id);
    return sd_bus_reply_method_return(m, "");
  }

  static int capabilities(sd_bus_message* m, void*, sd_bus_error*) {
    return sd_bus_reply_method_return(m, "as", 2, "actions", "body");
  }

  // sd-bus keeps a pointer to the table, so it is static. It stands below the handlers because its
  // initialiser can name only members already declared.
  static inline const sd_bus_vtable VTABLE[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", notify, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD("CloseNotification", "u", "", close_notification, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD("GetCapabilities", "", "as", capabilities, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_VTABLE_END};

  BusPeer peer_;
  std::mutex mutex_;
  std::vector<Notify> notifies_;
  std::vector<uint32_t> closes_;
  uint32_t next_id_ = 40;
};

}  // namespace zoda_linux_test
