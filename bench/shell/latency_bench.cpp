// From input to the presented frame that shows a script's answer, mirvo-shell-demo running in a
// window of a private Xvfb, the input given through XTest:
//   - shell_click_to_present_latency: the boxes application's red box clicked until the colour its
//     handler asks for is on screen (the handler toggles between red and green, so every sample is
//     one click); compare with zoda_bench's mouse_to_present_latency;
//   - shell_key_to_present_latency: an m typed into the typing application's focused `Input`
//     until its ink shows, a BackSpace between samples; compare with zoda_bench's
//     key_to_present_latency.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/common/present_latency.h"
#include "bench/common/smoke.h"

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
BENCHMARK(shell_click_to_present_latency)->UseManualTime()->Iterations(bench_common::rounds(150))->Unit(benchmark::kMillisecond);

void type_key(Display* display, KeySym keysym) {
  KeyCode code = XKeysymToKeycode(display, keysym);
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  XFlush(display);
}

// Where the first character of the field shows (24 px of padding), clear of the caret before and
// after it, which blinks.
constexpr int kFieldX = 27, kFieldY = 28, kFieldW = 9, kFieldH = 20;

// Whether typed text shows: light pixels (the text colour) in the field's text area.
bool typed_shows(Display* display) {
  int light = 0;
  for (uint32_t pixel : root_pixels(display, kFieldX, kFieldY, kFieldW, kFieldH))
    if ((pixel & 0xff) > 0xa0 && ((pixel >> 8) & 0xff) > 0xa0) ++light;
  return light >= 6;
}

void shell_key_to_present_latency(benchmark::State& state) {
  bench_latency::ProgramOnXvfb demo;
  if (std::string failed =
          demo.start("800x600x24", {SHELL_DEMO_PATH, "run", SHELL_APPS "/typing", "--size", "800x500"}, true);
      !failed.empty()) {
    state.SkipWithError(failed.c_str());
    return;
  }
  Display* display = demo.display();
  // No window manager: the keyboard follows the pointer, which rests over the field it clicked.
  bench_latency::move_pointer(display, 60, 40);
  bool focused = wait_until(
      [&] {
        bench_latency::press_button(display, 1);
        type_key(display, XK_m);
        return wait_until([&] { return typed_shows(display); }, std::chrono::milliseconds(500));
      },
      std::chrono::seconds(60));
  if (!focused) {
    state.SkipWithError("the typing application did not show what was typed");
    return;
  }
  bench_latency::measure_latency(
      state,
      [&] {
        return wait_until(
            [&] {
              type_key(display, XK_BackSpace);
              return wait_until([&] { return !typed_shows(display); }, std::chrono::milliseconds(500));
            },
            std::chrono::seconds(30));
      },
      [&] { type_key(display, XK_m); }, [&] { return typed_shows(display); });
}
BENCHMARK(shell_key_to_present_latency)->UseManualTime()->Iterations(bench_common::rounds(150))->Unit(benchmark::kMillisecond);

}  // namespace
