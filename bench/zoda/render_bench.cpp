// The scene and the renderer: building a frame of 10,000 quads (insert, finish, batches), drawing
// 10,000 glyph sprites with the renderer beside a minimal instanced draw of the same quads, and
// inserting tiles into the sprite atlas. GL benchmarks draw with Mesa's llvmpipe on surfaceless
// EGL.
#include <benchmark/benchmark.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "bench/zoda/reference_draw.h"
#include "zoda/scene/scene.h"
#include "zoda_gl/atlas.h"
#include "zoda_gl/instance_buffer_pool.h"
#include "zoda_gl/renderer.h"
#include "zoda_gl/surface.h"

namespace {

using namespace zoda;
using Rect = Bounds<ScaledPixels>;

constexpr int columns = 200, rows = 50;
constexpr float cell_width = 8, cell_height = 16;

Rect rect(float x, float y, float w, float h) { return Rect{{ScaledPixels(x), ScaledPixels(y)}, {ScaledPixels(w), ScaledPixels(h)}}; }

Quad cell_quad(int column, int row, float grow) {
  Quad q;
  q.bounds = rect(column * cell_width - grow, row * cell_height - grow, cell_width + 2 * grow, cell_height + 2 * grow);
  q.content_mask.bounds = rect(0, 0, columns * cell_width, rows * cell_height);
  q.background = Background::from(Hsla{float(column) / columns, 0.5f, 0.5f, 1});
  return q;
}

// A terminal-like grid of 200x50 cells, one quad each: the frame of one insert + finish + batches.
void build_grid(benchmark::State& state, float grow) {
  std::vector<Quad> quads;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) quads.push_back(cell_quad(column, row, grow));
  }
  Scene scene;
  size_t batches = 0;
  for (auto _ : state) {
    scene.clear();
    for (const Quad& q : quads) scene.insert_primitive(q);
    scene.finish();
    auto it = scene.batches();
    while (auto batch = it.next()) ++batches;
    benchmark::DoNotOptimize(batches);
  }
  state.counters["batches"] = double(batches) / double(state.iterations());
  state.SetItemsProcessed(state.iterations() * quads.size());
}

void BM_SceneBuild10kQuads(benchmark::State& state) { build_grid(state, 0); }
BENCHMARK(BM_SceneBuild10kQuads)->Name("scene_build_10k_quads")->Unit(benchmark::kMillisecond);

// Each quad reaches 2 px into its neighbours, so orders climb across the grid.
void BM_SceneBuild10kOverlapping(benchmark::State& state) { build_grid(state, 2); }
BENCHMARK(BM_SceneBuild10kOverlapping)->Name("scene_build_10k_overlapping")->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------
// GL

void use_software_gl() {
  static bool set = [] { return setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0) == 0; }();
  (void)set;
}

constexpr int32_t frame_width = 1600, frame_height = 800;
constexpr int glyph_count = 95;

// 95 glyph-like 8x16 coverage tiles and the 10,000 sprites of a full grid using them.
struct GlyphGrid {
  std::vector<AtlasTile> tiles;
  std::vector<MonochromeSprite> sprites;
};

GlyphGrid glyph_grid(PlatformAtlas& atlas) {
  GlyphGrid grid;
  std::mt19937 random(1);
  for (int g = 0; g < glyph_count; ++g) {
    Size<DevicePixels> size{{8}, {16}};
    auto tile = atlas.get_or_insert_with(platform::atlas::SvgKey{"glyph/" + std::to_string(g), size}, [&] {
                                           std::vector<uint8_t> bytes(128);
                                           for (uint8_t& b : bytes) b = random() % 3 ? 0 : uint8_t(random());
                                           return platform::atlas::AtlasBuildResult(AtlasPixels{size, std::move(bytes)});
                                         });
    grid.tiles.push_back(**tile);
  }
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      MonochromeSprite s;
      s.bounds = rect(column * cell_width, row * cell_height, cell_width, cell_height);
      s.content_mask.bounds = rect(0, 0, frame_width, frame_height);
      s.color = Hsla{float(row) / rows, 0.6f, 0.6f, 1};
      s.tile = grid.tiles[size_t(row * columns + column) % grid.tiles.size()];
      grid.sprites.push_back(s);
    }
  }
  return grid;
}

void BM_RendererGrid(benchmark::State& state) {
  use_software_gl();
  zoda_gl::RenderSurface surface;
  surface.size = {{frame_width}, {frame_height}};
  auto renderer = zoda_gl::GlRenderer::create(std::make_shared<zoda_gl::InstanceBufferPool>(), surface);
  if (!renderer) {
    state.SkipWithError(renderer.error().to_string().c_str());
    return;
  }
  GlyphGrid grid = glyph_grid(*(*renderer)->sprite_atlas());
  Scene scene;
  for (const MonochromeSprite& s : grid.sprites) scene.insert_primitive(s);
  scene.finish();
  (void)(*renderer)->present(scene);  // uploads the atlas
  glFinish();
  for (auto _ : state) {
    auto presented = (*renderer)->present(scene);
    glFinish();
    if (!presented) state.SkipWithError(presented.error().to_string().c_str());
  }
  state.SetItemsProcessed(state.iterations() * grid.sprites.size());
}
BENCHMARK(BM_RendererGrid)->Name("renderer_grid_200x50")->Unit(benchmark::kMillisecond)->UseRealTime();

// The least a GPU draw of the same glyphs needs (bench/zoda/reference_draw.h): the same 95
// random 8x16 tiles in a 1024x1024 coverage texture, 10,000 instances.
void BM_RendererGridReference(benchmark::State& state) {
  std::mt19937 random(1);
  std::vector<uint8_t> atlas(1024 * 1024, 0);
  std::vector<zoda_bench::ReferenceSprite> sprites;
  for (int g = 0; g < glyph_count; ++g) {
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 8; ++x) atlas[size_t((y) * 1024 + g * 8 + x)] = random() % 3 ? 0 : uint8_t(random());
    }
  }
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      int g = (row * columns + column) % glyph_count;
      Rgba c = Hsla{float(row) / rows, 0.6f, 0.6f, 1}.to_rgb();
      sprites.push_back({{column * cell_width, row * cell_height, cell_width, cell_height}, {float(g * 8), 0, 8, 16},
                         {c.r, c.g, c.b, c.a}});
    }
  }
  auto draw = zoda_bench::ReferenceDraw::create(frame_width, frame_height, 1024, 1024, atlas, std::move(sprites));
  if (!draw) {
    state.SkipWithError("no surfaceless OpenGL 3.3 context");
    return;
  }
  for (auto _ : state) draw->frame();  // like a frame: the instances go up again, a clear, one draw
  state.SetItemsProcessed(state.iterations() * columns * rows);
}
BENCHMARK(BM_RendererGridReference)->Name("renderer_grid_200x50_reference")->Unit(benchmark::kMillisecond)->UseRealTime();

AtlasKey glyph(uint64_t id) {
  platform::atlas::GlyphKey key;
  key.glyph_id.value = uint32_t(id);
  key.font_size = 24;
  return key;
}

// 16x32 coverage tiles (a large glyph) into the atlas, uploaded by the next frame, removed again.
void BM_AtlasInsert(benchmark::State& state) {
  use_software_gl();
  zoda_gl::RenderSurface surface;
  surface.size = {{1}, {1}};
  auto renderer = zoda_gl::GlRenderer::create(std::make_shared<zoda_gl::InstanceBufferPool>(), surface);
  if (!renderer) {
    state.SkipWithError(renderer.error().to_string().c_str());
    return;
  }
  zoda_gl::GlAtlas& atlas = *(*renderer)->sprite_atlas();
  Scene empty;
  empty.finish();
  constexpr int batch = 1000;
  Size<DevicePixels> size{{16}, {32}};
  std::vector<uint8_t> pixels(16 * 32, 0x80);
  uint64_t next = 0;
  for (auto _ : state) {
    uint64_t first = next;
    for (int i = 0; i < batch; ++i) {
      auto tile = atlas.get_or_insert_with(glyph(next++), [&] { return platform::atlas::AtlasBuildResult(AtlasPixels{size, pixels}); });
      benchmark::DoNotOptimize(tile);
    }
    (void)(*renderer)->present(empty);  // the upload
    glFinish();
    state.PauseTiming();
    for (uint64_t id = first; id < next; ++id) atlas.remove(glyph(id));
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_AtlasInsert)->Name("atlas_insert_16x32")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
