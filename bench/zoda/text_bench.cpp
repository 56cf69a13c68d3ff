// The Linux text system: shaping a 200-character line and one of Latin and Hebrew words (no line
// cache), and glyphs through the sprite atlas, cold (raster bounds, rasterise, allocate, upload)
// and warm (lookups). Fonts are the named DejaVu files; GL is Mesa's llvmpipe on surfaceless EGL.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "zoda/scene/scene.h"
#include "zoda_gl/atlas.h"
#include "zoda_gl/instance_buffer_pool.h"
#include "zoda_gl/renderer.h"
#include "zoda_gl/surface.h"
#include "zoda_linux/text/text_system.h"

namespace {

using namespace zoda;
using platform::text_system::GlyphRenderParams;

// Built on the first call and shared by the benchmarks of this program, so font loading stays out
// of the loops, and anything the system caches carries over from one benchmark to the next.
zoda_linux::text::LinuxTextSystem& fonts() {
  static zoda_linux::text::LinuxTextSystem system(std::vector<std::string>{
      "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"});
  return system;
}

FontId font_of(const char* family) {
  auto id = fonts().font_id(font(family));
  // A missing family ends the process, so no benchmark goes on without its font.
  if (!id) std::abort();
  return *id;
}

void BM_ShapeLine200(benchmark::State& state) {
  FontId mono = font_of("DejaVu Sans Mono");
  std::string text;
  // Steps through the 95 printable ASCII characters from space to tilde. 7 and 95 share no factor,
  // so all appear before any repeats: i = 13 gives offset 91, and i = 14 wraps from 98 to 3.
  for (int i = 0; i < 200; ++i) text.push_back(char(' ' + (i * 7) % 95));
  FontRun run{text.size(), mono};
  for (auto _ : state) benchmark::DoNotOptimize(fonts().layout_line(text, Pixels(14), {&run, 1}));
  state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_ShapeLine200)->Name("shape_line_200")->Unit(benchmark::kMicrosecond);

// The same length of Latin words with Hebrew ones between them: the line is split by script and
// direction, and its Hebrew comes from the fallback font.
void BM_ShapeLine200Mixed(benchmark::State& state) {
  FontId mono = font_of("DejaVu Sans Mono");
  std::string text;
  // size() counts UTF-8 bytes. "hello " takes 6 and the Hebrew word with its space 9, so 13 pairs
  // reach 195 and one more "hello " ends the line at 201 bytes.
  for (int word = 0; text.size() < 200; ++word) text += word % 2 ? "\u05e9\u05dc\u05d5\u05dd " : "hello ";
  FontRun run{text.size(), mono};
  for (auto _ : state) benchmark::DoNotOptimize(fonts().layout_line(text, Pixels(14), {&run, 1}));
  state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_ShapeLine200Mixed)->Name("shape_line_200_mixed")->Unit(benchmark::kMicrosecond);

// Both the number of keys built and the items counted per iteration, so the two must stay the
// same.
constexpr int kGlyphs = 10000;

// 10,000 distinct glyph keys at 14 px: DejaVu Sans's glyphs at two horizontal phases.
std::vector<GlyphRenderParams> distinct_glyphs() {
  FontId sans = font_of("DejaVu Sans");
  std::vector<GlyphRenderParams> keys;
  // Glyph ids start at 1, as 0 is the missing-glyph shape. Each id adds two keys, so ids 1 to 5000
  // give exactly 10,000; an odd target would be passed by one.
  for (uint32_t glyph = 1; int(keys.size()) < kGlyphs; ++glyph) {
    for (uint8_t variant : {0, 2}) {
      GlyphRenderParams p;
      p.font_id = sans;
      p.glyph_id = GlyphId{glyph};
      p.font_size = 14;
      p.scale_factor = 1;
      p.subpixel_variant_x = variant;
      keys.push_back(p);
    }
  }
  return keys;
}

// Works in two steps, since rasterising needs the bounds found first. An error from either step is
// handed on to the atlas call that asked for the pixels.
platform::atlas::AtlasBuildResult rasterize(const GlyphRenderParams& params) {
  auto bounds = fonts().glyph_raster_bounds(params);
  if (!bounds) return std::unexpected(bounds.error());
  auto glyph = fonts().rasterize_glyph(params, *bounds);
  if (!glyph) return std::unexpected(glyph.error());
  return std::optional<AtlasPixels>(AtlasPixels{glyph->size, std::move(glyph->bytes)});
}

// On failure the renderer stays null, which callers must check before use. The surface is 1x1
// because these benchmarks draw only an empty scene, to get the atlas uploaded.
struct GlSetup {
  GlSetup() {
    // Set before the renderer is created, as that is when the GL driver gets chosen.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    zoda_gl::RenderSurface surface;
    surface.size = {{1}, {1}};
    auto made = zoda_gl::GlRenderer::create(std::make_shared<zoda_gl::InstanceBufferPool>(), surface);
    if (made) renderer = std::move(*made);
    empty.finish();
  }
  std::unique_ptr<zoda_gl::GlRenderer> renderer;
  Scene empty;
};

void BM_GlyphAtlasCold(benchmark::State& state) {
  GlSetup gl;
  if (!gl.renderer) {
    state.SkipWithError("no GL renderer");
    return;
  }
  zoda_gl::GlAtlas& atlas = *gl.renderer->sprite_atlas();
  std::vector<GlyphRenderParams> keys = distinct_glyphs();
  for (auto _ : state) {
    for (const GlyphRenderParams& key : keys) {
      // The lambda does the rasterising and is needed only when the key is absent, which the
      // removal below ensures for each iteration.
      auto tile = atlas.get_or_insert_with(AtlasKey(key), [&] { return rasterize(key); });
      benchmark::DoNotOptimize(tile);
    }
    (void)gl.renderer->present(gl.empty);  // the upload
    // Waits for the upload, so its cost falls inside the timed part.
    glFinish();
    state.PauseTiming();
    // Empties the atlas of these keys with the clock stopped. Without it, the second iteration
    // would measure lookups.
    for (const GlyphRenderParams& key : keys) atlas.remove(AtlasKey(key));
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kGlyphs);
}
// Wall-clock time, because llvmpipe also works on threads of its own that the calling thread's CPU
// time leaves out.
BENCHMARK(BM_GlyphAtlasCold)->Name("glyph_atlas_cold")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GlyphAtlasWarm(benchmark::State& state) {
  GlSetup gl;
  if (!gl.renderer) {
    state.SkipWithError("no GL renderer");
    return;
  }
  zoda_gl::GlAtlas& atlas = *gl.renderer->sprite_atlas();
  std::vector<GlyphRenderParams> keys = distinct_glyphs();
  // Fills the atlas with the same keys before timing starts.
  for (const GlyphRenderParams& key : keys) (void)atlas.get_or_insert_with(AtlasKey(key), [&] { return rasterize(key); });
  for (auto _ : state) {
    for (const GlyphRenderParams& key : keys) {
      // The same call as in the cold benchmark, but the keys have been inserted already. Nothing
      // is presented in this loop, so no upload is timed.
      auto tile = atlas.get_or_insert_with(AtlasKey(key), [&] { return rasterize(key); });
      benchmark::DoNotOptimize(tile);
    }
  }
  state.SetItemsProcessed(state.iterations() * kGlyphs);
}
BENCHMARK(BM_GlyphAtlasWarm)->Name("glyph_atlas_warm")->Unit(benchmark::kMillisecond);

}  // namespace
