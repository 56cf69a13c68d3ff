/*
 * Times frames and turns shared atomic counters into one JSON line a second. The window side marks
 * the start and end of a frame, and the difference lands in a counter; a detached thread, launched
 * by start() only when the environment names a file, sleeps, builds a line and appends it.
 * Building a line consumes the per-second counts, so two reporters would split the figures between
 * them.
 */
#include "src/bench/bench.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include <fmt/core.h>

namespace mirvo_app::bench {

namespace {

using BenchClock = std::chrono::steady_clock;

// Null selects the steady clock in bench_now_us().
std::atomic<Clock> bench_clock{nullptr};

// Microseconds of the frame clock.
int64_t bench_now_us() {
  if (Clock clock = bench_clock.load(std::memory_order_relaxed)) return clock();
  return std::chrono::duration_cast<std::chrono::microseconds>(BenchClock::now().time_since_epoch()).count();
}

std::mutex frame_start_mutex;
std::optional<int64_t> FRAME_START;  // microseconds of the frame clock

// The growth of a running total; 0 when it went down (the script runtimes were restarted).
uint64_t bench_growth(const std::atomic<uint64_t>& total, uint64_t& previous) {
  uint64_t now = total.load(std::memory_order_relaxed);
  // Unsigned subtraction would wrap on a drop. With 500 before and 20 now the growth is 0 and 20
  // becomes the new baseline, so a later 35 reports 15.
  uint64_t grew = now >= previous ? now - previous : 0;
  previous = now;
  return grew;
}

// Microseconds as milliseconds, exactly, without a fraction when whole: 3, 1.5, 0.001.
std::string bench_ms(uint64_t us) {
  std::string out = std::to_string(us / 1000);
  if (uint64_t rest = us % 1000) {
    // Padding to three digits keeps the decimal place: 1050 us leaves 50, which becomes "050",
    // then "05", giving "1.05".
    std::string fraction = fmt::format("{:03}", rest);
    fraction.erase(fraction.find_last_not_of('0') + 1);
    out += "." + fraction;
  }
  return out;
}

}  // namespace

void set_clock(Clock clock) { bench_clock.store(clock, std::memory_order_relaxed); }

void frame_start() {
  int64_t now = bench_now_us();
  std::lock_guard lock(frame_start_mutex);
  // A second start before an end replaces the earlier instant.
  FRAME_START = now;
}

void frame_end() {
  std::optional<int64_t> started;
  {
    std::lock_guard lock(frame_start_mutex);
    // Swapping empties the shared instant, so another frame_end() without a new start adds
    // nothing.
    started.swap(FRAME_START);
  }
  if (!started) return;
  // Changing the clock between start and end can make the difference negative, which the unsigned
  // cast below would turn into a huge number.
  const int64_t us = std::max<int64_t>(bench_now_us() - *started, 0);
  FRAME_US.fetch_add(static_cast<uint64_t>(us), std::memory_order_relaxed);
}

std::string report_line(uint64_t t, Totals& previous) {
  uint64_t scripts = bench_growth(SCRIPT_RENDERS, previous.script_renders);
  uint64_t script_us = bench_growth(SCRIPT_US, previous.script_us);
  uint64_t materialize = bench_growth(MATERIALIZE, previous.materialize);
  uint64_t materialize_us = bench_growth(MATERIALIZE_US, previous.materialize_us);
  // Reading and zeroing in one step means an addition made meanwhile counts towards the next line
  // instead of being lost.
  uint64_t window = WINDOW.exchange(0);
  uint64_t terminal = TERMINAL.exchange(0);
  uint64_t grid = GRID.exchange(0);
  uint64_t rows = ROWS.exchange(0);
  uint64_t window_us = WINDOW_US.exchange(0);
  uint64_t frame_us = FRAME_US.exchange(0);
  return fmt::format(
      "{{\"t\":{},\"scripts\":{},\"script_ms\":{},\"materialize\":{},\"materialize_ms\":{},\"window\":{},"
      "\"terminal\":{},\"grid\":{},\"rows\":{},\"window_ms\":{},\"frame_ms\":{}}}\n",
      t, scripts, bench_ms(script_us), materialize, bench_ms(materialize_us), window, terminal, grid, rows,
      bench_ms(window_us), bench_ms(frame_us));
}

void report_to(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  // Starts at zero, so the first line reports everything the running totals gathered before it.
  Totals previous;
  for (;;) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    auto t = std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
    std::string line = report_line(static_cast<uint64_t>(t), previous);
    if (::write(fd, line.data(), line.size()) < 0) {
      // A failed write loses this second's line; the next one is tried all the same.
    }
  }
}

void start() {
  const char* path = std::getenv("MIRVO_APP_BENCH");
  if (!path) return;
  try {
    std::thread(report_to, std::string(path)).detach();
  } catch (const std::system_error&) {
    std::fputs("failed to spawn thread\n", stderr);
    std::abort();
  }
}

}  // namespace mirvo_app::bench
