/*
 * Sends notifications to the desktop's server and maps between the application's string ids and
 * the numbers the server assigns. The first show, dismiss or on_response call sets up the bus, the
 * signal matches and a response task; if that fails, bus_ stays null and show and dismiss return
 * early. At most one current Notify call per id is outstanding: later shows wait in queued_ until
 * delivered records the server's number, and a generation number exposes replies that a dismissal
 * has overtaken. Clicks travel from the signal handler through a channel to the response task,
 * which runs the callback.
 */
#include "zoda_linux/services/notifications.h"

#include <systemd/sd-bus.h>

#include <cerrno>

#include "support/log.h"
#include "zoda/async/async.h"
#include "zoda/async/channel.h"
#include "zoda_linux/services/session_bus.h"

namespace zoda_linux::services {

namespace {

constexpr const char* SERVER = "org.freedesktop.Notifications";
constexpr const char* SERVER_PATH = "/org/freedesktop/Notifications";
constexpr const char* DEFAULT_ACTION = "default";

using Response = zoda::SystemNotificationResponse;

// What a Notify reply needs to find its notification: the state while it lives, the id and the
// show it answers.
struct NotifyCall {
  std::shared_ptr<Notifications*> owner;
  std::string id;
  uint64_t generation;
};

// Errors and replies without an id are passed on as server id 0. They must still reach delivered,
// or the id would stay pending and its later shows would queue without end.
int on_notify_reply(sd_bus_message* reply, void* userdata, sd_bus_error*) {
  auto* call = bus_context<NotifyCall>(userdata);
  Notifications* self = *call->owner;
  if (!self) return 0;
  if (std::string error = reply_error_text(reply); !error.empty()) {
    MIRVO_WARN(SERVICES_LOG_TARGET, "failed to deliver system notification: {}", error);
    self->delivered(call->id, call->generation, 0);
    return 0;
  }
  uint32_t server_id = 0;
  if (sd_bus_message_read(reply, "u", &server_id) < 0 || server_id == 0)
    MIRVO_WARN(SERVICES_LOG_TARGET, "failed to deliver system notification: the server's reply had no id");
  self->delivered(call->id, call->generation, server_id);
  return 0;
}

int on_action_invoked(sd_bus_message* message, void* userdata, sd_bus_error*) {
  uint32_t server_id = 0;
  const char* action = nullptr;
  // A signal whose arguments do not match is dropped. The action text belongs to the message, so
  // it is valid only during this callback.
  if (sd_bus_message_read(message, "us", &server_id, &action) < 0) return 0;
  zoda::fatal_boundary([&] { bus_context<Notifications>(userdata)->action_invoked(server_id, action); });
  return 0;
}

int on_closed(sd_bus_message* message, void* userdata, sd_bus_error*) {
  uint32_t server_id = 0;
  uint32_t reason = 0;
  if (sd_bus_message_read(message, "uu", &server_id, &reason) < 0) return 0;
  bus_context<Notifications>(userdata)->closed(server_id);
  return 0;
}

}  // namespace

// Shared by the Notifications object and its response task, so the task can use the callback
// without holding a pointer to the object.
struct Notifications::ResponseSlot {
  zoda::Callback<void(Response)> callback;
  std::optional<zoda::async::channel::Sender<Response>> sender;
  std::shared_ptr<Notifications*> owner;  // cleared when the state goes; replies find it here
};

std::vector<std::string> notification_action_list(const zoda::SystemNotification& notification) {
  std::vector<std::string> list;
  for (const zoda::SystemNotificationAction& action : notification.actions) {
    list.emplace_back(action.id.view());
    list.emplace_back(action.title.view());
  }
  // Ids and titles alternate, so one button "open"/"Open" gives "open", "Open", "default", "". The
  // empty title keeps the list in pairs.
  list.emplace_back(DEFAULT_ACTION);
  list.emplace_back();
  return list;
}

zoda::Result<void> notify_once(std::string_view title, std::string_view body) {
  sd_bus* bus = nullptr;
  if (int rc = sd_bus_open_user(&bus); rc < 0)
    return zoda::err(zoda::Errc::platform, "no session bus: " + bus_error_text(nullptr, rc));
  // The limit is in microseconds, and it must be set before the blocking call below to bound it.
  sd_bus_set_method_call_timeout(bus, 2'000'000);
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  // No buttons, no hints, the server's own time-out.
  const int rc = sd_bus_call_method(bus, SERVER, SERVER_PATH, SERVER, "Notify", &error, &reply, "susssasa{sv}i",
                                    program_invocation_short_name, 0u, "", std::string(title).c_str(),
                                    std::string(body).c_str(), 0, 0, -1);
  std::string why = rc < 0 ? bus_error_text(&error, rc) : std::string();
  sd_bus_error_free(&error);
  sd_bus_message_unref(reply);
  sd_bus_flush_close_unref(bus);
  if (rc < 0) return zoda::err(zoda::Errc::platform, "the notification was not shown: " + why);
  return {};
}

Notifications::Notifications(zoda::ForegroundExecutor foreground, zoda::Callback<zoda::Result<SessionBus*>()> bus)
    : foreground_(std::move(foreground)), open_bus_(std::move(bus)), slot_(std::make_shared<ResponseSlot>()) {
  // One cell serves all Notify calls, each of which holds a share of it; clearing it once detaches
  // every reply still on its way.
  slot_->owner = std::make_shared<Notifications*>(this);
}

Notifications::~Notifications() {
  *slot_->owner = nullptr;
  // The signal matches carry a raw pointer to this object, unlike the replies, so they must be
  // gone before it is.
  sd_bus_slot_unref(action_match_);
  sd_bus_slot_unref(closed_match_);
  responses_.reset();
}

void Notifications::initialize() {
  if (initialized_) return;
  // Set before the attempt, so a failure is neither retried nor logged again.
  initialized_ = true;
  zoda::Result<SessionBus*> bus = open_bus_();
  if (!bus) {
    MIRVO_INFO(SERVICES_LOG_TARGET, "system notifications disabled: {}", bus.error().detail());
    return;
  }
  if (!(*bus)->has_service(SERVER)) {
    MIRVO_INFO(SERVICES_LOG_TARGET, "system notifications disabled: no notification server on the session bus");
    return;
  }
  sd_bus* raw = (*bus)->bus();
  if (sd_bus_match_signal_async(raw, &action_match_, SERVER, SERVER_PATH, SERVER, "ActionInvoked", on_action_invoked,
                                nullptr, this) < 0 ||
      sd_bus_match_signal_async(raw, &closed_match_, SERVER, SERVER_PATH, SERVER, "NotificationClosed", on_closed,
                                nullptr, this) < 0) {
    MIRVO_INFO(SERVICES_LOG_TARGET, "system notifications disabled: the server's signals cannot be received");
    // Either match may have succeeded before the other failed. Unref returns null, which also
    // keeps the destructor from releasing a slot twice.
    action_match_ = sd_bus_slot_unref(action_match_);
    closed_match_ = sd_bus_slot_unref(closed_match_);
    return;
  }
  // Set only after both matches are in place, since a non-null bus_ is what show and dismiss take
  // as enabled.
  bus_ = *bus;
  // Responses reach the callback through a task of the UI thread, one at a time, outside the
  // bus's own dispatch.
  auto [sender, receiver] = zoda::async::channel::unbounded<Response>();
  slot_->sender.emplace(std::move(sender));
  responses_.emplace(foreground_.spawn(
      [receiver = std::move(receiver), slot = slot_]() mutable -> zoda::Async<void> {
        while (true) {
          std::optional<Response> response = co_await receiver.recv();
          // None means that the channel has closed, which ends the task.
          if (!response) co_return;
          if (!slot->callback) continue;
          // Moved out while it runs, so that the callback may install a successor through
          // on_response without destroying itself in mid-call. It is put back only if the slot is
          // still empty afterwards.
          auto callback = std::exchange(slot->callback, nullptr);
          callback(std::move(*response));
          if (!slot->callback) slot->callback = std::move(callback);
        }
      }));
  bus_->process();
}

void Notifications::show(zoda::SystemNotification notification) {
  initialize();
  if (!bus_) return;
  std::string id(notification.id.view());
  // Sending now would not yet know the server's number to replace and could show two. A further
  // show overwrites the queued one, so of three quick shows the first and the last are sent.
  if (pending_.contains(id)) {
    // It replaces the one on its way to the server once the server has named that one.
    queued_.insert_or_assign(id, std::move(notification));
    return;
  }
  // Zero asks the server for a new notification; a known number replaces that one in place.
  uint32_t replaces = 0;
  if (auto known = server_ids_.find(id); known != server_ids_.end()) replaces = known->second;

  sd_bus_message* call = nullptr;
  auto failed = [&](int rc) {
    MIRVO_WARN(SERVICES_LOG_TARGET, "failed to deliver system notification: {}", bus_error_text(nullptr, rc));
    sd_bus_message_unref(call);
  };
  int rc = sd_bus_message_new_method_call(bus_->bus(), &call, SERVER, SERVER_PATH, SERVER, "Notify");
  if (rc >= 0) rc = sd_bus_message_append(call, "susss", program_invocation_short_name, replaces, "",
                                          std::string(notification.title.view()).c_str(),
                                          std::string(notification.body.view()).c_str());
  if (rc >= 0) rc = sd_bus_message_open_container(call, 'a', "s");
  for (const std::string& item : notification_action_list(notification))
    if (rc >= 0) rc = sd_bus_message_append(call, "s", item.c_str());
  if (rc >= 0) rc = sd_bus_message_close_container(call);
  // An empty hint dictionary, then -1 to leave the time-out to the server.
  if (rc >= 0) rc = sd_bus_message_append(call, "a{sv}i", 0, -1);
  if (rc < 0) return failed(rc);

  uint64_t generation = ++generation_;
  // Recorded before the call is sent, so the reply finds its entry. If queueing fails, the entry
  // is removed again below.
  pending_[id] = generation;
  auto* context = new NotifyCall{slot_->owner, id, generation};
  sd_bus_slot* reply_slot = nullptr;
  rc = sd_bus_call_async(bus_->bus(), &reply_slot, call, on_notify_reply, context, 0);
  if (rc < 0) {
    // Without a slot there is no destroy callback to free the context.
    delete context;
    pending_.erase(id);
    return failed(rc);
  }
  sd_bus_slot_set_destroy_callback(reply_slot, delete_bus_context<NotifyCall>);
  sd_bus_slot_set_floating(reply_slot, 1);
  sd_bus_slot_unref(reply_slot);  // the bus holds the floating slot now; ours goes
  sd_bus_message_unref(call);
  bus_->process();
}

void Notifications::delivered(const std::string& id, uint64_t generation, uint32_t server_id) {
  auto pending = pending_.find(id);
  // A dismissal erased the entry, or a newer show of the same id replaced it. Example: show (1),
  // dismiss, show (2); the reply to 1 finds 2, so its notification is closed and the entry for 2
  // stays.
  if (pending == pending_.end() || pending->second != generation) {
    // Dismissed while it was on its way.
    if (server_id != 0)
      sd_bus_call_method_async(bus_->bus(), nullptr, SERVER, SERVER_PATH, SERVER, "CloseNotification", nullptr,
                               nullptr, "u", server_id);
    return;
  }
  // Must come before the queued show below, which would otherwise find the id pending and queue
  // itself again.
  pending_.erase(pending);
  if (server_id != 0) {
    // If the server gave a new number instead of reusing the old one, the old reverse entry goes,
    // so that both maps keep matching.
    if (auto old = server_ids_.find(id); old != server_ids_.end() && old->second != server_id) ids_.erase(old->second);
    server_ids_[id] = server_id;
    ids_[server_id] = id;
  }
  // Runs after a failed delivery as well, so the newest content still gets its own attempt.
  if (auto queued = queued_.find(id); queued != queued_.end()) {
    zoda::SystemNotification next = std::move(queued->second);
    queued_.erase(queued);
    show(std::move(next));
  }
}

void Notifications::dismiss(const zoda::SharedString& id) {
  initialize();
  if (!bus_) return;
  // Erasing the entry does not stop the call; it makes delivered close the notification when the
  // reply comes. The queued show goes too, or it would bring the notification back.
  if (auto pending = pending_.find(id.view()); pending != pending_.end()) pending_.erase(pending);
  if (auto queued = queued_.find(id.view()); queued != queued_.end()) queued_.erase(queued);
  auto known = server_ids_.find(id.view());
  if (known == server_ids_.end()) return;
  uint32_t server_id = known->second;
  ids_.erase(server_id);
  server_ids_.erase(known);
  if (int rc = sd_bus_call_method_async(bus_->bus(), nullptr, SERVER, SERVER_PATH, SERVER, "CloseNotification",
                                        nullptr, nullptr, "u", server_id);
      rc < 0)
    MIRVO_WARN(SERVICES_LOG_TARGET, "failed to dismiss system notification: {}", bus_error_text(nullptr, rc));
  bus_->process();
}

void Notifications::on_response(zoda::Callback<void(Response)> callback) {
  initialize();
  slot_->callback = std::move(callback);
}

void Notifications::action_invoked(uint32_t server_id, std::string_view action) {
  auto id = ids_.find(server_id);
  // The signals cover notifications of other programs too, so an unknown number is ignored.
  if (id == ids_.end() || !slot_->sender) return;  // another application's
  Response response{zoda::SharedString(id->second), std::nullopt};
  // A click on the notification itself leaves action_id empty; a button passes its own id.
  if (action != DEFAULT_ACTION) response.action_id = zoda::SharedString(action);
  slot_->sender->send(std::move(response));
}

void Notifications::closed(uint32_t server_id) {
  auto id = ids_.find(server_id);
  if (id == ids_.end()) return;
  // The forward entry goes first because its key is read from the reverse entry.
  server_ids_.erase(id->second);
  ids_.erase(id);
}

}  // namespace zoda_linux::services
