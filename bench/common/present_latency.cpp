#include "bench/common/present_latency.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <random>
#include <thread>

#include "support/process.h"

namespace bench_latency {

using Clock = std::chrono::steady_clock;

std::vector<uint32_t> root_pixels(Display* display, int x, int y, unsigned width, unsigned height) {
  std::vector<uint32_t> pixels;
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, width, height, AllPlanes, ZPixmap);
  if (!image) return pixels;
  pixels.reserve(size_t(width) * height);
  for (unsigned row = 0; row < height; ++row)
    for (unsigned column = 0; column < width; ++column)
      pixels.push_back(static_cast<uint32_t>(XGetPixel(image, int(column), int(row))) & 0xffffff);
  XDestroyImage(image);
  return pixels;
}

bool wait_until(const std::function<bool()>& shows, std::chrono::milliseconds limit) {
  auto deadline = Clock::now() + limit;
  while (!shows()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

void move_pointer(Display* display, int x, int y) {
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XFlush(display);
}

void press_button(Display* display, unsigned button) {
  XTestFakeButtonEvent(display, button, True, CurrentTime);
  XTestFakeButtonEvent(display, button, False, CurrentTime);
  XFlush(display);
}

namespace {

// Software GL presents each frame as a PutImage over the socket, which the X server reads into
// a buffer it grows to fit and frees once the request is done. glibc maps a block that large
// anew unless it lies below its mapping threshold, and the threshold only rises past sizes freed
// before: a window whose frame is one request of the same size every time gets fresh pages for
// every frame, and the server page-faults through the whole frame (a millisecond or more on a
// busy machine) before anyone can see it. Whether that happens follows from the frame's byte
// size, not from the program measured: the keys page's single 320x128 request did, the hit
// page's two unequal ones did not. A high threshold and no trimming keep the buffer's pages, for
// every page alike.
constexpr const char* kServerMalloc = "glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=134217728";

}  // namespace

std::string ProgramOnXvfb::start(const char* screen, const std::vector<std::string>& argv, bool quiet) {
  if (!server_.start(screen, {}, {{"GLIBC_TUNABLES", kServerMalloc}})) return "Xvfb did not start";
  display_ = XOpenDisplay(server_.name().c_str());
  if (!display_) return "cannot connect to Xvfb";
  support::process::Options options;
  options.out = support::process::Stdio::Null;
  options.err = quiet ? support::process::Stdio::Null : support::process::Stdio::Inherit;
  options.env = {{"DISPLAY", server_.name()}, {"LIBGL_ALWAYS_SOFTWARE", "1"}};
  auto program = support::process::spawn(argv, options);
  if (!program) return argv.front() + " did not start";
  program_ = program->pid;
  return {};
}

ProgramOnXvfb::~ProgramOnXvfb() {
  if (program_ > 0) support::process::kill_and_reap(program_);
  if (display_) XCloseDisplay(display_);
}

void measure_latency(benchmark::State& state, const std::function<bool()>& reset, const std::function<void()>& act,
                     const std::function<bool()>& shows) {
  std::mt19937 rng(60);
  std::uniform_int_distribution<int> phase_us(0, 16'667);
  std::vector<double> samples_ms;
  for (auto _ : state) {
    if (!reset()) {
      state.SkipWithError("the page did not come back to rest");
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(phase_us(rng)));
    Clock::time_point acted = Clock::now();
    act();
    if (!wait_until(shows, std::chrono::seconds(10))) {
      state.SkipWithError("the input never showed");
      break;
    }
    double seconds = std::chrono::duration<double>(Clock::now() - acted).count();
    state.SetIterationTime(seconds);
    samples_ms.push_back(seconds * 1e3);
  }
  if (samples_ms.empty()) return;
  std::sort(samples_ms.begin(), samples_ms.end());
  auto percentile = [&](double p) { return samples_ms[std::min(samples_ms.size() - 1, size_t(p * samples_ms.size()))]; };
  state.counters["p50_ms"] = percentile(0.50);
  state.counters["p99_ms"] = percentile(0.99);
}

}  // namespace bench_latency
