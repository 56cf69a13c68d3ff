// Frame-timing figures. The window, the terminal views and the script refresh keep these
// counters at all times (one atomic addition each); when MIRVO_APP_BENCH names a file at start,
// a background thread appends one JSON line of per-second figures to it every second.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace mirvo_app::bench {

// Running totals, stored whole by the script refresh; reported as the growth since last second.
inline std::atomic<uint64_t> SCRIPT_RENDERS{0};
inline std::atomic<uint64_t> SCRIPT_US{0};
inline std::atomic<uint64_t> MATERIALIZE{0};
inline std::atomic<uint64_t> MATERIALIZE_US{0};

// Per-second counts, added to as things happen; read and reset every second.
inline std::atomic<uint64_t> WINDOW{0};
inline std::atomic<uint64_t> WINDOW_US{0};
inline std::atomic<uint64_t> TERMINAL{0};
inline std::atomic<uint64_t> GRID{0};
inline std::atomic<uint64_t> ROWS{0};
inline std::atomic<uint64_t> FRAME_US{0};

// Starts the reporter when MIRVO_APP_BENCH is set; returns at once.
void start();

// Where frame times are read: microseconds of the steady clock, unless a test sets a clock of
// its own (nullptr goes back to the steady clock).
using Clock = int64_t (*)();
void set_clock(Clock clock);

// The window's render begins: remembers the instant.
void frame_start();
// That frame is painted: adds the microseconds since frame_start to FRAME_US, once.
void frame_end();

// The reporter's memory of the running totals it last reported.
struct Totals {
  uint64_t script_renders = 0;
  uint64_t script_us = 0;
  uint64_t materialize = 0;
  uint64_t materialize_us = 0;
};

// One report line (with its line feed) for second `t`: takes the per-second counts and updates
// `previous` to the current totals.
std::string report_line(uint64_t t, Totals& previous);

// Appends one line of figures to `path` every second, forever; returns only when the file cannot
// be opened.
void report_to(const std::string& path);

}  // namespace mirvo_app::bench
