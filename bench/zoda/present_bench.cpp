// Presenting 1920 x 1080 frames to a window of a private Xvfb with Mesa's llvmpipe: through
// shared memory (the server offers MIT-SHM) and through EGL's window surface (a server started
// without it). Each frame is one window-filling quad of a new colour; a sample runs from the
// renderer's present until the server has answered a round trip after it, so the server's copy
// of the frame counts on both paths.
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/zoda_linux/servers.h"
#include "zoda/scene/scene.h"
#include "zoda_gl/instance_buffer_pool.h"
#include "zoda_gl/renderer.h"
#include "zoda_gl/surface.h"

namespace {

using namespace zoda;

constexpr int width = 1920, height = 1080;
// Xvfb keeps the pages of its request buffer (see latency_bench.cpp): without shared memory each
// frame is one PutImage of the whole window.
constexpr const char* server_malloc = "glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=134217728";

void BM_PresentWindow1080p(benchmark::State& state) {
  const bool shared_memory = state.range(0) == 1;
  zoda_linux_test::EnvScope software("LIBGL_ALWAYS_SOFTWARE", "1");
  zoda_linux_test::Xvfb server;
  std::vector<std::string> options;
  if (!shared_memory) options = {"-extension", "MIT-SHM"};
  if (!server.start("1920x1080x24", options, {{"GLIBC_TUNABLES", server_malloc}})) {
    state.SkipWithError("Xvfb did not start");
    return;
  }
  Display* display = XOpenDisplay(server.name().c_str());
  if (!display) {
    state.SkipWithError("cannot connect to Xvfb");
    return;
  }
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, width, height, 0, 0, 0);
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
        const auto start = std::chrono::steady_clock::now();
        if (!(*renderer)->present(scene)) {
          state.SkipWithError("a frame was not presented");
          break;
        }
        client += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        XSync(display, False);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      }
      state.counters["client_ms"] = client / double(std::max<int64_t>(state.iterations(), 1));
    }
  }
  zoda_gl::surface::release_x11_display(display);
  XCloseDisplay(display);
  server.stop();
}
BENCHMARK(BM_PresentWindow1080p)->ArgName("shared_memory")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
