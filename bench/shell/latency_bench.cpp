// From a click to the presented frame that shows a script's answer: mirvo-shell-demo running the
// boxes application in a window of a private Xvfb, its red box clicked through XTest until the
// colour its handler asks for is on screen (the handler toggles between red and green, so every
// sample is one click). Compare with zoda_bench's mouse_to_present_latency, measured in the same
// way on a page with no script.
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/common/present_latency.h"

namespace {

using bench_latency::root_pixels;
using bench_latency::wait_until;

// The box's centre on the page (24 px of padding, 160 x 100), away from its hover border and text.
constexpr int kBoxX = 104, kBoxY = 104;
constexpr uint32_t kRed = 0xcc2222, kGreen = 0x22aa44;

void shell_click_to_present_latency(benchmark::State& state) {
  bench_latency::ProgramOnXvfb demo;
  // Quiet: the handler prints every click's payload.
  if (std::string failed =
          demo.start("800x600x24", {SHELL_DEMO_PATH, "run", SHELL_APPS "/boxes", "--size", "800x500"}, true);
      !failed.empty()) {
    state.SkipWithError(failed.c_str());
    return;
  }
  Display* display = demo.display();
  auto box = [display] { return root_pixels(display, kBoxX, kBoxY, 1, 1); };
  bench_latency::move_pointer(display, kBoxX, kBoxY);
  if (!wait_until([&] { return box() == std::vector<uint32_t>{kRed}; }, std::chrono::seconds(60))) {
    state.SkipWithError("the boxes application did not show");
    return;
  }
  uint32_t expected = kRed;
  bench_latency::measure_latency(
      state,
      [&] {
        // At rest once the last click's colour shows; the next click asks for the other one.
        bool rests = wait_until([&] { return box() == std::vector<uint32_t>{expected}; }, std::chrono::seconds(30));
        expected = expected == kRed ? kGreen : kRed;
        return rests;
      },
      [&] { bench_latency::press_button(display, 1); },
      [&] { return box() == std::vector<uint32_t>{expected}; });
}
BENCHMARK(shell_click_to_present_latency)->UseManualTime()->Iterations(150)->Unit(benchmark::kMillisecond);

}  // namespace
