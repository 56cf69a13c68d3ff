/*
 * Lays out, scrolls and paints a list on top of a div's interactivity. `request_layout` measures
 * one item for the cross size and refreshes the positions kept as element state under the global
 * id. `prepaint` takes a pending scroll request, clamps the offset, asks the renderer for the
 * items in view and prepaints them in their slots; `paint` then draws the items held in the frame
 * state. The scroll state is shared with the caller and the renderer, so borrows of it and access
 * to the positions end before the renderer runs.
 */
#include "kit/base/virtual_list/virtual_list.h"

#include "kit/base/virtual_list/axis_internal.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "zoda/base/error.h"
#include "zoda/elements/scroll_handle.h"
#include "zoda/scene/scene.h"
#include "zoda/style/layout_engine.h"
#include "zoda/style/style.h"
#include "zoda/window/frame/element_state.h"
#include "zoda/window/window.h"

namespace dedo_rive::virtual_list {

namespace {

using zoda::layout_engine::AvailableSpace;
using zoda::layout_engine::MeasureCallback;

using detail::across;
using detail::along;
using detail::along_mut;

// The style's gap between items along the axis; a fraction is of the current text size.
Pixels gap_along(const zoda::style::Style& style, Axis axis, Window& window) {
  const zoda::DefiniteLength gap = axis == Axis::Vertical ? style.gap.height : style.gap.width;
  return gap.to_pixels(window.text_style().font_size, window.rem_size());
}

// The list's box less its borders and `padding`.
zoda::Bounds<Pixels> inner_bounds(const zoda::style::Style& style, zoda::Bounds<Pixels> bounds,
                                  const zoda::Edges<Pixels>& padding, Pixels rem) {
  const Pixels top = style.border_widths.top.to_pixels(rem) + padding.top;
  const Pixels right = style.border_widths.right.to_pixels(rem) + padding.right;
  const Pixels bottom = style.border_widths.bottom.to_pixels(rem) + padding.bottom;
  const Pixels left = style.border_widths.left.to_pixels(rem) + padding.left;
  return {{bounds.origin.x + left, bounds.origin.y + top},
          {bounds.size.width - left - right, bounds.size.height - top - bottom}};
}

// The size the list asks of layout: what layout knows, else the available space when definite,
// else the content's size. A horizontal list takes no known height: it fills the height it is
// given or takes its items' height.
Size<Pixels> list_size(MeasureCallback::Known known, MeasureCallback::Available available, Size<Pixels> content,
                       Axis axis) {
  // A known 300 wins over an available 400; with neither known nor definite space, the content's
  // length is taken.
  auto pick = [](std::optional<Pixels> known_length, AvailableSpace space, Pixels content_length) {
    if (known_length) return *known_length;
    return space.kind == AvailableSpace::Kind::Definite ? space.value : content_length;
  };
  const Pixels width = pick(known.width, available.width, content.width);
  if (axis == Axis::Horizontal) return {width, pick(std::nullopt, available.height, content.height)};
  return {width, pick(known.height, available.height, content.height)};
}

// The slot of an item in view: where it starts along the axis and its length.
struct ItemSlot {
  // Measured from the content's start, before scrolling; `prepaint` adds the scrolled offset.
  Pixels origin;
  Pixels length;
};

}  // namespace

// `item_sizes_` is declared before `item_count_` in the class, so the count is read from the
// member already set; swapping the declarations would read it too early.
VirtualList::VirtualList(ElementId id, Axis axis, ItemSizes item_sizes, VirtualListRenderer render,
                         std::source_location location)
    : base_(location),
      id_(std::move(id)),
      item_sizes_(std::move(item_sizes)),
      item_count_(item_sizes_ ? item_sizes_->size() : 0),
      render_(std::move(render)),
      axis_(axis) {
  zoda::Interactivity& interactivity = base_.interactivity();
  interactivity.element_id = id_;
  interactivity.tracked_scroll_handle = scroll_handle_.base_handle();
  zoda::StyleRefinement& style = base_.style();
  // Defaults that later calls on the style can replace.
  style.size.width = zoda::Length(zoda::relative(1.0f));
  style.size.height = zoda::Length(zoda::relative(1.0f));
  style.overflow.x = zoda::style::Overflow::Scroll;
  style.overflow.y = zoda::style::Overflow::Scroll;
}

VirtualList&& VirtualList::track_scroll(const VirtualListScrollHandle& handle) && {
  // The handle and the base handle given to the interactivity change together; otherwise the div
  // would scroll by one handle while `prepaint` took requests and offsets from another.
  scroll_handle_ = handle;
  base_.interactivity().tracked_scroll_handle = handle.base_handle();
  return std::move(*this);
}

std::optional<std::source_location> VirtualList::build_location() const {
  return base_.build_location();
}

Pixels VirtualList::measure_cross_size(Window& window, App& app) {
  if (item_count_ == 0) return Pixels(0);
  // The early return above keeps the subtraction from wrapping. With 5 items, an index of 9
  // measures item 4.
  const size_t index = std::min(item_count_ - 1, item_to_measure_index_);
  // The remembered viewport is read before the renderer runs, which may scroll the list.
  const std::optional<Size<Pixels>> viewport = scroll_handle_.state()->borrow()->last_viewport;
  VirtualListItems items = render_(IndexRange{index, index + 1}, window, app);
  if (items.empty()) return Pixels(0);
  AvailableSpace width = AvailableSpace::min_content();
  // A vertical list measures its item at the inner width of the last prepaint, so text wraps as it
  // will be shown. Before the first prepaint there is no such width and min-content is used; after
  // a resize the measure follows one layout later.
  if (axis_ == Axis::Vertical && viewport && viewport->width != Pixels(0))
    width = AvailableSpace::definite(viewport->width);
  // This element serves for the measure alone and is dropped on return; the ones drawn come from
  // the renderer call in `prepaint`.
  const Size<Pixels> size = items.back().layout_as_root({width, AvailableSpace::min_content()}, window, app);
  return across(size, axis_);
}

std::pair<zoda::layout_engine::LayoutId, VirtualListLayoutState> VirtualList::request_layout(
    const zoda::GlobalElementId* global_id, const zoda::inspector::InspectorElementId* inspector_id, Window& window,
    App& app) {
  if (!global_id) zoda::fatal("a virtual list keeps its item positions under its element id");
  VirtualListLayoutState out;
  zoda::layout_engine::LayoutId id = base_.interactivity().request_layout(
      global_id, inspector_id, window, app, [&](const zoda::style::Style& style, Window& w, App& a) {
        // The gap's fraction and the measured item both resolve against the list's own text style,
        // so this scope has to enclose them.
        return w.with_text_style(style.text_style(), [&](Window& ww) {
          // Runs the renderer, hence before the positions are entered below.
          const Pixels cross = measure_cross_size(ww, a);
          const Pixels gap = gap_along(style, axis_, ww);
          const float scale = ww.scale_factor();
          out.content_size = ww.with_element_state_in_place<ItemSizeLayout>(
              *global_id, [&](ItemSizeLayout& layout, Window&) {
                if (!layout.holds_for(item_sizes_, axis_, scale, gap)) layout.rebuild(item_sizes_, axis_, scale, gap);
                // Written at every layout, even when the positions hold: the measured item's
                // content can change while the stated sizes stay equal.
                detail::across_mut(layout.content_size, axis_) = cross;
                return layout.content_size;
              });
          return ww.request_measured_layout(
              style,
              MeasureCallback([content = out.content_size, axis = axis_](MeasureCallback::Known known,
                                                                          MeasureCallback::Available available,
                                                                          Window&, App&) {
                return list_size(known, available, content, axis);
              }),
              a);
        });
      });
  return {id, out};
}

VirtualListFrameState VirtualList::prepaint(const zoda::GlobalElementId* global_id,
                                            const zoda::inspector::InspectorElementId* inspector_id,
                                            zoda::Bounds<Pixels> bounds, VirtualListLayoutState& layout,
                                            Window& window, App& app) {
  const zoda::style::Style style = base_.interactivity().compute_style(global_id, nullptr, window, app);
  const zoda::Edges<Pixels> padding = zoda::element::scroll_handle::padding_pixels(style, bounds, window.rem_size());
  const zoda::Bounds<Pixels> inner = inner_bounds(style, bounds, padding, window.rem_size());
  const Pixels leading_padding = axis_ == Axis::Vertical ? padding.top : padding.left;
  const Pixels inner_length = along(inner.size, axis_);
  const Pixels content_length = along(layout.content_size, axis_);

  std::optional<DeferredScrollToItem> deferred;
  {
    zoda::RefMut<VirtualListScrollState> state = scroll_handle_.state()->borrow_mut();
    state->axis = axis_;
    state->item_count = item_count_;
    state->last_viewport = inner.size;
    // Emptied whether or not the request can be served, so one with an index past the end is
    // dropped here and not retried.
    deferred = std::exchange(state->deferred_scroll_to_item, std::nullopt);
  }

  const zoda::ScrollHandle& base_handle = scroll_handle_.base_handle();
  zoda::Point<Pixels> offset = base_handle.offset();
  const zoda::Point<Pixels> given = offset;
  if (deferred) {
    // For an empty list the subtraction wraps to the largest value; the `item_count_ > 0` test
    // below turns it away before use.
    const size_t index = deferred->to_last ? item_count_ - 1 : deferred->item_index;
    // Written as a subtraction because `index + offset` could overflow. With 10 items and index 8,
    // an offset of 1 passes (1 < 2) and 2 does not.
    if (item_count_ > 0 && index < item_count_ && deferred->offset < item_count_ - index) {
      const ItemSlot slot = window.with_element_state_in_place<ItemSizeLayout>(
          *global_id, [&](ItemSizeLayout& positions, Window&) {
            const size_t target = index + deferred->offset;
            return ItemSlot{positions.origins[target], positions.sizes_along[target]};
          });
      along_mut(offset, axis_) =
          offset_for_item(slot.origin, slot.length, inner_length, along(offset, axis_), deferred->strategy);
    }
  }
  // Runs without a request too, so an offset left from longer content or set too far is pulled
  // back: viewport 300 and content 1000 turn -900 into -700. It must come before the
  // interactivity's prepaint, which hands the scrolled offset to the callback.
  offset.x = clamp_list_offset(offset.x, inner.size.width, layout.content_size.width);
  offset.y = clamp_list_offset(offset.y, inner.size.height, layout.content_size.height);
  if (offset != given) base_handle.set_offset(offset);

  VirtualListFrameState frame;
  frame.hitbox = base_.interactivity().prepaint(
      global_id, inspector_id, bounds, layout.content_size, window, app,
      [&](const zoda::style::Style&, zoda::Point<Pixels> scrolled, const std::optional<zoda::window::Hitbox>&,
          Window& w, App& a) {
        // Whatever the framework's clamp left, the content's end stops at the inner end.
        Pixels& v = along_mut(scrolled, axis_);
        const Pixels lowest = std::min(inner_length - content_length, Pixels(0));
        if (v != Pixels(0) && v < lowest) {
          v = lowest;
          base_handle.set_offset(scrolled);
        }
        // The range and its slots are taken out of the element state before the renderer runs.
        zoda::SmallVec<ItemSlot, 32> slots;
        const IndexRange range = w.with_element_state_in_place<ItemSizeLayout>(
            *global_id, [&](ItemSizeLayout& positions, Window&) {
              // The start reaches back by the leading padding, since items scrolled under it still
              // show. With v = -100, padding 8 and inner length 300 the stretch is 92 to 400;
              // slots of 40 then give the range 2 .. 12.
              IndexRange visible = visible_range(positions.origins, positions.sizes_along, -(v + leading_padding),
                                                 inner_length - v);
              for (size_t i = visible.start; i < visible.end; ++i)
                slots.push_back(ItemSlot{positions.origins[i], positions.sizes_along[i]});
              return visible;
            });
        // The renderer is not called in this pass when there is nothing to show.
        if (range.empty()) return;
        VirtualListItems items = render_(range, w, a);
        // A renderer that scrolled the list is served at the next frame.
        if (scroll_handle_.state()->borrow()->deferred_scroll_to_item) w.request_animation_frame();

        // `items[k]` and `slots[k]` both stand for item `range.start + k`, which holds because the
        // renderer answers in order; the smaller count keeps the loop inside both.
        const size_t placed = std::min(items.size(), slots.size());
        const Pixels inner_across = across(inner.size, axis_);
        // Clips to the whole box and not to the inner one, so items stay visible while they pass
        // through the padding.
        w.with_content_mask(zoda::scene::ContentMask<Pixels>{bounds}, [&](Window& ww) {
          for (size_t k = 0; k < placed; ++k) {
            // Started afresh for each item, as the slot origin is added to it: inner top 10,
            // scroll -100 and slot origin 120 put the item at 30.
            zoda::Point<Pixels> origin{inner.origin.x + scrolled.x, inner.origin.y + scrolled.y};
            along_mut(origin, axis_) += slots[k].origin;
            // The slot's length, so the gap is included for every item but the list's last.
            const AvailableSpace length = AvailableSpace::definite(slots[k].length);
            // The list's inner breadth, whatever cross size the measured item had.
            const AvailableSpace breadth = AvailableSpace::definite(inner_across);
            const zoda::element::AvailableSize available =
                axis_ == Axis::Vertical ? zoda::element::AvailableSize{breadth, length}
                                        : zoda::element::AvailableSize{length, breadth};
            (void)items[k].prepaint_as_root(origin, available, ww, a);
            // Moved into the frame state so that `paint` draws these same, already prepainted
            // elements.
            frame.items.push_back(std::move(items[k]));
          }
        });
      });
  return frame;
}

void VirtualList::paint(const zoda::GlobalElementId* global_id, const zoda::inspector::InspectorElementId* inspector_id,
                        zoda::Bounds<Pixels> bounds, VirtualListLayoutState&, VirtualListFrameState& frame,
                        Window& window, App& app) {
  base_.interactivity().paint(global_id, inspector_id, bounds, frame.hitbox, window, app,
                              [&](const zoda::style::Style&, Window& w, App& a) {
                                // Paints in index order without calling the renderer again; an
                                // empty range left no items and draws none.
                                for (AnyElement& item : frame.items) item.paint(w, a);
                              });
}

}  // namespace dedo_rive::virtual_list
