/*
 * Turns each prompt into an asynchronous portal call and delivers its outcome through a oneshot
 * channel. The open and save methods build a Request holding one sender and hand it to start,
 * which subscribes to the answer signal, files the request under a numeric token and then sends
 * the method call. The signal handler and the failed-call handler both lead to finish, which
 * removes the request and answers its receiver. Handlers reach the chooser through a shared cell
 * that the destructor clears, so late bus traffic finds null instead of a dead object.
 */
#include "zoda_linux/services/file_chooser.h"

#include <systemd/sd-bus.h>

#include <cstring>

#include "support/log.h"
#include "zoda_linux/services/session_bus.h"
#include "zoda_linux/uri_list.h"

namespace zoda_linux::services {

namespace {

constexpr const char* PORTAL = "org.freedesktop.portal.Desktop";
constexpr const char* PORTAL_PATH = "/org/freedesktop/portal/desktop";
constexpr const char* FILE_CHOOSER = "org.freedesktop.portal.FileChooser";
constexpr const char* REQUEST = "org.freedesktop.portal.Request";

using zoda::platform::NewPathPromptResult;
using zoda::platform::PathPromptOptions;
using zoda::platform::PathPromptResult;

// What a callback of a request needs: the chooser while it lives, and which request.
struct Ticket {
  // Points at the chooser's cell, not at the chooser itself: once the destructor has written null
  // there, a callback still held by the bus reads null and returns.
  std::shared_ptr<FileChooser*> owner;
  uint64_t token;
};

// The handle_token option and the request path must both use this text; if they differed, the
// signal match would listen on the wrong object. Token 3 gives "zoda3".
std::string token_text(uint64_t token) { return "zoda" + std::to_string(token); }

// The object path the portal gives a request: the caller's unique name without its ':' and
// with '.' as '_', and the request's token.
std::string request_path(sd_bus* bus, uint64_t token) {
  const char* unique = nullptr;
  // An empty path tells start that the request cannot be listened for, and start handles it like a
  // failed subscription.
  if (sd_bus_get_unique_name(bus, &unique) < 0 || !unique) return {};
  std::string sender = unique[0] == ':' ? unique + 1 : unique;
  for (char& c : sender)
    if (c == '.') c = '_';
  // With the unique name ":1.42" and token 3 the path ends in "/request/1_42/zoda3".
  return std::string(PORTAL_PATH) + "/request/" + sender + "/" + token_text(token);
}

int append_string_option(sd_bus_message* m, const char* key, const char* value) {
  return sd_bus_message_append(m, "{sv}", key, "s", value);
}
int append_bool_option(sd_bus_message* m, const char* key, bool value) {
  return sd_bus_message_append(m, "{sv}", key, "b", int(value));
}
// A path option: bytes with a terminating NUL.
int append_path_option(sd_bus_message* m, const char* key, const std::string& path) {
  // Built by hand so that the bytes go in as one array: dict entry, key, variant, array, then the
  // two closes from the inside out. The first failure skips the steps after it and is returned.
  int rc = sd_bus_message_open_container(m, 'e', "sv");
  if (rc >= 0) rc = sd_bus_message_append(m, "s", key);
  if (rc >= 0) rc = sd_bus_message_open_container(m, 'v', "ay");
  // The extra byte is the NUL that c_str() guarantees, so "/tmp" is sent as 5 bytes.
  if (rc >= 0) rc = sd_bus_message_append_array(m, 'y', path.c_str(), path.size() + 1);
  if (rc >= 0) rc = sd_bus_message_close_container(m);
  if (rc >= 0) rc = sd_bus_message_close_container(m);
  return rc;
}

// The "uris" of a Response's results; none when the member is missing or malformed.
std::optional<std::vector<std::string>> read_uris(sd_bus_message* m) {
  // Stays none until a "uris" list is entered, which keeps a missing list apart from an empty one:
  // on_response warns about the first and passes on the second.
  std::optional<std::vector<std::string>> uris;
  if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return std::nullopt;
  while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
    const char* key = nullptr;
    if (sd_bus_message_read(m, "s", &key) < 0) return std::nullopt;
    // A "uris" value that is not a string array cannot be entered here and is skipped like any
    // other key, so the result stays none.
    if (std::strcmp(key, "uris") == 0 && sd_bus_message_enter_container(m, 'v', "as") > 0) {
      if (sd_bus_message_enter_container(m, 'a', "s") < 0) return std::nullopt;
      uris.emplace();
      const char* uri = nullptr;
      while (sd_bus_message_read(m, "s", &uri) > 0) uris->emplace_back(uri);
      // Leaves the array and then the variant, so that the exit at the end of the loop body closes
      // the dict entry and the next one can be entered.
      sd_bus_message_exit_container(m);
      sd_bus_message_exit_container(m);
    } else if (sd_bus_message_skip(m, "v") < 0) {
      return std::nullopt;
    }
    if (sd_bus_message_exit_container(m) < 0) return std::nullopt;
  }
  return uris;
}

// Code 0 carries results, 2 is logged as an error, and another code, such as 1 for a cancelled
// chooser, ends quietly. Without results the receiver gets none and not an error, because the
// error text handed to finish is empty.
int on_response(sd_bus_message* m, void* userdata, sd_bus_error*) {
  auto* ticket = bus_context<Ticket>(userdata);
  FileChooser* chooser = *ticket->owner;
  if (!chooser) return 0;
  // Starts as the error code, so a Response whose code cannot be read takes the warning branch.
  uint32_t code = 2;
  std::optional<std::vector<std::string>> uris;
  if (sd_bus_message_read(m, "u", &code) >= 0 && code == 0) {
    uris = read_uris(m);
    if (!uris) {
      MIRVO_WARN(SERVICES_LOG_TARGET, "the file chooser's answer had no file list");
      code = 2;
    }
  } else if (code == 2) {
    MIRVO_WARN(SERVICES_LOG_TARGET, "the file chooser ended with an error");
  }
  // Copied out first because finish destroys the request, whose slot has this ticket as its
  // context.
  uint64_t token = ticket->token;
  chooser->finish(token, code == 0 ? std::move(uris) : std::nullopt, {});
  return 0;
}

int on_call_reply(sd_bus_message* reply, void* userdata, sd_bus_error*) {
  auto* ticket = bus_context<Ticket>(userdata);
  FileChooser* chooser = *ticket->owner;
  if (!chooser) return 0;
  // A successful reply needs no action, since the outcome follows in the Response signal. Only a
  // failed call ends the request here.
  if (std::string error = reply_error_text(reply); !error.empty()) {
    MIRVO_INFO(SERVICES_LOG_TARGET, "{}: {}", NO_FILE_CHOOSER, error);
    chooser->finish(ticket->token, std::nullopt, std::string(NO_FILE_CHOOSER));
  }
  return 0;
}

}  // namespace

// One pending prompt. The caller fills either open or save, and finish chooses the kind of answer
// by which one is set.
struct FileChooser::Request {
  std::optional<zoda::oneshot::Sender<PathPromptResult>> open;
  std::optional<zoda::oneshot::Sender<NewPathPromptResult>> save;
  sd_bus_slot* response = nullptr;
  // Dropping the slot ends the subscription and frees its ticket through the destroy callback.
  // Unref accepts null, which is the case when subscribing failed.
  ~Request() { sd_bus_slot_unref(response); }
};

std::vector<std::string> chosen_paths(const std::vector<std::string>& uris) {
  std::string host = uri_list::local_hostname();
  std::vector<std::string> paths;
  for (const std::string& uri : uris)
    if (std::optional<std::string> path = uri_list::parse_file_uri(uri, host)) paths.push_back(std::move(*path));
  return paths;
}

FileChooser::FileChooser() = default;
// Reply tickets held by the bus can outlive the chooser, so the shared cell is cleared before the
// members go. Requests still pending are destroyed with the map, their senders unused.
FileChooser::~FileChooser() { *self_ = nullptr; }

// Takes over the request and puts it in the map on each path, so that a failure can be answered
// through finish too. The options callback runs before this returns, which is why callers may
// capture their locals by reference.
uint64_t FileChooser::start(SessionBus& bus, std::unique_ptr<Request> request, const char* method, std::string parent,
                            const char* title, zoda::FnRef<int(sd_bus_message*)> options) {
  uint64_t token = ++next_token_;
  sd_bus* raw = bus.bus();
  // Listen for the answer before asking: the request's path is known from the token.
  std::string path = request_path(raw, token);
  auto* ticket = new Ticket{self_, token};
  if (path.empty() || sd_bus_match_signal_async(raw, &request->response, PORTAL, path.c_str(), REQUEST, "Response",
                                                on_response, nullptr, ticket) < 0) {
    // No slot took the ticket, so it is freed by hand. The request still passes through the map
    // because finish looks it up there.
    delete ticket;
    requests_[token] = std::move(request);
    finish(token, std::nullopt, std::string(NO_FILE_CHOOSER));
    return token;
  }
  // From here on the slot owns the ticket; deleting it by hand after this would free it twice.
  sd_bus_slot_set_destroy_callback(request->response, delete_bus_context<Ticket>);
  requests_[token] = std::move(request);

  sd_bus_message* call = nullptr;
  int rc = sd_bus_message_new_method_call(raw, &call, PORTAL, PORTAL_PATH, FILE_CHOOSER, method);
  if (rc >= 0) rc = sd_bus_message_append(call, "ss", parent.c_str(), title);
  if (rc >= 0) rc = sd_bus_message_open_container(call, 'a', "{sv}");
  if (rc >= 0) rc = options(call);
  if (rc >= 0) rc = sd_bus_message_close_container(call);
  sd_bus_slot* reply_slot = nullptr;
  auto* reply_ticket = new Ticket{self_, token};
  if (rc >= 0) rc = sd_bus_call_async(raw, &reply_slot, call, on_call_reply, reply_ticket, 0);
  // Our reference goes on success and failure alike, as a queued call is kept by the bus. Null is
  // accepted if the message was never made.
  sd_bus_message_unref(call);
  if (rc < 0) {
    // The call was not queued, so no slot owns this ticket. The other ticket goes when finish
    // drops the request and its slot.
    delete reply_ticket;
    MIRVO_WARN(SERVICES_LOG_TARGET, "could not ask the file chooser: {}", bus_error_text(nullptr, rc));
    finish(token, std::nullopt, std::string(NO_FILE_CHOOSER));
    return token;
  }
  sd_bus_slot_set_destroy_callback(reply_slot, delete_bus_context<Ticket>);
  sd_bus_slot_set_floating(reply_slot, 1);
  sd_bus_slot_unref(reply_slot);  // the bus holds the floating slot now; ours goes
  bus.process();
  return token;
}

zoda::oneshot::Receiver<PathPromptResult> FileChooser::open(SessionBus* bus, std::string parent,
                                                            const PathPromptOptions& options) {
  auto [sender, receiver] = zoda::oneshot::channel<PathPromptResult>();
  if (!bus) {
    std::move(sender).send(zoda::err(zoda::Errc::platform, std::string(NO_FILE_CHOOSER)));
    return std::move(receiver);
  }
  auto request = std::make_unique<Request>();
  request->open.emplace(std::move(sender));
  // Predicts the number start will take with its pre-increment. No other request may start in
  // between, or the portal would answer on a path nobody listens to.
  std::string token = token_text(next_token_ + 1);
  start(*bus, std::move(request), "OpenFile", std::move(parent), options.directories && !options.files ? "Open Folder" : "Open",
        [&](sd_bus_message* m) {
          int rc = append_string_option(m, "handle_token", token.c_str());
          if (rc >= 0) rc = append_bool_option(m, "modal", true);
          if (rc >= 0) rc = append_bool_option(m, "multiple", options.multiple);
          // The portal chooses files or folders, never both: folders only when files are not wanted.
          if (rc >= 0) rc = append_bool_option(m, "directory", options.directories && !options.files);
          if (rc >= 0 && options.prompt) rc = append_string_option(m, "accept_label", options.prompt->c_str());
          return rc;
        });
  return std::move(receiver);
}

zoda::oneshot::Receiver<NewPathPromptResult> FileChooser::save(SessionBus* bus, std::string parent,
                                                               const std::string& directory,
                                                               const std::optional<std::string>& suggested_name) {
  auto [sender, receiver] = zoda::oneshot::channel<NewPathPromptResult>();
  if (!bus) {
    std::move(sender).send(zoda::err(zoda::Errc::platform, std::string(NO_FILE_CHOOSER)));
    return std::move(receiver);
  }
  auto request = std::make_unique<Request>();
  request->save.emplace(std::move(sender));
  std::string token = token_text(next_token_ + 1);
  start(*bus, std::move(request), "SaveFile", std::move(parent), "Save", [&](sd_bus_message* m) {
    int rc = append_string_option(m, "handle_token", token.c_str());
    if (rc >= 0) rc = append_bool_option(m, "modal", true);
    // An empty directory or a missing name leaves its option out of the call altogether.
    if (rc >= 0 && !directory.empty()) rc = append_path_option(m, "current_folder", directory);
    if (rc >= 0 && suggested_name) rc = append_string_option(m, "current_name", suggested_name->c_str());
    return rc;
  });
  return std::move(receiver);
}

void FileChooser::finish(uint64_t token, std::optional<std::vector<std::string>> uris, std::string error) {
  // An unknown token is ignored, so a second outcome for the same request, such as a signal after
  // a failed call, does nothing.
  auto found = requests_.find(token);
  if (found == requests_.end()) return;
  // Out of the map before the answer is sent: the entry is gone by the time the receiver's side
  // can react.
  std::unique_ptr<Request> request = std::move(found->second);
  requests_.erase(found);
  if (request->open) {
    if (!error.empty()) std::move(*request->open).send(zoda::err(zoda::Errc::platform, error));
    else if (!uris) std::move(*request->open).send(std::optional<std::vector<std::string>>{});
    else std::move(*request->open).send(std::optional(chosen_paths(*uris)));
  } else if (request->save) {
    if (!error.empty()) {
      std::move(*request->save).send(zoda::err(zoda::Errc::platform, error));
    } else {
      std::vector<std::string> paths = uris ? chosen_paths(*uris) : std::vector<std::string>{};
      // A save has one target, so the first usable path wins. No list, an empty list and a list
      // without local file URIs all answer none.
      std::move(*request->save).send(paths.empty() ? std::optional<std::string>{} : std::optional(paths.front()));
    }
  }
}

}  // namespace zoda_linux::services
