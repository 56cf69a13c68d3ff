#include "zoda/scene/scene.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "zoda/base/error.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zoda::scene {

namespace {

template <class T>
Bounds<ScaledPixels> scaled_bounds(const Bounds<T>& b, float factor) {
  return Bounds<ScaledPixels>{{ScaledPixels(b.origin.x.value * factor), ScaledPixels(b.origin.y.value * factor)},
                              {ScaledPixels(b.size.width.value * factor), ScaledPixels(b.size.height.value * factor)}};
}

// `bounds.intersect(mask)`, with each coordinate turned into its total-order key once: the
// comparisons are integer ones, four at a time where SSE2 is there. Inlined: it is a few
// instructions on the path of every primitive.
[[gnu::always_inline]] inline Bounds<ScaledPixels> clip_to_mask(const Bounds<ScaledPixels>& bounds,
                                                                 const Bounds<ScaledPixels>& mask) {
#if defined(__SSE2__)
  static_assert(sizeof(Bounds<ScaledPixels>) == 4 * sizeof(float));
  __m128 b = _mm_loadu_ps(&bounds.origin.x.value);  // x, y, width, height
  __m128 m = _mm_loadu_ps(&mask.origin.x.value);
  __m128 origins = _mm_movelh_ps(b, m);  // bx, by, mx, my
  __m128 fars = _mm_add_ps(origins, _mm_movehl_ps(m, b));  // right and bottom of each
  auto key = [](__m128 v) {
    __m128i bits = _mm_castps_si128(v);
    return _mm_xor_si128(bits, _mm_srli_epi32(_mm_srai_epi32(bits, 31), 1));
  };
  auto select = [](__m128i take_b, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(take_b, b), _mm_andnot_si128(take_b, a));
  };
  __m128i k_origins = key(origins), k_fars = key(fars);
  // The mask's lanes beside the bounds' lanes: max of the origins, min of the far corners.
  __m128i m_origins = _mm_shuffle_epi32(k_origins, _MM_SHUFFLE(1, 0, 3, 2));
  __m128i m_fars = _mm_shuffle_epi32(k_fars, _MM_SHUFFLE(1, 0, 3, 2));
  __m128i near = select(_mm_cmplt_epi32(k_origins, m_origins), k_origins, m_origins);
  __m128i far = select(_mm_cmplt_epi32(m_fars, k_fars), k_fars, m_fars);
  far = select(_mm_cmplt_epi32(far, near), far, near);
  __m128 near_v = _mm_castsi128_ps(key(_mm_castsi128_ps(near)));  // the key transform is its own inverse
  __m128 far_v = _mm_castsi128_ps(key(_mm_castsi128_ps(far)));
  __m128 size = _mm_sub_ps(far_v, near_v);
  alignas(16) float out[4];
  _mm_store_ps(out, _mm_movelh_ps(near_v, size));
  return {{ScaledPixels(out[0]), ScaledPixels(out[1])}, {ScaledPixels(out[2]), ScaledPixels(out[3])}};
#else
  using geometry::from_total_order_key;
  using geometry::total_order_key;
  int32_t left = std::max(total_order_key(bounds.origin.x.value), total_order_key(mask.origin.x.value));
  int32_t top = std::max(total_order_key(bounds.origin.y.value), total_order_key(mask.origin.y.value));
  int32_t right = std::max(std::min(total_order_key(bounds.right().value), total_order_key(mask.right().value)), left);
  int32_t bottom =
      std::max(std::min(total_order_key(bounds.bottom().value), total_order_key(mask.bottom().value)), top);
  float x = from_total_order_key(left), y = from_total_order_key(top);
  return {{ScaledPixels(x), ScaledPixels(y)},
          {ScaledPixels(from_total_order_key(right) - x), ScaledPixels(from_total_order_key(bottom) - y)}};
#endif
}

#if defined(__SSE2__)
// The lanes where `a` or `b` holds a NaN or a negative zero. Where no lane does, the plain order
// of floats picks the same lanes as their total order (the only equal floats with different bits
// are the two zeros), and `_mm_max_ps` and `_mm_min_ps` clip as the integer keys do, for fewer
// instructions.
[[gnu::always_inline]] inline __m128 odd_lanes(__m128 a, __m128 b) {
  const __m128i negative_zero = _mm_set1_epi32(INT32_MIN);
  const __m128i zeros = _mm_or_si128(_mm_cmpeq_epi32(_mm_castps_si128(a), negative_zero),
                                     _mm_cmpeq_epi32(_mm_castps_si128(b), negative_zero));
  return _mm_or_ps(_mm_cmpunord_ps(a, b), _mm_castsi128_ps(zeros));
}
[[gnu::always_inline]] inline bool plain_lanes(__m128 a, __m128 b) { return _mm_movemask_ps(odd_lanes(a, b)) == 0; }
[[gnu::always_inline]] inline bool plain_lanes(__m128 a, __m128 b, __m128 c, __m128 d) {
  return _mm_movemask_ps(_mm_or_ps(odd_lanes(a, b), odd_lanes(c, d))) == 0;
}
#endif

// One rectangle clipped to its mask and turned into keys, exactly as
// `key_rect(clip_to_mask(bounds, mask))`: answers whether it shows, as a bit for a positive width
// and one for a positive height.
[[gnu::always_inline]] inline unsigned clip_keys_one(const Bounds<ScaledPixels>& bounds,
                                                     const Bounds<ScaledPixels>& mask,
                                                     BoundsTree<ScaledPixels>::Rect& out) {
#if defined(__SSE2__)
  auto key = [](__m128i bits) { return _mm_xor_si128(bits, _mm_srli_epi32(_mm_srai_epi32(bits, 31), 1)); };
  auto select = [](__m128i take_b, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(take_b, b), _mm_andnot_si128(take_b, a));
  };
  // The rectangle's lanes beside the mask's: x, y of each, then their far corners.
  const __m128 b = _mm_loadu_ps(&bounds.origin.x.value), m = _mm_loadu_ps(&mask.origin.x.value);
  const __m128 origins = _mm_movelh_ps(b, m);
  const __m128 fars = _mm_add_ps(origins, _mm_movehl_ps(m, b));
  if (plain_lanes(origins, fars)) {
    const __m128 near = _mm_max_ps(origins, _mm_movehl_ps(origins, origins));
    const __m128 far = _mm_max_ps(near, _mm_min_ps(fars, _mm_movehl_ps(fars, fars)));
    const __m128 size = _mm_sub_ps(far, near);
    const __m128i rect =
        _mm_unpacklo_epi64(key(_mm_castps_si128(near)), key(_mm_castps_si128(_mm_add_ps(near, size))));
    std::memcpy(&out, &rect, sizeof out);
    return static_cast<unsigned>(_mm_movemask_ps(_mm_cmpgt_ps(size, _mm_setzero_ps()))) & 3u;
  }
  const __m128i k_origins = key(_mm_castps_si128(origins));
  const __m128i k_fars = key(_mm_castps_si128(fars));
  const __m128i m_origins = _mm_shuffle_epi32(k_origins, _MM_SHUFFLE(1, 0, 3, 2));
  const __m128i m_fars = _mm_shuffle_epi32(k_fars, _MM_SHUFFLE(1, 0, 3, 2));
  const __m128i near = select(_mm_cmplt_epi32(k_origins, m_origins), k_origins, m_origins);
  __m128i far = select(_mm_cmplt_epi32(m_fars, k_fars), k_fars, m_fars);
  far = select(_mm_cmplt_epi32(far, near), far, near);
  const __m128 near_v = _mm_castsi128_ps(key(near));
  const __m128 size = _mm_sub_ps(_mm_castsi128_ps(key(far)), near_v);
  const __m128i rect = _mm_unpacklo_epi64(near, key(_mm_castps_si128(_mm_add_ps(near_v, size))));
  std::memcpy(&out, &rect, sizeof out);
  return static_cast<unsigned>(_mm_movemask_ps(_mm_cmpgt_ps(size, _mm_setzero_ps()))) & 3u;
#else
  const Bounds<ScaledPixels> c = clip_to_mask(bounds, mask);
  out = BoundsTree<ScaledPixels>::key_rect(c);
  return (c.size.width.value > 0 ? 1u : 0u) | (c.size.height.value > 0 ? 2u : 0u);
#endif
}

// Two rectangles clipped to their masks and turned into keys at once, each exactly as
// `key_rect(clip_to_mask(bounds, mask))`: answers whether each shows, as a bit for each positive
// width and height (the first rectangle's in bits 0 and 1, the second's in bits 2 and 3). A
// clipped rectangle's far corner is its origin plus its size, as `key_rect` reads it, not the
// corner the clip chose.
[[gnu::always_inline]] inline unsigned clip_keys_pair(const Bounds<ScaledPixels>& bounds0,
                                                      const Bounds<ScaledPixels>& mask0,
                                                      const Bounds<ScaledPixels>& bounds1,
                                                      const Bounds<ScaledPixels>& mask1,
                                                      BoundsTree<ScaledPixels>::Rect& out0,
                                                      BoundsTree<ScaledPixels>::Rect& out1) {
#if defined(__SSE2__)
  static_assert(sizeof(BoundsTree<ScaledPixels>::Rect) == 16);
  auto key = [](__m128i bits) { return _mm_xor_si128(bits, _mm_srli_epi32(_mm_srai_epi32(bits, 31), 1)); };
  auto key_max = [](__m128i a, __m128i b) {
    __m128i take_b = _mm_cmplt_epi32(a, b);
    return _mm_or_si128(_mm_and_si128(take_b, b), _mm_andnot_si128(take_b, a));
  };
  auto key_min = [](__m128i a, __m128i b) {
    __m128i take_b = _mm_cmplt_epi32(b, a);
    return _mm_or_si128(_mm_and_si128(take_b, b), _mm_andnot_si128(take_b, a));
  };
  // Lanes: x and y of the first rectangle, then of the second.
  const __m128 b0 = _mm_loadu_ps(&bounds0.origin.x.value), b1 = _mm_loadu_ps(&bounds1.origin.x.value);
  const __m128 m0 = _mm_loadu_ps(&mask0.origin.x.value), m1 = _mm_loadu_ps(&mask1.origin.x.value);
  const __m128 origins = _mm_movelh_ps(b0, b1), mask_origins = _mm_movelh_ps(m0, m1);
  const __m128 fars = _mm_add_ps(origins, _mm_movehl_ps(b1, b0));
  const __m128 mask_fars = _mm_add_ps(mask_origins, _mm_movehl_ps(m1, m0));
  if (plain_lanes(origins, fars, mask_origins, mask_fars)) {
    const __m128 near = _mm_max_ps(origins, mask_origins);
    const __m128 size = _mm_sub_ps(_mm_max_ps(near, _mm_min_ps(fars, mask_fars)), near);
    const __m128i near_keys = key(_mm_castps_si128(near));
    const __m128i far_keys = key(_mm_castps_si128(_mm_add_ps(near, size)));
    const __m128i rect0 = _mm_unpacklo_epi64(near_keys, far_keys), rect1 = _mm_unpackhi_epi64(near_keys, far_keys);
    std::memcpy(&out0, &rect0, sizeof out0);
    std::memcpy(&out1, &rect1, sizeof out1);
    return static_cast<unsigned>(_mm_movemask_ps(_mm_cmpgt_ps(size, _mm_setzero_ps())));
  }
  const __m128i near = key_max(key(_mm_castps_si128(origins)), key(_mm_castps_si128(mask_origins)));
  const __m128i far = key_max(key_min(key(_mm_castps_si128(fars)), key(_mm_castps_si128(mask_fars))), near);
  const __m128 near_v = _mm_castsi128_ps(key(near));  // the key transform is its own inverse
  const __m128 size = _mm_sub_ps(_mm_castsi128_ps(key(far)), near_v);
  const __m128i far_keys = key(_mm_castps_si128(_mm_add_ps(near_v, size)));
  const __m128i rect0 = _mm_unpacklo_epi64(near, far_keys), rect1 = _mm_unpackhi_epi64(near, far_keys);
  std::memcpy(&out0, &rect0, sizeof out0);
  std::memcpy(&out1, &rect1, sizeof out1);
  // `!(size > 0)` is true for NaN, as the one-by-one test.
  return static_cast<unsigned>(_mm_movemask_ps(_mm_cmpgt_ps(size, _mm_setzero_ps())));
#else
  return clip_keys_one(bounds0, mask0, out0) | clip_keys_one(bounds1, mask1, out1) << 2;
#endif
}

constexpr uint64_t batch_key(DrawOrder order, size_t rank) { return uint64_t(order) << 3 | rank; }

// Up to this many sorted runs, a list is merged rather than sorted.
constexpr size_t MERGED_RUNS_MAX = 64;
// A replayed range with more rectangles at its floor than this is filed as a whole only when
// one rectangle beneath it contains it all.
constexpr size_t FLOORS_MAX = 8;

// Appends records: plain ones as one block.
template <class List, class R>
void append_records(List& list, const R* from, size_t count) {
  if constexpr (requires { list.append(from, count); }) {
    list.append(from, count);
  } else {
    list.insert(list.end(), from, from + count);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Transformations

TransformationMatrix TransformationMatrix::scale(Size<float> factors) const {
  if (factors.width == 1 && factors.height == 1) return *this;
  TransformationMatrix m = *this;
  m.rotation_scale[0][0] *= factors.width;
  m.rotation_scale[1][0] *= factors.width;
  m.rotation_scale[0][1] *= factors.height;
  m.rotation_scale[1][1] *= factors.height;
  return m;
}

TransformationMatrix TransformationMatrix::rotate(float radians) const {
  float c = std::cos(radians);
  float s = std::sin(radians);
  if (c == 1 && s == 0) return *this;
  const auto& r = rotation_scale;
  TransformationMatrix m = *this;
  m.rotation_scale[0][0] = r[0][0] * c + r[0][1] * s;
  m.rotation_scale[0][1] = r[0][1] * c - r[0][0] * s;
  m.rotation_scale[1][0] = r[1][0] * c + r[1][1] * s;
  m.rotation_scale[1][1] = r[1][1] * c - r[1][0] * s;
  return m;
}

TransformationMatrix TransformationMatrix::translate(Point<ScaledPixels> offset) const {
  if (offset.x.value == 0 && offset.y.value == 0) return *this;
  TransformationMatrix m = *this;
  Point<ScaledPixels> moved = apply(offset);
  m.translation[0] = moved.x.value;
  m.translation[1] = moved.y.value;
  return m;
}

Point<ScaledPixels> TransformationMatrix::apply(Point<ScaledPixels> p) const {
  const auto& r = rotation_scale;
  return {ScaledPixels(r[0][0] * p.x.value + r[0][1] * p.y.value + translation[0]),
          ScaledPixels(r[1][0] * p.x.value + r[1][1] * p.y.value + translation[1])};
}

// ---------------------------------------------------------------------------------------------
// Paths

template <class T>
void Path<T>::push_triangle(Point<T> a, Point<T> b, Point<T> c, Point<float> st_a, Point<float> st_b, Point<float> st_c) {
  using geometry::max_of;
  using geometry::min_of;
  T left = min_of(bounds.origin.x, min_of(a.x, min_of(b.x, c.x)));
  T top = min_of(bounds.origin.y, min_of(a.y, min_of(b.y, c.y)));
  T right = max_of(bounds.right(), max_of(a.x, max_of(b.x, c.x)));
  T bottom = max_of(bounds.bottom(), max_of(a.y, max_of(b.y, c.y)));
  bounds = Bounds<T>{{left, top}, {right - left, bottom - top}};
  vertices.push_back(PathVertex<T>{a, st_a, {}});
  vertices.push_back(PathVertex<T>{b, st_b, {}});
  vertices.push_back(PathVertex<T>{c, st_c, {}});
}

template <class T>
Path<ScaledPixels> Path<T>::scale(float factor) const {
  Path<ScaledPixels> scaled;
  scaled.order = order;
  scaled.bounds = scaled_bounds(bounds, factor);
  scaled.content_mask.bounds = scaled_bounds(content_mask.bounds, factor);
  scaled.color = color;
  scaled.vertices.reserve(vertices.size());
  for (const PathVertex<T>& v : vertices) {
    scaled.vertices.push_back(PathVertex<ScaledPixels>{
        {ScaledPixels(v.xy_position.x.value * factor), ScaledPixels(v.xy_position.y.value * factor)},
        v.st_position,
        {scaled_bounds(v.content_mask.bounds, factor)}});
  }
  return scaled;
}

template struct Path<Pixels>;
template struct Path<ScaledPixels>;

// ---------------------------------------------------------------------------------------------
// Inserting

inline DrawOrder Scene::insert_rect(const Bounds<ScaledPixels>& bounds) {
  if (placed_.empty()) return order_tree_.insert(bounds);
  return order_tree_.insert(bounds, placed_max(BoundsTree<ScaledPixels>::key_rect(bounds), false));
}

inline DrawOrder Scene::order_for(const Bounds<ScaledPixels>& bounds, const ContentMask<ScaledPixels>& mask) {
  Bounds<ScaledPixels> clipped = clip_to_mask(bounds, mask.bounds);
  if (!(clipped.size.width.value > 0) || !(clipped.size.height.value > 0)) return 0;
  if (!layers_.empty()) return layers_.back();
  if (log_.size() == box_end_ && !grouping_) {
    box_end_ = SIZE_MAX;
    Rect r = BoundsTree<ScaledPixels>::key_rect(clipped);
    const Rect& b = box_background_;
    if (r.x0 == b.x0 && r.y0 == b.y0 && r.x1 == b.x1 && r.y1 == b.y1) {
      order_tree_.insert_known(clipped, box_beneath_ + 1);
      return box_beneath_ + 1;
    }
  }
  if (grouping_) {
    group_bounds_.push_back(clipped);
    group_records_.push_back(0);
    return GROUPED;
  }
  return insert_rect(clipped);
}

template <class List, class R>
[[gnu::always_inline]] inline void Scene::file(List& list, PrimitiveKind kind, R&& record, DrawOrder order) {
  log_.push_back(LogEntry{LogKind::Primitive, kind, static_cast<uint32_t>(list.size())});
  list.push_back(std::forward<R>(record));
  if (order == GROUPED) {
    order = 0;
    ++group_records_.back();
  }
  list.back().order = order;
}

void Scene::begin_group() {
  end_group();
  grouping_ = layers_.empty();
  group_start_ = static_cast<uint32_t>(log_.size());
}

void Scene::end_group() {
  if (!grouping_) return;
  grouping_ = false;
  size_t count = group_bounds_.size();
  if (count == 0) return;
  group_orders_.assign(count, 0);
  if (!placed_.empty()) {
    for (size_t i = 0; i < count; ++i) {
      group_orders_[i] = placed_max(BoundsTree<ScaledPixels>::key_rect(group_bounds_[i]), false);
    }
  }
  order_tree_.insert_all(group_bounds_, group_orders_);
  // Inside a group every logged entry is a primitive waiting for its order (no layer opens).
  const LogEntry* entry = log_.data() + group_start_;
  for (size_t i = 0; i < count; ++i) {
    DrawOrder order = group_orders_[i];
    for (uint32_t k = 0; k < group_records_[i]; ++k, ++entry) {
      switch (entry->kind) {
        case PrimitiveKind::Shadow: shadows_[entry->index].order = order; break;
        case PrimitiveKind::Quad: quads_[entry->index].order = order; break;
        case PrimitiveKind::Path: paths_[entry->index].order = order; break;
        case PrimitiveKind::Underline: underlines_[entry->index].order = order; break;
        case PrimitiveKind::MonochromeSprite: monochrome_sprites_[entry->index].order = order; break;
        case PrimitiveKind::SubpixelSprite: subpixel_sprites_[entry->index].order = order; break;
        case PrimitiveKind::PolychromeSprite: polychrome_sprites_[entry->index].order = order; break;
        case PrimitiveKind::Surface: surfaces_[entry->index].order = order; break;
      }
    }
  }
  group_bounds_.clear();
  group_records_.clear();
}

void Scene::insert_box(std::span<const Shadow> drop_shadows, const Quad* background,
                       std::span<const Shadow> inset_shadows) {
  BoxRoom room = box_room(drop_shadows.size() + inset_shadows.size(), background != nullptr);
  Shadow* shadow = room.shadows;
  for (const Shadow& s : drop_shadows) RecordList<Shadow>::copy_record(*shadow++, s);
  for (const Shadow& s : inset_shadows) RecordList<Shadow>::copy_record(*shadow++, s);
  if (background) RecordList<Quad>::copy_record(*room.background, *background);
  (void)file_box(drop_shadows.size(), inset_shadows.size(), background != nullptr);
}

size_t Scene::file_box(size_t drops, size_t insets, bool background) {
  box_end_ = SIZE_MAX;
  const size_t shadow_count = drops + insets;
  const size_t first_shadow = shadows_.size() - shadow_count;
  Shadow* shadows = shadows_.data() + first_shadow;
  Quad* quad = background ? &quads_.back() : nullptr;
  const size_t count = shadow_count + (background ? 1 : 0);
  if (!layers_.empty() || count > BoundsTree<ScaledPixels>::GROUP_MAX) {
    // Inside a layer every record takes the layer's order; a long list goes one by one. The room
    // is given back and each record filed on its own: it lands at or before its place in the
    // room, so the records still to come stay where they were written.
    shadows_.resize(first_shadow);
    if (background) quads_.resize(quads_.size() - 1);
    auto insert_shadows = [&](size_t from, size_t to) {
      for (size_t i = from; i < to; ++i) {
        const Shadow record = shadows[i];
        insert_primitive(record);
      }
    };
    insert_shadows(0, drops);
    if (background) {
      const Quad record = *quad;
      insert_primitive(record);
    }
    insert_shadows(drops, shadow_count);
    return 0;
  }
  // Every record clipped and keyed at its place in painting order (drop shadows, the
  // background, inset shadows), two at a time: the shadows in pairs, the odd one out with the
  // background. Record r (the shadows in the room's order, then the background) shows when
  // bits 2r and 2r + 1 of `positive` are set.
  constexpr size_t most = BoundsTree<ScaledPixels>::GROUP_MAX;
  Rect clipped[most];
  DrawOrder orders[most] = {};
  const size_t background_place = background ? drops : SIZE_MAX;
  // Shadows after the background take the place after theirs.
  auto place_of = [&](size_t shadow) { return shadow + (shadow >= background_place ? 1 : 0); };
  unsigned positive = 0;
  size_t next = 0;
  for (; next + 1 < shadow_count; next += 2) {
    positive |= clip_keys_pair(shadows[next].bounds, shadows[next].content_mask.bounds, shadows[next + 1].bounds,
                               shadows[next + 1].content_mask.bounds, clipped[place_of(next)],
                               clipped[place_of(next + 1)])
                << (2 * next);
  }
  if (next < shadow_count && background) {
    positive |= clip_keys_pair(shadows[next].bounds, shadows[next].content_mask.bounds, quad->bounds,
                               quad->content_mask.bounds, clipped[place_of(next)], clipped[background_place])
                << (2 * next);
  } else if (next < shadow_count) {
    positive |= clip_keys_one(shadows[next].bounds, shadows[next].content_mask.bounds, clipped[place_of(next)])
                << (2 * next);
  } else if (background) {
    positive |= clip_keys_one(quad->bounds, quad->content_mask.bounds, clipped[background_place]) << (2 * next);
  }
  size_t shown = count, background_at = background_place;
  if (positive != (1u << (2 * count)) - 1) {
    // Some are clipped away: the records that show move down over them, in order, as do their
    // rectangles.
    auto shows = [&](size_t record) { return (positive >> (2 * record) & 3u) == 3u; };
    shown = 0;
    size_t kept_shadows = 0;
    background_at = SIZE_MAX;
    for (size_t place = 0; place < count; ++place) {
      const bool is_background = place == background_place;
      const size_t shadow = place < drops || !background ? place : place - 1;
      if (!shows(is_background ? shadow_count : shadow)) continue;
      clipped[shown] = clipped[place];
      if (is_background) {
        background_at = shown;
      } else {
        if (shadow != kept_shadows) RecordList<Shadow>::copy_record(shadows[kept_shadows], shadows[shadow]);
        ++kept_shadows;
      }
      ++shown;
    }
    if (background && background_at == SIZE_MAX) quads_.resize(quads_.size() - 1);
    shadows_.resize(first_shadow + kept_shadows);
  }
  if (shown == 0) return 0;
  if (!placed_.empty()) {
    for (size_t i = 0; i < shown; ++i) orders[i] = placed_max(clipped[i], false);
  }
  order_tree_.insert_all_keys(std::span(clipped, shown), std::span(orders, shown));

  // Logged and given their orders in painting order; the log grows once.
  LogEntry* entries = log_.extend(shown);
  const size_t shadows_before = background_at == SIZE_MAX ? shown : background_at;
  const auto first_index = static_cast<uint32_t>(first_shadow);
  for (size_t i = 0; i < shadows_before; ++i) {
    entries[i] = LogEntry{LogKind::Primitive, PrimitiveKind::Shadow, first_index + static_cast<uint32_t>(i)};
    shadows[i].order = orders[i];
  }
  if (background_at == SIZE_MAX) return 0;
  entries[background_at] = LogEntry{LogKind::Primitive, PrimitiveKind::Quad, static_cast<uint32_t>(quads_.size() - 1)};
  quad->order = orders[background_at];
  for (size_t i = background_at + 1; i < shown; ++i) {
    entries[i] = LogEntry{LogKind::Primitive, PrimitiveKind::Shadow, first_index + static_cast<uint32_t>(i - 1)};
    shadows[i - 1].order = orders[i];
  }
  // What a rectangle equal to the background, painted next, would find beneath it: whatever lay
  // under the background lies under it too, below the background's order, so only the inset
  // shadows after the background can rise above that.
  const Rect& b = clipped[background_at];
  DrawOrder beneath = orders[background_at];
#if defined(__SSE2__)
  // The four overlap tests at once: (b.x0, s.x0, b.y0, s.y0) below (s.x1, b.x1, s.y1, b.y1).
  static_assert(sizeof(Rect) == 16);
  __m128i b_keys;
  std::memcpy(&b_keys, &b, sizeof b_keys);
  for (size_t i = background_at + 1; i < shown; ++i) {
    __m128i s_keys;
    std::memcpy(&s_keys, &clipped[i], sizeof s_keys);
    const __m128i overlap =
        _mm_cmplt_epi32(_mm_unpacklo_epi32(b_keys, s_keys), _mm_unpackhi_epi32(s_keys, b_keys));
    if (orders[i] > beneath && _mm_movemask_ps(_mm_castsi128_ps(overlap)) == 15) beneath = orders[i];
  }
#else
  for (size_t i = background_at + 1; i < shown; ++i) {
    const Rect& s = clipped[i];
    if (orders[i] > beneath && b.x0 < s.x1 && s.x0 < b.x1 && b.y0 < s.y1 && s.y0 < b.y1) beneath = orders[i];
  }
#endif
  box_end_ = log_.size();
  box_background_ = b;
  box_beneath_ = beneath;
  box_member_ = background_at;
  return box_end_;
}

Scene::BorderRoom Scene::take_border_room(size_t pieces) {
  box_end_ = SIZE_MAX;
  const DrawOrder order = box_beneath_ + 1;
  if (pieces == 0) return BorderRoom{nullptr, order};
  order_tree_.insert_over_member(box_member_, box_background_, order);
  const auto first = static_cast<uint32_t>(quads_.size());
  Quad* quads = quads_.extend(pieces);
  LogEntry* entries = log_.extend(pieces);
  LogEntry entry{LogKind::Primitive, PrimitiveKind::Quad, first};
  for (size_t k = 0; k < pieces; ++k, ++entry.index) entries[k] = entry;
  return BorderRoom{quads, order};
}

#define ZODA_SCENE_INSERT(Record, list, kind_name)                          \
  void Scene::insert_primitive(const Record& primitive) {                   \
    DrawOrder order = order_for(primitive.bounds, primitive.content_mask);  \
    if (order) file(list, PrimitiveKind::kind_name, primitive, order);     \
  }
ZODA_SCENE_INSERT(Shadow, shadows_, Shadow)
ZODA_SCENE_INSERT(Quad, quads_, Quad)
ZODA_SCENE_INSERT(Underline, underlines_, Underline)
ZODA_SCENE_INSERT(MonochromeSprite, monochrome_sprites_, MonochromeSprite)
ZODA_SCENE_INSERT(SubpixelSprite, subpixel_sprites_, SubpixelSprite)
ZODA_SCENE_INSERT(PolychromeSprite, polychrome_sprites_, PolychromeSprite)
#undef ZODA_SCENE_INSERT

void Scene::insert_sprite(bool subpixel, const Bounds<ScaledPixels>& bounds, const ContentMask<ScaledPixels>& mask,
                          const Hsla& color, const AtlasTile& tile) {
  DrawOrder order = order_for(bounds, mask);
  if (!order) return;
  auto file_in = [&]<class Sprite>(RecordList<Sprite>& list, PrimitiveKind kind) {
    log_.push_back(LogEntry{LogKind::Primitive, kind, static_cast<uint32_t>(list.size())});
    Sprite& sprite = list.emplace_back();
    sprite.order = order;
    if (order == GROUPED) {
      sprite.order = 0;
      ++group_records_.back();
    }
    sprite.bounds = bounds;
    sprite.content_mask = mask;
    sprite.color = color;
    sprite.tile = tile;
  };
  if (subpixel) {
    file_in(subpixel_sprites_, PrimitiveKind::SubpixelSprite);
  } else {
    file_in(monochrome_sprites_, PrimitiveKind::MonochromeSprite);
  }
}

void Scene::insert_quad_pieces(const Quad& quad, std::span<const ContentMask<ScaledPixels>> masks) {
  if (masks.empty()) return;
  DrawOrder order = order_for(quad.bounds, quad.content_mask);
  if (!order) return;
  if (order == GROUPED) {
    order = 0;
    group_records_.back() += static_cast<uint32_t>(masks.size());
  }
  // Copies of the whole quad, told apart by their masks.
  auto first = static_cast<uint32_t>(quads_.size());
  Quad* pieces = quads_.extend(masks.size());
  LogEntry* entries = log_.extend(masks.size());
  for (size_t k = 0; k < masks.size(); ++k) {
    RecordList<Quad>::copy_record(pieces[k], quad);
    pieces[k].order = order;
    pieces[k].content_mask = masks[k];
    entries[k] = LogEntry{LogKind::Primitive, PrimitiveKind::Quad, first + static_cast<uint32_t>(k)};
  }
}

void Scene::insert_primitive(Path<ScaledPixels> path) {
  DrawOrder order = order_for(path.bounds, path.content_mask);
  if (!order) return;
  file(paths_, PrimitiveKind::Path, std::move(path), order);
}

void Scene::insert_primitive(PaintSurface surface) {
  DrawOrder order = order_for(surface.bounds, surface.content_mask);
  if (!order) return;
  file(surfaces_, PrimitiveKind::Surface, std::move(surface), order);
}

void Scene::insert_primitive(Primitive primitive) {
  std::visit([this](auto& p) { insert_primitive(std::move(p)); }, primitive);
}

void Scene::push_layer(const Bounds<ScaledPixels>& bounds) {
  end_group();
  layers_.push_back(insert_rect(bounds));
  log_.push_back(LogEntry{LogKind::PushLayer, PrimitiveKind::Shadow, static_cast<uint32_t>(layer_bounds_.size())});
  layer_bounds_.push_back(bounds);
}

void Scene::pop_layer() {
  end_group();
  if (!layers_.empty()) layers_.pop_back();
  log_.push_back(LogEntry{LogKind::PopLayer, PrimitiveKind::Shadow, 0});
}

// ---------------------------------------------------------------------------------------------
// Replaying and reading the log

uint32_t Scene::position_of(PrimitiveKind kind, uint32_t index) const {
  const size_t k = static_cast<size_t>(kind);
  const std::vector<uint32_t>& positions = position_of_[k];
  // Records filed after the last reordering stand where they were filed.
  if (index < moved_from_[k] || index - moved_from_[k] >= positions.size()) return index;
  return positions[index - moved_from_[k]];
}

PaintOperation Scene::operation(size_t index) const {
  if (index >= log_.size()) throw std::out_of_range("paint operation index out of range");
  const LogEntry& entry = log_[index];
  switch (entry.what) {
    case LogKind::PushLayer: return PushLayer{layer_bounds_[entry.index]};
    case LogKind::PopLayer: return PopLayer{};
    case LogKind::Primitive: break;
  }
  uint32_t at = position_of(entry.kind, entry.index);
  switch (entry.kind) {
    case PrimitiveKind::Shadow: return Primitive(shadows_[at]);
    case PrimitiveKind::Quad: return Primitive(quads_[at]);
    case PrimitiveKind::Path: return Primitive(paths_[at]);
    case PrimitiveKind::Underline: return Primitive(underlines_[at]);
    case PrimitiveKind::MonochromeSprite: return Primitive(monochrome_sprites_[at]);
    case PrimitiveKind::SubpixelSprite: return Primitive(subpixel_sprites_[at]);
    case PrimitiveKind::PolychromeSprite: return Primitive(polychrome_sprites_[at]);
    case PrimitiveKind::Surface: return Primitive(surfaces_[at]);
  }
  std::unreachable();
}

template <class F>
void Scene::visit_logged(const LogEntry& entry, F&& f) const {
  uint32_t at = position_of(entry.kind, entry.index);
  switch (entry.kind) {
    case PrimitiveKind::Shadow: return f(shadows_[at]);
    case PrimitiveKind::Quad: return f(quads_[at]);
    case PrimitiveKind::Path: return f(paths_[at]);
    case PrimitiveKind::Underline: return f(underlines_[at]);
    case PrimitiveKind::MonochromeSprite: return f(monochrome_sprites_[at]);
    case PrimitiveKind::SubpixelSprite: return f(subpixel_sprites_[at]);
    case PrimitiveKind::PolychromeSprite: return f(polychrome_sprites_[at]);
    case PrimitiveKind::Surface: return f(surfaces_[at]);
  }
}

struct Scene::RangeOrders {
  // Per log entry of the range: the order it takes when the range is painted on nothing (for a
  // layer's push, the layer's order; 0 for its pop).
  std::vector<DrawOrder> orders;
  // Per kind, the range's primitives of that kind (offsets into the range) in the order `finish`
  // puts them in: by order, sprites then by tile, painting order among equals. Per entry, its
  // place in its kind's list.
  std::vector<uint32_t> sorted[PRIMITIVE_KIND_COUNT];
  std::vector<uint32_t> slot;
  // Where the range's layers open (offsets into the range).
  std::vector<uint32_t> layer_pushes;
  // The rectangles that took orders from the tree (primitives outside layers, and the layers
  // themselves) with those orders, and their union.
  BoundsTree<ScaledPixels> tree;
  Rect bounds{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  // Those of them that overlap none before them (order 1): the range's floor. Past
  // FLOORS_MAX of them the list is dropped and `floors_counted` false.
  std::vector<Rect> floors;
  bool floors_counted = true;
};

const Scene::PlacedRange* Scene::placed_at(size_t start, size_t end) const {
  for (const PlacedRange& placed : placed_) {
    if (placed.start == start && placed.end == end) return &placed;
  }
  return nullptr;
}

std::shared_ptr<Scene::RangeOrders> Scene::range_orders(size_t start, size_t end) const {
  if (const PlacedRange* placed = placed_at(start, end)) return placed->orders;
  auto range = std::make_shared<RangeOrders>();
  const size_t count = end - start;
  range->orders.reserve(count);
  range->slot.resize(count);
  auto widen = [&](const Bounds<ScaledPixels>& b) {
    Rect r = BoundsTree<ScaledPixels>::key_rect(b);
    Rect& u = range->bounds;
    u = Rect{std::min(u.x0, r.x0), std::min(u.y0, r.y0), std::max(u.x1, r.x1), std::max(u.y1, r.y1)};
  };
  auto add_floor = [&](const Bounds<ScaledPixels>& b) {
    if (!range->floors_counted) return;
    if (range->floors.size() == FLOORS_MAX) {
      range->floors_counted = false;
      range->floors.clear();
      return;
    }
    range->floors.push_back(BoundsTree<ScaledPixels>::key_rect(b));
  };
  std::vector<DrawOrder> open;  // the orders of the layers open at this point of the range
  std::vector<uint64_t> keys(count);
  for (size_t i = start; i < end; ++i) {
    const LogEntry& entry = log_[i];
    if (entry.what == LogKind::PushLayer) {
      // As `push_layer`: the layer's own rectangle, unclipped, takes an order from the tree.
      const Bounds<ScaledPixels>& b = layer_bounds_[entry.index];
      open.push_back(range->tree.insert(b));
      if (open.back() == 1) add_floor(b);
      range->layer_pushes.push_back(static_cast<uint32_t>(i - start));
      widen(b);
      range->orders.push_back(open.back());
      continue;
    }
    if (entry.what == LogKind::PopLayer) {
      if (open.empty()) return nullptr;  // a layer opened before the range: replayed one by one
      open.pop_back();
      range->orders.push_back(0);
      continue;
    }
    DrawOrder order = 0;
    uint32_t tile = 0;
    visit_logged(entry, [&](const auto& primitive) {
      Bounds<ScaledPixels> clipped = clip_to_mask(primitive.bounds, primitive.content_mask.bounds);
      if (!(clipped.size.width.value > 0) || !(clipped.size.height.value > 0)) return;
      if (!open.empty()) {
        order = open.back();
      } else {
        order = range->tree.insert(clipped);
        if (order == 1) add_floor(clipped);
        widen(clipped);
      }
      if constexpr (requires { primitive.tile; }) tile = primitive.tile.tile_id;
    });
    if (order == 0) return nullptr;  // the log holds no clipped-away primitive; keep to the plain way if one is
    const size_t at = i - start;
    range->orders.push_back(order);
    keys[at] = uint64_t(order) << 32 | tile;
    range->sorted[static_cast<size_t>(entry.kind)].push_back(static_cast<uint32_t>(at));
  }
  if (!open.empty()) return nullptr;  // a layer left open past the range
  for (std::vector<uint32_t>& sorted : range->sorted) {
    std::stable_sort(sorted.begin(), sorted.end(), [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
    for (uint32_t k = 0; k < sorted.size(); ++k) range->slot[sorted[k]] = k;
  }
  return range;
}

DrawOrder Scene::placed_max(const Rect& r, bool containing) const {
  DrawOrder max = 0;
  for (const PlacedRange& placed : placed_) {
    const Rect& u = placed.orders->bounds;
    bool reaches = containing ? u.x0 <= r.x0 && u.y0 <= r.y0 && r.x1 <= u.x1 && r.y1 <= u.y1
                              : r.x0 < u.x1 && u.x0 < r.x1 && r.y0 < u.y1 && u.y0 < r.y1;
    if (!placed.whole || !reaches) continue;
    DrawOrder within = containing ? placed.orders->tree.max_containing(r) : placed.orders->tree.max_overlapping(r);
    if (within) max = std::max(max, placed.base + within);
  }
  return max;
}

// Every rectangle of the range that takes an order from the tree lies inside its union U. When
// the greatest order among earlier rectangles overlapping U belongs to one that contains U, each
// of them overlaps that one and nothing higher: all of them start from that same order, and keep
// the orders they have among themselves; primitives inside a layer take its order.
//
// The same holds when each rectangle of the range's floor (those overlapping none of the range
// before them) overlaps that greatest order: each of them takes the order above it, and every
// other rectangle overlaps one of the range before it, which lies higher than anything beneath
// U. A layer drawn over the whole window (a dialog's backdrop, then its card) is such a range.
//
// Each kind's records are copied in the order `finish` sorts them into, in runs that lie side by
// side in the earlier list, so a frame made of such ranges is already sorted. A range the
// earlier frame filed as a whole, in a list its finishing left in place, is one run per kind
// whose orders need changing only when its base did. The log keeps the painting order.
std::optional<DrawOrder> Scene::replay_whole(RangeOrders& range, size_t start, const Scene& previous,
                                             const PlacedRange* before, uint32_t (&firsts)[PRIMITIVE_KIND_COUNT]) {
  const Rect& u = range.bounds;
  DrawOrder base = std::max(order_tree_.max_overlapping(u), placed_max(u, false));
  if (base != 0 && base != std::max(order_tree_.max_containing(u), placed_max(u, true))) {
    if (!range.floors_counted) return std::nullopt;
    for (const Rect& floor : range.floors) {
      if (std::max(order_tree_.max_overlapping(floor), placed_max(floor, false)) != base) return std::nullopt;
    }
  }
  const bool was_whole = before && before->whole;
  auto copy_kind = [&]<class List>(List& list, const List& from, PrimitiveKind kind) {
    const std::vector<uint32_t>& sorted = range.sorted[static_cast<size_t>(kind)];
    const uint32_t first = static_cast<uint32_t>(list.size());
    firsts[static_cast<size_t>(kind)] = first;
    if (sorted.empty()) return;
    // Copied in runs of records that lie side by side in the earlier list.
    auto copy_runs = [&](auto from_at) {
      for (size_t k = 0; k < sorted.size();) {
        const uint32_t at = from_at(k);
        size_t run = 1;
        while (k + run < sorted.size() && from_at(k + run) == at + run) ++run;
        append_records(list, from.data() + at, run);
        k += run;
      }
    };
    if (was_whole) {
      // Filed as a whole before, the range's records were painted side by side in this order and
      // hold their orders raised by the earlier base.
      const uint32_t painted = before->firsts[static_cast<size_t>(kind)];
      if (!previous.moved(kind, painted, sorted.size())) {
        append_records(list, from.data() + painted, sorted.size());
      } else {
        copy_runs([&](size_t k) { return previous.position_of(kind, painted + static_cast<uint32_t>(k)); });
      }
      if (before->base == base) return;
    } else {
      copy_runs([&](size_t k) { return previous.position_of(kind, previous.log_[start + sorted[k]].index); });
    }
    auto* records = list.data() + first;
    for (size_t k = 0; k < sorted.size(); ++k) records[k].order = base + range.orders[sorted[k]];
  };
  copy_kind(shadows_, previous.shadows_, PrimitiveKind::Shadow);
  copy_kind(quads_, previous.quads_, PrimitiveKind::Quad);
  copy_kind(paths_, previous.paths_, PrimitiveKind::Path);
  copy_kind(underlines_, previous.underlines_, PrimitiveKind::Underline);
  copy_kind(monochrome_sprites_, previous.monochrome_sprites_, PrimitiveKind::MonochromeSprite);
  copy_kind(subpixel_sprites_, previous.subpixel_sprites_, PrimitiveKind::SubpixelSprite);
  copy_kind(polychrome_sprites_, previous.polychrome_sprites_, PrimitiveKind::PolychromeSprite);
  copy_kind(surfaces_, previous.surfaces_, PrimitiveKind::Surface);

  const size_t logged = log_.size(), count = range.orders.size();
  const LogEntry* from = previous.log_.data() + start;
  // Where the earlier frame filed the range as a whole at the same places, as a frame in which
  // nothing changed does, its entries stand but for the layers' rectangles.
  bool same_places = was_whole;
  for (size_t k = 0; same_places && k < PRIMITIVE_KIND_COUNT; ++k) {
    same_places = range.sorted[k].empty() || firsts[k] == before->firsts[k];
  }
  if (same_places) {
    log_.append(from, count);
    for (uint32_t at : range.layer_pushes) {
      log_[logged + at].index = static_cast<uint32_t>(layer_bounds_.size());
      layer_bounds_.push_back(previous.layer_bounds_[from[at].index]);
    }
    return base;
  }
  if (range.layer_pushes.empty()) {
    // Only primitives: each entry's new place follows from its kind and its slot, with no branch.
    (void)log_.extend(count);
    const uint32_t* slot = range.slot.data();
    LogEntry* to = log_.data() + logged;
    for (size_t i = 0; i < count; ++i) {
      to[i] = LogEntry{LogKind::Primitive, from[i].kind, firsts[static_cast<size_t>(from[i].kind)] + slot[i]};
    }
    return base;
  }
  (void)log_.extend(count);
  for (size_t i = 0; i < count; ++i) {
    const LogEntry& entry = previous.log_[start + i];
    LogEntry& copy = log_[logged + i];
    switch (entry.what) {
      case LogKind::Primitive:
        copy = LogEntry{LogKind::Primitive, entry.kind, firsts[static_cast<size_t>(entry.kind)] + range.slot[i]};
        break;
      case LogKind::PushLayer:
        copy = LogEntry{LogKind::PushLayer, PrimitiveKind::Shadow, static_cast<uint32_t>(layer_bounds_.size())};
        layer_bounds_.push_back(previous.layer_bounds_[entry.index]);
        break;
      case LogKind::PopLayer: copy = LogEntry{LogKind::PopLayer, PrimitiveKind::Shadow, 0}; break;
    }
  }
  return base;
}

void Scene::replay(size_t start, size_t end, const Scene& previous) {
  if (start > end) fatal("slice index starts at " + std::to_string(start) + " but ends at " + std::to_string(end));
  if (end > previous.log_.size()) {
    fatal("range end index " + std::to_string(end) + " out of range for slice of length " +
          std::to_string(previous.log_.size()));
  }
  if (start == end) return;
  end_group();
  box_end_ = SIZE_MAX;
  uint32_t first = static_cast<uint32_t>(log_.size());
  std::shared_ptr<RangeOrders> range = layers_.empty() ? previous.range_orders(start, end) : nullptr;
  if (range) {
    PlacedRange placed{first, 0, nullptr, true, 0};
    if (std::optional<DrawOrder> base =
            replay_whole(*range, start, previous, previous.placed_at(start, end), placed.firsts)) {
      placed.end = static_cast<uint32_t>(log_.size());
      placed.orders = std::move(range);
      placed.base = *base;
      placed_.push_back(std::move(placed));
      return;
    }
  }
  for (size_t i = start; i < end; ++i) {
    const LogEntry& entry = previous.log_[i];
    switch (entry.what) {
      case LogKind::PushLayer: push_layer(previous.layer_bounds_[entry.index]); continue;
      case LogKind::PopLayer: pop_layer(); continue;
      case LogKind::Primitive: break;
    }
    previous.visit_logged(entry, [this](const auto& primitive) { insert_primitive(primitive); });
  }
  // Kept so that the next frame finds the range's own orders without working them out again.
  if (range) placed_.push_back(PlacedRange{first, static_cast<uint32_t>(log_.size()), std::move(range), false, 0, {}});
}

// ---------------------------------------------------------------------------------------------
// Finishing and clearing

template <class List>
void Scene::finish_list(List& list, std::type_identity_t<List>* sorted, PrimitiveKind kind, bool by_tile) {
  using R = typename List::value_type;
  auto key_of = [=](const R& r) -> uint64_t {
    uint64_t key = uint64_t(r.order) << 32;
    if constexpr (requires { r.tile; }) {
      if (by_tile) key |= r.tile.tile_id;
    }
    return key;
  };
  const auto count = static_cast<uint32_t>(list.size());
  run_starts_.clear();
  // Each record's key is read once: the lists are long and their records wide. The records of a
  // range filed as a whole lie side by side in sorted order, so only the first of them is
  // compared with what comes before it.
  const auto k = static_cast<size_t>(kind);
  auto placed = placed_.begin();
  uint64_t before = count ? key_of(list[0]) : 0;
  for (uint32_t i = 1; i < count; ++i) {
    while (placed != placed_.end() &&
           (!placed->whole || placed->firsts[k] + placed->orders->sorted[k].size() <= i)) {
      ++placed;
    }
    if (placed != placed_.end() && placed->firsts[k] < i) {
      i = placed->firsts[k] + static_cast<uint32_t>(placed->orders->sorted[k].size()) - 1;
      before = key_of(list[i]);
      continue;
    }
    const uint64_t key = key_of(list[i]);
    if (key < before) run_starts_.push_back(i);
    before = key;
  }
  if (run_starts_.empty()) return;

  // The records before the first run are ascending. Those of them no later record goes before
  // stay where they are: up to the last whose key is at most the least key after them, which is
  // one of the runs' heads (each run ascends). Equal keys keep painting order, so records of
  // that key stay too.
  uint64_t least = UINT64_MAX;
  for (uint32_t at : run_starts_) least = std::min(least, key_of(list[at]));
  uint32_t first = 0;
  for (uint32_t above = run_starts_[0]; first < above;) {
    const uint32_t mid = first + (above - first) / 2;
    if (key_of(list[mid]) <= least) {
      first = mid + 1;
    } else {
      above = mid;
    }
  }
  const uint32_t moved = count - first;
  sorted_[k] = false;
  if constexpr (std::is_trivially_copyable_v<R>) {
    // Sorting in place copies the stretch out and back; into the sorted copy, every record once.
    if (moved > count / 2) {
      sorted->clear();
      R* out = sorted->extend(count);
      sorted_[k] = true;
      std::copy_n(list.data(), first, out);
      merge_runs(list.data() + first, out + first, moved, first, key_of, nullptr);
      return;
    }
  }
  // A list finished before (and changed since) is reordered again from where it stands: the
  // earlier places are composed with the new ones below.
  std::vector<uint32_t>& positions = position_of_[k];
  std::vector<uint32_t> earlier;
  const uint32_t earlier_from = moved_from_[k];
  if (!positions.empty()) earlier.swap(positions);
  // Per record of the stretch, by its place before: its place after, counted from `first`.
  positions.resize(moved);
  if constexpr (std::is_trivially_copyable_v<R>) {
    sorted->clear();
    sorted->append(list.data() + first, moved);
    merge_runs(sorted->data(), list.data() + first, moved, first, key_of, positions.data());
  } else {
    // Records that own storage move to their places by following the permutation's cycles, with
    // no second copy of the stretch.
    sort_keys_.clear();
    for (uint32_t i = 0; i < moved; ++i) sort_keys_.push_back(SortKey{key_of(list[first + i]), i});
    radix_sort();
    for (uint32_t pos = 0; pos < moved; ++pos) positions[sort_keys_[pos].index] = pos;
    constexpr uint32_t done = UINT32_MAX;
    for (uint32_t start = 0; start < moved; ++start) {
      if (sort_keys_[start].index == done || sort_keys_[start].index == start) continue;
      R held = std::move(list[first + start]);
      uint32_t pos = start;
      for (;;) {
        const uint32_t from = sort_keys_[pos].index;
        sort_keys_[pos].index = done;
        if (from == start) {
          list[first + pos] = std::move(held);
          break;
        }
        list[first + pos] = std::move(list[first + from]);
        pos = from;
      }
    }
  }

  // Painting index -> position, from the first record that moved in this finish or an earlier one.
  for (uint32_t& pos : positions) pos += first;
  moved_from_[k] = first;
  if (earlier.empty()) return;
  const uint32_t from = std::min(first, earlier_from);
  std::vector<uint32_t> composed(count - from);
  for (uint32_t i = from; i < count; ++i) {
    const uint32_t was = i < earlier_from || i - earlier_from >= earlier.size() ? i : earlier[i - earlier_from];
    composed[i - from] = was < first ? was : positions[was - first];
  }
  positions.swap(composed);
  moved_from_[k] = from;
}

// The `count` records at `in`, which begin at `first` of their list and are ascending but
// where the runs of `run_starts_` begin, written to `out` in order; with `positions`, each
// record's new place (from `out`) by its place in `in`.
template <class R, class Key>
void Scene::merge_runs(const R* in, R* out, uint32_t count, uint32_t first, const Key& key_of, uint32_t* positions) {
  auto place = [&](uint32_t at, uint32_t stop, uint32_t written) {
    std::copy_n(in + at, stop - at, out + written);
    if (positions) {
      for (; at < stop; ++at) positions[at] = written++;
    }
  };
  // A frame of replayed views is a few sorted runs, one per view: merged by taking from the run
  // with the least head as long as it stays below the next least, so each stretch of equal keys
  // is copied at once. Many short runs are cheaper to sort.
  if (run_starts_.size() >= MERGED_RUNS_MAX) {
    // Sort keys with their place (which makes the sort stable).
    sort_keys_.clear();
    for (uint32_t i = 0; i < count; ++i) sort_keys_.push_back(SortKey{key_of(in[i]), i});
    radix_sort();
    for (uint32_t pos = 0; pos < count; ++pos) place(sort_keys_[pos].index, sort_keys_[pos].index + 1, pos);
    return;
  }
  auto after = [](const RunHead& a, const RunHead& b) { return a.key != b.key ? a.key > b.key : a.run > b.run; };
  run_heads_.clear();
  uint32_t begin = 0;
  for (uint32_t r = 0; r <= run_starts_.size(); ++r) {
    const uint32_t stop = r < run_starts_.size() ? run_starts_[r] - first : count;
    if (stop > begin) run_heads_.push_back(RunHead{key_of(in[begin]), begin, stop, r});
    begin = stop;
  }
  std::make_heap(run_heads_.begin(), run_heads_.end(), after);
  uint32_t written = 0;
  while (!run_heads_.empty()) {
    std::pop_heap(run_heads_.begin(), run_heads_.end(), after);
    RunHead& head = run_heads_.back();
    uint32_t stop = head.at + 1;
    uint64_t key = 0;
    if (run_heads_.size() == 1) {
      stop = head.end;
    } else {
      // Equal keys keep painting order: an earlier run goes first.
      const RunHead& next = run_heads_.front();
      for (; stop < head.end; ++stop) {
        key = key_of(in[stop]);
        if (key > next.key || (key == next.key && head.run > next.run)) break;
      }
    }
    place(head.at, stop, written);
    written += stop - head.at;
    if (stop == head.end) {
      run_heads_.pop_back();
    } else {
      head.at = stop;
      head.key = key;
      std::push_heap(run_heads_.begin(), run_heads_.end(), after);
    }
  }
}

// A stable least-significant-byte radix sort of the keys, skipping the bytes no key differs in:
// painting index order is kept among equal keys.
void Scene::radix_sort() {
  uint64_t all_ones = ~uint64_t(0), any_ones = 0;
  for (const SortKey& k : sort_keys_) {
    all_ones &= k.key;
    any_ones |= k.key;
  }
  uint64_t varying = all_ones ^ any_ones;
  sort_scratch_.resize(sort_keys_.size());
  for (int shift = 0; shift < 64; shift += 8) {
    if (((varying >> shift) & 0xff) == 0) continue;
    uint32_t counts[257] = {};
    for (const SortKey& k : sort_keys_) ++counts[((k.key >> shift) & 0xff) + 1];
    for (int b = 0; b < 256; ++b) counts[b + 1] += counts[b];
    for (const SortKey& k : sort_keys_) sort_scratch_[counts[(k.key >> shift) & 0xff]++] = k;
    sort_keys_.swap(sort_scratch_);
  }
}

void Scene::finish() {
  static std::atomic<uint64_t> finished{0};
  revision_ = finished.fetch_add(1, std::memory_order_relaxed) + 1;
  end_group();
  box_end_ = SIZE_MAX;
  finish_list(shadows_, &sorted_shadows_, PrimitiveKind::Shadow, false);
  finish_list(quads_, &sorted_quads_, PrimitiveKind::Quad, false);
  finish_list(paths_, nullptr, PrimitiveKind::Path, false);
  finish_list(underlines_, &sorted_underlines_, PrimitiveKind::Underline, false);
  finish_list(monochrome_sprites_, &sorted_monochrome_sprites_, PrimitiveKind::MonochromeSprite, true);
  finish_list(subpixel_sprites_, &sorted_subpixel_sprites_, PrimitiveKind::SubpixelSprite, true);
  finish_list(polychrome_sprites_, &sorted_polychrome_sprites_, PrimitiveKind::PolychromeSprite, true);
  finish_list(surfaces_, nullptr, PrimitiveKind::Surface, false);
}

void Scene::clear() {
  revision_ = 0;
  box_end_ = SIZE_MAX;
  grouping_ = false;
  group_bounds_.clear();
  group_records_.clear();
  log_.clear();
  layer_bounds_.clear();
  order_tree_.clear();
  placed_.clear();
  layers_.clear();
  shadows_.clear();
  quads_.clear();
  paths_.clear();
  underlines_.clear();
  monochrome_sprites_.clear();
  subpixel_sprites_.clear();
  polychrome_sprites_.clear();
  surfaces_.clear();
  for (auto& positions : position_of_) positions.clear();
  std::fill(std::begin(sorted_), std::end(sorted_), false);
}

size_t Scene::primitive_count() const {
  return shadows_.size() + quads_.size() + paths_.size() + underlines_.size() + monochrome_sprites_.size() +
         subpixel_sprites_.size() + polychrome_sprites_.size() + surfaces_.size();
}

// ---------------------------------------------------------------------------------------------
// Batches

DrawOrder BatchIterator::Cursor::order_at(uint32_t i) const {
  DrawOrder order;
  std::memcpy(&order, base + size_t(i) * stride + order_offset, sizeof order);
  return order;
}

AtlasTextureId BatchIterator::Cursor::texture_at(uint32_t i) const {
  AtlasTextureId id;
  std::memcpy(&id, base + size_t(i) * stride + tile_offset, sizeof id);
  return id;
}

SceneLists Scene::lists() const {
  return SceneLists{shadows(),          quads(),           paths(),              underlines(),
                    monochrome_sprites(), subpixel_sprites(), polychrome_sprites(), surfaces()};
}

BatchIterator::BatchIterator(const SceneLists& scene) {
  auto cursor = [](const auto& list, size_t order_offset, size_t tile_offset) {
    using R = typename std::remove_cvref_t<decltype(list)>::value_type;
    Cursor c;
    c.base = std::as_bytes(list).data();
    c.stride = sizeof(R);
    c.order_offset = static_cast<uint32_t>(order_offset);
    c.tile_offset = static_cast<uint32_t>(tile_offset);
    c.size = static_cast<uint32_t>(list.size());
    return c;
  };
  cursors_[0] = cursor(scene.shadows, offsetof(Shadow, order), 0);
  cursors_[1] = cursor(scene.quads, offsetof(Quad, order), 0);
  cursors_[2] = cursor(scene.paths, offsetof(Path<ScaledPixels>, order), 0);
  cursors_[3] = cursor(scene.underlines, offsetof(Underline, order), 0);
  cursors_[4] = cursor(scene.monochrome_sprites, offsetof(MonochromeSprite, order), offsetof(MonochromeSprite, tile));
  cursors_[5] = cursor(scene.subpixel_sprites, offsetof(MonochromeSprite, order), offsetof(MonochromeSprite, tile));
  cursors_[6] = cursor(scene.polychrome_sprites, offsetof(PolychromeSprite, order), offsetof(PolychromeSprite, tile));
  cursors_[7] = cursor(scene.surfaces, offsetof(PaintSurface, order), 0);
}

std::optional<SceneBatch> BatchIterator::next() {
  // A used-up list sorts after every entry, so even an entry of the largest order is drawn.
  uint64_t keys[PRIMITIVE_KIND_COUNT];
  size_t first = 0;
  for (size_t k = 0; k < PRIMITIVE_KIND_COUNT; ++k) {
    const Cursor& c = cursors_[k];
    keys[k] = c.taken < c.size ? batch_key(c.order_at(c.taken), k) : UINT64_MAX;
    if (keys[k] < keys[first]) first = k;
  }
  Cursor& c = cursors_[first];
  if (c.taken == c.size) return std::nullopt;
  uint64_t limit = UINT64_MAX;
  for (size_t k = 0; k < PRIMITIVE_KIND_COUNT; ++k) {
    if (k != first && keys[k] < limit) limit = keys[k];
  }

  SceneBatch batch;
  batch.kind = static_cast<PrimitiveKind>(first);
  batch.start = c.taken;
  if (c.tile_offset) batch.texture_id = c.texture_at(c.taken);
  ++c.taken;
  while (c.taken < c.size && batch_key(c.order_at(c.taken), first) < limit &&
         (!c.tile_offset || c.texture_at(c.taken) == batch.texture_id)) {
    ++c.taken;
  }
  batch.end = c.taken;
  return batch;
}

}  // namespace zoda::scene
