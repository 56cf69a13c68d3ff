// The renderer's GLSL 330 source, held as text and compiled when a renderer is made.
#pragma once

#include <string_view>

namespace zoda_gl::shaders {

// One text for every program: compiled with VERTEX_SHADER or FRAGMENT_SHADER defined and the
// pipeline's name (QUADS, SHADOWS, UNDERLINES, MONOCHROME_SPRITES, POLYCHROME_SPRITES,
// PATH_RASTERIZATION, PATH_SPRITES, SURFACES).
std::string_view shader_source();

}  // namespace zoda_gl::shaders
