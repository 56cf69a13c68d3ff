// A terminal pane's paint of a 200 x 50 grid: the snapshot of the emulator, the row operations
// and the painting, in JetBrains Mono 14 px with 8 x 17 px cells, on the headless test platform
// with the Linux text system and the OpenGL renderer's atlas (Mesa's llvmpipe, surfaceless EGL).
// The screen holds coloured text, bold and underlined words and box-drawing rows.
//
// Each frame is a whole draw of a window whose root view is the pane's canvas; the grid_paint_*
// figures time the grid painter's call alone (snapshot, row operations and painting), the
// grid_frame_* figures the whole draw around it (layout, the scene's ordering and sorting).
//
// - *_changed_200x50: every row differs from the frame before (new text in every row, so every
//   row is rebuilt and shaped anew); the output is fed outside the measured time.
// - *_unchanged_200x50: the same picture again: the snapshot reuses every row, and the painter
//   replays what the previous frame drew.
// - grid_frame_empty: the same window drawing an empty canvas, the frame's own cost.
// Targets: grid_paint_changed <= 2 ms, grid_paint_unchanged <= 0.1 ms per frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/zoda/atlas_window.h"
#include "src/terminal/grid.h"
#include "src/terminal/paint_grid.h"
#include "src/vt/vt.h"
#include "zoda/app/app.h"
#include "zoda/element/any_element.h"
#include "zoda/elements/canvas.h"
#include "zoda/scene/scene.h"
#include "zoda/text_system/text_system.h"
#include "zoda/window/window.h"
#include "zoda_gl/atlas.h"
#include "zoda_linux/text/text_system.h"

namespace {

using namespace zoda;

constexpr uint16_t kColumns = 200, kRows = 50;
constexpr float kCellWidth = 8, kCellHeight = 17;
constexpr int32_t kWidth = 1640, kHeight = 880;

// How long the last frame's grid painter ran.
double g_paint_seconds = 0;

// The pane's canvas over the whole window, painting the grid when there is one.
struct PaneRoot {
  mirvo_app::terminal::Grid* grid = nullptr;
  AnyElement render(Window&, Context<PaneRoot>&) {
    auto c = canvas([](Bounds<Pixels>, Window&, App&) {},
                    [grid = grid](Bounds<Pixels> bounds, Window& window, App& app) {
                      if (!grid) return;
                      auto start = std::chrono::steady_clock::now();
                      mirvo_app::terminal::paint_grid(bounds, *grid, true, window, app);
                      g_paint_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                    });
    c.style().size.width = Length::fraction(1.0f);
    c.style().size.height = Length::fraction(1.0f);
    return element::into_any(std::move(c));
  }
};

std::shared_ptr<zoda_linux::text::LinuxTextSystem> pane_fonts() {
  static auto fonts = [] {
    std::vector<std::string> files;
    for (const char* name : {"Medium", "Bold", "MediumItalic", "BoldItalic", "Regular"}) {
      std::string path = std::string("/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-") + name + ".ttf";
      if (std::filesystem::exists(path)) files.push_back(path);
    }
    files.push_back("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
    return std::make_shared<zoda_linux::text::LinuxTextSystem>(files);
  }();
  return fonts;
}

// One whole screen of output whose every row names `frame`, so no row repeats an earlier one.
std::string screen(uint64_t frame) {
  std::string out = "\x1b[H";
  for (int row = 0; row < kRows; ++row) {
    std::string line;
    if (row % 10 == 9) {
      line = "\x1b[38;5;244m";
      for (int c = 0; c < kColumns; ++c) line += c % 20 == 0 ? "┼" : "─";
    } else {
      line = "\x1b[38;5;" + std::to_string(1 + (row + frame) % 14) + "m" + std::to_string(frame) + " row " +
             std::to_string(row) + ": \x1b[1mbold\x1b[22m \x1b[4munderlined\x1b[24m \x1b[48;5;236mon grey\x1b[49m " +
             "\x1b[0mthe quick brown fox jumps over the lazy dog -> == != <= {} [] () 0123456789 ";
      size_t visible = 0;
      for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\x1b') {
          while (i < line.size() && line[i] != 'm') ++i;
          continue;
        }
        ++visible;
      }
      while (visible++ < kColumns) line += row % 2 ? '.' : '_';
    }
    out += line;
    out += "\x1b[0m";
    if (row + 1 < kRows) out += "\r\n";
  }
  return out;
}

struct Pane : zoda_bench::AtlasWindow {
  std::unique_ptr<mirvo_app::terminal::Grid> grid;

  bool open(bool with_grid = true) {
    grid = std::make_unique<mirvo_app::terminal::Grid>(kColumns, kRows, nullptr);
    grid->fit(kColumns, kRows, kCellWidth, kCellHeight, 1);
    mirvo_app::terminal::Grid* painted = with_grid ? grid.get() : nullptr;
    return AtlasWindow::open<PaneRoot>(pane_fonts(), kWidth, kHeight, [painted] { return PaneRoot{painted}; });
  }

  // One frame of the window, its root view rendered again.
  void paint() {
    (void)app->update([&](App& a) {
      return a.update_window(window, [&](AnyView, Window& w, App& inner) {
        w.refresh();
        w.draw(inner).clear(inner);
      });
    });
  }
};

// Feeds `frames` new screens when changing, then draws; `paint_only` reports the painter's time.
void run_frames(benchmark::State& state, bool changing, bool paint_only) {
  Pane pane;
  if (!pane.open()) return state.SkipWithError("no EGL device");
  uint64_t frame = 0;
  pane.grid->vt->write(screen(frame++));
  for (int warm = 0; warm < 3; ++warm) pane.paint();
  for (auto _ : state) {
    if (changing) {
      state.PauseTiming();
      pane.grid->vt->write(screen(frame++));
      state.ResumeTiming();
    }
    auto start = std::chrono::steady_clock::now();
    pane.paint();
    double whole = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(paint_only ? g_paint_seconds : whole);
  }
}

void grid_paint_changed_200x50(benchmark::State& state) { run_frames(state, true, true); }
void grid_paint_unchanged_200x50(benchmark::State& state) { run_frames(state, false, true); }
void grid_frame_changed_200x50(benchmark::State& state) { run_frames(state, true, false); }
void grid_frame_unchanged_200x50(benchmark::State& state) { run_frames(state, false, false); }
BENCHMARK(grid_paint_changed_200x50)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(grid_paint_unchanged_200x50)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(grid_frame_changed_200x50)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(grid_frame_unchanged_200x50)->UseManualTime()->Unit(benchmark::kMicrosecond);

void grid_frame_empty(benchmark::State& state) {
  Pane pane;
  if (!pane.open(false)) return state.SkipWithError("no EGL device");
  for (int warm = 0; warm < 3; ++warm) pane.paint();
  for (auto _ : state) pane.paint();
}
BENCHMARK(grid_frame_empty)->Unit(benchmark::kMicrosecond);

}  // namespace
