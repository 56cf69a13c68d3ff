// Input-to-present latency on a private Xvfb: a program started there, the XTest input given to
// it, the root window's pixels read back, and the samples with their p50 and p99. Xlib stays in
// the files that include this one: its macros collide with everything else.
#pragma once

#include <X11/Xlib.h>
#include <benchmark/benchmark.h>

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/zoda_linux/servers.h"

namespace bench_latency {

// A rectangle of the root window, each pixel as 0xRRGGBB.
std::vector<uint32_t> root_pixels(Display* display, int x, int y, unsigned width, unsigned height);

// Polls until `shows` answers true; false after `limit`.
bool wait_until(const std::function<bool()>& shows, std::chrono::milliseconds limit);

void move_pointer(Display* display, int x, int y);
void press_button(Display* display, unsigned button);

// A private Xvfb, an Xlib connection to it and a program showing its window there.
class ProgramOnXvfb {
 public:
  // Empty when all started; otherwise what did not. The program's error stream is this one's
  // unless `quiet`.
  std::string start(const char* screen, const std::vector<std::string>& argv, bool quiet = false);
  ~ProgramOnXvfb();
  Display* display() const { return display_; }

 private:
  zoda_linux_test::Xvfb server_;
  Display* display_ = nullptr;
  pid_t program_ = -1;
};

// Runs the samples: `reset` brings the page back to its resting look and answers whether it
// did; `act` gives the input and `shows` tells when the change is on screen. Each sample starts
// at a random moment of the window's frame clock; the iteration time is the sample, and the p50
// and p99 are reported in milliseconds.
void measure_latency(benchmark::State& state, const std::function<bool()>& reset, const std::function<void()>& act,
                     const std::function<bool()>& shows);

}  // namespace bench_latency
