// `list`: a vertically scrolling element for many items of different heights. Each frame it
// renders only the items in view plus a band of `overdraw` pixels above and below; the heights
// learnt so far live in a `ListState` that the owner keeps across frames, summed so that a scroll
// position held as an item and an offset inside it converts to and from pixels in logarithmic
// time. The owner drives the state from outside: scrolls it, reveals items, splices ranges when
// its data changes and marks items for re-measuring; a scrollbar reads and sets its offset.
//
//   ListState state(messages.size(), px(200));            // kept by the view
//   list(state, [&](size_t i, Window&, App&) { return into_any(message(i)); }).size_full()
//
// UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "zoda/base/callback.h"
#include "zoda/base/geometry.h"
#include "zoda/base/index_range.h"
#include "zoda/base/rc.h"
#include "zoda/element/any_element.h"
#include "zoda/element/drawable.h"
#include "zoda/style/style.h"
#include "zoda/style/styled.h"
#include "zoda/window/input/hitbox.h"
#include "zoda/app/app.h"
#include "zoda/window/window.h"

namespace zoda::element::list_element {

using inspector::InspectorElementId;
using layout_engine::LayoutId;
using window::Hitbox;

// A scroll position: the item at the viewport's top and how far its top lies above that edge.
struct ListOffset {
  size_t item_ix = 0;
  Pixels offset_in_item;
  friend bool operator==(const ListOffset&, const ListOffset&) = default;
};

// One item: measured with its size, or not (yet, or again) with the size it had as a hint.
struct ListItem {
  enum class Kind : uint8_t { Unmeasured, Hinted, Measured };
  Kind kind = Kind::Unmeasured;
  Size<Pixels> size;

  static ListItem measured(Size<Pixels> size) { return {Kind::Measured, size}; }
  bool is_measured() const { return kind == Kind::Measured; }
  // What the item adds to the summed height: its size, its hint, or nothing.
  float height() const { return kind == Kind::Unmeasured ? 0.0f : size.height.value; }
};

// The count and total height of a run of items.
struct ListItemSummary {
  size_t count = 0;
  double height = 0;
};

// The items with their summed counts and heights. Prefix sums live in a Fenwick tree over the
// items, so seeking by height and reading the height before an item are logarithmic; replacing a
// run by as many items updates only their entries, and a splice that changes the count rebuilds
// the sums once.
class ListItemTree {
 public:
  ListItemTree() = default;
  explicit ListItemTree(size_t count) : items_(count) { rebuild(); }

  size_t size() const { return items_.size(); }
  const ListItem& operator[](size_t i) const { return items_[i]; }
  ListItemSummary summary() const { return {items_.size(), total_}; }
  // The height of the items before `index` (every item when it is past the end).
  double height_before(size_t index) const;
  // The item whose span holds `offset` and its top; an offset on the boundary between two items
  // belongs to the lower one, unless `boundary_to_upper`. Past the last item: (size, total).
  std::pair<size_t, double> seek_height(double offset, bool boundary_to_upper = false) const;

  // Replaces the items from `start` by `items` (as many as there are, within the tree).
  void replace(size_t start, const std::deque<ListItem>& items);
  // Replaces the items of `range` (clamped to the tree) by `count` new unmeasured ones.
  void splice(IndexRange range, size_t count);
  // Every item in `range` unmeasured, keeping its size (or earlier hint) as a hint.
  void unmeasure_keeping_hints(IndexRange range);
  // Every item unmeasured without a hint.
  void unmeasure_all();
  // Every item measured by `measure(index)` unless it already is.
  template <class F>
  void measure_all(F&& measure) {
    for (size_t i = 0; i < items_.size(); ++i)
      if (!items_[i].is_measured()) items_[i] = ListItem::measured(measure(i));
    rebuild();
  }

 private:
  void rebuild();
  void add(size_t index, double delta);

  std::vector<ListItem> items_;
  std::vector<double> sums_;  // Fenwick tree of heights, 1-based
  double total_ = 0;
};

// An item rendered this frame.
struct ItemLayout {
  size_t index = 0;
  AnyElement element;
  Size<Pixels> size;
};

struct LayoutItemsResponse {
  ListOffset scroll_top;
  std::deque<ItemLayout> item_layouts;
};

struct ListPrepaintState {
  Hitbox hitbox;
  LayoutItemsResponse layout;
};

using ListItemRenderer = Callback<AnyElement(size_t index, Window&, App&)>;

struct StateInner {
  enum class Measuring : uint8_t { Visible, All };

  std::optional<ListOffset> logical_scroll_top;
  std::optional<Pixels> drag_start_height;
  std::optional<ListOffset> pending_scroll;
  ListItemTree items;
  std::optional<Bounds<Pixels>> last_bounds;
  std::optional<Edges<Pixels>> last_padding;
  Pixels overdraw;
  bool reset = false;
  Measuring measuring = Measuring::Visible;
  bool measured_all = false;

  ListOffset scroll_top() const { return logical_scroll_top.value_or(ListOffset{}); }
  // The pixel offset of a scroll position from the top of the first item.
  double pixel_offset(const ListOffset& top) const {
    return items.height_before(top.item_ix) + static_cast<double>(top.offset_in_item.value);
  }
  // Moves the pending scroll along to a new scroll top, or drops it.
  void rebase_pending_scroll(size_t item_ix, Pixels offset);
  // The scroll top becomes the item holding `offset` (pixels from the first item's top).
  void set_scroll_offset(double offset);
};

class ListState {
 public:
  ListState(size_t item_count, Pixels overdraw);

  // Every item is measured once after each reset or re-measure, so the total height is exact.
  ListState measure_all() &&;

  size_t item_count() const;
  void reset(size_t item_count);
  void splice(IndexRange old_range, size_t count);
  void remeasure_items(IndexRange range);
  void scroll_by(Pixels distance);
  void scroll_to_reveal_item(size_t index);
  ListOffset logical_scroll_top() const;
  // Window bounds of a measured item at or below the scroll top.
  std::optional<Bounds<Pixels>> bounds_for_item(size_t index) const;
  Bounds<Pixels> viewport_bounds() const;

  // Scrollbars: content offsets, 0 at the top and negative further down.
  Pixels scrollbar_drag_started();
  void scrollbar_drag_ended();
  Point<Pixels> max_offset_for_scrollbar() const;
  Point<Pixels> scroll_px_offset_for_scrollbar() const;
  void set_offset_from_scrollbar(Point<Pixels> point);

  // A wheel scroll from the scroll top of the frame that painted the list; notifies `view`.
  void scroll(const ListOffset& scroll_top, Pixels height, Point<Pixels> delta, EntityId view, App& app);

  const Rc<RefCell<StateInner>>& inner() const { return inner_; }
  friend bool ptr_eq(const ListState& a, const ListState& b) { return ptr_eq(a.inner_, b.inner_); }

 private:
  Rc<RefCell<StateInner>> inner_;
};

class List : public ElementDefaults, public Styled<List> {
 public:
  using RequestLayoutState = std::unique_ptr<style::Style>;
  using PrepaintState = ListPrepaintState;

  List(ListState state, ListItemRenderer render_item)
      : state_(std::move(state)), render_item_(std::move(render_item)),
        style_(std::make_unique<style::StyleRefinement>()) {}
  List(List&&) noexcept = default;
  List& operator=(List&&) noexcept = default;

  style::StyleRefinement& style() { return *style_; }

  std::pair<LayoutId, RequestLayoutState> request_layout(const GlobalElementId*, const InspectorElementId*,
                                                         Window& window, App& app);
  ListPrepaintState prepaint(const GlobalElementId*, const InspectorElementId*, Bounds<Pixels> bounds,
                             RequestLayoutState& style, Window& window, App& app);
  void paint(const GlobalElementId*, const InspectorElementId*, Bounds<Pixels> bounds, RequestLayoutState&,
             ListPrepaintState& prepaint, Window& window, App& app);

 private:
  ListState state_;
  ListItemRenderer render_item_;
  std::unique_ptr<style::StyleRefinement> style_;
};

// `render(index, Window&, App&)` answers the item at an index as any element.
template <class F>
List list(ListState state, F render) {
  return List(std::move(state), [render = std::move(render)](size_t index, Window& window, App& app) mutable {
    return into_any_element(render(index, window, app));
  });
}

}  // namespace zoda::element::list_element

namespace zoda::element {
using list_element::list;
using list_element::List;
using list_element::ListOffset;
using list_element::ListState;
}  // namespace zoda::element

namespace zoda {
using element::list;
using element::List;
using element::ListOffset;
using element::ListState;
}  // namespace zoda
