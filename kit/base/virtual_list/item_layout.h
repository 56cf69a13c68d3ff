// Where a virtual list's items lie along its axis: each item's slot (its snapped size plus the
// gap, the last without), the running sums of the slots, and which items a stretch of the axis
// shows. Plain arithmetic over the caller's sizes, kept by the list between frames and rebuilt
// only when the sizes change.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "kit/base/virtual_list/scroll_handle.h"
#include "zoda/base/geometry.h"
#include "zoda/base/index_range.h"
#include "zoda/base/rc.h"

namespace dedo_rive::virtual_list {

// The caller's item sizes, one per item, shared with the list: a list given the same vector
// again knows at once that its positions still hold.
using ItemSizes = zoda::Rc<const std::vector<Size<Pixels>>>;
ItemSizes make_item_sizes(std::vector<Size<Pixels>> sizes);

struct ItemSizeLayout {
  ItemSizes source_sizes;
  std::vector<Pixels> sizes_along;  // one slot per item
  std::vector<Pixels> origins;      // origins[0] = 0
  // Along the axis the total of the slots; across it the measured cross size.
  Size<Pixels> content_size;
  // What the slots were built with besides the sizes.
  Axis axis = Axis::Vertical;
  float scale_factor = 1;
  Pixels gap;

  // Whether the positions were built from `sizes`: the same vector, or one of the same length
  // with equal sizes.
  bool built_from(const ItemSizes& sizes) const;
  // Whether the slots hold for `sizes` laid out with these settings.
  bool holds_for(const ItemSizes& sizes, Axis along, float scale, Pixels gap_between) const {
    return built_from(sizes) && axis == along && scale_factor == scale && gap == gap_between;
  }
  // Builds the positions of `sizes` along `axis`: each size snapped to device pixels at
  // `scale_factor` (halves toward zero), `gap` added to every item but the last. A size that is
  // negative or not finite counts 0, and the sums stop at the largest finite length, so the
  // positions stay ordered and finite whatever the sizes. The cross size is left as it was.
  void rebuild(ItemSizes sizes, Axis axis, float scale_factor, Pixels gap);
  Pixels content_length(Axis axis) const {
    return axis == Axis::Vertical ? content_size.height : content_size.width;
  }
};

// The items that intersect [start, end] along the axis, and one more after them (while there
// is one): a half-open range, empty (0 .. 0) for no items. `origins` and `sizes` are ordered
// positions as `ItemSizeLayout` keeps them.
zoda::IndexRange visible_range(std::span<const Pixels> origins, std::span<const Pixels> sizes, Pixels start,
                               Pixels end);

// The offset along the axis (0 or negative) that shows the item at `origin` with slot length
// `slot` in a viewport of `viewport` scrolled by `offset`: centred, or moved as little as brings
// its near edge into view (its top first when it does not fit), unchanged when it shows whole.
Pixels offset_for_item(Pixels origin, Pixels slot, Pixels viewport, Pixels offset, ScrollStrategy strategy);

// `offset` brought into [min(viewport - content, 0), 0], compared in the floats' total order.
Pixels clamp_list_offset(Pixels offset, Pixels viewport, Pixels content);

}  // namespace dedo_rive::virtual_list

namespace dedo_rive {
using virtual_list::ItemSizeLayout;
using virtual_list::ItemSizes;
using virtual_list::make_item_sizes;
}  // namespace dedo_rive
