// The switch, the queue and the producers.
#include <pthread.h>

#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "src/telemetry/state.h"
#include "src/telemetry/telemetry.h"
#include "src/telemetry/worker.h"

namespace mirvo_app::telemetry {

std::atomic<bool> ON{false};
std::atomic<bool> SETTING{false};
std::atomic<uint64_t> EPOCH{0};
OnceCell<support::Sender<Message>> TX;
OnceCell<int64_t> STARTED;

namespace {

// The off reason, read from the environment at the first need.
OnceCell<std::optional<std::string_view>> OFF;

std::mutex status_lock;
std::optional<support::json::Value> STATUS;

// Offers the event to the queue without waiting; a full queue, or none yet, drops it.
void switch_send(Event event) {
  const support::Sender<Message>* tx = TX.get();
  if (!tx) return;
  (void)tx->send(Message{EPOCH.load(), std::move(event)});
}

void switch_send_when_on(Event event) {
  if (!ON.load()) return;
  switch_send(std::move(event));
}

// The worker on a thread of its own, never joined. A thread that cannot start takes the
// receiving end with it: every later event is dropped.
void switch_launch_thread(support::Receiver<Message> receiver) {
  try {
    std::thread([receiver = std::move(receiver)]() mutable {
      ::pthread_setname_np(::pthread_self(), "telemetry");
      Worker worker;
      worker.run(receiver);
    }).detach();
  } catch (const std::system_error&) {
  }
}

}  // namespace

void start(bool setting, WorkerLauncher launch) {
  auto [sender, receiver] = support::channel<Message>(queue_capacity);
  if (!TX.set(std::move(sender))) return;
  SETTING.store(setting);
  // The environment is read only for a setting that is on.
  ON.store(setting && !env_off());
  launch(std::move(receiver));
}

void start(bool setting) { start(setting, switch_launch_thread); }

void note_start_time() { (void)STARTED.set(support::monotonic_ns()); }

void count(std::string_view name) { switch_send_when_on(Event{Event::Count{name}}); }

void command(std::string_view name) { switch_send_when_on(Event{Event::Command{name}}); }

void window_open() {
  if (!ON.load()) return;
  const int64_t* started = STARTED.get();
  if (!started) return;
  const int64_t elapsed = support::monotonic_ns() - *started;
  switch_send(Event{Event::WindowOpen{elapsed > 0 ? static_cast<uint64_t>(elapsed) / 1'000'000 : 0}});
}

void set_setting(bool on) {
  SETTING.store(on);
  // The exchange lets exactly one caller see reporting go off, so EPOCH rises once per change.
  if (on) {
    const bool allowed = !env_off();
    if (ON.exchange(allowed) && !allowed) EPOCH.fetch_add(1);
  } else if (ON.exchange(false)) {
    EPOCH.fetch_add(1);
  }
  switch_send(Event{Event::Setting{}});
}

void observe(Observation observation) { switch_send_when_on(Event{Event::Observe{std::move(observation)}}); }

void quit() { switch_send_when_on(Event{Event::Quit{}}); }

bool on() { return ON.load(); }

std::optional<std::string_view> env_off() {
  if (const std::optional<std::string_view>* known = OFF.get()) return *known;
  (void)OFF.set(read_env_off());
  return *OFF.get();
}

support::json::Value status() {
  std::lock_guard hold(status_lock);
  return STATUS ? *STATUS : support::json::Value();
}

bool store_status(support::json::Value status) {
  std::lock_guard hold(status_lock);
  if (STATUS && *STATUS == status) return false;
  STATUS = std::move(status);
  return true;
}

void reset_for_tests() {
  TX.clear();
  STARTED.clear();
  OFF.clear();
  ON.store(false);
  SETTING.store(false);
  EPOCH.store(0);
  std::lock_guard hold(status_lock);
  STATUS.reset();
}

}  // namespace mirvo_app::telemetry
