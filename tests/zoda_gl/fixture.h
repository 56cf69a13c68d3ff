// What the renderer's tests share: Mesa's software rasteriser on surfaceless EGL, one off-screen
// renderer per suite, scenes built in device pixels, and pixel comparisons.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/log.h"
#include "tests/zoda_gl/reference.h"
#include "zoda/scene/scene.h"
#include "zoda_gl/atlas.h"
#include "zoda_gl/instance_buffer_pool.h"
#include "zoda_gl/renderer.h"
#include "zoda_gl/surface.h"

namespace zoda_gl_test {

using namespace zoda;
using zoda_gl::GlAtlas;
using zoda_gl::GlRenderer;
using zoda_gl::InstanceBufferPool;
using Rect = Bounds<ScaledPixels>;
using zoda_gl_reference::Color;
using zoda_gl_reference::Pixel;

inline Rect rect(float x, float y, float w, float h) {
  return Rect{{ScaledPixels(x), ScaledPixels(y)}, {ScaledPixels(w), ScaledPixels(h)}};
}
inline const Rect whole = rect(-10000, -10000, 20000, 20000);
inline Hsla rgb(uint32_t hex) { return color::rgb(hex).to_hsla(); }

inline Quad quad(Rect bounds, Hsla fill, Rect mask = whole) {
  Quad q;
  q.bounds = bounds;
  q.content_mask.bounds = mask;
  q.background = Background::from(fill);
  return q;
}

// Sets LIBGL_ALWAYS_SOFTWARE for the run (GL tests draw with llvmpipe) and restores it after.
class SoftwareGl : public ::testing::Environment {
 public:
  void SetUp() override {
    if (const char* old = std::getenv("LIBGL_ALWAYS_SOFTWARE")) old_ = old;
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  }
  void TearDown() override {
    if (old_) setenv("LIBGL_ALWAYS_SOFTWARE", old_->c_str(), 1);
    else unsetenv("LIBGL_ALWAYS_SOFTWARE");
  }

 private:
  std::optional<std::string> old_;
};

// Releasing the process's last EGL display unloads Mesa's DRI driver, which keeps two small
// blocks in its own static data that it never frees; once unloaded, LeakSanitizer finds them
// unreferenced (from an unknown module, so no suppression can name it). The test process keeps
// the driver loaded to its end: what the driver holds then stays referenced, and our own objects
// are checked as before.
inline void keep_mesa_driver_loaded() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        std::string_view path = info->dlpi_name ? info->dlpi_name : "";
        if (path.ends_with("_dri.so")) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}

inline std::unique_ptr<GlRenderer> make_renderer(std::shared_ptr<InstanceBufferPool> pool, int32_t width, int32_t height,
                                                 bool transparent = false) {
  zoda_gl::RenderSurface surface;
  surface.size = {{width}, {height}};
  surface.transparent = transparent;
  auto renderer = GlRenderer::create(std::move(pool), surface);
  if (!renderer) {
    ADD_FAILURE() << renderer.error().to_string();
    return nullptr;
  }
  return std::move(*renderer);
}

// One 256x256 opaque renderer for a whole suite: programs compile once.
class RendererTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pool_ = std::make_shared<InstanceBufferPool>();
    renderer_ = make_renderer(pool_, 256, 256).release();
  }
  static void TearDownTestSuite() {
    delete renderer_;
    renderer_ = nullptr;
    pool_.reset();
  }
  void SetUp() override { ASSERT_NE(renderer_, nullptr); }

  static RgbaImage render(Scene& scene) {
    scene.finish();
    auto image = renderer_->render_to_image(scene);
    EXPECT_TRUE(image) << image.error().to_string();
    return image ? std::move(*image) : RgbaImage{};
  }

  static inline std::shared_ptr<InstanceBufferPool> pool_;
  static inline GlRenderer* renderer_ = nullptr;
};

inline Pixel pixel_at(const RgbaImage& image, int x, int y) {
  const uint8_t* p = image.pixel(uint32_t(x), uint32_t(y));
  return {p[0], p[1], p[2], p[3]};
}

inline std::string describe(Pixel p) {
  return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ", " + std::to_string(p.a) + ")";
}

// How many channels (red, green, blue) of two images differ by more than `tolerance`; -1 when
// their sizes differ.
inline int differing_pixels(const RgbaImage& a, const RgbaImage& b, int tolerance) {
  if (a.width != b.width || a.height != b.height) return -1;
  int bad = 0;
  for (size_t i = 0; i < a.pixels.size(); i += 4) {
    for (size_t c = 0; c < 3; ++c) bad += std::abs(int(a.pixels[i + c]) - int(b.pixels[i + c])) > tolerance;
  }
  return bad;
}

inline bool near(Pixel a, Pixel b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// Counts the pixels of `area` whose colour differs from `expected(x, y)` (pixel centres) by
// more than `tolerance` in a channel, reporting the first few.
template <class F>
int mismatches(const RgbaImage& image, Rect area, F expected, int tolerance, const std::string& what) {
  int bad = 0;
  int x0 = std::max(0, int(area.origin.x.value)), y0 = std::max(0, int(area.origin.y.value));
  int x1 = std::min(int(image.width), int(area.right().value)), y1 = std::min(int(image.height), int(area.bottom().value));
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      std::optional<Pixel> want = expected(x + 0.5f, y + 0.5f);
      if (!want) continue;
      Pixel got = pixel_at(image, x, y);
      if (near(got, *want, tolerance)) continue;
      if (++bad <= 5) ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") is " << describe(got) << ", expected " << describe(*want);
    }
  }
  return bad;
}

inline Color black() { return {0, 0, 0, 1}; }

// Captures the renderer's error log; restores the filter and sink after.
class RendererLog {
 public:
  RendererLog() {
    support::log::set_sink(&sink, this);
    support::log::set_filter(support::log::Filter::parse("zoda_gl=error"));
  }
  ~RendererLog() {
    support::log::set_sink(nullptr, nullptr);
    support::log::init_from_env();
  }
  std::vector<std::string> lines;

 private:
  static void sink(void* self, support::log::Level, std::string_view line) {
    size_t at = line.find("zoda_gl::renderer: ");
    static_cast<RendererLog*>(self)->lines.emplace_back(at == std::string_view::npos ? line : line.substr(at + 19));
  }
};

}  // namespace zoda_gl_test
