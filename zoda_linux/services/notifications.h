// System notifications through the desktop's notification server (org.freedesktop.Notifications
// on the session bus). A notification's buttons are its action list, with one more action,
// "default", for a click on the notification itself; the server's ActionInvoked signals come
// back as responses on the UI thread, to the newest callback. Without a session bus or a
// server, notifications are disabled for the life of the process, said once at info level.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "zoda/async/executor.h"
#include "zoda/async/task.h"
#include "zoda/base/callback.h"
#include "zoda/base/error.h"
#include "zoda/platform/services.h"

struct sd_bus_slot;

namespace zoda_linux::services {

class SessionBus;

// What the action list of a notification becomes: its buttons' id and title in turn, then the
// "default" action (whose empty title servers do not show).
std::vector<std::string> notification_action_list(const zoda::SystemNotification& notification);

// Shows one notification without buttons over a bus connection of its own and waits for the
// server to take it (two seconds at most): for a process that ends before it runs a main loop.
// The error says why it was not shown.
zoda::Result<void> notify_once(std::string_view title, std::string_view body);

class Notifications {
 public:
  // `bus` opens the session bus (or says why there is none) when first needed.
  Notifications(zoda::ForegroundExecutor foreground, zoda::Callback<zoda::Result<SessionBus*>()> bus);
  ~Notifications();
  Notifications(const Notifications&) = delete;
  Notifications& operator=(const Notifications&) = delete;

  // Shows it (a notification of the same id replaces the one shown before); does nothing when
  // disabled. Delivery errors are logged.
  void show(zoda::SystemNotification notification);
  void dismiss(const zoda::SharedString& id);
  // Replaces the callback; responses that come while none is set are dropped.
  void on_response(zoda::Callback<void(zoda::SystemNotificationResponse)> callback);

  // No Notify call is waiting for the server's answer.
  bool settled() const { return pending_.empty(); }

  // The server's signals (main thread).
  void action_invoked(uint32_t server_id, std::string_view action);
  void closed(uint32_t server_id);
  // The server answered a Notify call.
  void delivered(const std::string& id, uint64_t generation, uint32_t server_id);

 private:
  void initialize();

  struct ResponseSlot;
  zoda::ForegroundExecutor foreground_;
  zoda::Callback<zoda::Result<SessionBus*>()> open_bus_;
  SessionBus* bus_ = nullptr;  // none: disabled
  bool initialized_ = false;
  std::shared_ptr<ResponseSlot> slot_;
  std::optional<zoda::Task<void>> responses_;
  sd_bus_slot* action_match_ = nullptr;
  sd_bus_slot* closed_match_ = nullptr;
  // Our notifications the server knows, both ways; the Notify calls not answered yet, by id
  // with their generation; and the newest show of an id whose Notify is on its way, sent once
  // the server has named the one it replaces.
  std::map<std::string, uint32_t, std::less<>> server_ids_;
  std::map<uint32_t, std::string> ids_;
  std::map<std::string, uint64_t, std::less<>> pending_;
  std::map<std::string, zoda::SystemNotification, std::less<>> queued_;
  uint64_t generation_ = 0;
};

}  // namespace zoda_linux::services
