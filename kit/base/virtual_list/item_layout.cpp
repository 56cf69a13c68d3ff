/*
 * Turns item sizes into running slot origins and answers position questions from them. `rebuild`
 * fills two parallel arrays, slot lengths and origins, and `built_from` tells whether they still
 * match a given vector. The free functions work on plain numbers, with scroll offsets at or below
 * zero. `visible_range` bisects, so it relies on the ordered sums that `rebuild` produces.
 */
#include "kit/base/virtual_list/item_layout.h"

#include "kit/base/virtual_list/axis_internal.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace dedo_rive::virtual_list {

namespace {

constexpr float kLargestLength = std::numeric_limits<float>::max();

// A length that counts: negative, NaN and infinite lengths count 0 (and -0 becomes +0).
float usable_length(float length) {
  // NaN fails the first comparison and +infinity the second, so both end as 0.
  return length >= 0 && length <= kLargestLength ? length + 0.0f : 0.0f;
}

// The length in whole device pixels (halves toward zero), back in logical pixels. A length too
// long to scale is far past any pixel's precision and stays as it is.
float snap_to_device(float length, float scale_factor) {
  const float device = length * scale_factor;
  if (!(device <= kLargestLength)) return length;
  // At scale 2, 10.25 is 20.5 device pixels and ceil(20.0) gives 10 back; 10.3 is 20.6 and
  // ceil(20.1) = 21 gives 10.5.
  return usable_length(std::ceil(device - 0.5f) / scale_factor);
}

}  // namespace

ItemSizes make_item_sizes(std::vector<Size<Pixels>> sizes) {
  return zoda::make_rc<const std::vector<Size<Pixels>>>(std::move(sizes));
}

bool ItemSizeLayout::built_from(const ItemSizes& sizes) const {
  if (ptr_eq(source_sizes, sizes)) return true;
  const size_t built = source_sizes ? source_sizes->size() : 0;
  const size_t given = sizes ? sizes->size() : 0;
  if (built != given) return false;
  return given == 0 || std::equal(source_sizes->begin(), source_sizes->end(), sizes->begin());
}

void ItemSizeLayout::rebuild(ItemSizes sizes, Axis axis, float scale_factor, Pixels gap) {
  const size_t count = sizes ? sizes->size() : 0;
  const float scale = scale_factor > 0 && scale_factor <= kLargestLength ? scale_factor : 1.0f;
  const float between = usable_length(gap.value);
  sizes_along.resize(count);
  origins.resize(count);
  float total = 0;
  for (size_t i = 0; i < count; ++i) {
    float slot = snap_to_device(usable_length(detail::along((*sizes)[i], axis).value), scale);
    // Sizes 10 and 20 with gap 4 at scale 1 give slots 14 and 20, origins 0 and 14, total 34.
    if (i + 1 < count) slot = std::min(slot + between, kLargestLength);
    sizes_along[i] = Pixels(slot);
    origins[i] = Pixels(total);
    total = std::min(total + slot, kLargestLength);
  }
  source_sizes = std::move(sizes);
  this->axis = axis;
  // Kept as given, not as corrected above, because `holds_for` compares with the caller's raw
  // value: storing 1 for a given 0 would rebuild at every layout.
  this->scale_factor = scale_factor;
  this->gap = gap;
  detail::along_mut(content_size, axis) = Pixels(total);
}

zoda::IndexRange visible_range(std::span<const Pixels> origins, std::span<const Pixels> sizes, Pixels start,
                               Pixels end) {
  const size_t count = std::min(origins.size(), sizes.size());
  // The first item whose end lies past `limit`; the ends rise with the index.
  auto first_ending_after = [&](Pixels limit) {
    size_t low = 0;
    size_t high = count;
    while (low < high) {
      const size_t mid = low + (high - low) / 2;
      if (origins[mid] + sizes[mid] > limit) high = mid;
      else low = mid + 1;
    }
    return low;
  };
  const size_t first = first_ending_after(start);
  const size_t last = first_ending_after(end);
  // `last` is the item reached by `end`, so +1 closes the half-open range and +1 more adds the
  // extra item. Slots of 10 with start 0 and end 25 give first 0, last 2 and the range 0 .. 4.
  return zoda::IndexRange{first, std::max(first, std::min(last + 2, count))};
}

Pixels offset_for_item(Pixels origin, Pixels slot, Pixels viewport, Pixels offset, ScrollStrategy strategy) {
  // A slot of 20 at origin 200 in a viewport of 100 gives 50 - 200 - 10 = -160, so it shows from
  // 40 to 60.
  if (strategy == ScrollStrategy::Center) return viewport / 2 - origin - slot / 2;
  if (origin + offset < Pixels(0)) return -origin;
  if (origin + slot + offset > viewport) return viewport - origin - slot;
  return offset;
}

Pixels clamp_list_offset(Pixels offset, Pixels viewport, Pixels content) {
  // Content shorter than the viewport makes this 0, which leaves 0 as the one offset allowed.
  const Pixels lowest = std::min(viewport - content, Pixels(0));
  if (offset < lowest) return lowest;
  if (offset > Pixels(0)) return Pixels(0);
  return offset;
}

}  // namespace dedo_rive::virtual_list
