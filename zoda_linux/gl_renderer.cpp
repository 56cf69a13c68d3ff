#include "zoda_linux/gl_renderer.h"

#include "zoda/platform/atlas.h"
#include "zoda_gl/atlas.h"
#include "zoda_gl/instance_buffer_pool.h"
#include "zoda_gl/renderer.h"
#include "zoda_gl/surface.h"

namespace zoda_linux::gl_renderer {

namespace {

using zoda::DevicePixels;

class GlWindowRenderer final : public WindowRenderer {
 public:
  explicit GlWindowRenderer(std::unique_ptr<zoda_gl::GlRenderer> renderer) : renderer_(std::move(renderer)) {}

  void update_drawable_size(int32_t width, int32_t height) override {
    renderer_->update_drawable_size({DevicePixels{width}, DevicePixels{height}});
  }
  void update_transparency(bool transparent) override { renderer_->update_transparency(transparent); }
  void set_presents_with_transaction(bool on) override { renderer_->set_presents_with_transaction(on); }
  std::shared_ptr<zoda::platform::PlatformAtlas> sprite_atlas() override { return renderer_->sprite_atlas(); }
  void draw(const zoda::Scene& scene) override { renderer_->draw(scene); }
  void contents_lost() override { renderer_->window_contents_lost(); }
  bool painted_after(uint32_t sequence) const override { return renderer_->window_painted_after(sequence); }
  zoda::Result<zoda::RgbaImage> render_to_image(const zoda::Scene& scene) override {
    return renderer_->render_to_image(scene);
  }

 private:
  std::unique_ptr<zoda_gl::GlRenderer> renderer_;
};

}  // namespace

GlRenderers::GlRenderers() : pool_(std::make_shared<zoda_gl::InstanceBufferPool>()) {}
GlRenderers::~GlRenderers() = default;

zoda::Result<std::unique_ptr<WindowRenderer>> GlRenderers::make(const RenderTarget& target) {
  if (!pool_) return zoda::err(zoda::Errc::gpu, "the display's renderers were released");
  zoda_gl::RenderSurface surface;
  if (target.window) surface.window = zoda_gl::X11Window{target.display, target.window, target.visual_id};
  surface.size = {DevicePixels{target.width}, DevicePixels{target.height}};
  surface.transparent = target.transparent;
  auto renderer = zoda_gl::GlRenderer::create(pool_, surface);
  if (!renderer) return std::unexpected(renderer.error());
  return std::make_unique<GlWindowRenderer>(std::move(*renderer));
}

void GlRenderers::release_display(_XDisplay* display) {
  pool_.reset();  // its buffers are deleted while the context still exists
  if (display) zoda_gl::surface::release_x11_display(display);
}

}  // namespace zoda_linux::gl_renderer
