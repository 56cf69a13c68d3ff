/*
 * Lays out and paints only the rows of a list that the scroll position brings into view. Items
 * play no part in `request_layout`; `prepaint` measures one of them, derives the content height
 * from it, and lets the interactivity code supply the scroll offset. The visible range follows
 * from that offset, and its items are rendered, placed and stored in the frame state, from which
 * `paint` draws them. The renderer therefore runs up to twice per prepaint, with different ranges.
 */
#include "zoda/elements/uniform_list.h"

#include <cmath>

#include "zoda/base/error.h"
#include "zoda/style/style.h"
#include "zoda/window/window.h"

namespace zoda::element::uniform_list_element {

namespace {

// An index from a quotient that may have come from a division by zero: NaN and anything not
// positive give 0, anything at or beyond the count (infinity too) gives the count.
size_t uniform_index_from(float quotient, size_t count) {
  // Written as a negation because comparisons with NaN are false, which sends NaN here as well.
  if (!(quotient > 0)) return 0;
  // This has to precede the cast, since converting a float that `size_t` cannot hold is undefined.
  if (quotient >= static_cast<float>(count)) return count;
  return static_cast<size_t>(quotient);
}

}  // namespace

IndexRange uniform_visible_range(size_t item_count, float item_height, float padded_height, float scroll_y,
                                 float padding_top) {
  // Rounding down here and up below keeps rows that show only in part. With 100 items of height
  // 20, a viewport of 100, a scroll of -50 and no padding, 50 / 20 gives 2 and 150 / 20 gives 8,
  // so items 2 to 7 are rendered.
  size_t first = uniform_index_from(std::floor(-(scroll_y + padding_top) / item_height), item_count);
  size_t last = uniform_index_from(std::ceil((padded_height - scroll_y) / item_height), item_count);
  return first < last ? IndexRange{first, last} : IndexRange{first, first};
}

UniformList::UniformList(ElementId id, size_t item_count, UniformListRenderer render_items,
                         std::source_location location)
    : interactivity_(std::make_unique<Interactivity>(location)), item_count_(item_count), render_items_(std::move(render_items)) {
  interactivity_->element_id = std::move(id);
  interactivity_->base_style->overflow.y = style::Overflow::Scroll;
}

Size<Pixels> UniformList::measure_item(Window& window, App& app) {
  if (item_count_ == 0) return {};
  // The count may be smaller than the chosen index: index 5 in a list of 3 measures item 2.
  const size_t index = item_to_measure_index_ < item_count_ ? item_to_measure_index_ : item_count_ - 1;
  // The renderer must cope with a range of one item that may lie outside the visible part. If it
  // returns nothing, the size is zero.
  UniformListItems items = render_items_(IndexRange{index, index + 1}, window, app);
  if (items.empty()) return {};
  return items.back().layout_as_root({AvailableSpace::max_content(), AvailableSpace::min_content()}, window, app);
}

std::pair<LayoutId, UniformListFrameState> UniformList::request_layout(const GlobalElementId* global_id,
                                                                       const InspectorElementId* inspector_id,
                                                                       Window& window, App& app) {
  // The node is requested without rendering any item, so the list's size comes from its style and
  // surroundings, not from its rows.
  LayoutId id = interactivity_->request_layout(
      global_id, inspector_id, window, app, [](const style::Style& style, Window& w, App& a) {
        return w.with_text_style(style.text_style(), [&](Window& ww) { return ww.request_layout(style, {}, a); });
      });
  return {id, UniformListFrameState{}};
}

std::optional<Hitbox> UniformList::prepaint(const GlobalElementId* global_id, const InspectorElementId* inspector_id,
                                            Bounds<Pixels> bounds, UniformListFrameState& frame, Window& window,
                                            App& app) {
  const style::Style style = interactivity_->compute_style(global_id, nullptr, window, app);
  const Pixels rem = window.rem_size();
  const Edges<Pixels> padding = scroll_handle::padding_pixels(style, bounds, rem);
  const Edges<Pixels> border{style.border_widths.top.to_pixels(rem), style.border_widths.right.to_pixels(rem),
                             style.border_widths.bottom.to_pixels(rem), style.border_widths.left.to_pixels(rem)};
  // The box inside border and padding. A list 300 wide with borders of 1 and padding of 8 on both
  // sides leaves 282 for the items.
  const Bounds<Pixels> padded{
      {bounds.origin.x + border.left + padding.left, bounds.origin.y + border.top + padding.top},
      {bounds.size.width - border.left - border.right - padding.left - padding.right,
       bounds.size.height - border.top - border.bottom - padding.top - padding.bottom}};
  const float item_height = measure_item(window, app).height.value;
  // The full height counts every item, rendered or not, so 1000 items of height 20 make 20000
  // pixels to scroll through.
  const Size<Pixels> content{padded.size.width, px(item_height * static_cast<float>(item_count_))};
  if (!interactivity_->scroll_offset) fatal("a uniform list needs a scroll offset: give it an id or a scroll handle");

  return interactivity_->prepaint(
      global_id, inspector_id, bounds, content, window, app,
      [&](const style::Style&, Point<Pixels> offset, const std::optional<Hitbox>&, Window& w, App& a) {
        if (item_count_ == 0) return;
        IndexRange visible = uniform_visible_range(item_count_, item_height, padded.size.height.value,
                                                   offset.y.value, padding.top.value);
        if (visible.empty()) return;
        UniformListItems items = render_items_(visible, w, a);
        // The mask is the element's whole bounds, so a row that is partly scrolled out is cut at
        // the outer edge, not at the padding.
        w.with_content_mask(scene::ContentMask<Pixels>{bounds}, [&](Window& ww) {
          size_t index = visible.start;
          for (AnyElement& item : items) {
            // Items beyond the requested range are dropped if the renderer returns too many.
            if (index >= visible.end) break;
            // The position comes from the item's index in the whole list: at height 20 and offset
            // -50, item 2 starts 10 above the padded box.
            Point<Pixels> origin{padded.origin.x + offset.x,
                                 padded.origin.y + offset.y + px(item_height * static_cast<float>(index))};
            (void)item.prepaint_as_root(
                origin, {AvailableSpace::definite(padded.size.width), AvailableSpace::definite(px(item_height))}, ww,
                a);
            // Moved only after its prepaint, since `paint` reuses this same element.
            frame.items.push_back(std::move(item));
            ++index;
          }
        });
      });
}

void UniformList::paint(const GlobalElementId* global_id, const InspectorElementId* inspector_id,
                        Bounds<Pixels> bounds, UniformListFrameState& frame, std::optional<Hitbox>& hitbox,
                        Window& window, App& app) {
  interactivity_->paint(global_id, inspector_id, bounds, hitbox, window, app,
                       [&](const style::Style&, Window& w, App& a) {
                         // Does not call the renderer again, so it relies on `prepaint` having
                         // filled this frame state.
                         for (AnyElement& item : frame.items) item.paint(w, a);
                       });
}

}  // namespace zoda::element::uniform_list_element
