// A window's renderer: draws a finished `Scene`, batch by batch, with OpenGL 3.3 core through
// EGL, into the window's X11 surface or off screen (headless windows, tests), and renders a
// scene into an RGBA image on request. With a software rasteriser and a local X server, a
// window's frames are drawn off screen and put on the window through shared memory.
//
// Each primitive kind has one program of the GLSL source in shaders.cpp; the scene's records
// are copied unchanged into a buffer of the shared instance-buffer pool and read by the shaders
// through a texture buffer; glyphs, the most numerous, go as instanced vertex attributes with
// their colours converted. Paths are rasterised with 4 samples a pixel into an intermediate
// texture and copied onto the frame as sprites. Nothing here waits for a vertical blank or for
// a drawable: frames are paced by the platform's frame clock.
//
// Used on the UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "zoda/base/error.h"
#include "zoda/base/geometry.h"
#include "zoda/image/rgba_image.h"
#include "zoda/scene/scene.h"
#include "zoda_gl/damage.h"
#include "zoda_gl/surface.h"

namespace zoda_gl::device {
class Device;
}
namespace zoda_gl::atlas {
class GlAtlas;
}
namespace zoda_gl::instance_buffer_pool {
class InstanceBufferPool;
}
namespace zoda_gl::shm_present {
class ShmPresenter;
}

namespace zoda_gl::renderer {

using atlas::GlAtlas;
using instance_buffer_pool::InstanceBufferPool;
using shm_present::ShmPresenter;
using surface::RenderSurface;
using surface::X11Window;

using zoda::DevicePixels;
using zoda::Size;

// What the last rendered frame took: how many draw calls, how many path sprites composited
// its paths, how many sprite batches were skipped because their atlas texture was gone.
// What the last frame changed against the one before (the whole frame when they cannot be
// compared) and which of its target's pixels it drew (none when the target held it already);
// rows count from the top.
struct FrameStats {
  uint32_t draw_calls = 0;
  uint32_t quads = 0;  // drawn, of the scene's
  uint32_t path_sprites = 0;
  uint32_t skipped_batches = 0;
  damage::PixelRect changed;
  damage::PixelRect drawn;
};

class GlRenderer {
 public:
  // Compiles the programs and makes the window surface (none for an off-screen surface). EGL's
  // refusals are errors: no display, no OpenGL 3.3 core context, no surface for the window.
  // `atlas`: one made before the renderer (its tiles wait to be uploaded), or none for a new one.
  static zoda::Result<std::unique_ptr<GlRenderer>> create(std::shared_ptr<InstanceBufferPool> pool,
                                                          const RenderSurface& surface,
                                                          std::shared_ptr<GlAtlas> atlas = nullptr);
  ~GlRenderer();
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  // Lets go of the context on this thread: a renderer made on one thread and used on another
  // afterwards calls it last on the first.
  void release_context();

  // Draws off screen, with an atlas of its own, small scenes of what a window's first frames
  // draw. A software rasteriser compiles a program's code for the state it draws with at its
  // first draw, not when it is linked: done here, on the thread that makes the renderer, that
  // work is no longer part of the window's first frame.
  void warm_up();
  // The programs that have drawn at least once, a bit each: those whose code a software
  // rasteriser has compiled.
  uint32_t drawn_programs() const { return drawn_programs_; }

  // The atlas whose tiles this renderer's sprites refer to.
  const std::shared_ptr<GlAtlas>& sprite_atlas() const { return atlas_; }

  // The drawable size in device pixels, on resize and on a change of scale factor.
  void update_drawable_size(Size<DevicePixels> size);
  Size<DevicePixels> drawable_size() const { return drawable_size_; }
  // A transparent window clears to transparent black, an opaque one to opaque black.
  void update_transparency(bool transparent);
  // While set, `draw` returns only once the GPU has finished the frame (a frame drawn during a
  // resize, before the window manager shows the new size).
  void set_presents_with_transaction(bool presents_with_transaction);

  // Renders and presents one frame at the drawable size. A frame that fails is logged ("failed
  // to render: ...") and nothing is presented: the window keeps its previous frame. A window
  // that already shows the scene (the same finished revision, drawn at the same size and
  // transparency) keeps it without drawing it again.
  void draw(const zoda::Scene& scene);
  // `draw` with the failure as the answer.
  zoda::Result<void> present(const zoda::Scene& scene);
  // The scene rendered off screen at the drawable size.
  zoda::Result<zoda::RgbaImage> render_to_image(const zoda::Scene& scene);
  zoda::Result<zoda::RgbaImage> render_scene_to_image(const zoda::Scene& scene, Size<DevicePixels> size);
  // Off screen only: the last frame `draw` presented (transparent black before the first).
  zoda::Result<zoda::RgbaImage> presented_image();
  // The window's pixels were lost (exposed): the next frame is put on it whole.
  void window_contents_lost();
  // Whether a whole frame at the drawable size reached the window by a request the X server
  // handled after it sent the event numbered `sequence` (an exposure): pixels that event reported
  // lost are painted over already. Known only for frames put through shared memory.
  bool window_painted_after(uint32_t sequence) const;

  // Whether a window's frames reach it through shared memory rather than EGL's window surface.
  bool presents_through_shared_memory() const { return shm_ != nullptr; }

  FrameStats last_frame_stats() const { return stats_; }
  // The pixel size of the paths' intermediate textures (zero before the first non-empty size).
  Size<DevicePixels> path_texture_size() const { return path_size_; }

 private:
  enum Pipeline : uint8_t {
    Quads,
    Shadows,
    Underlines,
    MonochromeSprites,
    PolychromeSprites,
    PathRasterization,
    PathSprites,
    Surfaces,
    // Quads whose fills and borders are all solid; of those, the unrounded ones without a border.
    SolidQuads,
    PlainQuads,
    // Monochrome sprites drawn texel for pixel, untransformed at whole-pixel places.
    AlignedMonochromeSprites,
    // Plain quads drawn without blending, each as one rectangle.
    OpaquePlainQuads,
    // Aligned monochrome sprites whose colours are all opaque, on 8-bit steps.
    OpaqueInkMonochromeSprites,
    PipelineCount
  };
  struct Program {
    uint32_t id = 0;
    int32_t viewport = -1;
    int32_t first_texel = -1;
    int32_t atlas_size = -1;
    int32_t quad_part = -1;
  };
  // Where one kind's records lie in the frame's instance buffers.
  struct Binding {
    uint32_t buffer = 0;
    size_t offset = 0;
  };
  struct FrameBatch {
    zoda::SceneBatch batch;
    Binding vertices;  // paths: rasterisation vertices
    Binding sprites;   // paths: sprites
    uint32_t vertex_count = 0;
    uint32_t sprite_count = 0;
    zoda::Bounds<zoda::ScaledPixels> area;  // paths: all sprites together, the only pixels read back
    // Monochrome sprites: their records as the sprite programs read them (six vertices a sprite
    // drawn texel for pixel), how many sprites, and whether they are drawn texel for pixel.
    Binding instances;
    uint32_t instance_count = 0;
    bool texel_aligned = false;
    bool opaque_ink = false;  // aligned, and every colour opaque
  };
  struct Writer;

  GlRenderer() = default;
  zoda::Result<void> init(std::shared_ptr<InstanceBufferPool> pool, const RenderSurface& surface,
                          std::shared_ptr<GlAtlas> atlas);
  void build_program(Pipeline pipeline);
  bool make_current();
  // Presenting through shared memory failed: the window gets an EGL window surface instead.
  zoda::Result<void> fall_back_to_window_surface(const zoda::Error& why);
  zoda::Result<void> check_fits(Size<DevicePixels> size) const;
  void update_path_intermediate_textures(Size<DevicePixels> size);
  // The off-screen frames at the drawable size: two to flip between, one where each frame leaves at once.
  void ensure_drawable_textures(int count);
  void release_drawable_textures();
  // The frame's batches, in drawing order, and the programs their glyphs take.
  void plan_batches(const zoda::Scene& scene);
  // Glyphs that cannot reach the frame's region are left out.
  zoda::Result<void> upload(const zoda::Scene& scene, Size<DevicePixels> viewport, Writer& writer);
  // Draws the scene into `target`. With `held`, the target keeps the pixels of the frame numbered
  // `*held` (0: none) and only what changed since is drawn; `*held` then numbers this frame.
  zoda::Result<void> render_frame(const zoda::Scene& scene, uint32_t target, Size<DevicePixels> viewport,
                                  uint64_t* held = nullptr);
  // What this frame changes against the last one tracked, recorded as the history's latest frame.
  void track_damage(const zoda::Scene& scene, Size<DevicePixels> viewport, uint64_t atlas_generation);
  // Limits drawing to `frame_region_` (nothing to do when it is the whole viewport).
  void apply_frame_scissor(Size<DevicePixels> viewport);
  // Binds the program of `pipeline` for the draws that follow.
  void use_program(Pipeline pipeline);
  // Quads draw `quad_part` of each record: 0 the whole quad, 1 its interior, 2 the frame around
  // it (see the quad program); other pipelines ignore it.
  void draw_instances(Pipeline pipeline, Binding binding, size_t record_size, uint32_t start, uint32_t count,
                      Size<DevicePixels> viewport, int quad_part = 0);
  void draw_quads(std::span<const zoda::Quad> quads, uint32_t start, Size<DevicePixels> viewport);
  static Pipeline sprite_pipeline(const FrameBatch& batch);
  void draw_sprites(const FrameBatch& batch, Size<DevicePixels> viewport);
  void draw_paths(const FrameBatch& batch, uint32_t target, Size<DevicePixels> viewport);
  void draw_surfaces(const zoda::Scene& scene, const zoda::SceneBatch& batch, Size<DevicePixels> viewport);
  void attach_instances(uint32_t buffer);
  zoda::RgbaImage read_pixels(uint32_t framebuffer, Size<DevicePixels> size);

  device::Device* device_ = nullptr;
  std::optional<X11Window> window_;  // none off screen
  bool transparent_surface_ = false;  // the window's surface has alpha
  void* surface_ = nullptr;  // the EGL window surface; none off screen and when `shm_` presents
  // A software rasteriser's frames are drawn into the first drawable texture and put on the
  // window through shared memory, where the X server allows it.
  std::unique_ptr<ShmPresenter> shm_;
  std::shared_ptr<InstanceBufferPool> pool_;
  std::shared_ptr<GlAtlas> atlas_;
  Program programs_[PipelineCount];
  uint32_t instance_texture_ = 0;
  uint32_t nearest_sampler_ = 0;  // reads texels unfiltered, whatever their texture's filter
  uint32_t attached_buffer_ = 0;
  // The paths' intermediate texture and its 4-sample twin.
  uint32_t path_texture_ = 0;
  uint32_t path_framebuffer_ = 0;
  uint32_t path_samples_ = 0;
  uint32_t path_sample_framebuffer_ = 0;
  Size<DevicePixels> path_size_;
  uint32_t surface_planes_[2] = {};
  // Off screen, frames are drawn into the back texture and presented by swapping it to the front.
  uint32_t drawable_textures_[2] = {};
  uint32_t drawable_framebuffers_[2] = {};
  Size<DevicePixels> drawable_texture_size_;
  int front_ = 0;
  // The frame each drawable texture holds (0: none), numbered by `damage_history_`.
  uint64_t drawable_frames_[2] = {};
  // The frame the window shows, through shared memory (0: unknown, it gets a whole frame).
  uint64_t window_frame_ = 0;
  DamageGrid damage_grid_;
  DamageHistory damage_history_;
  // The pixels the frame being drawn changes in its target (rows from the top).
  PixelRect frame_region_;
  uint64_t surface_salt_ = 0;  // tells each frame's surfaces apart

  Size<DevicePixels> drawable_size_;
  bool opaque_ = true;
  bool presents_with_transaction_ = false;
  uint64_t shown_revision_ = 0;  // of the scene the window shows; 0 when it must be drawn

  FrameStats stats_;
  uint32_t drawn_programs_ = 0;
  Binding bindings_[PipelineCount];
  std::vector<FrameBatch> batches_;
  // Per quad of the frame: nonzero where later opaque quads cover every pixel it would draw.
  std::vector<uint8_t> hidden_quads_;
  std::vector<std::byte> scratch_;
};

}  // namespace zoda_gl::renderer

namespace zoda_gl {
using renderer::GlRenderer;
}
