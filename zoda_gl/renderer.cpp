#include "zoda_gl/renderer.h"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "support/log.h"
#include "zoda/base/bounds_cut.h"
#include "zoda_gl/atlas.h"
#include "zoda_gl/device_internal.h"
#include "zoda_gl/instance_buffer_pool.h"
#include "zoda_gl/scene_damage.h"
#include "zoda_gl/shaders.h"
#include "zoda_gl/shm_present.h"
#include "zoda_gl/surface.h"

namespace zoda_gl::renderer {

namespace {

constexpr std::string_view renderer_log_target = "zoda_gl::renderer";
constexpr size_t texel_bytes = 16;
constexpr size_t array_alignment = 256;

// The vertex of a path as the rasterisation program reads it: 104 bytes of position, curve
// coordinates, fill and clipped bounds, padded to whole 16-byte texels.
struct PathRasterizationVertex {
  zoda::Point<zoda::ScaledPixels> xy_position;
  zoda::Point<float> st_position;
  zoda::Background color;
  zoda::Bounds<zoda::ScaledPixels> bounds;
  uint32_t pad[2] = {0, 0};
};
static_assert(sizeof(PathRasterizationVertex) == 112 && offsetof(PathRasterizationVertex, bounds) == 88);

struct PathSprite {
  zoda::Bounds<zoda::ScaledPixels> bounds;
};
static_assert(sizeof(PathSprite) == 16);

struct SurfaceBounds {
  zoda::Bounds<zoda::ScaledPixels> bounds;
  zoda::ContentMask<zoda::ScaledPixels> content_mask;
};
static_assert(sizeof(SurfaceBounds) == 32);

// The pipeline's name, with the names of the variant's features on lines of their own.
const char* pipeline_define(int pipeline) {
  static const char* names[] = {"QUADS",
                                "SHADOWS",
                                "UNDERLINES",
                                "MONOCHROME_SPRITES",
                                "POLYCHROME_SPRITES",
                                "PATH_RASTERIZATION",
                                "PATH_SPRITES",
                                "SURFACES",
                                "QUADS\n#define QUADS_SOLID",
                                "QUADS\n#define QUADS_SOLID\n#define QUADS_PLAIN",
                                "MONOCHROME_SPRITES\n#define SPRITES_ALIGNED",
                                "QUADS\n#define QUADS_SOLID\n#define QUADS_PLAIN\n#define QUADS_OPAQUE",
                                "MONOCHROME_SPRITES\n#define SPRITES_ALIGNED\n#define SPRITES_OPAQUE_INK"};
  static_assert(std::size(names) == 13);
  return names[pipeline];
}

// The cheapest quad program that draws the quad as the general one does.
enum class QuadShading : uint8_t { General, Solid, Plain, OpaquePlain };

QuadShading quad_shading(const zoda::Quad& q) {
  if (q.background.tag != zoda::color::BackgroundTag::Solid) return QuadShading::General;
  const zoda::Edges<zoda::ScaledPixels>& w = q.border_widths;
  const zoda::Corners<zoda::ScaledPixels>& r = q.corner_radii;
  const bool borderless = w.top.value == 0 && w.right.value == 0 && w.bottom.value == 0 && w.left.value == 0;
  const bool unrounded = r.top_left.value == 0 && r.top_right.value == 0 && r.bottom_right.value == 0 &&
                         r.bottom_left.value == 0;
  // Opaque plain quads need no blending: the same pixels, and a software rasteriser drops
  // whatever they cover instead of shading it underneath.
  if (borderless && unrounded) return q.background.solid.a == 1.f ? QuadShading::OpaquePlain : QuadShading::Plain;
  return q.border_style == zoda::scene::BorderStyle::Solid ? QuadShading::Solid : QuadShading::General;
}

// A rounded or bordered quad whose fill is one colour: its pixels away from the border and the
// corners are that colour alone. Small ones are drawn whole: a second draw costs more than the
// pixels it saves.
bool has_plain_interior(const zoda::Quad& q, QuadShading shading) {
  constexpr float min_framed_area = 64 * 64;
  return q.background.tag == zoda::color::BackgroundTag::Solid &&
         (shading == QuadShading::Solid || shading == QuadShading::General) &&
         q.bounds.size.width.value * q.bounds.size.height.value >= min_framed_area;
}

// The pixels a quad may touch: its bounds within its clip.
bool overlaps_any(std::span<const zoda::Quad> drawn, const zoda::Quad& q) {
  const zoda::Bounds<zoda::ScaledPixels> shown = q.bounds.intersect(q.content_mask.bounds);
  for (const zoda::Quad& other : drawn) {
    const zoda::Bounds<zoda::ScaledPixels> overlap = shown.intersect(other.bounds.intersect(other.content_mask.bounds));
    if (overlap.size.width.value > 0 && overlap.size.height.value > 0) return true;
  }
  return false;
}

// The whole pixels an opaque plain quad overwrites, when its shown area has whole-pixel edges;
// such an area covers exactly the pixels whose centres it holds, whichever triangles draw it.
std::optional<zoda::Bounds<zoda::ScaledPixels>> whole_pixel_opaque_area(const zoda::Quad& q) {
  if (quad_shading(q) != QuadShading::OpaquePlain) return std::nullopt;
  const zoda::Bounds<zoda::ScaledPixels> shown = q.bounds.intersect(q.content_mask.bounds);
  const float edges[] = {shown.origin.x.value, shown.origin.y.value, shown.right().value, shown.bottom().value};
  for (float e : edges) {
    if (!std::isfinite(e) || std::floor(e) != e) return std::nullopt;
  }
  if (shown.size.width.value <= 0 || shown.size.height.value <= 0) return std::nullopt;
  return shown;
}

// Whether `covers` together hold all of `area`: what is left of it is cut by each cover in turn.
// Gives up (not covered) when the pieces left grow past a few dozen.
bool covered_by(zoda::Bounds<zoda::ScaledPixels> area, std::span<const zoda::Bounds<zoda::ScaledPixels>> covers) {
  constexpr size_t max_pieces = 32;
  const auto left = zoda::geometry::bounds_less(area, covers, max_pieces);
  return left && left->empty();
}

// Marks the opaque plain quads that later opaque plain quads hide entirely: whatever is drawn
// between them is overwritten too, so leaving them out changes no pixel. Only quads large enough
// to be worth the search are looked at.
void find_hidden_quads(std::span<const zoda::Quad> quads, std::vector<uint8_t>& hidden) {
  constexpr float min_area = 1024;
  constexpr size_t max_covers = 128;
  hidden.assign(quads.size(), 0);
  std::vector<zoda::Bounds<zoda::ScaledPixels>> covers;
  for (size_t i = quads.size(); i-- > 0;) {
    const auto area = whole_pixel_opaque_area(quads[i]);
    if (!area) continue;
    if (area->size.width.value * area->size.height.value >= min_area && covered_by(*area, covers)) {
      hidden[i] = 1;
      continue;
    }
    if (covers.size() < max_covers) covers.push_back(*area);
  }
}

// Marks too the quads a frame drawn in part does not reach: the scissor throws away every pixel
// they would make, but a software rasteriser still transforms and sets up each of them, which
// for a key's echo in a window of many quads is most of the frame's drawing.
void hide_quads_outside(std::span<const zoda::Quad> quads, const damage::PixelRect& region,
                        const damage::PixelRect& whole, std::vector<uint8_t>& hidden) {
  for (size_t i = 0; i < quads.size(); ++i) {
    if (hidden[i]) continue;
    const auto& b = quads[i].bounds;
    const auto& m = quads[i].content_mask.bounds;
    const float x0 = std::max(b.origin.x.value, m.origin.x.value), y0 = std::max(b.origin.y.value, m.origin.y.value);
    const float x1 = std::min(b.origin.x.value + b.size.width.value, m.origin.x.value + m.size.width.value);
    const float y1 = std::min(b.origin.y.value + b.size.height.value, m.origin.y.value + m.size.height.value);
    if (damage::pixels_reached(x0, y0, x1 - x0, y1 - y0, whole).intersected(region).empty()) hidden[i] = 1;
  }
}

// Sprites that are untransformed, at whole-pixel places and the size of their tiles: each pixel
// centre falls on a texel centre, where filtering gives back the texel itself.
bool texel_aligned(std::span<const zoda::MonochromeSprite> sprites) {
  const auto whole = [](float v) { return std::floor(v) == v; };
  for (const zoda::MonochromeSprite& s : sprites) {
    if (!(s.transformation == zoda::TransformationMatrix::unit()) || !whole(s.bounds.origin.x.value) ||
        !whole(s.bounds.origin.y.value) || s.bounds.size.width.value != float(s.tile.bounds.size.width.value) ||
        s.bounds.size.height.value != float(s.tile.bounds.size.height.value)) {
      return false;
    }
  }
  return true;
}

// Every sprite's colour opaque.
bool opaque_ink(std::span<const zoda::MonochromeSprite> sprites) {
  return std::all_of(sprites.begin(), sprites.end(), [](const zoda::MonochromeSprite& s) { return s.color.a == 1.f; });
}

// The 8-bit step the frame stores a colour component as: the nearest, ties to even, as the GPU
// converts its output. Adding and taking away 2^23 rounds so (the library's rounding functions
// cost a call each).
float on_8_bit_step(float v) {
  constexpr float round_bias = 8388608.f;
  const float scaled = std::clamp(v, 0.f, 1.f) * 255.f;
  return ((scaled + round_bias) - round_bias) / 255.f;
}

// The shaders' conversion of a colour to RGBA, step for step, so that a colour converted here
// draws as one converted by a shader. Components stay unclamped, as there: the frame clamps them.
std::array<float, 4> hsla_to_rgba(zoda::Hsla hsla) {
  const float h = hsla.h * 6.0f, s = hsla.s, l = hsla.l;
  const float c = (1.0f - std::fabs(2.0f * l - 1.0f)) * s;
  const float x = c * (1.0f - std::fabs((h - 2.0f * std::floor(h * 0.5f)) - 1.0f));
  const float m = l - c / 2.0f;
  float r = c, g = 0, b = x;
  if (h >= 0.0f && h < 1.0f) r = c, g = x, b = 0;
  else if (h >= 1.0f && h < 2.0f) r = x, g = c, b = 0;
  else if (h >= 2.0f && h < 3.0f) r = 0, g = c, b = x;
  else if (h >= 3.0f && h < 4.0f) r = 0, g = x, b = c;
  else if (h >= 4.0f && h < 5.0f) r = x, g = 0, b = c;
  return {r + m, g + m, b + m, hsla.a};
}

// A glyph as the sprite program reads it, one record an instance through vertex attributes:
// the window position of its corners, its content mask, its colour in RGBA, its tile's texels
// and its transformation.
struct SpriteInstance {
  float bounds[4];
  float clip[4];
  std::array<float, 4> color;
  float tile[4];
  float transformation[6];  // first row, second row, translation
};
static_assert(sizeof(SpriteInstance) == 88);

// A corner of a glyph drawn texel for pixel, six a glyph (two triangles): its pixels already cut
// to those whose centres its content mask holds, so no pixel is tested, and the atlas texel
// coordinate at the corner. Plain vertices rather than instances: a software rasteriser's vertex
// stage pays a fixed toll for every instance, far more than for the few vertices it shades.
struct AlignedSpriteVertex {
  float position[2];
  std::array<float, 4> color;
  float texel[2];
};
static_assert(sizeof(AlignedSpriteVertex) == 32);
constexpr int aligned_sprite_vertices = 6;
// A software rasteriser takes a draw's vertices in runs of at most 4,095 and finds rectangles only
// among the six vertices of a run starting at a multiple of six: longer draws would split every
// glyph after the first run into two triangles, so glyphs go at most 682 a draw.
constexpr uint32_t max_aligned_sprites_per_draw = 4095 / aligned_sprite_vertices;

// The whole pixels of a sprite at whole-pixel places whose centres lie in its content mask (its
// edges included, as the per-pixel test keeps them); none when it has none.
std::optional<zoda::Bounds<zoda::ScaledPixels>> pixels_inside_mask(const zoda::MonochromeSprite& s) {
  const zoda::Bounds<zoda::ScaledPixels>& b = s.bounds;
  const zoda::Bounds<zoda::ScaledPixels>& m = s.content_mask.bounds;
  // Most glyphs lie wholly inside their masks.
  if (b.origin.x.value >= m.origin.x.value && b.origin.y.value >= m.origin.y.value &&
      b.right().value <= m.right().value && b.bottom().value <= m.bottom().value) {
    if (b.size.width.value > 0 && b.size.height.value > 0) return b;
    return std::nullopt;
  }
  const float x0 = std::max(b.origin.x.value, std::ceil(m.origin.x.value - 0.5f));
  const float y0 = std::max(b.origin.y.value, std::ceil(m.origin.y.value - 0.5f));
  const float x1 = std::min(b.right().value, std::floor(m.right().value - 0.5f) + 1.0f);
  const float y1 = std::min(b.bottom().value, std::floor(m.bottom().value - 0.5f) + 1.0f);
  if (!(x0 < x1 && y0 < y1)) return std::nullopt;
  return zoda::Bounds<zoda::ScaledPixels>{{zoda::ScaledPixels(x0), zoda::ScaledPixels(y0)},
                                          {zoda::ScaledPixels(x1 - x0), zoda::ScaledPixels(y1 - y0)}};
}

// A batch of glyphs as the sprite programs read them, filed into `out`; the count filed. Glyphs
// come in runs of one colour, each converted once. Those that cannot reach `drawn` of `frame`
// are left out: a frame drawn in part leaves the rasteriser nothing to do for them.
uint32_t sprite_instances(std::span<const zoda::MonochromeSprite> sprites, bool aligned, bool on_steps,
                          const PixelRect& drawn, const PixelRect& frame, std::vector<std::byte>& out) {
  const bool in_part = drawn != frame;
  const size_t per_sprite = aligned ? sizeof(AlignedSpriteVertex) * aligned_sprite_vertices : sizeof(SpriteInstance);
  out.clear();
  out.reserve(sprites.size() * per_sprite);
  // Appended a sprite at a time: growing the storage first would fill it with zeros in vain.
  const auto put = [&out](const auto& record) {
    const auto bytes = std::as_bytes(std::span(&record, 1));
    out.insert(out.end(), bytes.begin(), bytes.end());
  };
  zoda::Hsla converted_from{};
  std::array<float, 4> converted = hsla_to_rgba(converted_from);
  const auto rgba = [&](const zoda::Hsla& hsla) {
    if (std::memcmp(&hsla, &converted_from, sizeof hsla) != 0) {
      converted_from = hsla;
      converted = hsla_to_rgba(hsla);
      if (on_steps) {
        for (float& c : converted) c = on_8_bit_step(c);
      }
    }
    return converted;
  };
  uint32_t count = 0;
  for (const zoda::MonochromeSprite& s : sprites) {
    if (in_part && damage::sprite_reach(s, frame).intersected(drawn).empty()) continue;
    const auto& tile = s.tile.bounds;
    if (aligned) {
      const auto shown = pixels_inside_mask(s);
      if (!shown) continue;
      const std::array<float, 4> color = rgba(s.color);
      // Whole pixels and whole texels, so the texel coordinates are exact.
      const float dx = float(tile.origin.x.value) - s.bounds.origin.x.value;
      const float dy = float(tile.origin.y.value) - s.bounds.origin.y.value;
      const float x0 = shown->origin.x.value, y0 = shown->origin.y.value, x1 = shown->right().value,
                  y1 = shown->bottom().value;
      // The triangles of the other sprite programs' unit corners.
      const float corners[aligned_sprite_vertices][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x0, y1}, {x1, y0}, {x1, y1}};
      AlignedSpriteVertex vertices[aligned_sprite_vertices];
      for (int i = 0; i < aligned_sprite_vertices; ++i) {
        vertices[i] = AlignedSpriteVertex{{corners[i][0], corners[i][1]}, color, {corners[i][0] + dx, corners[i][1] + dy}};
      }
      put(vertices);
    } else {
      const auto& b = s.bounds;
      const auto& m = s.content_mask.bounds;
      const auto& t = s.transformation;
      put(SpriteInstance{{b.origin.x.value, b.origin.y.value, b.size.width.value, b.size.height.value},
                         {m.origin.x.value, m.origin.y.value, m.size.width.value, m.size.height.value},
                         rgba(s.color),
                         {float(tile.origin.x.value), float(tile.origin.y.value), float(tile.size.width.value),
                          float(tile.size.height.value)},
                         {t.rotation_scale[0][0], t.rotation_scale[0][1], t.rotation_scale[1][0],
                          t.rotation_scale[1][1], t.translation[0], t.translation[1]}});
    }
    ++count;
  }
  return count;
}

// GL takes an offset into the bound array buffer in the place of a pointer.
const void* buffer_offset(size_t offset) { return std::bit_cast<const void*>(uintptr_t(offset)); }

// The overlap check is quadratic in a run's length; longer runs start a new draw.
constexpr size_t max_framed_run = 64;

GLuint compile(GLenum stage, const char* pipeline) {
  std::string text = "#version 330 core\n#define ";
  text += stage == GL_VERTEX_SHADER ? "VERTEX_SHADER" : "FRAGMENT_SHADER";
  text += "\n#define ";
  text += pipeline;
  text += "\n";
  text += zoda_gl::shaders::shader_source();
  GLuint shader = glCreateShader(stage);
  const char* source = text.c_str();
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[4096] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    MIRVO_ERROR(renderer_log_target, "{} {} shader: {}", pipeline, stage == GL_VERTEX_SHADER ? "vertex" : "fragment", log);
    zoda::fatal("error building the renderer's shaders");
  }
  return shader;
}

GLuint make_texture(GLenum internal_format, GLenum format, Size<DevicePixels> size) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  set_linear_clamped();
  glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal_format), size.width.value, size.height.value, 0, format, GL_UNSIGNED_BYTE,
               nullptr);
  return texture;
}

// A texture frames are drawn into, its texels stored blue first as a window's are: a software
// rasteriser keeps its fast paths for upright rectangles and simple shaders to targets of that
// order (the unsized format lets the driver store the texels in the order of the format given).
GLuint make_frame_texture(Size<DevicePixels> size) { return make_texture(GL_RGBA, GL_BGRA, size); }

GLuint framebuffer_for(GLuint texture) {
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  return framebuffer;
}

bool is_empty(Size<DevicePixels> size) { return size.width.value < 1 || size.height.value < 1; }

std::string debug_size(Size<DevicePixels> size) {
  return fmt::format("Size {{ {} × {} }}", zoda::geometry::to_string(size.width), zoda::geometry::to_string(size.height));
}

template <class R>
std::span<const std::byte> bytes_of(std::span<const R> records) {
  return std::as_bytes(records);
}

// The smallest bounds holding both.
zoda::Bounds<zoda::ScaledPixels> renderer_union(zoda::Bounds<zoda::ScaledPixels> a, zoda::Bounds<zoda::ScaledPixels> b) {
  using zoda::geometry::max_of, zoda::geometry::min_of;
  const zoda::Point<zoda::ScaledPixels> origin{min_of(a.origin.x, b.origin.x), min_of(a.origin.y, b.origin.y)};
  return {origin, {max_of(a.right(), b.right()) - origin.x, max_of(a.bottom(), b.bottom()) - origin.y}};
}

}  // namespace

// The frame's instance buffers: arrays are copied at 256-byte aligned offsets into the current
// buffer; one that does not fit moves the frame to a larger buffer of the pool.
struct GlRenderer::Writer {
  InstanceBufferPool& pool;
  InstanceBuffer current;
  size_t offset = 0;
  std::vector<InstanceBuffer> retired;

  zoda::Result<Binding> write(std::span<const std::byte> bytes) {
    size_t at = offset == 0 ? 0 : (offset + array_alignment - 1) / array_alignment * array_alignment;
    if (at + bytes.size() > current.size) {
      auto grown = pool.grow(bytes.size(), current.size);
      if (!grown) return std::unexpected(grown.error());
      retired.push_back(current);
      current = *grown;
      at = 0;
    }
    if (!bytes.empty()) {
      glBindBuffer(GL_TEXTURE_BUFFER, current.name);
      glBufferSubData(GL_TEXTURE_BUFFER, GLintptr(at), GLsizeiptr(bytes.size()), bytes.data());
    }
    offset = at + bytes.size();
    return Binding{current.name, at};
  }

  // After drawing: the current buffer returns to the pool once the GPU is done with it; buffers
  // the frame left behind go.
  void finish() {
    pool.give_back_after_gpu(current);
    for (const InstanceBuffer& b : retired) pool.discard(b);
  }
  void abandon() {
    pool.discard(current);
    for (const InstanceBuffer& b : retired) pool.discard(b);
  }
};

zoda::Result<std::unique_ptr<GlRenderer>> GlRenderer::create(std::shared_ptr<InstanceBufferPool> pool,
                                                             const RenderSurface& surface, std::shared_ptr<GlAtlas> atlas) {
  std::unique_ptr<GlRenderer> renderer(new GlRenderer);
  if (auto made = renderer->init(std::move(pool), surface, std::move(atlas)); !made) return std::unexpected(made.error());
  return renderer;
}

void GlRenderer::release_context() {
  if (device_) device_->release_current();
}

zoda::Result<void> GlRenderer::init(std::shared_ptr<InstanceBufferPool> pool, const RenderSurface& surface,
                                    std::shared_ptr<GlAtlas> atlas) {
  auto device = device::Device::get(surface.window ? surface.window->display : nullptr);
  if (!device) return std::unexpected(device.error());
  device_ = *device;
  if (surface.window) {
    window_ = *surface.window;
    transparent_surface_ = surface.transparent;
    if (device_->software() && device_->reads_top_down()) {
      auto presenter = ShmPresenter::create(*surface.window);
      if (presenter) {
        shm_ = std::move(*presenter);
      } else {
        MIRVO_DEBUG(renderer_log_target, "presenting through EGL: {}", presenter.error().detail());
      }
    }
    if (!shm_) {
      auto window_surface = device_->create_window_surface(*surface.window, surface.transparent);
      if (!window_surface) return std::unexpected(window_surface.error());
      surface_ = *window_surface;
    }
  }
  if (!make_current()) {
    return zoda::err(zoda::Errc::gpu, "could not make the OpenGL context current with the window's surface");
  }
  pool_ = std::move(pool);
  pool_->attach(device_);
  pool_->limit_to(size_t(std::min<uint64_t>(instance_buffer_pool::MAX_BUFFER_SIZE, device_->max_texture_buffer_bytes())));
  if (atlas) {
    atlas->limit_texture_size(device_->max_texture_size());
    atlas_ = std::move(atlas);
  } else {
    atlas_ = std::make_shared<GlAtlas>(device_->max_texture_size());
  }
  opaque_ = !surface.transparent;
  support::log::startup_step("GL device and surface ready");
  glGenTextures(1, &instance_texture_);
  glGenSamplers(1, &nearest_sampler_);
  glSamplerParameteri(nearest_sampler_, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glSamplerParameteri(nearest_sampler_, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glSamplerParameteri(nearest_sampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(nearest_sampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glGenTextures(2, surface_planes_);
  for (GLuint plane : surface_planes_) {
    glBindTexture(GL_TEXTURE_2D, plane);
    set_linear_clamped();
  }
  update_drawable_size(surface.size);
  return {};
}

GlRenderer::~GlRenderer() {
  if (!device_) return;
  // A released device's X connection may be closing: the segments are let go of on this side.
  if (shm_ && !device_->alive()) shm_->abandon();
  shm_.reset();
  if (device_->make_current(EGL_NO_SURFACE)) {
    for (const Program& p : programs_)
      if (p.id) glDeleteProgram(p.id);
    glDeleteTextures(1, &instance_texture_);
    glDeleteSamplers(1, &nearest_sampler_);
    glDeleteTextures(2, surface_planes_);
    update_path_intermediate_textures({});
    release_drawable_textures();
  }
  device_->destroy_surface(surface_);
}

bool GlRenderer::make_current() { return device_->make_current(surface_ ? surface_ : EGL_NO_SURFACE); }

zoda::Result<void> GlRenderer::fall_back_to_window_surface(const zoda::Error& why) {
  MIRVO_ERROR(renderer_log_target, "presenting through shared memory failed, presenting through EGL: {}", why.detail());
  shm_.reset();
  // The window surface draws straight to the window: the frames drawn for shared memory go.
  release_drawable_textures();
  auto window_surface = device_->create_window_surface(*window_, transparent_surface_);
  if (!window_surface) return std::unexpected(window_surface.error());
  surface_ = *window_surface;
  if (!make_current()) return zoda::err(zoda::Errc::gpu, "the window's surface is gone");
  return {};
}

// A program is built when a frame first draws with it: the driver keeps some MB for each linked
// program, and a window draws with only a few of them.
void GlRenderer::build_program(Pipeline p) {
  GLuint vertex = compile(GL_VERTEX_SHADER, pipeline_define(p));
  GLuint fragment = compile(GL_FRAGMENT_SHADER, pipeline_define(p));
  GLuint program = glCreateProgram();
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  glLinkProgram(program);
  // Detached, the shaders go at once: attached, each would keep its compiled form (some MB of
  // the driver's memory for every program) as long as the program lives.
  glDetachShader(program, vertex);
  glDetachShader(program, fragment);
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[4096] = {};
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    MIRVO_ERROR(renderer_log_target, "{} program: {}", pipeline_define(p), log);
    zoda::fatal("error linking the renderer's shaders");
  }
  Program& entry = programs_[p];
  entry.id = program;
  entry.viewport = glGetUniformLocation(program, "u_viewport");
  entry.first_texel = glGetUniformLocation(program, "u_first_texel");
  entry.atlas_size = glGetUniformLocation(program, "u_atlas_size");
  entry.quad_part = glGetUniformLocation(program, "u_quad_part");
  // Texture units follow the binding slots: instances in 1 (path vertices in 0), textures in 4 and 5.
  glUseProgram(program);
  glUniform1i(glGetUniformLocation(program, "u_instances"), p == PathRasterization ? 0 : 1);
  glUniform1i(glGetUniformLocation(program, "u_atlas"), 4);
  glUniform1i(glGetUniformLocation(program, "u_path_texture"), 4);
  glUniform1i(glGetUniformLocation(program, "u_y_texture"), 4);
  glUniform1i(glGetUniformLocation(program, "u_cb_cr_texture"), 5);
}

void GlRenderer::update_drawable_size(Size<DevicePixels> size) {
  drawable_size_ = size;
  shown_revision_ = 0;
  // A new scale factor may come at the same size: the next frame is drawn and put whole.
  damage_grid_.forget();
  window_frame_ = 0;
  if (!make_current()) return;
  // The path textures are as large as the window (the sampled one four times): they are made by
  // the first frame that draws paths, and made again at the new size by the next one.
  if (path_texture_ && path_size_ != size) update_path_intermediate_textures({});
}

void GlRenderer::update_transparency(bool transparent) {
  opaque_ = !transparent;
  shown_revision_ = 0;
  damage_grid_.forget();
}

void GlRenderer::window_contents_lost() {
  shown_revision_ = 0;
  window_frame_ = 0;
}

bool GlRenderer::window_painted_after(uint32_t sequence) const {
  return shm_ && shm_->put_whole_after(sequence, drawable_size_);
}

void GlRenderer::set_presents_with_transaction(bool presents_with_transaction) {
  presents_with_transaction_ = presents_with_transaction;
}

// Made for the frame being drawn when it has paths; an empty size lets them go.
void GlRenderer::update_path_intermediate_textures(Size<DevicePixels> size) {
  if (size == path_size_ && path_texture_) return;
  glDeleteFramebuffers(1, &path_framebuffer_);
  glDeleteFramebuffers(1, &path_sample_framebuffer_);
  glDeleteTextures(1, &path_texture_);
  glDeleteRenderbuffers(1, &path_samples_);
  path_framebuffer_ = path_sample_framebuffer_ = path_texture_ = path_samples_ = 0;
  path_size_ = {};
  if (is_empty(size) || !check_fits(size)) return;  // frames of a size too large are refused
  path_size_ = size;
  path_texture_ = make_texture(GL_RGBA8, GL_RGBA, size);
  path_framebuffer_ = framebuffer_for(path_texture_);
  glGenRenderbuffers(1, &path_samples_);
  glBindRenderbuffer(GL_RENDERBUFFER, path_samples_);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_RGBA8, size.width.value, size.height.value);
  glGenFramebuffers(1, &path_sample_framebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, path_sample_framebuffer_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, path_samples_);
}

void GlRenderer::release_drawable_textures() {
  glDeleteFramebuffers(2, drawable_framebuffers_);
  glDeleteTextures(2, drawable_textures_);
  std::fill(std::begin(drawable_framebuffers_), std::end(drawable_framebuffers_), 0u);
  std::fill(std::begin(drawable_textures_), std::end(drawable_textures_), 0u);
  std::fill(std::begin(drawable_frames_), std::end(drawable_frames_), 0u);
  drawable_texture_size_ = {};
}

void GlRenderer::ensure_drawable_textures(int count) {
  if (drawable_texture_size_ == drawable_size_ && drawable_textures_[0] && (count == 1 || drawable_textures_[1])) return;
  release_drawable_textures();
  for (int i = 0; i < count; ++i) {
    drawable_textures_[i] = make_frame_texture(drawable_size_);
    drawable_framebuffers_[i] = framebuffer_for(drawable_textures_[i]);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  drawable_texture_size_ = drawable_size_;
}

namespace {

zoda::Bounds<zoda::ScaledPixels> warm_up_rect(float x, float y, float w, float h) {
  return {{zoda::ScaledPixels(x), zoda::ScaledPixels(y)}, {zoda::ScaledPixels(w), zoda::ScaledPixels(h)}};
}

// A tile of `kind` in `atlas` filled with a pattern; none when it could not be made.
std::optional<zoda::AtlasTile> warm_up_tile(GlAtlas& atlas, const zoda::platform::atlas::AtlasKey& key, int side,
                                            size_t bytes_per_pixel) {
  auto tile = atlas.get_or_insert_with(key, [&] {
    zoda::platform::atlas::AtlasPixels pixels{{DevicePixels{side}, DevicePixels{side}}, {}};
    pixels.bytes.resize(size_t(side) * size_t(side) * bytes_per_pixel);
    for (size_t i = 0; i < pixels.bytes.size(); ++i) pixels.bytes[i] = uint8_t(i * 37);
    return zoda::platform::atlas::AtlasBuildResult(std::move(pixels));
  });
  if (!tile || !*tile) return std::nullopt;
  return **tile;
}

// What a window's first frames draw: plain quads, opaque and translucent, a rounded quad with a
// border of solid colours, a shadow and glyphs drawn texel for pixel in opaque ink, as a
// terminal's text is; then, in a batch of its own, a glyph in translucent ink. The renderer's
// other programs (gradients and dashes, underlines, images, turned glyphs, paths) are compiled
// when a frame first draws them: compiling them here held the window's first text back by
// more than a second when the driver's shader cache was empty.
std::array<zoda::Scene, 2> warm_up_scenes(std::optional<zoda::AtlasTile> coverage) {
  const zoda::ContentMask<zoda::ScaledPixels> whole{warm_up_rect(0, 0, 64, 64)};
  std::array<zoda::Scene, 2> scenes;
  zoda::Scene& first = scenes[0];
  auto quad = [&](float x, zoda::Hsla fill) {
    zoda::Quad q;
    q.bounds = warm_up_rect(x, 0, 8, 8);
    q.content_mask = whole;
    q.background = zoda::Background::from(fill);
    return q;
  };
  first.insert_primitive(quad(0, zoda::hsla(0.6f, 0.2f, 0.2f, 1)));
  first.insert_primitive(quad(8, zoda::hsla(0.1f, 0.5f, 0.5f, 0.5f)));
  zoda::Quad bordered = quad(16, zoda::hsla(0.3f, 0.5f, 0.5f, 1));
  bordered.corner_radii = zoda::Corners<zoda::ScaledPixels>::all(zoda::ScaledPixels(3));
  bordered.border_widths = zoda::Edges<zoda::ScaledPixels>::all(zoda::ScaledPixels(1));
  bordered.border_color = zoda::hsla(0, 0, 1, 1);
  first.insert_primitive(bordered);

  zoda::Shadow shadow;
  shadow.bounds = warm_up_rect(36, 4, 12, 8);
  shadow.blur_radius = zoda::ScaledPixels(2);
  shadow.content_mask = whole;
  shadow.color = zoda::hsla(0, 0, 0, 0.5f);
  shadow.element_bounds = shadow.bounds;
  first.insert_primitive(shadow);

  if (coverage) {
    const float side = float(coverage->bounds.size.width.value);
    auto glyph = [&](float x, zoda::Hsla ink) {
      zoda::MonochromeSprite g;
      g.bounds = warm_up_rect(x, 24, side, side);
      g.content_mask = whole;
      g.color = ink;
      g.tile = *coverage;
      return g;
    };
    first.insert_primitive(glyph(0, zoda::hsla(0, 0, 0.8f, 1)));
    first.insert_primitive(glyph(side, zoda::hsla(0, 0, 0.8f, 1)));
    scenes[1].insert_primitive(glyph(0, zoda::hsla(0, 0, 0.8f, 0.5f)));
  }
  for (zoda::Scene& scene : scenes) scene.finish();
  return scenes;
}

}  // namespace

void GlRenderer::warm_up() {
  // The window's atlas may be filled on another thread meanwhile: the scenes' tiles live in one
  // of its own, in textures of the same kind.
  auto own = std::make_shared<GlAtlas>(device_->max_texture_size());
  const std::optional<zoda::AtlasTile> coverage =
      warm_up_tile(*own, zoda::platform::atlas::SvgKey{"zoda-gl/warm-up", {DevicePixels{8}, DevicePixels{8}}}, 8, 1);
  std::swap(own, atlas_);
  for (const zoda::Scene& scene : warm_up_scenes(coverage)) {
    auto image = render_scene_to_image(scene, {DevicePixels{64}, DevicePixels{64}});
    if (!image) MIRVO_DEBUG(renderer_log_target, "warming up: {}", image.error().detail());
  }
  std::swap(own, atlas_);
  own.reset();  // its textures go while the context is current here
  (void)make_current();
}

// ---------------------------------------------------------------------------------------------
// Frames

void GlRenderer::draw(const zoda::Scene& scene) {
  auto presented = present(scene);
  if (!presented) MIRVO_ERROR(renderer_log_target, "failed to render: {}", presented.error().detail());
}

// A side beyond the GPU's largest texture leaves the frame's textures without storage (and an
// image of it could not be held in memory): such a size is refused before anything is drawn.
zoda::Result<void> GlRenderer::check_fits(Size<DevicePixels> size) const {
  int32_t max = device_->max_texture_size();
  if (size.width.value <= max && size.height.value <= max) return {};
  return zoda::err(zoda::Errc::gpu, fmt::format("{} is larger than the GPU draws ({} px a side)", debug_size(size), max));
}

zoda::Result<void> GlRenderer::present(const zoda::Scene& scene) {
  if (is_empty(drawable_size_)) return {};
  if (auto fits = check_fits(drawable_size_); !fits) return fits;
  if (!make_current()) return zoda::err(zoda::Errc::gpu, "the window's surface is gone");
  if (window_) {
    // The X server keeps the window's pixels: presenting what it shows again changes nothing.
    if (scene.revision() != 0 && scene.revision() == shown_revision_) return {};
    shown_revision_ = 0;
    if (shm_) {
      // The frame is copied out to the shared memory as soon as it is drawn: one texture serves,
      // and keeps its pixels from frame to frame, so only what changed is drawn and put.
      ensure_drawable_textures(1);
      if (auto rendered = render_frame(scene, drawable_framebuffers_[0], drawable_size_, &drawable_frames_[0]);
          !rendered) {
        return rendered;
      }
      const PixelRect whole = PixelRect::whole(drawable_size_.width.value, drawable_size_.height.value);
      auto put = shm_->present(drawable_framebuffers_[0], drawable_size_, damage_history_.since(window_frame_, whole));
      if (put) {
        window_frame_ = damage_history_.latest();
        shown_revision_ = scene.revision();
        return {};
      }
      window_frame_ = 0;
      if (auto fallen_back = fall_back_to_window_surface(put.error()); !fallen_back) return fallen_back;
    }
    if (!surface_) return zoda::err(zoda::Errc::gpu, "the window has no surface to present to");
    // A window surface's buffers keep nothing known from frame to frame: each frame is drawn whole.
    if (auto rendered = render_frame(scene, 0, drawable_size_); !rendered) return rendered;
    if (presents_with_transaction_) glFinish();
    if (!device_->swap_buffers(surface_)) return zoda::err(zoda::Errc::gpu, "could not present the frame");
    shown_revision_ = scene.revision();
    return {};
  }
  ensure_drawable_textures(2);
  int back = 1 - front_;
  if (auto rendered = render_frame(scene, drawable_framebuffers_[back], drawable_size_, &drawable_frames_[back]);
      !rendered) {
    return rendered;
  }
  if (presents_with_transaction_) glFinish();
  front_ = back;
  return {};
}

zoda::Result<zoda::RgbaImage> GlRenderer::presented_image() {
  if (window_) return zoda::err(zoda::Errc::gpu, "a window's presented frame stays with the window system");
  if (!make_current()) return zoda::err(zoda::Errc::gpu, "the OpenGL context is gone");
  if (is_empty(drawable_size_)) return zoda::RgbaImage{};
  if (auto fits = check_fits(drawable_size_); !fits) return std::unexpected(fits.error());
  ensure_drawable_textures(2);
  return read_pixels(drawable_framebuffers_[front_], drawable_size_);
}

zoda::Result<zoda::RgbaImage> GlRenderer::render_to_image(const zoda::Scene& scene) {
  return render_scene_to_image(scene, drawable_size_);
}

zoda::Result<zoda::RgbaImage> GlRenderer::render_scene_to_image(const zoda::Scene& scene, Size<DevicePixels> size) {
  if (is_empty(size)) return zoda::err(zoda::Errc::gpu, "Invalid size for render_scene_to_image: " + debug_size(size));
  if (auto fits = check_fits(size); !fits) return std::unexpected(fits.error());
  if (!make_current()) return zoda::err(zoda::Errc::gpu, "the OpenGL context is gone");
  GLuint texture = make_frame_texture(size);
  GLuint framebuffer = framebuffer_for(texture);
  auto rendered = render_frame(scene, framebuffer, size);
  zoda::Result<zoda::RgbaImage> image = rendered ? zoda::Result<zoda::RgbaImage>(read_pixels(framebuffer, size))
                                                 : std::unexpected(rendered.error());
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &texture);
  return image;
}

// GL's rows run bottom to top; the image's top to bottom.
zoda::RgbaImage GlRenderer::read_pixels(uint32_t framebuffer, Size<DevicePixels> size) {
  zoda::RgbaImage image;
  image.width = uint32_t(size.width.value);
  image.height = uint32_t(size.height.value);
  image.pixels.assign(size_t(image.width) * image.height * 4, 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, size.width.value, size.height.value, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
  size_t row = size_t(image.width) * 4;
  std::vector<uint8_t> swap(row);
  for (uint32_t y = 0; y < image.height / 2; ++y) {
    uint8_t* top = image.pixels.data() + y * row;
    uint8_t* bottom = image.pixels.data() + (image.height - 1 - y) * row;
    std::memcpy(swap.data(), top, row);
    std::memcpy(top, bottom, row);
    std::memcpy(bottom, swap.data(), row);
  }
  return image;
}

// Every instance array and every path batch's vertices and sprites go into the frame's buffers
// before anything is drawn, so a frame that cannot hold its data draws nothing.
zoda::Result<void> GlRenderer::upload(const zoda::Scene& scene, Size<DevicePixels> viewport, Writer& writer) {
  // Whatever did not fit (an instance array, a sprite batch, a path batch's vertices or sprites),
  // the frame fails with the scene's counts before the cause.
  auto too_large = [&scene](const zoda::Error& cause) {
    return zoda::err(zoda::Errc::gpu,
                     fmt::format("scene too large: {} paths, {} shadows, {} quads, {} underlines, {} mono, {} poly, {} "
                                 "surfaces: {}",
                                 scene.paths().size(), scene.shadows().size(), scene.quads().size(),
                                 scene.underlines().size(), scene.monochrome_sprites().size(),
                                 scene.polychrome_sprites().size(), scene.surfaces().size(), cause.detail()));
  };
  auto array = [&](Pipeline pipeline, std::span<const std::byte> bytes) -> zoda::Result<void> {
    auto binding = writer.write(bytes);
    if (!binding) return std::unexpected(binding.error());
    bindings_[pipeline] = *binding;
    return {};
  };
  zoda::Result<void> arrays = array(Quads, bytes_of(scene.quads()));
  if (arrays) arrays = array(Shadows, bytes_of(scene.shadows()));
  if (arrays) arrays = array(Underlines, bytes_of(scene.underlines()));
  if (arrays) arrays = array(PolychromeSprites, bytes_of(scene.polychrome_sprites()));
  if (arrays) {
    scratch_.clear();
    for (const zoda::PaintSurface& s : scene.surfaces()) {
      SurfaceBounds record{s.bounds, s.content_mask};
      auto bytes = std::as_bytes(std::span(&record, 1));
      scratch_.insert(scratch_.end(), bytes.begin(), bytes.end());
    }
    arrays = array(Surfaces, scratch_);
  }
  if (!arrays) return too_large(arrays.error());

  const PixelRect whole = PixelRect::whole(viewport.width.value, viewport.height.value);
  for (FrameBatch& frame : batches_) {
    const zoda::SceneBatch* batch = &frame.batch;
    if (batch->kind == zoda::PrimitiveKind::MonochromeSprite) {
      auto sprites = scene.monochrome_sprites().subspan(batch->start, batch->end - batch->start);
      frame.instance_count =
          sprite_instances(sprites, frame.texel_aligned, frame.opaque_ink, frame_region_, whole, scratch_);
      auto instances = writer.write(scratch_);
      if (!instances) return too_large(instances.error());
      frame.instances = *instances;
    } else if (batch->kind == zoda::PrimitiveKind::Path) {
      auto paths = scene.paths().subspan(batch->start, batch->end - batch->start);
      scratch_.clear();
      for (const auto& path : paths) {
        zoda::Bounds<zoda::ScaledPixels> clipped = path.bounds.intersect(path.content_mask.bounds);
        for (const auto& v : path.vertices) {
          PathRasterizationVertex vertex{v.xy_position, v.st_position, path.color, clipped};
          auto bytes = std::as_bytes(std::span(&vertex, 1));
          scratch_.insert(scratch_.end(), bytes.begin(), bytes.end());
        }
      }
      frame.vertex_count = uint32_t(scratch_.size() / sizeof(PathRasterizationVertex));
      auto vertices = writer.write(scratch_);
      if (!vertices) return too_large(vertices.error());
      frame.vertices = *vertices;

      // Paths of one order get a sprite each; a run across orders one sprite over them all.
      scratch_.clear();
      auto add_sprite = [this, &frame](zoda::Bounds<zoda::ScaledPixels> bounds) {
        frame.area = scratch_.empty() ? bounds : renderer_union(frame.area, bounds);
        PathSprite sprite{bounds};
        auto bytes = std::as_bytes(std::span(&sprite, 1));
        scratch_.insert(scratch_.end(), bytes.begin(), bytes.end());
      };
      if (paths.front().order == paths.back().order) {
        for (const auto& path : paths) add_sprite(path.bounds.intersect(path.content_mask.bounds));
      } else {
        zoda::Bounds<zoda::ScaledPixels> all = paths.front().bounds.intersect(paths.front().content_mask.bounds);
        for (const auto& path : paths) all = renderer_union(all, path.bounds.intersect(path.content_mask.bounds));
        add_sprite(all);
      }
      frame.sprite_count = uint32_t(scratch_.size() / sizeof(PathSprite));
      auto sprites = writer.write(scratch_);
      if (!sprites) return too_large(sprites.error());
      frame.sprites = *sprites;
    }
  }
  return {};
}

void GlRenderer::plan_batches(const zoda::Scene& scene) {
  batches_.clear();
  auto batches = scene.batches();
  while (auto batch = batches.next()) {
    FrameBatch frame{*batch};
    if (batch->kind == zoda::PrimitiveKind::MonochromeSprite) {
      auto sprites = scene.monochrome_sprites().subspan(batch->start, batch->end - batch->start);
      frame.texel_aligned = texel_aligned(sprites);
      frame.opaque_ink = frame.texel_aligned && opaque_ink(sprites);
    }
    batches_.push_back(frame);
  }
}

zoda::Result<void> GlRenderer::render_frame(const zoda::Scene& scene, uint32_t target, Size<DevicePixels> viewport,
                                            uint64_t* held) {
  const uint64_t atlas_generation = atlas_->flush(device_);
  if (!scene.paths().empty()) update_path_intermediate_textures(viewport);
  pool_->poll();
  plan_batches(scene);

  stats_ = {};
  const PixelRect whole = PixelRect::whole(viewport.width.value, viewport.height.value);
  frame_region_ = whole;
  stats_.changed = whole;
  uint64_t number = 0;  // of this frame in the damage history
  if (held) {
    track_damage(scene, viewport, atlas_generation);
    number = damage_history_.latest();
    stats_.changed = damage_history_.since(number - 1, whole);
    frame_region_ = damage_history_.since(*held, whole);
    if (frame_region_.empty()) {  // the target holds this frame already
      *held = number;
      return {};
    }
  }

  attached_buffer_ = 0;  // buffer names are reused once deleted
  Writer writer{*pool_, pool_->acquire(), 0, {}};
  if (auto uploaded = upload(scene, viewport, writer); !uploaded) {
    writer.abandon();
    // Nothing is drawn: the next frame is compared with none.
    if (held) damage_grid_.forget();
    return uploaded;
  }
  if (held) *held = number;
  stats_.drawn = frame_region_;
  find_hidden_quads(scene.quads(), hidden_quads_);
  if (!(frame_region_ == whole)) hide_quads_outside(scene.quads(), frame_region_, whole, hidden_quads_);

  glBindFramebuffer(GL_FRAMEBUFFER, target);
  if (target == 0) {
    // A context first made current without a surface keeps GL_NONE as the window's draw buffer.
    glDrawBuffer(GL_BACK);
  }
  glViewport(0, 0, viewport.width.value, viewport.height.value);
  glDisable(GL_DEPTH_TEST);
  apply_frame_scissor(viewport);
  glDisable(GL_DITHER);
  glClearColor(0, 0, 0, opaque_ ? 1 : 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glBindVertexArray(device_->vertex_array());
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  for (int i = 0; i < 4; ++i) glEnable(GL_CLIP_DISTANCE0 + i);

  for (const FrameBatch& frame : batches_) {
    const zoda::SceneBatch& batch = frame.batch;
    uint32_t count = batch.end - batch.start;
    switch (batch.kind) {
      case zoda::PrimitiveKind::Shadow:
        draw_instances(Shadows, bindings_[Shadows], sizeof(zoda::Shadow), batch.start, count, viewport);
        break;
      case zoda::PrimitiveKind::Quad:
        draw_quads(scene.quads().subspan(batch.start, count), batch.start, viewport);
        break;
      case zoda::PrimitiveKind::Underline:
        draw_instances(Underlines, bindings_[Underlines], sizeof(zoda::Underline), batch.start, count, viewport);
        break;
      case zoda::PrimitiveKind::MonochromeSprite:
      case zoda::PrimitiveKind::PolychromeSprite: {
        auto texture = atlas_->texture(batch.texture_id);
        if (!texture) {  // its atlas texture is gone
          ++stats_.skipped_batches;
          break;
        }
        const Pipeline pipeline =
            batch.kind == zoda::PrimitiveKind::PolychromeSprite ? PolychromeSprites : sprite_pipeline(frame);
        use_program(pipeline);
        glUniform2f(programs_[pipeline].atlas_size, float(texture->width), float(texture->height));
        glActiveTexture(GL_TEXTURE4);
        glBindTexture(GL_TEXTURE_2D, texture->name);
        if (pipeline == PolychromeSprites) {
          draw_instances(pipeline, bindings_[pipeline], sizeof(zoda::PolychromeSprite), batch.start, count, viewport);
        } else {
          draw_sprites(frame, viewport);
        }
        break;
      }
      case zoda::PrimitiveKind::SubpixelSprite: zoda::fatal("internal error: entered unreachable code");
      case zoda::PrimitiveKind::Surface: draw_surfaces(scene, batch, viewport); break;
      case zoda::PrimitiveKind::Path: draw_paths(frame, target, viewport); break;
    }
  }
  glDisable(GL_SCISSOR_TEST);
  writer.finish();
  return {};
}

// The previous frame's pixels stay where nothing changed: the clear and every draw are cut to
// the changed region, where they colour each pixel as a whole frame would.
void GlRenderer::apply_frame_scissor(Size<DevicePixels> viewport) {
  if (frame_region_ == PixelRect::whole(viewport.width.value, viewport.height.value)) {
    glDisable(GL_SCISSOR_TEST);
    return;
  }
  glEnable(GL_SCISSOR_TEST);
  glScissor(frame_region_.x0, viewport.height.value - frame_region_.y1, frame_region_.width(), frame_region_.height());
}

// Whatever decides how a batch draws besides its records: the sprite program chosen for the
// whole batch and whether its texture is there; a surface's image, which may change in place,
// differs every frame.
void GlRenderer::track_damage(const zoda::Scene& scene, Size<DevicePixels> viewport, uint64_t atlas_generation) {
  damage_grid_.begin(viewport.width.value, viewport.height.value,
                     damage::hash_bytes(&atlas_generation, sizeof atlas_generation, opaque_ ? 1 : 2));
  damage::touch_scene(damage_grid_, scene, [this](size_t index) -> uint64_t {
    if (index >= batches_.size()) return 0;
    const FrameBatch& frame = batches_[index];
    switch (frame.batch.kind) {
      case zoda::PrimitiveKind::MonochromeSprite:
      case zoda::PrimitiveKind::PolychromeSprite:
        return 1 + (frame.texel_aligned ? 2 : 0) + (frame.opaque_ink ? 4 : 0) +
               (atlas_->texture(frame.batch.texture_id) ? 8 : 0);
      case zoda::PrimitiveKind::Surface: return ++surface_salt_;
      default: return 0;
    }
  });
  damage_history_.push(damage_grid_.finish());
}

void GlRenderer::attach_instances(uint32_t buffer) {
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_BUFFER, instance_texture_);
  if (buffer != attached_buffer_) {
    glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32UI, buffer);
    attached_buffer_ = buffer;
  }
}

void GlRenderer::use_program(Pipeline pipeline) {
  if (programs_[pipeline].id == 0) build_program(pipeline);
  glUseProgram(programs_[pipeline].id);
  drawn_programs_ |= 1u << pipeline;
}

void GlRenderer::draw_instances(Pipeline pipeline, Binding binding, size_t record_size, uint32_t start, uint32_t count,
                                Size<DevicePixels> viewport, int quad_part) {
  const Program& program = programs_[pipeline];
  use_program(pipeline);
  if (pipeline == PathSprites) {
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE);
  } else {
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE);
  }
  attach_instances(binding.buffer);
  // No base instance in GL 3.3: the array's start and the batch's first record go in a uniform.
  glUniform1i(program.first_texel, GLint((binding.offset + size_t(start) * record_size) / texel_bytes));
  glUniform2f(program.viewport, float(viewport.width.value), float(viewport.height.value));
  if (program.quad_part >= 0) glUniform1i(program.quad_part, quad_part);
  glDrawArraysInstanced(GL_TRIANGLES, 0, quad_part == 2 ? 24 : 6, GLsizei(count));
  ++stats_.draw_calls;
}

GlRenderer::Pipeline GlRenderer::sprite_pipeline(const FrameBatch& frame) {
  if (frame.opaque_ink) return OpaqueInkMonochromeSprites;
  return frame.texel_aligned ? AlignedMonochromeSprites : MonochromeSprites;
}

// Glyphs read their records as vertex attributes, instanced or, drawn texel for pixel, as plain
// vertices: a vertex fetches its few values directly and does no colour conversion, where a
// software rasteriser's single-threaded vertex stage would otherwise read a whole record through
// the texture unit for every vertex.
void GlRenderer::draw_sprites(const FrameBatch& frame, Size<DevicePixels> viewport) {
  if (frame.instance_count == 0) return;
  const Pipeline pipeline = sprite_pipeline(frame);
  const Program& program = programs_[pipeline];
  use_program(pipeline);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE);
  glUniform2f(program.viewport, float(viewport.width.value), float(viewport.height.value));
  glBindBuffer(GL_ARRAY_BUFFER, frame.instances.buffer);
  GLuint attributes = 0;
  const auto attribute = [&](GLint components, GLsizei stride, size_t offset, GLuint divisor = 1) {
    glEnableVertexAttribArray(attributes);
    const void* at = buffer_offset(frame.instances.offset + offset);
    glVertexAttribPointer(attributes, components, GL_FLOAT, GL_FALSE, stride, at);
    glVertexAttribDivisor(attributes, divisor);
    ++attributes;
  };
  if (frame.texel_aligned) {
    using R = AlignedSpriteVertex;
    attribute(2, sizeof(R), offsetof(R, position), 0);
    attribute(4, sizeof(R), offsetof(R, color), 0);
    attribute(2, sizeof(R), offsetof(R, texel), 0);
    // Their pixels are cut to their masks already: nothing is clipped.
    for (int i = 0; i < 4; ++i) glDisable(GL_CLIP_DISTANCE0 + i);
    if (frame.opaque_ink) glBindSampler(4, nearest_sampler_);
    for (uint32_t first = 0; first < frame.instance_count; first += max_aligned_sprites_per_draw) {
      const uint32_t count = std::min(frame.instance_count - first, max_aligned_sprites_per_draw);
      glDrawArrays(GL_TRIANGLES, GLint(first * aligned_sprite_vertices), GLsizei(count * aligned_sprite_vertices));
      if (first > 0) ++stats_.draw_calls;
    }
    if (frame.opaque_ink) glBindSampler(4, 0);
    for (int i = 0; i < 4; ++i) glEnable(GL_CLIP_DISTANCE0 + i);
  } else {
    using R = SpriteInstance;
    attribute(4, sizeof(R), offsetof(R, bounds));
    attribute(4, sizeof(R), offsetof(R, clip));
    attribute(4, sizeof(R), offsetof(R, color));
    attribute(4, sizeof(R), offsetof(R, tile));
    attribute(2, sizeof(R), offsetof(R, transformation));
    attribute(2, sizeof(R), offsetof(R, transformation) + 2 * sizeof(float));
    attribute(2, sizeof(R), offsetof(R, transformation) + 4 * sizeof(float));
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, GLsizei(frame.instance_count));
  }
  for (GLuint i = 0; i < attributes; ++i) {
    glVertexAttribDivisor(i, 0);
    glDisableVertexAttribArray(i);
  }
  ++stats_.draw_calls;
}

// Runs of quads that need the same program are drawn together, in the scene's order. A rounded or
// bordered quad with a solid fill is mostly plain background: its interior is drawn with the plain
// program and only the frame around it with the quad's own, which a software rasteriser otherwise
// runs in full at every pixel. Interiors of a run are drawn before its frames, so the quads drawn
// that way together must not overlap.
void GlRenderer::draw_quads(std::span<const zoda::Quad> quads, uint32_t start, Size<DevicePixels> viewport) {
  const auto hidden = [&](size_t i) { return hidden_quads_[start + i] != 0; };
  size_t first = 0;
  while (first < quads.size()) {
    if (hidden(first)) {
      ++first;
      continue;
    }
    const QuadShading shading = quad_shading(quads[first]);
    const bool framed = has_plain_interior(quads[first], shading);
    size_t end = first + 1;
    bool opaque_interiors = quads[first].background.solid.a == 1.f;
    while (end < quads.size() && !hidden(end) && quad_shading(quads[end]) == shading &&
           has_plain_interior(quads[end], shading) == framed &&
           (!framed || (end - first < max_framed_run && !overlaps_any(quads.subspan(first, end - first), quads[end])))) {
      opaque_interiors = opaque_interiors && quads[end].background.solid.a == 1.f;
      ++end;
    }
    const Pipeline pipeline = shading == QuadShading::General ? Quads
                              : shading == QuadShading::Solid ? SolidQuads
                                                              : PlainQuads;
    const uint32_t run_start = start + uint32_t(first), run_count = uint32_t(end - first);
    stats_.quads += run_count;
    if (framed) {
      if (opaque_interiors) glDisable(GL_BLEND);
      draw_instances(opaque_interiors ? OpaquePlainQuads : PlainQuads, bindings_[Quads], sizeof(zoda::Quad), run_start,
                     run_count, viewport, 1);
      if (opaque_interiors) glEnable(GL_BLEND);
      draw_instances(pipeline, bindings_[Quads], sizeof(zoda::Quad), run_start, run_count, viewport, 2);
    } else {
      if (shading == QuadShading::OpaquePlain) glDisable(GL_BLEND);
      draw_instances(shading == QuadShading::OpaquePlain ? OpaquePlainQuads : pipeline, bindings_[Quads],
                     sizeof(zoda::Quad), run_start, run_count, viewport);
      if (shading == QuadShading::OpaquePlain) glEnable(GL_BLEND);
    }
    first = end;
  }
}

void GlRenderer::draw_paths(const FrameBatch& frame, uint32_t target, Size<DevicePixels> viewport) {
  // Rasterise the batch's triangles with 4 samples a pixel, resolve into the intermediate texture.
  // Only the sprites' area is read back: clearing and resolving the whole window for each batch
  // costs a software rasteriser more than everything else in a frame. Rows count from the bottom.
  const int32_t width = viewport.width.value, height = viewport.height.value;
  int32_t x0 = std::clamp(int32_t(std::floor(frame.area.origin.x.value)) - 1, 0, width);
  int32_t x1 = std::clamp(int32_t(std::ceil(frame.area.right().value)) + 1, x0, width);
  int32_t y0 = std::clamp(height - int32_t(std::ceil(frame.area.bottom().value)) - 1, 0, height);
  int32_t y1 = std::clamp(height - int32_t(std::floor(frame.area.origin.y.value)) + 1, y0, height);
  // A frame drawn in part needs the paths only there, and a pixel beyond for filtering.
  const PixelRect needed = PixelRect{x0, height - y1, x1, height - y0}.intersected(frame_region_.grown(1));
  if (needed.empty()) return;
  x0 = needed.x0, x1 = needed.x1, y0 = height - needed.y1, y1 = height - needed.y0;
  const Program& raster = programs_[PathRasterization];
  glBindFramebuffer(GL_FRAMEBUFFER, path_sample_framebuffer_);
  glViewport(0, 0, width, height);
  glEnable(GL_SCISSOR_TEST);
  glScissor(x0, y0, x1 - x0, y1 - y0);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  use_program(PathRasterization);
  glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_BUFFER, instance_texture_);
  glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32UI, frame.vertices.buffer);
  attached_buffer_ = 0;
  glUniform1i(raster.first_texel, GLint(frame.vertices.offset / texel_bytes));
  glUniform2f(raster.viewport, float(viewport.width.value), float(viewport.height.value));
  glDrawArrays(GL_TRIANGLES, 0, GLsizei(frame.vertex_count));
  ++stats_.draw_calls;
  stats_.path_sprites += frame.sprite_count;
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, path_sample_framebuffer_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, path_framebuffer_);
  glBlitFramebuffer(x0, y0, x1, y1, x0, y0, x1, y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);

  // Copy them onto the frame, keeping what was drawn before.
  glBindFramebuffer(GL_FRAMEBUFFER, target);
  glViewport(0, 0, viewport.width.value, viewport.height.value);
  apply_frame_scissor(viewport);
  glActiveTexture(GL_TEXTURE4);
  glBindTexture(GL_TEXTURE_2D, path_texture_);
  draw_instances(PathSprites, frame.sprites, sizeof(PathSprite), 0, frame.sprite_count, viewport);
}

void GlRenderer::draw_surfaces(const zoda::Scene& scene, const zoda::SceneBatch& batch, Size<DevicePixels> viewport) {
  for (uint32_t i = batch.start; i < batch.end; ++i) {
    const zoda::SurfaceImage* image = scene.surfaces()[i].image_buffer.get();
    uint32_t chroma_width = (image ? image->width + 1 : 0) / 2, chroma_height = (image ? image->height + 1 : 0) / 2;
    // A frame whose planes are missing or short is skipped.
    if (!image || image->width == 0 || image->height == 0 || image->y.size() < size_t(image->width) * image->height ||
        image->cbcr.size() < size_t(chroma_width) * chroma_height * 2) {
      continue;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glActiveTexture(GL_TEXTURE4);
    glBindTexture(GL_TEXTURE_2D, surface_planes_[0]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, GLsizei(image->width), GLsizei(image->height), 0, GL_RED, GL_UNSIGNED_BYTE,
                 image->y.data());
    glActiveTexture(GL_TEXTURE5);
    glBindTexture(GL_TEXTURE_2D, surface_planes_[1]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RG8, GLsizei(chroma_width), GLsizei(chroma_height), 0, GL_RG, GL_UNSIGNED_BYTE,
                 image->cbcr.data());
    draw_instances(Surfaces, bindings_[Surfaces], sizeof(SurfaceBounds), i, 1, viewport);
  }
}

}  // namespace zoda_gl::renderer
