/*
 * Remembers painted glyphs in an open-addressed table with linear probing, where `tags_` is
 * scanned first and `slots_` holds the keys and glyphs at the same indices. A caller hashes a run
 * with `shared_hash`, completes it per glyph with `hash`, and passes the same value to `find` and,
 * on a miss, to `insert`. Single entries are never removed, which is why a probe may stop at the
 * first empty slot.
 */
#include "zoda/window/frame/glyph_cache.h"

#include <algorithm>
#include <bit>

namespace zoda::window::detail {

namespace {

constexpr size_t kFirstSlots = 64;

// A field that changes the key's size stops the build here until the comparison and the hashes
// take it in.
static_assert(sizeof(GlyphCache::Key) == 40, "same_key compares every field of the key");

// The keys' own equality (floats by value), without the library's byte comparison of the colour.
bool same_key(const GlyphCache::Key& a, const GlyphCache::Key& b) {
  return a.font_id == b.font_id && a.glyph_id == b.glyph_id && a.font_size == b.font_size &&
         a.scale_factor == b.scale_factor && std::bit_cast<uint32_t>(a.color) == std::bit_cast<uint32_t>(b.color) &&
         a.dilation == b.dilation && a.subpixel_variant_x == b.subpixel_variant_x &&
         a.subpixel_variant_y == b.subpixel_variant_y && a.is_emoji == b.is_emoji &&
         a.subpixel_rendering == b.subpixel_rendering && a.rendering_mode == b.rendering_mode;
}

}  // namespace

// Equal keys hash alike: floats compare by value, so both zeros give one hash.
uint64_t GlyphCache::shared_hash(const Key& p) {
  auto bits = [](float f) -> uint64_t { return f == 0 ? 0 : std::bit_cast<uint32_t>(f); };
  uint64_t color = uint64_t(p.color[0]) | uint64_t(p.color[1]) << 8 | uint64_t(p.color[2]) << 16 |
                   uint64_t(p.color[3]) << 24;
  uint64_t flags = uint64_t(p.subpixel_variant_y) | uint64_t(p.is_emoji) << 8 | uint64_t(p.subpixel_rendering) << 16 |
                   uint64_t(p.rendering_mode) << 24;
  uint64_t h = (uint64_t(p.font_id.value) + 0x9E3779B97F4A7C15ull) * 0xBF58476D1CE4E5B9ull;
  h = (h ^ (bits(p.font_size) | bits(p.scale_factor) << 32)) * 0x94D049BB133111EBull;
  h = (h ^ (color | flags << 32)) * 0xBF58476D1CE4E5B9ull;
  return h ^ p.dilation;
}

uint64_t GlyphCache::hash(uint64_t shared, const Key& p) {
  uint64_t h = (shared ^ (uint64_t(p.glyph_id.value) | uint64_t(p.subpixel_variant_x) << 32)) * 0x94D049BB133111EBull;
  return h ^ (h >> 31);
}

const PaintedGlyph* GlyphCache::find(const Key& key, uint64_t h) const {
  // Also covers the table before its first insert, when there are no slots to mask.
  if (count_ == 0) return nullptr;
  size_t mask = tags_.size() - 1;
  // The low bit is set so that a used tag is never 0, the empty mark.
  uint32_t tag = uint32_t(h >> 32) | 1;
  for (size_t at = size_t(h) & mask;; at = (at + 1) & mask) {
    uint32_t t = tags_[at];
    if (t == 0) return nullptr;
    if (t == tag && same_key(slots_[at].key, key)) return &slots_[at].glyph;
  }
}

const PaintedGlyph& GlyphCache::insert(const Key& key, uint64_t h, const PaintedGlyph& glyph) {
  // At most half full, so probes stay short and always reach an empty slot.
  if ((count_ + 1) * 2 > tags_.size()) grow();
  // Taken after `grow`, which changes the size. With 64 slots the 32nd glyph still fits; the 33rd
  // doubles the table.
  size_t mask = tags_.size() - 1;
  size_t at = size_t(h) & mask;
  while (tags_[at] != 0) at = (at + 1) & mask;
  tags_[at] = uint32_t(h >> 32) | 1;
  slots_[at] = Slot{key, glyph};
  ++count_;
  return slots_[at].glyph;
}

void GlyphCache::grow() {
  std::vector<uint32_t> old_tags(std::max(kFirstSlots, tags_.size() * 2), 0);
  std::vector<Slot> old_slots(old_tags.size());
  old_tags.swap(tags_);
  old_slots.swap(slots_);
  // `insert` counts the entries again as they move over.
  count_ = 0;
  for (size_t i = 0; i < old_tags.size(); ++i)
    if (old_tags[i] != 0) {
      const Key& key = old_slots[i].key;
      (void)insert(key, hash(shared_hash(key), key), old_slots[i].glyph);
    }
}

void GlyphCache::clear() {
  if (count_ == 0) return;
  // Clearing the tags is enough: old slots are unreachable and get overwritten, and the table
  // keeps its size.
  std::fill(tags_.begin(), tags_.end(), 0u);
  count_ = 0;
}

}  // namespace zoda::window::detail
