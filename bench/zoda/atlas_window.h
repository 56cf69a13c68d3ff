// A window of the headless test platform whose glyph tiles go into the atlas of an off-screen
// OpenGL renderer (Mesa's llvmpipe on surfaceless EGL): what the text benchmarks draw into.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

#include "zoda/app/app.h"
#include "zoda/window/window.h"
#include "zoda_gl/atlas.h"
#include "zoda_gl/instance_buffer_pool.h"
#include "zoda_gl/renderer.h"
#include "zoda_gl/surface.h"
#include "zoda_test/app.h"

namespace zoda_bench {

struct AtlasWindow {
  std::unique_ptr<zoda_gl::GlRenderer> renderer;
  std::optional<zoda_test::TestApp> app;
  zoda::AnyWindowHandle window;

  // Opens a `width` x `height` window over `fonts` whose root view `make_root()` returns; false
  // when no renderer can be made.
  template <class Root, class MakeRoot>
  bool open(std::shared_ptr<zoda::platform::PlatformTextSystem> fonts, int32_t width, int32_t height,
            MakeRoot make_root) {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    zoda_gl::RenderSurface surface;
    surface.size = {{width}, {height}};
    auto made = zoda_gl::GlRenderer::create(std::make_shared<zoda_gl::InstanceBufferPool>(), surface);
    if (!made) return false;
    renderer = std::move(*made);
    app.emplace(std::move(fonts));
    app->platform().set_window_atlas(renderer->sprite_atlas());
    zoda::WindowOptions options;
    options.window_bounds = zoda::platform::WindowBounds::windowed({{}, {zoda::px(float(width)), zoda::px(float(height))}});
    window = app->open_window<Root>(
        [&](zoda::Window&, zoda::App& a) {
          return a.new_entity<Root>([&](zoda::Context<Root>&) { return make_root(); });
        },
        std::move(options));
    return true;
  }

  // Runs `f(window, app)` inside the window.
  template <class F>
  void in_window(F&& f) {
    (void)app->update([&](zoda::App& a) {
      return a.update_window(window, [&](zoda::AnyView, zoda::Window& w, zoda::App& inner) { f(w, inner); });
    });
  }
};

}  // namespace zoda_bench
