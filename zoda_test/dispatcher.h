// The dispatcher of headless tests: everything runs on the test thread, in an order fixed by a
// seed, against a virtual clock.
//
// - Main-thread items run first in, first out. Background and real-time items are picked in a
//   seeded random order (ZODA_TEST_SEED, default 0; printed when a test fails), interleaved with
//   the main-thread queue.
// - Delayed items wait on the virtual clock and run in (deadline, sequence) order once due.
//   `run_until_parked` never moves the clock; `advance_clock` and `advance_clock_to_next_timer`
//   do, running everything that becomes runnable.
// - Blocking never parks the thread: it runs other work instead. With nothing runnable and no
//   timer due it is fatal ("parked with nothing left to run", then the spawn sites of the
//   pending timers), so a test cannot hang. A bounded block moves the clock to its deadline.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "zoda/platform/dispatcher.h"

namespace zoda_test::dispatcher {

using zoda::Duration;
using zoda::Instant;
using zoda::Runnable;
using zoda::platform::Parker;
using zoda::platform::Priority;
using zoda::platform::ThreadWork;

class TestDispatcher final : public zoda::platform::PlatformDispatcher {
 public:
  explicit TestDispatcher(uint64_t seed = seed_from_env());
  ~TestDispatcher() override;

  // ZODA_TEST_SEED when set, else 0.
  static uint64_t seed_from_env();
  uint64_t seed() const { return seed_; }

  bool is_main_thread() override;
  void dispatch(Runnable runnable, Priority priority) override;
  void dispatch_on_main_thread(Runnable runnable, Priority priority) override;
  void dispatch_after(Duration delay, Runnable runnable) override;
  void spawn_realtime(ThreadWork work) override;
  void spawn_dedicated(std::string_view name, ThreadWork work) override;
  Instant now() override;
  bool run_main_until(zoda::FnRef<bool()> done, std::optional<Instant> deadline) override;
  bool park(Parker& parker, std::optional<Instant> deadline) override;
  TestDispatcher* as_test() override { return this; }

  // Drops everything queued and refuses what comes later (each dropped runnable cancels its
  // task). Queued work may hold executors and through them this dispatcher, so a fixture whose
  // test can leave work behind calls this before letting go.
  void shutdown();

  // Runs one runnable item; false when there is none (timers not yet due do not count).
  bool tick();
  void run_until_parked();
  void advance_clock(Duration by);
  // The same, running at most `tick_limit` items in all: a program that keeps queuing work
  // at 0 ms still sees the clock move (what was not run waits for the next call).
  void run_until_parked(uint64_t tick_limit);
  void advance_clock(Duration by, uint64_t tick_limit);
  // Dedicated threads spawned afterwards are real threads, for a program on the virtual clock
  // whose blocking work (a process, a socket) must not stop that clock; they are not counted
  // by live_threads. Tests keep the virtual ones.
  void use_real_dedicated_threads() { real_dedicated_threads_ = true; }
  // Moves the clock to the next timer and runs what becomes runnable; false without timers.
  bool advance_clock_to_next_timer();

  // Items handed to this dispatcher so far (every dispatch call of any kind).
  uint64_t dispatched() const;
  // Of those, the items for the background pool (timers not counted).
  uint64_t background_dispatched() const;
  size_t pending_timers() const;
  // Dedicated and real-time threads (virtual here) that have not ended yet.
  size_t live_threads();

 private:
  bool run_while_waiting(zoda::FnRef<bool()> done, std::optional<Instant> deadline);
  [[noreturn]] void parked_with_nothing_left();
  void run(Runnable runnable, bool as_main);

  struct State;
  std::unique_ptr<State> state_;
  uint64_t seed_;
  bool real_dedicated_threads_ = false;
};

}  // namespace zoda_test::dispatcher

namespace zoda_test {
using dispatcher::TestDispatcher;
}
