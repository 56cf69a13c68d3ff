// `uniform_list`: a vertically scrolling list whose items all have the height of the first one.
// It measures that item, computes the visible range from the scroll offset arithmetically and
// renders only those items, so a list of any length costs about one screenful per frame. Its
// scroll position lives in a `ScrollHandle` that the owner can share through a
// `UniformListScrollHandle` (with a scrollbar, say).
//
//   uniform_list("rows", rows.size(), [&](IndexRange range, Window&, App&) {
//     std::vector<Div> items;
//     for (size_t i = range.start; i < range.end; ++i) items.push_back(row(i));
//     return items;
//   }).track_scroll(handle).size_full()
//
// UI thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>

#include "zoda/base/callback.h"
#include "zoda/base/index_range.h"
#include "zoda/base/rc.h"
#include "zoda/base/small_vec.h"
#include "zoda/element/any_element.h"
#include "zoda/element/drawable.h"
#include "zoda/elements/interactivity.h"
#include "zoda/elements/scroll_handle.h"
#include "zoda/style/styled.h"

namespace zoda::element::uniform_list_element {

using inspector::InspectorElementId;
using interactivity::Interactivity;
using layout_engine::LayoutId;

// Shares a uniform list's scroll position; clones see the same one.
class UniformListScrollHandle {
 public:
  UniformListScrollHandle() : base_(make_rc<RefCell<ScrollHandle>>()) {}

  ScrollHandle base_handle() const { return *base_->borrow(); }
  Point<Pixels> offset() const { return base_handle().offset(); }
  // Takes effect, clamped, at the list's next prepaint.
  void set_offset(Point<Pixels> offset) const { base_handle().set_offset(offset); }
  friend bool ptr_eq(const UniformListScrollHandle& a, const UniformListScrollHandle& b) {
    return ptr_eq(a.base_, b.base_);
  }

 private:
  Rc<RefCell<ScrollHandle>> base_;
};

using UniformListItems = SmallVec<AnyElement, 64>;
using UniformListRenderer = Callback<UniformListItems(IndexRange, Window&, App&)>;

struct UniformListFrameState {
  SmallVec<AnyElement, 32> items;
};

// Which items of height `item_height` show in a viewport of `padded_height` scrolled by
// `scroll_y` (0 or negative) with `padding_top` above the first item. A zero height makes every
// item visible at once, or none in a viewport without height.
IndexRange uniform_visible_range(size_t item_count, float item_height, float padded_height, float scroll_y,
                                 float padding_top);

class UniformList : public ElementDefaults, public Styled<UniformList> {
 public:
  using RequestLayoutState = UniformListFrameState;
  using PrepaintState = std::optional<Hitbox>;

  UniformList(ElementId id, size_t item_count, UniformListRenderer render_items, std::source_location location);
  UniformList(UniformList&&) noexcept = default;
  UniformList& operator=(UniformList&&) noexcept = default;

  Interactivity& interactivity() { return *interactivity_; }
  StyleRefinement& style() { return interactivity_->base_style_for_update(); }
  size_t item_count() const { return item_count_; }

  // The list scrolls through the handle's base `ScrollHandle` from now on.
  UniformList&& track_scroll(const UniformListScrollHandle& handle) && {
    interactivity_->tracked_scroll_handle = handle.base_handle();
    scroll_handle_ = handle;
    return std::move(*this);
  }

  // The item every item takes the size of, in place of the first (the last one past the count).
  UniformList&& with_item_to_measure_index(size_t index) && {
    item_to_measure_index_ = index;
    return std::move(*this);
  }

  // The size of the measured item laid out on its own (max-content wide, min-content high).
  Size<Pixels> measure_item(Window& window, App& app);

  std::optional<ElementId> id() const { return interactivity_->element_id; }
  std::optional<std::source_location> build_location() const { return interactivity_->source_location; }
  void write_a11y_info(drawable::A11yNode& node) const { interactivity_->write_a11y_info(node); }

  std::pair<LayoutId, UniformListFrameState> request_layout(const GlobalElementId* global_id,
                                                            const InspectorElementId* inspector_id, Window& window,
                                                            App& app);
  std::optional<Hitbox> prepaint(const GlobalElementId* global_id, const InspectorElementId* inspector_id,
                                 Bounds<Pixels> bounds, UniformListFrameState& frame, Window& window, App& app);
  void paint(const GlobalElementId* global_id, const InspectorElementId* inspector_id, Bounds<Pixels> bounds,
             UniformListFrameState& frame, std::optional<Hitbox>& hitbox, Window& window, App& app);

 private:
  // Held apart, as the record is large and the element moves several times while a view builds it.
  std::unique_ptr<Interactivity> interactivity_;
  size_t item_count_ = 0;
  UniformListRenderer render_items_;
  std::optional<UniformListScrollHandle> scroll_handle_;
  size_t item_to_measure_index_ = 0;
};

// `items(IndexRange, Window&, App&)` answers the items of the range in order, as any sequence of
// elements.
template <class I, class F>
UniformList uniform_list(I&& id, size_t item_count, F items,
                         std::source_location location = std::source_location::current()) {
  return UniformList(ElementId(std::forward<I>(id)), item_count,
                     [items = std::move(items)](IndexRange range, Window& window, App& app) mutable {
                       UniformListItems out;
                       for (auto&& item : items(range, window, app)) out.push_back(into_any_element(std::move(item)));
                       return out;
                     },
                     location);
}

}  // namespace zoda::element::uniform_list_element

namespace zoda::element {
using uniform_list_element::uniform_list;
using uniform_list_element::UniformList;
using uniform_list_element::UniformListScrollHandle;
}  // namespace zoda::element

namespace zoda {
using element::uniform_list;
using element::UniformList;
using element::UniformListScrollHandle;
}  // namespace zoda
