// The process-wide state behind the producers, for the worker and for tests. It lives as long as
// the process and is never released.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

#include "src/telemetry/telemetry.h"
#include "support/channel.h"
#include "support/json.h"

namespace mirvo_app::telemetry {

// A value set once: the first writer wins, and readers never see a partly set value.
template <class T>
class OnceCell {
 public:
  OnceCell() = default;
  OnceCell(const OnceCell&) = delete;
  OnceCell& operator=(const OnceCell&) = delete;

  // Nothing until set.
  const T* get() const { return value_.load(std::memory_order_acquire); }
  // False, dropping `value`, when a value is there already.
  bool set(T value) {
    T* fresh = new T(std::move(value));
    T* expected = nullptr;
    if (value_.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) return true;
    delete fresh;
    return false;
  }
  // Empties the cell; only while no other thread can read it.
  void clear() { delete value_.exchange(nullptr); }

 private:
  std::atomic<T*> value_{nullptr};
};

// Reporting is on: the person's setting is on and no environment variable turns it off.
extern std::atomic<bool> ON;
// The person's setting as last given to `start` or `set_setting`.
extern std::atomic<bool> SETTING;
// Raised by one each time reporting goes from on to off; every event carries the value current
// when it was sent, and the worker forgets everything collected under an older one.
extern std::atomic<uint64_t> EPOCH;
// The sending end of the event queue, set by `start`.
extern OnceCell<support::Sender<Message>> TX;
// The start-up instant (support::monotonic_ns).
extern OnceCell<int64_t> STARTED;

// Stores the worker's status object unless an equal one is there; whether it was stored.
bool store_status(support::json::Value status);

// How `start` runs the worker on the queue's receiving end.
using WorkerLauncher = std::move_only_function<void(support::Receiver<Message>)>;
// `start` with its own launcher in place of the thread "telemetry".
void start(bool setting, WorkerLauncher launch);

// Everything above, the off reason and the status back as before the first start: for tests,
// which leave the process as they found it. Only while no worker runs.
void reset_for_tests();

}  // namespace mirvo_app::telemetry
