// `VirtualList`: a list of many items of known, possibly unequal sizes along one axis. The caller
// states every item's size up front; the list places the items from those sizes, asks the caller
// for only the items in view (and one more), lays them out in their slots and paints them. It
// scrolls like an overflowing div, through the base `ScrollHandle` of its
// `VirtualListScrollHandle`; keep one handle per list and pass it with `track_scroll` at every
// render for the offset to last, and for `scroll_to_item` and `scroll_to_bottom`.
//
//   virtual_list(view, "rows", Axis::Vertical, sizes,
//                [](Rows& rows, IndexRange range, Window&, Context<Rows>&) {
//                  std::vector<Div> items;
//                  for (size_t i = range.start; i < range.end; ++i) items.push_back(rows.row(i));
//                  return items;
//                })
//       .track_scroll(rows.scroll)
//       .gap_1()
//
// The renderer runs inside layout, twice per frame: once for the item measured for the list's
// size across its axis (`with_item_to_measure_index`, the first by default) and once for the range
// in view. It may scroll the list: the request waits for the next prepaint. UI thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <source_location>
#include <utility>

#include "kit/base/virtual_list/item_layout.h"
#include "kit/base/virtual_list/scroll_handle.h"
#include "zoda/app/context.h"
#include "zoda/base/callback.h"
#include "zoda/base/index_range.h"
#include "zoda/base/small_vec.h"
#include "zoda/element/any_element.h"
#include "zoda/element/drawable.h"
#include "zoda/elements/div_element.h"
#include "zoda/style/styled.h"

namespace dedo_rive::virtual_list {

using zoda::AnyElement;
using zoda::App;
using zoda::ElementId;
using zoda::IndexRange;
using zoda::Window;

using VirtualListItems = zoda::SmallVec<AnyElement, 32>;
// The elements of the items of a range, in order. Fewer leave the last items of the range out;
// more are dropped.
using VirtualListRenderer = zoda::Callback<VirtualListItems(IndexRange, Window&, App&)>;

// What request layout hands on: the content's size (along the axis the slots' total, across it
// the measured item's size).
struct VirtualListLayoutState {
  Size<Pixels> content_size;
};

// What prepaint hands to paint: the list's hitbox and the items, laid out and prepainted.
struct VirtualListFrameState {
  std::optional<zoda::window::Hitbox> hitbox;
  VirtualListItems items;
};

class VirtualList : public zoda::element::ElementDefaults, public zoda::Styled<VirtualList> {
 public:
  using RequestLayoutState = VirtualListLayoutState;
  using PrepaintState = VirtualListFrameState;

  // Fills its box and scrolls on both axes. `item_sizes` holds one size per item.
  VirtualList(ElementId id, Axis axis, ItemSizes item_sizes, VirtualListRenderer render,
              std::source_location location = std::source_location::current());
  VirtualList(VirtualList&&) noexcept = default;
  VirtualList& operator=(VirtualList&&) noexcept = default;

  // The box the list draws as: its style (padding, gap, background ...), its listeners.
  zoda::Interactivity& interactivity() { return base_.interactivity(); }
  zoda::StyleRefinement& style() { return base_.style(); }

  size_t item_count() const { return item_count_; }
  Axis axis() const { return axis_; }
  const VirtualListScrollHandle& scroll_handle() const { return scroll_handle_; }

  // Scrolls through `handle` (its state and its base scroll handle) from now on.
  VirtualList&& track_scroll(const VirtualListScrollHandle& handle) &&;
  // The item measured for the list's size across its axis (the last one past the count).
  VirtualList&& with_item_to_measure_index(size_t index) && {
    item_to_measure_index_ = index;
    return std::move(*this);
  }

  std::optional<ElementId> id() const { return id_; }
  std::optional<std::source_location> build_location() const;

  std::pair<zoda::layout_engine::LayoutId, VirtualListLayoutState> request_layout(const zoda::GlobalElementId* global_id,
                                                                   const zoda::inspector::InspectorElementId* inspector_id,
                                                                   Window& window, App& app);
  VirtualListFrameState prepaint(const zoda::GlobalElementId* global_id, const zoda::inspector::InspectorElementId* inspector_id,
                                 zoda::Bounds<Pixels> bounds, VirtualListLayoutState& layout, Window& window,
                                 App& app);
  void paint(const zoda::GlobalElementId* global_id, const zoda::inspector::InspectorElementId* inspector_id,
             zoda::Bounds<Pixels> bounds, VirtualListLayoutState& layout, VirtualListFrameState& frame,
             Window& window, App& app);

 private:
  // The size across the axis of the measured item laid out on its own; 0 for an empty list.
  Pixels measure_cross_size(Window& window, App& app);

  zoda::Div base_;
  ElementId id_;
  VirtualListScrollHandle scroll_handle_;
  ItemSizes item_sizes_;
  size_t item_count_ = 0;
  VirtualListRenderer render_;
  size_t item_to_measure_index_ = 0;
  Axis axis_ = Axis::Vertical;
};

// A list whose renderer runs as an update of `view`: `render(V&, IndexRange, Window&,
// Context<V>&)` answers the items of the range in order, as any sequence of elements. The list
// gets a fresh scroll handle.
template <class V, class I, class F>
VirtualList virtual_list(const zoda::Entity<V>& view, I&& id, Axis axis, ItemSizes item_sizes, F render,
                         std::source_location location = std::source_location::current()) {
  return VirtualList(
      ElementId(std::forward<I>(id)), axis, std::move(item_sizes),
      [view, render = std::move(render)](IndexRange range, Window& window, App& app) mutable {
        return view.update(app, [&](V& v, zoda::Context<V>& cx) {
          VirtualListItems out;
          for (auto&& item : render(v, range, window, cx)) out.push_back(zoda::element::into_any_element(std::move(item)));
          return out;
        });
      },
      location);
}

}  // namespace dedo_rive::virtual_list

// The builder keeps its namespace's name: write `virtual_list::virtual_list(...)`.
namespace dedo_rive {
using virtual_list::VirtualList;
}  // namespace dedo_rive
