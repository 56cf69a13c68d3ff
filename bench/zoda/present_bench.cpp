// Presenting frames to a window of a private Xvfb with Mesa's llvmpipe:
//   - BM_PresentWindow1080p: 1920 x 1080 frames through shared memory (the server offers MIT-SHM)
//     and through EGL's window surface (a server started without it), each one window-filling
//     quad of a new colour;
//   - BM_PresentOneCellChanged: a 1280 x 800 terminal of 160 x 47 glyph cells through shared
//     memory, where each frame changes one cell and moves the cursor a cell on, as typing does
//     (scrolling:0), or moves every line up one, as output does (scrolling:1).
// A sample runs from the renderer's present until the server has answered a round trip after
// it, so the server's copy of the frame counts. BM_DamageOfOneCellChanged is the part of such a
// frame that finds what it changed.
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/zoda_linux/servers.h"
#include "zoda/platform/atlas.h"
#include "zoda/scene/scene.h"
#include "zoda_gl/atlas.h"
#include "zoda_gl/damage.h"
#include "zoda_gl/instance_buffer_pool.h"
#include "zoda_gl/renderer.h"
#include "zoda_gl/scene_damage.h"
#include "zoda_gl/surface.h"

namespace {

using namespace zoda;

constexpr int width = 1920, height = 1080;
// Xvfb keeps the pages of its request buffer (see latency_bench.cpp): without shared memory each
// frame is one PutImage of the whole window.
constexpr const char* server_malloc = "glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=134217728";

// A private Xvfb with a window of `width` x `height` and a renderer presenting to it the way
// asked for; `frames` runs the samples. The state is skipped with the reason when any is missing.
void with_window_renderer(benchmark::State& state, int width, int height, bool shared_memory,
                          const std::function<void(zoda_gl::GlRenderer&, Display*)>& frames) {
  zoda_linux_test::EnvScope software("LIBGL_ALWAYS_SOFTWARE", "1");
  zoda_linux_test::Xvfb server;
  std::vector<std::string> options;
  if (!shared_memory) options = {"-extension", "MIT-SHM"};
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  if (!server.start(screen, options, {{"GLIBC_TUNABLES", server_malloc}})) {
    state.SkipWithError("Xvfb did not start");
    return;
  }
  Display* display = XOpenDisplay(server.name().c_str());
  if (!display) {
    state.SkipWithError("cannot connect to Xvfb");
    return;
  }
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, unsigned(width), unsigned(height), 0, 0, 0);
  XMapWindow(display, window);
  XSync(display, False);
  {
    zoda_gl::RenderSurface surface;
    surface.window = zoda_gl::X11Window{display, window, 0};
    surface.size = {DevicePixels{width}, DevicePixels{height}};
    auto renderer = zoda_gl::GlRenderer::create(std::make_shared<zoda_gl::InstanceBufferPool>(), surface);
    if (!renderer) {
      state.SkipWithError(renderer.error().to_string().c_str());
    } else if ((*renderer)->presents_through_shared_memory() != shared_memory) {
      state.SkipWithError("the renderer presents the other way");
    } else {
      frames(**renderer, display);
    }
  }
  zoda_gl::surface::release_x11_display(display);
  XCloseDisplay(display);
  server.stop();
}

// Presents `scene` once as a sample; false (the state skipped) when it was not presented.
bool present_sample(benchmark::State& state, zoda_gl::GlRenderer& renderer, Display* display, const Scene& scene,
                    double& client_ms) {
  const auto start = std::chrono::steady_clock::now();
  if (!renderer.present(scene)) {
    state.SkipWithError("a frame was not presented");
    return false;
  }
  client_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  XSync(display, False);
  state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  return true;
}

void BM_PresentWindow1080p(benchmark::State& state) {
  with_window_renderer(state, width, height, state.range(0) == 1, [&](zoda_gl::GlRenderer& renderer, Display* display) {
    Scene scene;
    Quad quad;
    quad.bounds = {{ScaledPixels(0), ScaledPixels(0)}, {ScaledPixels(width), ScaledPixels(height)}};
    quad.content_mask.bounds = quad.bounds;
    int frame = 0;
    double client = 0;
    for (auto _ : state) {
      scene.clear();
      quad.background = Background::from(Hsla{float(frame++ % 360) / 360, 0.5f, 0.5f, 1});
      scene.insert_primitive(quad);
      scene.finish();
      if (!present_sample(state, renderer, display, scene, client)) break;
    }
    state.counters["client_ms"] = client / double(std::max<int64_t>(state.iterations(), 1));
  });
}
BENCHMARK(BM_PresentWindow1080p)->ArgName("shared_memory")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A glyph of noise in a cell, one of a few.
AtlasTile cell_glyph(zoda::PlatformAtlas& atlas, int which, int cell_width, int cell_height) {
  Size<DevicePixels> size{DevicePixels{cell_width}, DevicePixels{cell_height}};
  auto tile = atlas.get_or_insert_with(platform::atlas::SvgKey{"bench/glyph" + std::to_string(which), size}, [&] {
    std::vector<uint8_t> bytes(size_t(cell_width * cell_height));
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t((i * 37 + size_t(which) * 101) % 256);
    return platform::atlas::AtlasBuildResult(platform::atlas::AtlasPixels{size, std::move(bytes)});
  });
  return tile && *tile ? **tile : AtlasTile{};
}

// A 1280 x 800 terminal of 160 x 47 cells of 8 x 17 pixels under a block cursor; `type` changes
// the cell under the cursor and moves the cursor on, as typing a character does.
struct TypingTerminal {
  static constexpr int window_width = 1280, window_height = 800, cell_width = 8, cell_height = 17;
  static constexpr int columns = window_width / cell_width, rows = window_height / cell_height;
  AtlasTile glyphs[4];
  std::vector<int> cells = std::vector<int>(size_t(columns * rows));
  int cursor = columns * (rows / 2);
  Scene scene;

  explicit TypingTerminal(zoda::PlatformAtlas& atlas) {
    for (int i = 0; i < 4; ++i) glyphs[i] = cell_glyph(atlas, i, cell_width, cell_height);
    for (size_t i = 0; i < cells.size(); ++i) cells[i] = int(i % 3);
    paint();
  }
  static Bounds<ScaledPixels> cell_bounds(int cell) {
    return {{ScaledPixels(float(cell % columns * cell_width)), ScaledPixels(float(cell / columns * cell_height))},
            {ScaledPixels(cell_width), ScaledPixels(cell_height)}};
  }
  void type() {
    cells[size_t(cursor)] = 3 - cells[size_t(cursor)] % 3;
    cursor = cursor + 1 < columns * rows ? cursor + 1 : 0;
    paint();
  }
  // Every line moves up one, as output scrolling the terminal does.
  void scroll() {
    std::rotate(cells.begin(), cells.begin() + columns, cells.end());
    paint();
  }
  void paint() {
    const Bounds<ScaledPixels> everything{{ScaledPixels(0), ScaledPixels(0)},
                                          {ScaledPixels(window_width), ScaledPixels(window_height)}};
    scene.clear();
    Quad background;
    background.bounds = everything;
    background.content_mask.bounds = everything;
    background.background = Background::from(Hsla{0.6f, 0.2f, 0.12f, 1});
    scene.insert_primitive(background);
    Quad block;
    block.bounds = cell_bounds(cursor);
    block.content_mask.bounds = everything;
    block.background = Background::from(Hsla{0.3f, 0.5f, 0.6f, 1});
    scene.insert_primitive(block);
    for (size_t i = 0; i < cells.size(); ++i) {
      scene.insert_sprite(false, cell_bounds(int(i)), {everything}, Hsla{0, 0, 0.85f, 1}, glyphs[cells[i]]);
    }
    scene.finish();
  }
};

// Arg 0: one cell typed a frame; 1: every line scrolled a frame.
void BM_PresentOneCellChanged(benchmark::State& state) {
  const bool scrolling = state.range(0) == 1;
  with_window_renderer(state, TypingTerminal::window_width, TypingTerminal::window_height, true,
                       [&](zoda_gl::GlRenderer& renderer, Display* display) {
    TypingTerminal terminal(*renderer.sprite_atlas());
    double client = 0;
    if (!renderer.present(terminal.scene)) {
      state.SkipWithError("the first frame was not presented");
      return;
    }
    for (auto _ : state) {
      if (scrolling) terminal.scroll();
      else terminal.type();
      if (!present_sample(state, renderer, display, terminal.scene, client)) break;
    }
    state.counters["client_ms"] = client / double(std::max<int64_t>(state.iterations(), 1));
  });
}
BENCHMARK(BM_PresentOneCellChanged)->ArgName("scrolling")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// What finding a frame's damage costs the renderer on each frame of the typing terminal.
void BM_DamageOfOneCellChanged(benchmark::State& state) {
  zoda_gl::GlAtlas atlas;
  TypingTerminal terminal(atlas);
  zoda_gl::DamageGrid grid;
  const auto damage = [&] {
    grid.begin(TypingTerminal::window_width, TypingTerminal::window_height, 0);
    zoda_gl::damage::touch_scene(grid, terminal.scene, [](size_t) { return uint64_t(0); });
    return grid.finish();
  };
  damage();
  for (auto _ : state) {
    state.PauseTiming();
    terminal.type();
    state.ResumeTiming();
    benchmark::DoNotOptimize(damage());
  }
}
BENCHMARK(BM_DamageOfOneCellChanged)->Unit(benchmark::kMicrosecond);

}  // namespace
