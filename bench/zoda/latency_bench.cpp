// From a pointer move to the presented frame that shows it: zoda-demo's hit page in a window of
// a private Xvfb, the pointer moved with XTest between the background and the blocking hitbox,
// which is drawn red while hovered. Each sample starts at a random moment of the window's frame
// clock and ends when the X server's copy of the window shows the red pixel; the iteration time
// is the sample, and the p50 and p99 are reported in milliseconds. Xlib stays in this file: its
// macros collide with everything else.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "tests/zoda_linux/servers.h"

namespace {

using Clock = std::chrono::steady_clock;

// The pixel of the root window at (x, y) as 0xRRGGBB.
uint32_t root_pixel(Display* display, int x, int y) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return 0;
  uint32_t pixel = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xffffff;
  XDestroyImage(image);
  return pixel;
}

// Polls until the pixel has the colour; false after `limit`.
bool wait_for_pixel(Display* display, uint32_t color, std::chrono::milliseconds limit) {
  auto deadline = Clock::now() + limit;
  while (root_pixel(display, 180, 180) != color) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

void move_pointer(Display* display, int x, int y) {
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XFlush(display);
}

constexpr uint32_t kGreen = 0x00ff00;  // B at rest
constexpr uint32_t kRed = 0xff0000;    // B hovered

void mouse_to_present_latency(benchmark::State& state) {
  zoda_linux_test::Xvfb server;
  if (!server.start("640x480x24")) {
    state.SkipWithError("Xvfb did not start");
    return;
  }
  Display* display = XOpenDisplay(server.name().c_str());
  if (!display) {
    state.SkipWithError("cannot connect to Xvfb");
    return;
  }
  support::process::Options options;
  options.out = support::process::Stdio::Null;
  options.err = support::process::Stdio::Inherit;
  options.env = {{"DISPLAY", server.name()}, {"LIBGL_ALWAYS_SOFTWARE", "1"}};
  auto demo = support::process::spawn({ZODA_DEMO_PATH, "--page", "hit"}, options);
  if (!demo) {
    XCloseDisplay(display);
    state.SkipWithError("zoda-demo did not start");
    return;
  }
  move_pointer(display, 250, 250);
  if (!wait_for_pixel(display, kGreen, std::chrono::seconds(20))) {
    state.SkipWithError("the hit page did not show");
  } else {
    std::mt19937 rng(60);
    std::uniform_int_distribution<int> phase_us(0, 16'667);
    std::vector<double> samples_ms;
    for (auto _ : state) {
      move_pointer(display, 250, 250);
      if (!wait_for_pixel(display, kGreen, std::chrono::seconds(2))) {
        state.SkipWithError("B stayed hovered");
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(phase_us(rng)));
      Clock::time_point moved = Clock::now();
      move_pointer(display, 150, 150);
      if (!wait_for_pixel(display, kRed, std::chrono::seconds(2))) {
        state.SkipWithError("B never showed hovered");
        break;
      }
      double seconds = std::chrono::duration<double>(Clock::now() - moved).count();
      state.SetIterationTime(seconds);
      samples_ms.push_back(seconds * 1e3);
    }
    if (!samples_ms.empty()) {
      std::sort(samples_ms.begin(), samples_ms.end());
      auto percentile = [&](double p) { return samples_ms[std::min(samples_ms.size() - 1, size_t(p * samples_ms.size()))]; };
      state.counters["p50_ms"] = percentile(0.50);
      state.counters["p99_ms"] = percentile(0.99);
    }
  }
  support::process::kill_and_reap(demo->pid);
  XCloseDisplay(display);
}
BENCHMARK(mouse_to_present_latency)->UseManualTime()->Iterations(150)->Unit(benchmark::kMillisecond);

}  // namespace
