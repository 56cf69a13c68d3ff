#include "zoda_linux/gl_renderer.h"

#include <pthread.h>

#include <atomic>
#include <optional>
#include <thread>

#include "support/log.h"
#include "zoda/platform/atlas.h"
#include "zoda_gl/atlas.h"
#include "zoda_gl/instance_buffer_pool.h"
#include "zoda_gl/renderer.h"
#include "zoda_gl/surface.h"
#include "zoda_linux/quad_frame.h"

namespace zoda_linux::gl_renderer {

namespace {

using zoda::DevicePixels;

constexpr std::string_view gl_renderer_log = "zoda_linux::gl_renderer";

}  // namespace

// A GL renderer being made on a thread of its own. The thread lets go of the context before it
// ends; from then on the renderer is used on the UI thread only. The thread begins once the
// window's first frame is on screen: loading the driver holds the dynamic loader's lock for a
// good while, and the UI thread waits on that lock whenever it starts a thread or first touches
// a thread-local object, which the first frame would otherwise wait for.
struct GlStart {
  std::thread thread;
  zoda::Callback<void()> work;  // until the thread begins
  std::optional<zoda::Result<std::unique_ptr<zoda_gl::GlRenderer>>> made;  // written by the thread
  std::atomic<bool> done{false};

  void begin() {
    if (!work) return;
    thread = std::thread([run = std::exchange(work, nullptr)]() mutable { run(); });
  }
  // The renderer made, beginning it now when it has not begun.
  void wait() {
    begin();
    finish();
  }
  // Ends the thread, if it began; one that did not begin never will.
  void finish() {
    work = nullptr;
    if (thread.joinable()) thread.join();
  }
  ~GlStart() { finish(); }
};

namespace {

class GlWindowRenderer final : public WindowRenderer {
 public:
  explicit GlWindowRenderer(std::unique_ptr<zoda_gl::GlRenderer> renderer)
      : renderer_(std::move(renderer)), atlas_(renderer_->sprite_atlas()) {}
  // A window whose renderer `start` is still making: until it is ready, frames show the scene's
  // quads through `quads` (none: the window keeps its background).
  GlWindowRenderer(std::shared_ptr<GlStart> start, std::shared_ptr<zoda_gl::GlAtlas> atlas,
                   std::unique_ptr<quad_frame::QuadPresenter> quads, const RenderTarget& target)
      : start_(std::move(start)),
        atlas_(std::move(atlas)),
        quads_(std::move(quads)),
        width_(target.width),
        height_(target.height),
        transparent_(target.transparent) {}
  ~GlWindowRenderer() override {
    // The thread still uses the atlas and the window: it ends first.
    if (start_) start_->finish();
  }

  void update_drawable_size(int32_t width, int32_t height) override {
    width_ = width;
    height_ = height;
    if (auto* r = ready()) r->update_drawable_size({DevicePixels{width}, DevicePixels{height}});
  }
  void update_transparency(bool transparent) override {
    transparent_ = transparent;
    if (auto* r = ready()) r->update_transparency(transparent);
  }
  void set_presents_with_transaction(bool on) override {
    presents_with_transaction_ = on;
    if (auto* r = ready()) r->set_presents_with_transaction(on);
  }
  std::shared_ptr<zoda::platform::PlatformAtlas> sprite_atlas() override { return atlas_; }
  void draw(const zoda::Scene& scene) override {
    if (auto* r = ready()) {
      r->draw(scene);
      return;
    }
    if (quads_ && !transparent_) {
      // Text from the glyphs the atlas holds until GL uploads them.
      auto read = [this](const zoda::AtlasTile& tile, std::vector<uint8_t>& into) {
        return atlas_->waiting_coverage(tile, into);
      };
      const quad_frame::CoverageSource coverage = read;
      quads_->present(scene, width_, height_, &coverage);
    }
    if (start_) start_->begin();
  }
  void contents_lost() override {
    if (auto* r = ready()) r->window_contents_lost();
    else if (quads_) quads_->contents_lost();
  }
  bool painted_after(uint32_t sequence) const override {
    return renderer_ && renderer_->window_painted_after(sequence);
  }
  zoda::Result<zoda::RgbaImage> render_to_image(const zoda::Scene& scene) override {
    if (start_) {
      start_->wait();
      (void)ready();
    }
    if (!renderer_) return zoda::err(zoda::Errc::gpu, failure_);
    return renderer_->render_to_image(scene);
  }

 private:
  // The GL renderer, once made; taking it over from its thread the first time.
  zoda_gl::GlRenderer* ready() {
    if (renderer_ || !start_ || !start_->done.load(std::memory_order_acquire)) return renderer_.get();
    start_->wait();
    zoda::Result<std::unique_ptr<zoda_gl::GlRenderer>> made = std::move(*start_->made);
    start_.reset();
    if (!made) {
      // The window keeps showing its quads.
      failure_ = made.error().to_string();
      MIRVO_ERROR(gl_renderer_log, "the window cannot draw with OpenGL: {}", failure_);
      return nullptr;
    }
    renderer_ = std::move(*made);
    support::log::startup_step("GL renderer drawing the window");
    renderer_->update_drawable_size({DevicePixels{width_}, DevicePixels{height_}});
    renderer_->update_transparency(transparent_);
    renderer_->set_presents_with_transaction(presents_with_transaction_);
    quads_.reset();
    return renderer_.get();
  }

  std::shared_ptr<GlStart> start_;
  std::unique_ptr<zoda_gl::GlRenderer> renderer_;
  std::shared_ptr<zoda_gl::GlAtlas> atlas_;
  std::unique_ptr<quad_frame::QuadPresenter> quads_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  bool transparent_ = false;
  bool presents_with_transaction_ = false;
  std::string failure_ = "the window's renderer is still starting";
};

zoda_gl::RenderSurface surface_of(const RenderTarget& target) {
  zoda_gl::RenderSurface surface;
  if (target.window) surface.window = zoda_gl::X11Window{target.display, target.window, target.visual_id};
  surface.size = {DevicePixels{target.width}, DevicePixels{target.height}};
  surface.transparent = target.transparent;
  return surface;
}

}  // namespace

GlRenderers::GlRenderers(bool start_in_background)
    : pool_(std::make_shared<zoda_gl::InstanceBufferPool>()), start_in_background_(start_in_background) {}
GlRenderers::~GlRenderers() = default;

zoda::Result<std::unique_ptr<WindowRenderer>> GlRenderers::make(const RenderTarget& target) {
  if (!pool_) return zoda::err(zoda::Errc::gpu, "the display's renderers were released");
  // One context serves the display: a renderer still starting finishes before the next is made.
  if (std::shared_ptr<GlStart> starting = starting_.lock()) starting->wait();
  if (start_in_background_ && target.window && target.ready && target.xcb) {
    start_in_background_ = false;
    return start(target);
  }
  auto renderer = zoda_gl::GlRenderer::create(pool_, surface_of(target));
  if (!renderer) return std::unexpected(renderer.error());
  return std::make_unique<GlWindowRenderer>(std::move(*renderer));
}

std::unique_ptr<WindowRenderer> GlRenderers::start(const RenderTarget& target) {
  std::unique_ptr<quad_frame::QuadPresenter> quads;
  if (!target.transparent) {
    auto made = quad_frame::QuadPresenter::create(target.xcb, uint32_t(target.window), target.visual_id,
                                                    target.background_pixel);
    if (made) quads = std::move(*made);
    else MIRVO_DEBUG(gl_renderer_log, "no quads before the first GL frame: {}", made.error().detail());
  }
  auto atlas = std::make_shared<zoda_gl::GlAtlas>();
  auto start = std::make_shared<GlStart>();
  starting_ = start;
  // The work's captures outlive its thread: the renderer and these renderers join it before they
  // go. It begins with the window's first draw.
  start->work = [&state = *start, pool = pool_, surface = surface_of(target), atlas, ready = target.ready] {
    pthread_setname_np(pthread_self(), "zoda-gl-start");
    auto made = zoda_gl::GlRenderer::create(pool, surface, atlas);
    if (made) {
      (*made)->warm_up();
      support::log::startup_step("renderer warmed up");
      (*made)->release_context();
    }
    state.made = std::move(made);
    state.done.store(true, std::memory_order_release);
    (*ready)();
  };
  return std::make_unique<GlWindowRenderer>(std::move(start), std::move(atlas), std::move(quads), target);
}

void GlRenderers::release_display(_XDisplay* display) {
  if (std::shared_ptr<GlStart> starting = starting_.lock()) starting->finish();
  pool_.reset();  // its buffers are deleted while the context still exists
  if (display) zoda_gl::surface::release_x11_display(display);
}

}  // namespace zoda_linux::gl_renderer
