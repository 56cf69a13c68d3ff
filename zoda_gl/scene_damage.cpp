/*
 * Walks a finished scene batch by batch and gives a damage grid, for each primitive drawn, one
 * pixel rectangle and one hash. The rectangle starts from a cover that follows the geometry the
 * shaders draw, is cut to the content mask and is then turned into pixels of the grid's frame. The
 * hash starts from a seed made of the batch's salt and kind, with the primitive's own data chained
 * on top. Covers may be too large but not too small: a pixel the shaders colour outside its cover
 * could change without the grid hearing of it. Nothing is kept here between calls, so the grid
 * holds all the state.
 */
#include "zoda_gl/scene_damage.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "zoda/scene/scene.h"
#include "zoda_gl/damage.h"

namespace zoda_gl::damage {

namespace {

using zoda::Bounds;
using zoda::ScaledPixels;

// The pixels of `b` within the content mask, which every program clips to. Anything not a
// number reaches the whole frame.
template <class Mask>
PixelRect reach_within(const Bounds<ScaledPixels>& b, const Mask& mask, const PixelRect& frame) {
  // Intersects the two rectangles by their edges. With `b` from 10 to 30 and a mask from 20 to 50,
  // x0 is 20 and x1 is 30, so a width of 10 is passed on. Where they don't meet, the width or
  // height comes out negative: `b` from 10 to 15 against a mask from 20 gives 15 - 20 = -5, and
  // `pixels_reached` receives it as it is.
  const Bounds<ScaledPixels>& m = mask.bounds;
  const float x0 = std::max(b.origin.x.value, m.origin.x.value), y0 = std::max(b.origin.y.value, m.origin.y.value);
  const float x1 = std::min(b.origin.x.value + b.size.width.value, m.origin.x.value + m.size.width.value);
  const float y1 = std::min(b.origin.y.value + b.size.height.value, m.origin.y.value + m.size.height.value);
  const float all[] = {b.origin.x.value, b.origin.y.value, b.size.width.value, b.size.height.value,
                       m.origin.x.value, m.origin.y.value, m.size.width.value, m.size.height.value};
  // The inputs are tested, not the results, because std::max and std::min can hide a value that is
  // not a number: every comparison with it is false, so std::max(5, NaN) returns 5. A broken mask
  // origin would otherwise vanish and leave a rectangle that looks ordinary.
  for (float v : all) {
    if (std::isnan(v)) return frame;
  }
  return pixels_reached(x0, y0, x1 - x0, y1 - y0, frame);
}

// A record's bytes after its draw order, which leads every instance record.
template <class Record>
uint64_t record_hash(const Record& record, uint64_t seed) {
  // Skipping exactly four bytes is right only while `order` is the first field and four bytes
  // wide. A record type laid out otherwise fails to compile here, where it would else hash part of
  // its order or lose part of another field.
  static_assert(offsetof(Record, order) == 0 && sizeof(record.order) == 4);
  return hash_bytes(reinterpret_cast<const unsigned char*>(&record) + 4, sizeof(Record) - 4, seed);
}

// A drop shadow reaches three blur radii around its bounds; an inset one covers its element.
Bounds<ScaledPixels> shadow_cover(const zoda::Shadow& s) {
  // Has to agree with the quad that the SHADOWS vertex shader builds, including the test for
  // exactly 1. Widening one without the other leaves the outer blur outside the reported pixels.
  // For a blur radius of 4, bounds starting at 10 and 20 wide become a cover starting at 10 - 12 =
  // -2 and 20 + 24 = 44 wide.
  if (s.inset == 1) return s.element_bounds;
  const float blur = 3.f * s.blur_radius.value;
  return {{ScaledPixels(s.bounds.origin.x.value - blur), ScaledPixels(s.bounds.origin.y.value - blur)},
          {ScaledPixels(s.bounds.size.width.value + 2 * blur), ScaledPixels(s.bounds.size.height.value + 2 * blur)}};
}

// The bounding box of a sprite's corners after its transformation.
Bounds<ScaledPixels> transformed_cover(const zoda::MonochromeSprite& s) {
  // An untransformed sprite keeps its bounds bit for bit, with no rounding from adding the size to
  // the origin and subtracting it again.
  if (s.transformation == zoda::TransformationMatrix::unit()) return s.bounds;
  const Bounds<ScaledPixels>& b = s.bounds;
  // The box starts inside out, so the first corner replaces all four limits. All four corners are
  // needed, since a rotation or a skew can make any of them the outermost. A quarter turn taking
  // (x, y) to (-y, x) sends bounds at (0, 0) of size 4 by 2 to a cover at (-2, 0) of size 2 by 4.
  float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (float fx : {0.f, 1.f}) {
    for (float fy : {0.f, 1.f}) {
      const zoda::Point<ScaledPixels> corner{ScaledPixels(b.origin.x.value + fx * b.size.width.value),
                                             ScaledPixels(b.origin.y.value + fy * b.size.height.value)};
      // The corner is transformed in scene pixels, before any clipping, as the vertex shader does
      // it. The content mask isn't transformed: `reach_within` applies it to the finished cover.
      const zoda::Point<ScaledPixels> p = s.transformation.apply(corner);
      // A corner that is not a number makes the cover not a number, which reaches everything.
      if (std::isnan(p.x.value) || std::isnan(p.y.value)) return {{ScaledPixels(NAN), ScaledPixels(NAN)}, {}};
      x0 = std::min(x0, p.x.value), y0 = std::min(y0, p.y.value);
      x1 = std::max(x1, p.x.value), y1 = std::max(y1, p.y.value);
    }
  }
  return {{ScaledPixels(x0), ScaledPixels(y0)}, {ScaledPixels(x1 - x0), ScaledPixels(y1 - y0)}};
}

// A path is hashed field by field because its vertices lie in storage of their own: their contents
// count, not their address. Each result seeds the next call, so the order of the calls is part of
// the hash. A path without vertices still hashes its bounds, mask and colour. Its draw order isn't
// among the fields taken.
uint64_t path_hash(const zoda::Path<ScaledPixels>& path, uint64_t seed) {
  uint64_t h = hash_bytes(&path.bounds, sizeof path.bounds, seed);
  h = hash_bytes(&path.content_mask, sizeof path.content_mask, h);
  h = hash_bytes(&path.color, sizeof path.color, h);
  return hash_bytes(path.vertices.data(), path.vertices.size() * sizeof(path.vertices[0]), h);
}

}  // namespace

// `touch_scene` takes its monochrome sprites through this same function, so a caller asking about
// one sprite gets the rectangle the grid was given for it.
PixelRect sprite_reach(const zoda::MonochromeSprite& sprite, const PixelRect& frame) {
  return reach_within(transformed_cover(sprite), sprite.content_mask, frame);
}

// `batch_salt` is called once for each batch, with 0, 1, 2 and so on in the order the batches
// come, whatever their kind. The indices therefore match those of any other walk that counts every
// batch.
void touch_scene(DamageGrid& grid, const zoda::scene::Scene& scene, zoda::FnRef<uint64_t(size_t)> batch_salt) {
  const PixelRect frame = grid.frame();
  auto batches = scene.batches();
  size_t index = 0;
  while (auto batch = batches.next()) {
    // The kind is hashed on top of the salt, so equal bytes in batches of different kinds start
    // from different seeds. The seed is shared by the whole batch: when the salt's answer changes,
    // the hashes of all its primitives change with it, though their records stayed the same.
    const uint64_t seed = hash_bytes(&batch->kind, sizeof batch->kind, batch_salt(index++));
    // `end` is one past the last record: a batch from 3 to 7 covers the four records 3, 4, 5 and 6
    // of its kind's own array.
    const size_t start = batch->start, count = batch->end - batch->start;
    switch (batch->kind) {
      case zoda::PrimitiveKind::Shadow:
        for (const zoda::Shadow& s : scene.shadows().subspan(start, count)) {
          grid.touch(reach_within(shadow_cover(s), s.content_mask, frame), record_hash(s, seed));
        }
        break;
      // Quads need no margin around their bounds. The vertex shader places no corner outside them,
      // and the anti-aliasing only fades pixels within.
      case zoda::PrimitiveKind::Quad:
        for (const zoda::Quad& q : scene.quads().subspan(start, count)) {
          grid.touch(reach_within(q.bounds, q.content_mask, frame), record_hash(q, seed));
        }
        break;
      // A wavy underline needs no margin either: the wave is computed per pixel inside a rectangle
      // drawn at the bounds, so whatever would rise beyond them is cut off.
      case zoda::PrimitiveKind::Underline:
        for (const zoda::Underline& u : scene.underlines().subspan(start, count)) {
          grid.touch(reach_within(u.bounds, u.content_mask, frame), record_hash(u, seed));
        }
        break;
      // The hash takes the untransformed bounds and the transformation as they stand in the
      // record, while the reach uses the transformed cover. A sprite that only turns in place thus
      // still gets a new hash.
      case zoda::PrimitiveKind::MonochromeSprite:
        for (const zoda::MonochromeSprite& s : scene.monochrome_sprites().subspan(start, count)) {
          grid.touch(sprite_reach(s, frame), record_hash(s, seed));
        }
        break;
      // One touch stands for the whole batch, and its records are not read. The count is mixed
      // into the seed, so a batch of 3 and one of 4 differ, while other changes to the sprites
      // show only if the salt answers differently.
      case zoda::PrimitiveKind::SubpixelSprite:
        // Never drawn here (the renderer refuses them): anything they would change is all of it.
        grid.touch(frame, seed ^ count);
        break;
      case zoda::PrimitiveKind::PolychromeSprite:
        for (const zoda::PolychromeSprite& s : scene.polychrome_sprites().subspan(start, count)) {
          grid.touch(reach_within(s.bounds, s.content_mask, frame), record_hash(s, seed));
        }
        break;
      // Paths are reported one by one, each with its own bounds, even though the shaders draw them
      // in two steps through an intermediate texture. The rasterising step clips to the bounds
      // stored with each vertex.
      case zoda::PrimitiveKind::Path:
        for (const auto& path : scene.paths().subspan(start, count)) {
          grid.touch(reach_within(path.bounds, path.content_mask, frame), path_hash(path, seed));
        }
        break;
      case zoda::PrimitiveKind::Surface:
        // A surface's image may change behind the same pointer: the salt tells its frames apart.
        for (const zoda::PaintSurface& s : scene.surfaces().subspan(start, count)) {
          // The pointer is copied to a local so that its own bytes can be hashed: this tells one
          // image buffer from another and doesn't look at the pixels. A null pointer is hashed
          // like any other value. Bounds and mask are chained in first, field by field, so the
          // surface's draw order stays out as it does for the other kinds.
          const void* image = s.image_buffer.get();
          uint64_t h = hash_bytes(&s.bounds, sizeof s.bounds, seed);
          h = hash_bytes(&s.content_mask, sizeof s.content_mask, h);
          grid.touch(reach_within(s.bounds, s.content_mask, frame), hash_bytes(&image, sizeof image, h));
        }
        break;
    }
  }
}

}  // namespace zoda_gl::damage
