// Waiting on the platform's main loop in tests.
#pragma once

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "zoda/async/time.h"

namespace zoda_linux_test {

// Runs a platform's main loop until `done` holds or `ms` milliseconds passed; false on time-out.
// `done` is asked at least every 10 ms: what a test waits for often does not wake the loop (the
// events of another connection that `done` itself serves, such as a test playing the window
// manager, or work finished on other threads).
template <class Loop, class F>
bool run_loop_until(Loop& loop, F&& done, int ms) {
  zoda::Instant deadline = zoda::time::monotonic_now() + zoda::Duration::milliseconds(ms);
  while (!done()) {
    zoda::Instant now = zoda::time::monotonic_now();
    if (now >= deadline) return false;
    loop.run_until(done, std::min(deadline, now + zoda::Duration::milliseconds(10)));
  }
  return true;
}

// Runs a platform's main loop for `ms` milliseconds.
template <class Loop>
void run_loop_for(Loop& loop, int ms) {
  loop.run_until([] { return false; }, zoda::time::monotonic_now() + zoda::Duration::milliseconds(ms));
}

// Runs one turn of a platform's main loop without blocking: the queued work, then what its
// connections have read or can read now (the hook before each wait), then the work that made.
template <class Loop>
void run_loop_turn(Loop& loop) {
  auto wake = loop.make_wake([] {});
  wake->raise();  // the turn's wait finds it raised and returns at once
  int asked = 0;
  loop.run_until([&] { return ++asked > 2; }, std::nullopt);
  loop.run_pending();
}

// Whether `done` came true within the seconds given, asked every 20 ms: for what another process
// or the server does, which no loop of this process hears of. The seconds only bound a failing
// wait.
template <class F>
bool within_seconds(int seconds, F done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

}  // namespace zoda_linux_test
