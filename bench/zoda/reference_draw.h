// The yardstick of the renderer benchmarks: the least a GPU draw of glyph sprites needs. One
// program, one instance array of bounds, tile rectangles and colours, one R8 coverage texture and
// one instanced draw into an RGBA target, on a surfaceless OpenGL 3.3 context of its own (Mesa's
// llvmpipe in the benchmarks).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "zoda/scene/scene.h"

namespace zoda_bench {

// One glyph quad: its bounds in target pixels, its tile in atlas pixels, its colour (RGBA).
struct ReferenceSprite {
  float bounds[4];
  float tile[4];
  float color[4];
};

// The scene's monochrome sprites as the reference draws them.
std::vector<ReferenceSprite> reference_sprites(const zoda::Scene& scene);

class ReferenceDraw {
 public:
  // Makes the context, uploads the coverage atlas (`atlas_width` x `atlas_height` bytes) and
  // builds the program; none when no surfaceless OpenGL 3.3 context can be made.
  static std::unique_ptr<ReferenceDraw> create(int32_t width, int32_t height, int32_t atlas_width,
                                               int32_t atlas_height, std::span<const uint8_t> atlas,
                                               std::vector<ReferenceSprite> sprites);
  ~ReferenceDraw();
  ReferenceDraw(const ReferenceDraw&) = delete;
  ReferenceDraw& operator=(const ReferenceDraw&) = delete;

  // One frame: the instances go up again, the target is cleared, one draw, and the GPU finishes.
  void frame();

 private:
  ReferenceDraw() = default;

  void* display_ = nullptr;
  void* context_ = nullptr;
  uint32_t texture_ = 0, target_ = 0, framebuffer_ = 0, vao_ = 0, buffer_ = 0, program_ = 0;
  std::vector<ReferenceSprite> sprites_;
};

}  // namespace zoda_bench
