/*
 * Narrows a redraw to one rectangle by comparing tile hashes of two successive frames. A frame
 * runs begin, then touch for each primitive in drawing order, then finish, which compares the
 * tiles and keeps them for the next frame. pixels_reached and hash_bytes can supply the area and
 * hash that touch takes. DamageHistory keeps the rectangles of recent frames, so a buffer several
 * frames old can be brought up to date.
 */
#include "zoda_gl/damage.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace zoda_gl::damage {

namespace {

constexpr uint64_t mix_a = 0xa0761d6478bd642full;
constexpr uint64_t mix_b = 0xe7037ed1a0b428dbull;
constexpr uint64_t mix_c = 0x8ebc6af09c88c6e3ull;

// The two halves of the full product, folded: a multiply that loses no bits of either factor.
uint64_t folded_product(uint64_t a, uint64_t b) {
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return uint64_t(product) ^ uint64_t(product >> 64);
}

// Takes at most 8 bytes, at any alignment; the rest of the word stays zero.
uint64_t word_at(const unsigned char* at, size_t bytes) {
  uint64_t word = 0;
  std::memcpy(&word, at, bytes);
  return word;
}

// One edge of a rectangle in whole pixels, kept within a few pixels of the limit.
int32_t edge(float v, int32_t low, int32_t high) {
  // The margin of two outlasts the one pixel pixels_reached adds: with a limit of 0 to 800, a
  // far-off left edge becomes 802, then 801, still outside. Clamping first also keeps the
  // conversion to int32_t in range.
  return int32_t(std::clamp(v, float(low) - 2.f, float(high) + 2.f));
}

}  // namespace

PixelRect PixelRect::united(const PixelRect& other) const {
  // Without these tests an empty {0, 0, 0, 0} would stretch the union to the origin.
  if (other.empty()) return *this;
  if (empty()) return other;
  return {std::min(x0, other.x0), std::min(y0, other.y0), std::max(x1, other.x1), std::max(y1, other.y1)};
}

PixelRect PixelRect::intersected(const PixelRect& other) const {
  PixelRect r{std::max(x0, other.x0), std::max(y0, other.y0), std::min(x1, other.x1), std::min(y1, other.y1)};
  return r.empty() ? PixelRect{} : r;
}

PixelRect pixels_reached(float x, float y, float width, float height, const PixelRect& limit) {
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) || !std::isfinite(height)) return limit;
  // With x 10.4 and width 5.2, the columns reached are 9 up to, but not including, 17.
  if (!(width > 0) || !(height > 0)) return {};
  const PixelRect reached{edge(std::floor(x), limit.x0, limit.x1) - 1, edge(std::floor(y), limit.y0, limit.y1) - 1,
                          edge(std::ceil(x + width), limit.x0, limit.x1) + 1,
                          edge(std::ceil(y + height), limit.y0, limit.y1) + 1};
  return reached.intersected(limit);
}

// Sixteen bytes a step, each step one full multiply: the records hashed every frame are of a
// hundred bytes or so, thousands of them.
uint64_t hash_bytes(const void* data, size_t bytes, uint64_t seed) {
  const auto* at = static_cast<const unsigned char*>(data);
  uint64_t h = seed ^ folded_product(seed ^ mix_a, bytes ^ mix_b);
  size_t left = bytes;
  for (; left >= 16; left -= 16, at += 16) h = folded_product(word_at(at, 8) ^ mix_b, word_at(at + 8, 8) ^ h ^ mix_c);
  // Of 28 bytes, 12 are left here, read as 8 and 4; of 37, 5 are left for the last branch.
  if (left > 8) {
    h = folded_product(word_at(at, 8) ^ mix_b, word_at(at + 8, left - 8) ^ h ^ mix_c);
  } else if (left > 0) {
    h = folded_product(word_at(at, left) ^ mix_b, h ^ mix_c);
  }
  return folded_product(h ^ mix_a, bytes ^ mix_c);
}

void DamageGrid::begin(int32_t width, int32_t height, uint64_t context) {
  // Must come before the members are overwritten with the new frame's values.
  comparable_ = valid_ && width == width_ && height == height_ && context == context_;
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  context_ = context;
  // Rounded up: a width of 100 takes 4 columns, and finish cuts the overhang off.
  columns_ = (width_ + tile_size - 1) / tile_size;
  rows_ = (height_ + tile_size - 1) / tile_size;
  tiles_.assign(size_t(columns_) * size_t(rows_), 0);
}

void DamageGrid::touch(const PixelRect& area, uint64_t hash) {
  const PixelRect in = area.intersected(frame());
  if (in.empty()) return;
  // x1 is exclusive, so an area ending at 32 stays in column 0.
  const int32_t c0 = in.x0 / tile_size, c1 = (in.x1 - 1) / tile_size;
  const int32_t r0 = in.y0 / tile_size, r1 = (in.y1 - 1) / tile_size;
  for (int32_t r = r0; r <= r1; ++r) {
    uint64_t* row = tiles_.data() + size_t(r) * size_t(columns_);
    // The order of the primitives on a tile counts: the tile's hash is folded, not summed.
    for (int32_t c = c0; c <= c1; ++c) row[c] = (std::rotl(row[c], 23) ^ hash) * mix_b;
  }
}

PixelRect DamageGrid::finish() {
  PixelRect damaged;
  if (!comparable_) {
    damaged = frame();
  } else {
    for (int32_t r = 0; r < rows_; ++r) {
      for (int32_t c = 0; c < columns_; ++c) {
        const size_t i = size_t(r) * size_t(columns_) + size_t(c);
        if (tiles_[i] == previous_[i]) continue;
        damaged = damaged.united({c * tile_size, r * tile_size, (c + 1) * tile_size, (r + 1) * tile_size});
      }
    }
    damaged = damaged.intersected(frame());
  }
  std::swap(tiles_, previous_);
  // Overrides a forget() made earlier in the frame; to count, it must come between finish and the
  // next begin.
  valid_ = true;
  return damaged;
}

uint64_t DamageHistory::push(const PixelRect& damage) {
  ++latest_;
  damage_[latest_ % kept] = damage;
  return latest_;
}

PixelRect DamageHistory::since(uint64_t held, const PixelRect& whole) const {
  // With latest 6, a buffer at 2 needs frames 3 to 6, exactly the four kept; one at 1 gets the
  // whole. A buffer at 6 needs nothing.
  if (held == 0 || held > latest_ || latest_ - held > kept) return whole;
  PixelRect needed;
  for (uint64_t frame = held + 1; frame <= latest_; ++frame) needed = needed.united(damage_[frame % kept]);
  return needed.intersected(whole);
}

}  // namespace zoda_gl::damage
