// A terminal-sized grid of text: 200x50 cells of printable ASCII in DejaVu Sans Mono 14 px,
// painted glyph by glyph with the window's `paint_glyph` on the headless test platform with the
// Linux text system and the OpenGL renderer's atlas (Mesa's llvmpipe on surfaceless EGL).
//
// - text_grid_200x50_cpu: a warm frame on the CPU: the rows' lines from the line cache, 10,000
//   glyphs through the window's glyph cache and the atlas, the scene finished, its batches walked
//   and the sprite records uploaded into an instance buffer.
// - text_grid_200x50_cold: the same first frame with an empty atlas, line cache and glyph cache.
// - text_grid_200x50_gpu: the warm scene drawn by the renderer at 1600x800, waiting for the GPU;
//   text_grid_200x50_reference: the same sprites drawn by the minimal instanced draw.
#include <benchmark/benchmark.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/common/smoke.h"
#include "bench/zoda/atlas_window.h"
#include "bench/zoda/reference_draw.h"
#include "zoda/app/app.h"
#include "zoda/scene/scene.h"
#include "zoda/text_system/text_system.h"
#include "zoda/window/window.h"
#include "zoda_gl/atlas.h"
#include "zoda_gl/renderer.h"
#include "zoda_linux/text/text_system.h"
#include "zoda_test/draws_nothing.h"

namespace {

using namespace zoda;

constexpr int kColumns = 200, kRows = 50;
constexpr float kCellWidth = 8, kCellHeight = 16;
constexpr int32_t kWidth = 1600, kHeight = 800;
const Pixels kFontSize = px(14);

struct GridRoot : zoda_test::DrawsNothing<GridRoot> {};

std::shared_ptr<zoda_linux::text::LinuxTextSystem> grid_fonts() {
  static auto fonts = std::make_shared<zoda_linux::text::LinuxTextSystem>(
      std::vector<std::string>{"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"});
  return fonts;
}

// The rows of the grid: every printable ASCII character, shifted from row to row.
const std::vector<std::string>& grid_rows() {
  static const std::vector<std::string> rows = [] {
    std::vector<std::string> out(kRows);
    for (int row = 0; row < kRows; ++row)
      for (int column = 0; column < kColumns; ++column) out[size_t(row)].push_back(char(' ' + (row * 7 + column) % 95));
    return out;
  }();
  return rows;
}

// A 1600x800 window of the test platform whose tiles go into an off-screen renderer's atlas.
struct GridWindow : zoda_bench::AtlasWindow {
  bool open() { return AtlasWindow::open<GridRoot>(grid_fonts(), kWidth, kHeight, [] { return GridRoot{}; }); }
};

// Paints the grid into the window's scene (emptied first) and finishes it; answers the batches.
size_t paint_grid(Window& window) {
  Scene& scene = window.next_frame_scene();
  scene.clear();
  static const TextRun run{0, text_system::font("DejaVu Sans Mono"), Hsla{0, 0, 0.9f, 1}, std::nullopt, std::nullopt,
                           std::nullopt};
  for (int row = 0; row < kRows; ++row) {
    const std::string& text = grid_rows()[size_t(row)];
    TextRun line_run = run;
    line_run.len = text.size();
    auto line = window.text_system().layout_line(text, kFontSize, {&line_run, 1});
    float baseline = float(row) * kCellHeight + line->ascent.value;
    int column = 0;
    for (const auto& glyphs : line->runs) {
      for (const auto& glyph : glyphs.glyphs) {
        Point<Pixels> origin{px(float(column++) * kCellWidth), px(baseline)};
        if (!window.paint_glyph(origin, glyphs.font_id, glyph.id, kFontSize, run.color)) std::abort();
      }
    }
  }
  scene.finish();
  size_t batches = 0;
  auto it = scene.batches();
  while (auto batch = it.next()) ++batches;
  return batches;
}

// The sprite records into an instance buffer, as a frame copies them before drawing.
void upload_instances(const Scene& scene, GLuint buffer) {
  auto sprites = scene.monochrome_sprites();
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(sprites.size_bytes()), sprites.data());
}

GLuint instance_buffer(zoda_gl::GlRenderer& renderer) {
  Scene empty;
  empty.finish();
  (void)renderer.present(empty);  // leaves the renderer's context current
  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(kColumns * kRows * sizeof(MonochromeSprite)), nullptr, GL_STREAM_DRAW);
  return buffer;
}

void BM_TextGridCpu(benchmark::State& state) {
  GridWindow grid;
  if (!grid.open()) return state.SkipWithError("no surfaceless OpenGL 3.3 context");
  GLuint buffer = instance_buffer(*grid.renderer);
  grid.in_window([&](Window& window, App&) {
    size_t batches = paint_grid(window);  // warms the atlas and the caches
    for (auto _ : state) {
      batches = paint_grid(window);
      upload_instances(window.next_frame_scene(), buffer);
    }
    state.counters["batches"] = double(batches);
    state.counters["sprites"] = double(window.next_frame_scene().monochrome_sprites().size());
  });
  glDeleteBuffers(1, &buffer);
  state.SetItemsProcessed(state.iterations() * kColumns * kRows);
}
BENCHMARK(BM_TextGridCpu)->Name("text_grid_200x50_cpu")->Unit(benchmark::kMillisecond);

void BM_TextGridCold(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto grid = std::make_unique<GridWindow>();  // a new atlas, line cache and glyph cache
    if (!grid->open()) return state.SkipWithError("no surfaceless OpenGL 3.3 context");
    GLuint buffer = instance_buffer(*grid->renderer);
    state.ResumeTiming();
    grid->in_window([&](Window& window, App&) {
      benchmark::DoNotOptimize(paint_grid(window));
      upload_instances(window.next_frame_scene(), buffer);
    });
    state.PauseTiming();
    glDeleteBuffers(1, &buffer);
    grid.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kColumns * kRows);
}
BENCHMARK(BM_TextGridCold)->Name("text_grid_200x50_cold")->Unit(benchmark::kMillisecond)->Iterations(bench_common::rounds(20));

void BM_TextGridGpu(benchmark::State& state) {
  GridWindow grid;
  if (!grid.open()) return state.SkipWithError("no surfaceless OpenGL 3.3 context");
  grid.in_window([&](Window& window, App&) {
    paint_grid(window);
    const Scene& scene = window.next_frame_scene();
    (void)grid.renderer->present(scene);  // uploads the atlas
    glFinish();
    for (auto _ : state) {
      auto presented = grid.renderer->present(scene);
      glFinish();
      if (!presented) state.SkipWithError(presented.error().to_string().c_str());
    }
  });
  state.SetItemsProcessed(state.iterations() * kColumns * kRows);
}
BENCHMARK(BM_TextGridGpu)->Name("text_grid_200x50_gpu")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TextGridReference(benchmark::State& state) {
  std::vector<zoda_bench::ReferenceSprite> sprites;
  Size<DevicePixels> atlas_size{{1024}, {1024}};
  {
    GridWindow grid;
    if (!grid.open()) return state.SkipWithError("no surfaceless OpenGL 3.3 context");
    grid.in_window([&](Window& window, App&) {
      paint_grid(window);
      const Scene& scene = window.next_frame_scene();
      sprites = zoda_bench::reference_sprites(scene);
      if (!scene.monochrome_sprites().empty())
        if (auto size = grid.renderer->sprite_atlas()->texture_size(scene.monochrome_sprites()[0].tile.texture_id))
          atlas_size = *size;
    });
  }
  // The coverage itself does not change the cost of the draw: a grey atlas of the same size.
  std::vector<uint8_t> atlas(size_t(atlas_size.width.value) * size_t(atlas_size.height.value), 0x80);
  auto draw = zoda_bench::ReferenceDraw::create(kWidth, kHeight, atlas_size.width.value, atlas_size.height.value, atlas,
                                                std::move(sprites));
  if (!draw) return state.SkipWithError("no surfaceless OpenGL 3.3 context");
  for (auto _ : state) draw->frame();
  state.SetItemsProcessed(state.iterations() * kColumns * kRows);
}
BENCHMARK(BM_TextGridReference)->Name("text_grid_200x50_reference")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
