// The usage worker on the thread "telemetry": it keeps the current UTC day's counters in memory
// and in today.json, applies the queue's events, counts open and foreground time on 30-second
// ticks, queues a finished day's report when the date changes, sends the queue, publishes the
// status object, and deletes everything it stored when reporting is switched off. Everything it
// stores lives in the telemetry folder, which nothing else reads or writes. File-system errors
// are ignored: the worker never stops and never reports anything.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "src/telemetry/day.h"
#include "src/telemetry/telemetry.h"
#include "support/channel.h"

namespace zoda::http_client {
class HttpClient;
}

namespace mirvo_app::telemetry {

// What the worker reads the time from: a monotonic clock for ticks and sending times, and the
// wall clock (nanoseconds since the Unix epoch) for dates. The system's by default.
struct WorkerClock {
  std::function<int64_t()> monotonic_ns;
  std::function<int64_t()> unix_ns;
};

struct WorkerSetup {
  WorkerClock clock;
  // Sends the reports; the curl client when none.
  std::shared_ptr<zoda::http_client::HttpClient> client;
};

inline constexpr int64_t tick_ms = 30'000;

struct Worker {
  // A worker for today, in the home folder of this moment.
  explicit Worker(WorkerSetup setup = {});

  // The loop: returns only when the queue closes.
  void run(support::Receiver<Message>& events);
  // The loop's first step: begins or wipes as the switch says, then publishes.
  void open();
  // One turn of the loop after its wait: the message that came, or none when the wait ended
  // without one.
  void turn(std::optional<Message> message);

  // A new UTC date: today.json holds a fresh day and the old one is queued.
  void roll();
  // Writes today.json when the day changed since the last write.
  void save();
  // Removes the telemetry folder; the day starts afresh and the install id is forgotten.
  void wipe();
  // Collecting begins: the queue folder, the install id, the day so far, the running marker.
  void begin();
  // Queues a finished day's report once, never a day not later than the last one queued.
  void freeze(const Day& finished);
  // The queued reports (path, date), oldest first; reports older than seven days, and files an
  // interrupted write left, are deleted.
  std::vector<std::pair<std::string, std::string>> queued();
  // Sends the queued reports, oldest first, until one fails or reporting goes off.
  void send_pass(const std::string& endpoint);
  // Builds the status object and stores it; a changed one asks the window to render mods again.
  void publish();

  // The moment's time, as the clock gives it.
  int64_t now_ns() const;
  std::string today() const;

  WorkerClock clock;
  std::shared_ptr<zoda::http_client::HttpClient> client;
  std::string home;    // the application's home folder
  std::string folder;  // its telemetry folder
  Day current;
  std::vector<std::string> shipped_layouts{"main", "terminals", "win98"};
  std::optional<std::string> install_id;  // none while not collecting
  int64_t last_tick = 0;
  int64_t next_send = 0;
  uint64_t epoch = 0;
  uint32_t failures = 0;  // consecutive failed sending passes
  bool collecting = false;
  bool last_setting = false;
  bool in_front = true;
  bool dirty = false;

 private:
  void follow_switch();
  void apply(Event event);
  void apply(const Observation& observation);
  void tick();
};

// The report's address: MIRVO_TELEMETRY_URL when it is set to non-empty text, else the
// built-in one with the path "/v1/report". None when the variable names anything but an http
// or https address: then nothing is sent.
std::optional<std::string> endpoint();

}  // namespace mirvo_app::telemetry
