// From input to the presented frame that shows it, on zoda-demo's pages in a window of a private
// Xvfb, with the input given through XTest. Each sample starts at a random moment of the window's
// frame clock and ends when the X server's copy of the window shows the change; the iteration
// time is the sample, and the p50 and p99 are reported in milliseconds.
//   - mouse_to_present_latency: the "hit" page, the pointer moved between the background and the
//     blocking hitbox, which is drawn red while hovered;
//   - key_to_present_latency: the "keys" page, whose focused view draws the last character typed:
//     a space (nothing drawn) and then an m, until the m's pixels show;
//   - key_to_present_latency/fields_editor10k: the "fields" page with its code editor focused and
//     holding 10,000 lines: an m or an n (in turn) typed on the editor's first line, until the
//     first frame whose text differs from the frame before the key (the caret's blink aside) shows.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

#include <fstream>

#include "bench/common/present_latency.h"
#include "bench/common/smoke.h"
#include "tools/zoda_demo/fields_page.h"

namespace {

using bench_latency::measure_latency;
using bench_latency::move_pointer;
using bench_latency::root_pixels;
using bench_latency::wait_until;

// zoda-demo showing a page on a private Xvfb.
class DemoOnXvfb {
 public:
  // Empty when all started; otherwise what did not.
  std::string start(const char* page, const std::vector<std::string>& args = {}) {
    std::vector<std::string> argv = {ZODA_DEMO_PATH, "--page", page};
    argv.insert(argv.end(), args.begin(), args.end());
    return program_.start("640x480x24", argv);
  }
  Display* display() const { return program_.display(); }

 private:
  bench_latency::ProgramOnXvfb program_;
};

constexpr uint32_t kGreen = 0x00ff00;  // B at rest
constexpr uint32_t kRed = 0xff0000;    // B hovered

void mouse_to_present_latency(benchmark::State& state) {
  DemoOnXvfb demo;
  if (std::string failed = demo.start("hit"); !failed.empty()) {
    state.SkipWithError(failed.c_str());
    return;
  }
  Display* display = demo.display();
  auto b_is = [display](uint32_t color) { return [display, color] { return root_pixels(display, 180, 180, 1, 1) == std::vector<uint32_t>{color}; }; };
  move_pointer(display, 250, 250);
  if (!wait_until(b_is(kGreen), std::chrono::seconds(20))) {
    state.SkipWithError("the hit page did not show");
    return;
  }
  measure_latency(
      state,
      [&] {
        move_pointer(display, 250, 250);
        return wait_until(b_is(kGreen), std::chrono::seconds(30));
      },
      [&] { move_pointer(display, 150, 150); }, b_is(kRed));
}
BENCHMARK(mouse_to_present_latency)->UseManualTime()->Iterations(bench_common::rounds(150))->Unit(benchmark::kMillisecond);

void type_key(Display* display, KeySym keysym) {
  KeyCode code = XKeysymToKeycode(display, keysym);
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  XFlush(display);
}

// Whether the place of the drawn character holds ink: a dark pixel where an m's strokes are.
bool character_shows(Display* display) {
  for (uint32_t pixel : root_pixels(display, 24, 40, 36, 24))
    if ((pixel & 0xff) < 0x80) return true;
  return false;
}

void key_to_present_latency(benchmark::State& state) {
  DemoOnXvfb demo;
  if (std::string failed = demo.start("keys"); !failed.empty()) {
    state.SkipWithError(failed.c_str());
    return;
  }
  Display* display = demo.display();
  // No window manager: Xvfb's keyboard follows the pointer, which rests over the page.
  move_pointer(display, 150, 60);
  bool shown = wait_until(
      [&] {
        type_key(display, XK_m);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return character_shows(display);
      },
      std::chrono::seconds(20));
  if (!shown) {
    state.SkipWithError("the keys page did not show what was typed");
    return;
  }
  // The reset waits for the page, however long a loaded machine takes: the space is typed again
  // while the m still shows (typing it twice clears the page as once does).
  measure_latency(
      state,
      [&] {
        return wait_until(
            [&] {
              type_key(display, XK_space);
              return wait_until([&] { return !character_shows(display); }, std::chrono::milliseconds(500));
            },
            std::chrono::seconds(30));
      },
      [&] { type_key(display, XK_m); }, [&] { return character_shows(display); });
}
BENCHMARK(key_to_present_latency)->UseManualTime()->Iterations(bench_common::rounds(150))->Unit(benchmark::kMillisecond);

// A file of C-family source for the editor, removed with the object: an empty first line (where
// the keys go), then functions of ten lines up to `lines`.
class SourceFile {
 public:
  explicit SourceFile(size_t lines) {
    char pattern[] = "/tmp/latency-fields-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0) return;
    close(fd);
    path_ = pattern;
    std::ofstream out(path_);
    out << "\n";
    for (size_t i = 1; i < lines; ++i) {
      switch (i % 10) {
        case 1: out << "// Adds the step to every element.\n"; break;
        case 2: out << "static int step_" << i / 10 << "(int* items, int n) {\n"; break;
        case 3: out << "  int total = 0; /* running sum */\n"; break;
        case 4: out << "  for (int i = 0; i < n; ++i) {\n"; break;
        case 5: out << "    items[i] += 7; total += i;\n"; break;
        case 6: out << "  }\n"; break;
        case 7: out << "  return total + sizeof(\"done\");\n"; break;
        case 8: out << "}\n"; break;
        default: out << "\n"; break;
      }
    }
  }
  ~SourceFile() {
    if (!path_.empty()) unlink(path_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The editor's first text row on screen: right of its gutter, to the box's inner edge.
struct Band {
  int x, y, width, height;
};
Band editor_first_row() {
  namespace page = zoda_demo::fields_page;
  const float inset = page::kBorder + page::kPadding;
  const float top = page::kMargin + (page::kLineHeight + 2 * inset) + page::kGap +
                    (page::kLineHeight * float(page::kTextareaRows) + 2 * inset) + page::kGap + inset;
  const float left = page::kMargin + inset + 4 * page::kFontSize;  // past the line numbers and chevrons
  const float right = page::kWidth - page::kMargin - inset;
  return {int(left), int(top), int(right - left), int(page::kLineHeight)};
}

bool is_dark(uint32_t rgb) { return (rgb >> 16 & 0xff) + (rgb >> 8 & 0xff) + (rgb & 0xff) < 3 * 0x80; }

// Whether `now` holds glyph ink that `before` did not: at least three columns whose newly dark
// pixels span less than 0.6 of a row (the caret, which blinks meanwhile, spans 0.85 of one).
bool glyph_ink_changed(const std::vector<uint32_t>& before, const std::vector<uint32_t>& now, const Band& band) {
  if (before.size() != now.size() || now.size() != size_t(band.width) * size_t(band.height)) return false;
  int columns = 0;
  for (int x = 0; x < band.width; ++x) {
    int highest = -1, lowest = -1;
    for (int y = 0; y < band.height; ++y) {
      const size_t i = size_t(y) * size_t(band.width) + size_t(x);
      if (!is_dark(now[i]) || is_dark(before[i])) continue;
      if (highest < 0) highest = y;
      lowest = y;
    }
    if (highest >= 0 && lowest - highest + 1 < band.height * 6 / 10) ++columns;
  }
  return columns >= 3;
}

void key_to_present_latency_fields(benchmark::State& state) {
  SourceFile file(10'000);
  if (file.path().empty()) {
    state.SkipWithError("no file for the editor");
    return;
  }
  DemoOnXvfb demo;
  if (std::string failed = demo.start("fields", {"--focus", "editor", "--file", file.path()}); !failed.empty()) {
    state.SkipWithError(failed.c_str());
    return;
  }
  Display* display = demo.display();
  const Band band = editor_first_row();
  auto read = [&] { return root_pixels(display, band.x, band.y, unsigned(band.width), unsigned(band.height)); };
  move_pointer(display, 300, 300);
  std::vector<uint32_t> before;
  bool shown = wait_until(
      [&] {
        before = read();
        type_key(display, XK_m);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return glyph_ink_changed(before, read(), band);
      },
      std::chrono::seconds(60));
  if (!shown) {
    state.SkipWithError("the fields page did not show what was typed");
    return;
  }
  // At rest once two reads a frame apart agree but for the caret; that read is the reference.
  size_t typed = 0;
  measure_latency(
      state,
      [&] {
        return wait_until(
            [&] {
              before = read();
              std::this_thread::sleep_for(std::chrono::milliseconds(20));
              return !glyph_ink_changed(before, read(), band);
            },
            std::chrono::seconds(30));
      },
      [&] {
        // Once the line is longer than the editor it scrolls by one character at every key:
        // alternating letters keep the shifted line unlike the line before.
        type_key(display, (typed++ % 2) ? XK_n : XK_m);
      },
      [&] { return glyph_ink_changed(before, read(), band); });
}
BENCHMARK(key_to_present_latency_fields)
    ->Name("key_to_present_latency/fields_editor10k")
    ->UseManualTime()
    ->Iterations(bench_common::rounds(150))
    ->Unit(benchmark::kMillisecond);

}  // namespace
