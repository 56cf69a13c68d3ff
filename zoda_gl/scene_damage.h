// The damage grid's view of a finished scene: for each primitive, in the order the renderer draws
// them, the pixels it may colour and a hash of everything that decides its pixels. A primitive's
// draw order is left out of its hash: inserting a primitive renumbers those after it without
// changing how they draw.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zoda/base/callback.h"

namespace zoda::scene {
class Scene;
struct MonochromeSprite;
}

namespace zoda_gl::damage {

class DamageGrid;

// Adds the scene's primitives to the grid's frame, batch by batch as `Scene::batches` yields them.
// `batch_salt` (the batch's index) answers what else decides how the renderer draws that batch
// (which program, whether its texture is there); it is mixed into each of its primitives' hashes.
void touch_scene(DamageGrid& grid, const zoda::scene::Scene& scene, zoda::FnRef<uint64_t(size_t)> batch_salt);

struct PixelRect;
// The pixels of `frame` a glyph or icon may colour, as the grid counts them.
PixelRect sprite_reach(const zoda::scene::MonochromeSprite& sprite, const PixelRect& frame);

}  // namespace zoda_gl::damage
