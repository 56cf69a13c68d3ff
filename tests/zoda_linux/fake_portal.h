// The desktop portal's file chooser for tests: owns org.freedesktop.portal.Desktop on a private
// bus, records each OpenFile and SaveFile request with its options, and answers it at once
// with the next scripted answer (cancelled when none is left) through the request's Response
// signal.
#pragma once

#include <systemd/sd-bus.h>

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/zoda_linux/session_bus_fixture.h"

namespace zoda_linux_test {

// The whole exchange happens inside one handler, choose(): it reads the request, records it, takes
// an answer, replies and sends the Response signal. The test queues answers beforehand and reads
// copies of the requests afterwards; both lists are guarded by mutex_.
class FakePortal {
 public:
  struct Request {
    std::string method;  // "OpenFile" or "SaveFile"
    std::string parent;
    std::string title;
    std::map<std::string, std::string> options;  // booleans as "true"/"false", paths without their NUL
  };
  struct Answer {
    // The uris are sent only with code 0; with other codes they are ignored.
    uint32_t code = 0;  // 0 chosen, 1 cancelled, 2 failed
    std::vector<std::string> uris;
  };

  bool start(const std::string& address) {
    return peer_.start(address, [this](sd_bus* bus) {
      // The object comes before the name, so a client that sees the name owned can call the file
      // chooser at once.
      return sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/portal/desktop",
                                      "org.freedesktop.portal.FileChooser", VTABLE, this) >= 0 &&
             sd_bus_request_name(bus, "org.freedesktop.portal.Desktop", 0) >= 0;
    });
  }
  // Answers are used up first in, first out, one per request of either method, so each has to be
  // queued before its request arrives.
  void answer(Answer answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(answer));
  }
  std::vector<Request> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  static int choose(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto* self = static_cast<FakePortal*>(userdata);
    // Both methods arrive here, and the message's member name tells them apart.
    Request request{sd_bus_message_get_member(m), {}, {}, {}};
    const char *parent, *title;
    if (sd_bus_message_read(m, "ss", &parent, &title) < 0) return -EINVAL;
    request.parent = parent;
    request.title = title;
    if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return -EINVAL;
    while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
      const char* key;
      sd_bus_message_read(m, "s", &key);
      const char* contents = nullptr;
      // The type inside the variant has to be known before reading, since each read below names
      // it.
      sd_bus_message_peek_type(m, nullptr, &contents);
      std::string value;
      if (std::string(contents) == "s") {
        const char* s;
        sd_bus_message_read(m, "v", "s", &s);
        value = s;
      } else if (std::string(contents) == "b") {
        int b;
        sd_bus_message_read(m, "v", "b", &b);
        value = b ? "true" : "false";
      } else if (std::string(contents) == "ay") {
        sd_bus_message_enter_container(m, 'v', "ay");
        const void* bytes;
        size_t size;
        sd_bus_message_read_array(m, 'y', &bytes, &size);
        // Drops one trailing NUL: the 5 bytes of "/tmp" and its NUL give 4 characters. The size is
        // tested first, so an empty array is never indexed.
        value.assign(static_cast<const char*>(bytes), size && static_cast<const char*>(bytes)[size - 1] == 0 ? size - 1 : size);
        sd_bus_message_exit_container(m);
      } else {
        // A value of another type is stepped over, to keep the reading in place, and its key is
        // recorded with an empty value.
        sd_bus_message_skip(m, "v");
      }
      sd_bus_message_exit_container(m);
      request.options[key] = value;
    }
    // Skips the leading colon of the unique name, and the dots become underscores: ":1.42" gives
    // "1_42", which an object path allows.
    std::string sender = sd_bus_message_get_sender(m) + 1;
    for (char& c : sender)
      if (c == '.') c = '_';
    // Built from the sender and the caller's own token, so a client can work out the path and
    // listen before it calls. Without a token, the lookup adds an empty handle_token, which then
    // shows in the recorded request.
    std::string handle = "/org/freedesktop/portal/desktop/request/" + sender + "/" + request.options["handle_token"];
    Answer answer{1, {}};
    {
      std::lock_guard lock(self->mutex_);
      self->requests_.push_back(request);
      if (!self->answers_.empty()) {
        answer = self->answers_.front();
        self->answers_.pop_front();
      }
    }
    // Sent before the signal on the same connection, so the caller has its handle before the
    // Response comes.
    int rc = sd_bus_reply_method_return(m, "o", handle.c_str());
    sd_bus* bus = sd_bus_message_get_bus(m);
    sd_bus_message* signal = nullptr;
    sd_bus_message_new_signal(bus, &signal, handle.c_str(), "org.freedesktop.portal.Request", "Response");
    sd_bus_message_append(signal, "u", answer.code);
    // Opened for every code, because the signal carries a dictionary even when it is empty.
    sd_bus_message_open_container(signal, 'a', "{sv}");
    if (answer.code == 0) {
      sd_bus_message_open_container(signal, 'e', "sv");
      sd_bus_message_append(signal, "s", "uris");
      sd_bus_message_open_container(signal, 'v', "as");
      sd_bus_message_open_container(signal, 'a', "s");
      for (const std::string& uri : answer.uris) sd_bus_message_append(signal, "s", uri.c_str());
      // Closed from the inside out: the array, the variant, then the dictionary entry.
      sd_bus_message_close_container(signal);
      sd_bus_message_close_container(signal);
      sd_bus_message_close_container(signal);
      // An entry beside the uris, so a client has to pick its result by key.
      sd_bus_message_append(signal, "{sv}", "choices", "s", "ignored");
    }
    sd_bus_message_close_container(signal);
    sd_bus_send(bus, signal, nullptr);
    // Drops the reference held here; sd-bus keeps its own for as long as the message is queued.
    sd_bus_message_unref(signal);
    return rc;
  }

  static inline const sd_bus_vtable VTABLE[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("OpenFile", "ssa{sv}", "o", choose, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD("SaveFile", "ssa{sv}", "o", choose, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_VTABLE_END};

  BusPeer peer_;
  std::mutex mutex_;
  std::deque<Answer> answers_;
  std::vector<Request> requests_;
};

}  // namespace zoda_linux_test
