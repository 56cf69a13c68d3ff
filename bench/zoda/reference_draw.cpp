/*
 * Draws tinted, textured quads with one instanced call into an off-screen texture, in an EGL
 * context that the object owns. Scene sprites are first flattened to twelve floats each, and that
 * record is both the CPU copy and the vertex layout the shader reads. Creation sets all the GL
 * state once and leaves it bound. A frame therefore only uploads, clears, draws and waits, and it
 * depends on nobody changing the bindings of this context in between. Destruction makes the
 * context current again before deleting what belongs to it.
 */
#include "bench/zoda/reference_draw.h"

#define EGL_NO_X11
#include <EGL/egl.h>
#include <EGL/eglext.h>
// Must come before the GL header, which otherwise declares only function pointer types and no
// callable prototypes.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdlib>
#include <utility>

namespace zoda_bench {

namespace {

// The quad corners come from gl_VertexID, so the only vertex data is per instance. Pixel y grows
// downwards and clip space y upwards, hence the factor -2: in a 1600x800 viewport, pixel (0, 0)
// maps to (-1, 1) and (1600, 800) to (1, -1).
const char* reference_vertex = R"glsl(#version 330 core
layout(location = 0) in vec4 bounds;
layout(location = 1) in vec4 tile;
layout(location = 2) in vec4 color;
uniform vec2 viewport;
uniform vec2 atlas_size;
out vec2 uv;
flat out vec4 tint;
const vec2 corners[6] = vec2[6](vec2(0, 0), vec2(1, 0), vec2(0, 1), vec2(0, 1), vec2(1, 0), vec2(1, 1));
void main() {
  vec2 unit = corners[gl_VertexID];
  vec2 pixel = bounds.xy + unit * bounds.zw;
  gl_Position = vec4(pixel / viewport * vec2(2, -2) + vec2(-1, 1), 0, 1);
  uv = (tile.xy + unit * tile.zw) / atlas_size;
  tint = color;
})glsl";
// Coverage scales alpha only and the colour stays unpremultiplied, which is what the blend
// function set in create expects.
const char* reference_fragment = R"glsl(#version 330 core
uniform sampler2D atlas;
in vec2 uv;
flat in vec4 tint;
out vec4 frag;
void main() { frag = vec4(tint.rgb, tint.a * texture(atlas, uv).r); })glsl";

GLuint reference_program() {
  auto stage = [](GLenum kind, const char* text) {
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    return shader;
  };
  GLuint program = glCreateProgram();
  glAttachShader(program, stage(GL_VERTEX_SHADER, reference_vertex));
  glAttachShader(program, stage(GL_FRAGMENT_SHADER, reference_fragment));
  glLinkProgram(program);
  return program;
}

// Sizes both the allocation and each later upload, so the two agree while the sprite list keeps
// its length. 10,000 sprites of 48 bytes make 480,000.
GLsizeiptr bytes_of(const std::vector<ReferenceSprite>& sprites) {
  return GLsizeiptr(sprites.size() * sizeof(ReferenceSprite));
}

}  // namespace

std::vector<ReferenceSprite> reference_sprites(const zoda::Scene& scene) {
  std::vector<ReferenceSprite> out;
  for (const zoda::MonochromeSprite& s : scene.monochrome_sprites()) {
    zoda::Rgba c = s.color.to_rgb();
    const auto& tile = s.tile.bounds;
    // The three groups follow the shader's attribute locations 0, 1 and 2. The sprite's content
    // mask is not carried over.
    out.push_back({{s.bounds.origin.x.value, s.bounds.origin.y.value, s.bounds.size.width.value, s.bounds.size.height.value},
                   {float(tile.origin.x.value), float(tile.origin.y.value), float(tile.size.width.value),
                    float(tile.size.height.value)},
                   {c.r, c.g, c.b, c.a}});
  }
  return out;
}

std::unique_ptr<ReferenceDraw> ReferenceDraw::create(int32_t width, int32_t height, int32_t atlas_width,
                                                     int32_t atlas_height, std::span<const uint8_t> atlas,
                                                     std::vector<ReferenceSprite> sprites) {
  // The final 0 keeps a value the caller has already set. It has to run before EGL loads a driver.
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  auto get_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!get_display) return nullptr;
  EGLDisplay display = get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major, minor;
  if (!eglInitialize(display, &major, &minor)) return nullptr;
  // EGL's default API is OpenGL ES, so desktop OpenGL must be bound before the context is created.
  eglBindAPI(EGL_OPENGL_API);
  const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,        3, EGL_CONTEXT_MINOR_VERSION, 3,
                               EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  if (context == EGL_NO_CONTEXT) return nullptr;
  // From here the destructor owns the clean-up: if making the context current fails below, it
  // skips the GL deletes and still destroys the context.
  std::unique_ptr<ReferenceDraw> draw(new ReferenceDraw());
  draw->display_ = display;
  draw->context_ = context;
  draw->sprites_ = std::move(sprites);
  if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) return nullptr;

  glGenTextures(1, &draw->texture_);
  glBindTexture(GL_TEXTURE_2D, draw->texture_);
  // The default minification filter needs mipmaps. With level 0 alone the texture would be
  // incomplete and would not sample properly.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Rows are tightly packed single bytes. The default alignment of 4 would read a 1022-byte row as
  // 1024 and skew the image.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, atlas_width, atlas_height, 0, GL_RED, GL_UNSIGNED_BYTE, atlas.data());
  glGenTextures(1, &draw->target_);
  glBindTexture(GL_TEXTURE_2D, draw->target_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &draw->framebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, draw->framebuffer_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, draw->target_, 0);
  glGenVertexArrays(1, &draw->vao_);
  glBindVertexArray(draw->vao_);
  glGenBuffers(1, &draw->buffer_);
  glBindBuffer(GL_ARRAY_BUFFER, draw->buffer_);
  glBufferData(GL_ARRAY_BUFFER, bytes_of(draw->sprites_), draw->sprites_.data(), GL_STREAM_DRAW);
  for (GLuint i = 0; i < 3; ++i) {
    glEnableVertexAttribArray(i);
    // Stride 48, with offsets 0, 16 and 32 for bounds, tile and colour.
    glVertexAttribPointer(i, 4, GL_FLOAT, GL_FALSE, sizeof(ReferenceSprite),
                          reinterpret_cast<const void*>(i * 4 * sizeof(float)));
    // Advances once per instance, so all six vertices of a quad see the same record.
    glVertexAttribDivisor(i, 1);
  }
  draw->program_ = reference_program();
  glUseProgram(draw->program_);
  glUniform2f(glGetUniformLocation(draw->program_, "viewport"), float(width), float(height));
  glUniform2f(glGetUniformLocation(draw->program_, "atlas_size"), float(atlas_width), float(atlas_height));
  glActiveTexture(GL_TEXTURE0);
  // The render target was the last texture bound, so the atlas must be bound again or the shader
  // would sample the image it draws into.
  glBindTexture(GL_TEXTURE_2D, draw->texture_);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE);
  glViewport(0, 0, width, height);
  return draw;
}

void ReferenceDraw::frame() {
  // Another context (the renderer's) may have been made current since.
  if (eglGetCurrentContext() != context_) eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
  // Relies on the instance buffer still being bound from create.
  glBufferSubData(GL_ARRAY_BUFFER, 0, bytes_of(sprites_), sprites_.data());
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDrawArraysInstanced(GL_TRIANGLES, 0, 6, GLsizei(sprites_.size()));
  // Blocks until the drawing is done, so a timed frame includes the rasterising and not just the
  // queueing of commands.
  glFinish();
}

ReferenceDraw::~ReferenceDraw() {
  // GL names belong to their context, so they can be deleted only while it is current.
  if (eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) {
    glDeleteProgram(program_);
    glDeleteBuffers(1, &buffer_);
    glDeleteVertexArrays(1, &vao_);
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteTextures(1, &target_);
    glDeleteTextures(1, &texture_);
  }
  eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(display_, context_);
}

}  // namespace zoda_bench
