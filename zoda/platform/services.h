// The values of the platform's smaller system services (zoda/platform/platform.h): system
// notifications and the user's answers to them, stored credentials, and the guard that keeps
// the machine from idle sleep.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zoda/base/shared_string.h"

namespace zoda::platform {

// One button of a notification.
struct SystemNotificationAction {
  SharedString id;
  SharedString title;
  friend bool operator==(const SystemNotificationAction&, const SystemNotificationAction&) = default;
};

struct SystemNotification {
  SharedString id;
  SharedString title;
  SharedString body;
  std::vector<SystemNotificationAction> actions;  // in the order they are shown
};

// The user answered a notification: with one of its buttons, or (no action) by clicking it.
struct SystemNotificationResponse {
  SharedString notification_id;
  std::optional<SharedString> action_id;
  friend bool operator==(const SystemNotificationResponse&, const SystemNotificationResponse&) = default;
};

// A password stored for a URL.
struct Credentials {
  std::string user;
  std::vector<uint8_t> password;
  friend bool operator==(const Credentials&, const Credentials&) = default;
};

// Keeps the machine from idle sleep while it lives.
class IdleSleepGuard {
 public:
  virtual ~IdleSleepGuard() = default;
};

}  // namespace zoda::platform

namespace zoda {
using platform::Credentials;
using platform::IdleSleepGuard;
using platform::SystemNotification;
using platform::SystemNotificationAction;
using platform::SystemNotificationResponse;
}  // namespace zoda
