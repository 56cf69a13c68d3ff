// A terminal pane's paint of a 200 x 50 grid: the snapshot of the emulator, the row operations
// and the painting, in JetBrains Mono 14 px with 8 x 17 px cells, on the headless test platform
// with the Linux text system and the OpenGL renderer's atlas (Mesa's llvmpipe, surfaceless EGL).
// The screen holds coloured text, bold and underlined words and box-drawing rows.
//
// - grid_paint_changed_200x50: every row differs from the frame before (new text in every row,
//   so every row is rebuilt and shaped anew); the output is fed outside the measured time.
// - grid_paint_unchanged_200x50: the same picture again: the snapshot reuses every row and the
//   row operations are only painted.
// Targets: changed <= 2 ms, unchanged <= 0.1 ms per frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/terminal/grid.h"
#include "src/terminal/paint_grid.h"
#include "src/vt/vt.h"
#include "zoda/app/app.h"
#include "zoda/scene/scene.h"
#include "zoda/text_system/text_system.h"
#include "zoda/window/window.h"
#include "zoda_gl/instance_buffer_pool.h"
#include "zoda_gl/renderer.h"
#include "zoda_gl/surface.h"
#include "zoda_linux/text/text_system.h"
#include "zoda_test/app.h"
#include "zoda_test/draws_nothing.h"

namespace {

using namespace zoda;

constexpr uint16_t kColumns = 200, kRows = 50;
constexpr float kCellWidth = 8, kCellHeight = 17;
constexpr int32_t kWidth = 1640, kHeight = 880;

struct PaneRoot : zoda_test::DrawsNothing<PaneRoot> {};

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

struct Pane {
  std::unique_ptr<zoda_gl::GlRenderer> renderer;
  std::optional<zoda_test::TestApp> app;
  AnyWindowHandle window;
  std::unique_ptr<mirvo_app::terminal::Grid> grid;

  bool open() {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    zoda_gl::RenderSurface surface;
    surface.size = {{kWidth}, {kHeight}};
    auto made = zoda_gl::GlRenderer::create(std::make_shared<zoda_gl::InstanceBufferPool>(), surface);
    if (!made) return false;
    renderer = std::move(*made);
    app.emplace(pane_fonts());
    app->platform().set_window_atlas(renderer->sprite_atlas());
    WindowOptions options;
    options.window_bounds = platform::WindowBounds::windowed({{}, {px(kWidth), px(kHeight)}});
    window = app->open_window<PaneRoot>(
        [](Window&, App& a) { return a.new_entity<PaneRoot>([](Context<PaneRoot>&) { return PaneRoot{}; }); },
        std::move(options));
    grid = std::make_unique<mirvo_app::terminal::Grid>(kColumns, kRows, nullptr);
    grid->fit(kColumns, kRows, kCellWidth, kCellHeight, 1);
    return true;
  }

  // One frame: the scene emptied, the pane painted, the frame's lines kept for the next.
  void paint() {
    (void)app->update([&](App& a) {
      return a.update_window(window, [&](AnyView, Window& w, App& inner) {
        w.next_frame_scene().clear();
        mirvo_app::terminal::paint_grid({{}, {px(kWidth), px(kHeight)}}, *grid, true, w, inner);
        w.text_system().line_layout_cache().finish_frame();
      });
    });
  }
};

void grid_paint_changed_200x50(benchmark::State& state) {
  Pane pane;
  if (!pane.open()) return state.SkipWithError("no EGL device");
  uint64_t frame = 0;
  for (int warm = 0; warm < 3; ++warm) {
    pane.grid->vt->write(screen(frame++));
    pane.paint();
  }
  for (auto _ : state) {
    state.PauseTiming();
    pane.grid->vt->write(screen(frame++));
    state.ResumeTiming();
    pane.paint();
  }
}
BENCHMARK(grid_paint_changed_200x50)->Unit(benchmark::kMillisecond);

void grid_paint_unchanged_200x50(benchmark::State& state) {
  Pane pane;
  if (!pane.open()) return state.SkipWithError("no EGL device");
  pane.grid->vt->write(screen(1));
  for (int warm = 0; warm < 3; ++warm) pane.paint();
  for (auto _ : state) pane.paint();
}
BENCHMARK(grid_paint_unchanged_200x50)->Unit(benchmark::kMicrosecond);

}  // namespace
