/*
 * Lays out a vertically scrolling list by rendering the items near the viewport and remembering
 * heights for the rest. Heights sit in a Fenwick tree, which turns a pixel offset into an item and
 * back in logarithmic time. The scroll position is kept as an item index plus an offset inside
 * that item, so it stays put when heights above it change. `ListState` handles and the element
 * share one `StateInner`. Prepaint borrows it mutably for the whole pass, lays items out from the
 * scroll top, then writes the new heights back. Paint registers a wheel listener that moves the
 * scroll top for the next frame.
 */
#include "zoda/elements/list.h"

#include <algorithm>
#include <bit>
#include <expected>

#include "zoda/app/app.h"
#include "zoda/elements/scroll_handle.h"
#include "zoda/platform/input.h"
#include "zoda/window/window.h"

namespace zoda::element::list_element {

// ---- the item tree

void ListItemTree::rebuild() {
  // Linear build of the Fenwick tree. `sums_` is 1-based, and entry i covers as many items ending
  // at i as its lowest set bit says: entry 6 covers items 5 and 6, entry 4 covers 1 to 4. By the
  // time the loop reaches i, the smaller entries have already pushed their share into it, so its
  // sum is complete and can be passed to the parent.
  const size_t n = items_.size();
  sums_.assign(n + 1, 0.0);
  total_ = 0;
  for (size_t i = 1; i <= n; ++i) {
    sums_[i] += items_[i - 1].height();
    total_ += items_[i - 1].height();
    size_t parent = i + (i & (~i + 1));
    if (parent <= n) sums_[parent] += sums_[i];
  }
}

// Adjusts the sums for one item whose height changed by `delta`, climbing through the entries that
// cover it. The caller updates `items_[index]` itself; the two must change together or later seeks
// drift.
void ListItemTree::add(size_t index, double delta) {
  if (delta == 0) return;
  for (size_t i = index + 1; i < sums_.size(); i += i & (~i + 1)) sums_[i] += delta;
  total_ += delta;
}

// Height of the first `index` items, excluding item `index` itself. An index past the end gives
// the full height. For index 6 it adds entry 6 (two items), then entry 4 (the first four).
double ListItemTree::height_before(size_t index) const {
  double sum = 0;
  for (size_t i = std::min(index, items_.size()); i > 0; i -= i & (~i + 1)) sum += sums_[i];
  return sum;
}

// Returns the item at `offset` and the height above it. The flag decides ties: with three items of
// height 10 and offset 20, false gives {2, 20}, the item starting there, while true gives {1, 10},
// the item ending there. An offset beyond the content gives the index one past the last item when
// the flag is false.
std::pair<size_t, double> ListItemTree::seek_height(double offset, bool boundary_to_upper) const {
  // Nothing lies above the first item, however many empty items start the list.
  if (!(offset > 0)) return {0, 0.0};
  const size_t n = items_.size();
  size_t pos = 0;
  double before = 0;
  // Binary descent: each step tries to skip a whole tree entry, from the largest power of two
  // down. It relies on heights not being negative, since the running sum must not fall as `pos`
  // grows.
  for (size_t step = n ? std::bit_floor(n) : 0; step > 0; step >>= 1) {
    size_t next = pos + step;
    if (next > n) continue;
    double end = before + sums_[next];
    if (boundary_to_upper ? end < offset : end <= offset) {
      pos = next;
      before = end;
    }
  }
  return {pos, before};
}

void ListItemTree::replace(size_t start, const std::deque<ListItem>& items) {
  size_t index = start;
  for (const ListItem& item : items) {
    if (index >= items_.size()) break;
    // The difference is taken before the item is overwritten, as `add` needs the change and not
    // the new height.
    double delta = static_cast<double>(item.height()) - static_cast<double>(items_[index].height());
    items_[index] = item;
    add(index, delta);
    ++index;
  }
}

void ListItemTree::splice(IndexRange range, size_t count) {
  const size_t start = std::min(range.start, items_.size());
  const size_t end = std::clamp(range.end, start, items_.size());
  const auto first = items_.begin() + static_cast<ptrdiff_t>(start);
  // Equal counts are overwritten in place, which spares moving the items behind the range. Both
  // branches leave blank items, so old sizes in the range are lost and the sums have to be
  // rebuilt.
  if (end - start == count) {
    std::fill(first, first + static_cast<ptrdiff_t>(count), ListItem{});
  } else {
    items_.erase(first, items_.begin() + static_cast<ptrdiff_t>(end));
    // The position is computed afresh because the erase above invalidates `first`.
    items_.insert(items_.begin() + static_cast<ptrdiff_t>(start), count, ListItem{});
  }
  rebuild();
}

// Changes the kind but leaves the size, and does not touch `sums_`. This depends on a hinted item
// reporting the same height as when it was measured.
void ListItemTree::unmeasure_keeping_hints(IndexRange range) {
  const size_t end = std::min(range.end, items_.size());
  for (size_t i = range.start; i < end; ++i)
    if (items_[i].kind == ListItem::Kind::Measured) items_[i].kind = ListItem::Kind::Hinted;
}

// Unlike the hint-keeping variant, this forgets the sizes too, so the total falls back to that of
// blank items.
void ListItemTree::unmeasure_all() {
  for (ListItem& item : items_) item = ListItem{};
  rebuild();
}

// ---- the state

void StateInner::rebase_pending_scroll(size_t item_ix, Pixels offset) {
  if (pending_scroll && item_ix < items.size()) pending_scroll = ListOffset{item_ix, offset};
  else pending_scroll.reset();
}

// With items of height 20, offset 50 becomes item 2 with 10 inside it. Offsets beyond the content
// are accepted; the next layout pulls the list back to its end.
void StateInner::set_scroll_offset(double offset) {
  auto [item_ix, top] = items.seek_height(offset);
  Pixels in_item(static_cast<float>(offset - top));
  rebase_pending_scroll(item_ix, in_item);
  logical_scroll_top = ListOffset{item_ix, in_item};
}

ListState::ListState(size_t item_count, Pixels overdraw) : inner_(make_rc<RefCell<StateInner>>()) {
  RefMut<StateInner> s = inner_->borrow_mut();
  s->items = ListItemTree(item_count);
  s->overdraw = overdraw;
}

// Only sets the mode; the measuring itself happens in the next prepaint, when the width is known.
// The inner scope ends the borrow before the handle is moved out.
ListState ListState::measure_all() && {
  {
    RefMut<StateInner> s = inner_->borrow_mut();
    s->measuring = StateInner::Measuring::All;
    s->measured_all = false;
  }
  return std::move(*this);
}

size_t ListState::item_count() const { return inner_->borrow()->items.size(); }

void ListState::reset(size_t item_count) {
  RefMut<StateInner> s = inner_->borrow_mut();
  // Until the next prepaint clears this flag, `scroll` ignores wheel events, whose listeners still
  // carry a scroll top that refers to the old items.
  s->reset = true;
  s->measured_all = false;
  s->logical_scroll_top.reset();
  s->drag_start_height.reset();
  s->pending_scroll.reset();
  s->items.splice({0, s->items.size()}, item_count);
}

void ListState::splice(IndexRange old_range, size_t count) {
  RefMut<StateInner> s = inner_->borrow_mut();
  // Clamped before the tree changes size, because the scroll top below is corrected against the
  // old indices.
  const size_t start = std::min(old_range.start, s->items.size());
  const size_t end = std::clamp(old_range.end, start, s->items.size());
  s->items.splice({start, end}, count);
  if (!s->logical_scroll_top) return;
  ListOffset& top = *s->logical_scroll_top;
  // A scroll top inside the replaced range goes to the range's start. One behind it shifts with
  // its item: top item 10 with items 2 to 4 replaced by one becomes 10 + 1 - 3 = 8. An insertion
  // exactly at the top item also shifts it, so the same item stays at the top.
  if (top.item_ix >= start && top.item_ix < end) top = ListOffset{start, px(0)};
  else if (top.item_ix >= end) top.item_ix = top.item_ix + count - (end - start);
}

void ListState::remeasure_items(IndexRange range) {
  RefMut<StateInner> s = inner_->borrow_mut();
  s->items.unmeasure_keeping_hints(range);
  // If the top item is to be remeasured, its offset is saved so that layout can apply it again,
  // limited to the item's new height.
  if (s->logical_scroll_top && range.contains(s->logical_scroll_top->item_ix)) s->pending_scroll = s->logical_scroll_top;
  s->measured_all = false;
}

void ListState::scroll_by(Pixels distance) {
  if (distance.value == 0) return;
  RefMut<StateInner> s = inner_->borrow_mut();
  // Clamped at the top only. Going too far down is corrected by layout, which fills the view from
  // the end of the list.
  double offset = std::max(s->pixel_offset(s->scroll_top()) + static_cast<double>(distance.value), 0.0);
  s->set_scroll_offset(offset);
}

void ListState::scroll_to_reveal_item(size_t index) {
  RefMut<StateInner> s = inner_->borrow_mut();
  const ListOffset current = s->scroll_top();
  const float height = s->last_bounds ? s->last_bounds->size.height.value : 0.0f;
  const Edges<Pixels> padding = s->last_padding.value_or(Edges<Pixels>{});
  ListOffset next = current;
  if (index <= current.item_ix) {
    next = ListOffset{index, px(0)};
  } else {
    // The goal is the scroll offset at which the item's bottom edge meets the bottom of the view,
    // inside the padding. With items of 20, a view of 100, no padding and index 7, the bottom is
    // 160 and the goal 60, which seeks to item 2 with offset 20. A goal in an item above the
    // current top leaves the scroll position alone.
    double bottom = s->items.height_before(index + 1) + padding.top.value;
    double goal = std::max(bottom - height + padding.bottom.value, 0.0);
    auto [item_ix, top] = s->items.seek_height(goal, true);
    if (item_ix >= current.item_ix) next = ListOffset{item_ix, px(static_cast<float>(goal - top))};
  }
  s->rebase_pending_scroll(next.item_ix, next.offset_in_item);
  s->logical_scroll_top = next;
}

ListOffset ListState::logical_scroll_top() const { return inner_->borrow()->scroll_top(); }

// Gives nothing for items above the scroll top, past the end or not currently measured, since
// their position would rest on a stale or absent size.
std::optional<Bounds<Pixels>> ListState::bounds_for_item(size_t index) const {
  Ref<StateInner> s = inner_->borrow();
  const ListOffset top = s->scroll_top();
  if (index < top.item_ix || index >= s->items.size() || !s->items[index].is_measured()) return std::nullopt;
  const Bounds<Pixels> last = s->last_bounds.value_or(Bounds<Pixels>{});
  double y = last.origin.y.value + s->items.height_before(index) - s->pixel_offset(top);
  return Bounds<Pixels>{{last.origin.x, px(static_cast<float>(y))}, {last.size.width, s->items[index].size.height}};
}

Bounds<Pixels> ListState::viewport_bounds() const { return inner_->borrow()->last_bounds.value_or(Bounds<Pixels>{}); }

// Freezes the content height for the length of the drag. Items measured along the way would
// otherwise change the scrollbar's range under the pointer. `scrollbar_drag_ended` or `reset`
// lifts the freeze.
Pixels ListState::scrollbar_drag_started() {
  RefMut<StateInner> s = inner_->borrow_mut();
  s->drag_start_height = px(static_cast<float>(s->items.summary().height));
  return *s->drag_start_height;
}

void ListState::scrollbar_drag_ended() { inner_->borrow_mut()->drag_start_height.reset(); }

namespace {
double list_content_height(const StateInner& s) {
  return s.drag_start_height ? static_cast<double>(s.drag_start_height->value) : s.items.summary().height;
}
}  // namespace

Point<Pixels> ListState::max_offset_for_scrollbar() const {
  Ref<StateInner> s = inner_->borrow();
  double viewport = s->last_bounds ? s->last_bounds->size.height.value : 0.0;
  return {px(0), px(static_cast<float>(std::max(0.0, list_content_height(*s) - viewport)))};
}

// Negative or zero, as the content moves up when scrolling down; `set_offset_from_scrollbar`
// expects the same sign and negates it back.
Point<Pixels> ListState::scroll_px_offset_for_scrollbar() const {
  Ref<StateInner> s = inner_->borrow();
  return {px(0), px(static_cast<float>(-s->pixel_offset(s->scroll_top())))};
}

void ListState::set_offset_from_scrollbar(Point<Pixels> point) {
  RefMut<StateInner> s = inner_->borrow_mut();
  if (!s->last_bounds) return;
  const Edges<Pixels> padding = s->last_padding.value_or(Edges<Pixels>{});
  double max = padding.top.value + list_content_height(*s) + padding.bottom.value - s->last_bounds->size.height.value;
  // The inner maximum keeps the upper limit from dropping below zero when the content is shorter
  // than the view, which `std::clamp` does not allow.
  s->set_scroll_offset(std::clamp(static_cast<double>(-point.y.value), 0.0, std::max(max, 0.0)));
}

// `scroll_top` is the one from the painted frame and `delta` the total since that paint, so the
// result is computed from a fixed start and not added to the current position. Two events of -10
// arrive as -10, then -20, and move the list by 20 in all. The borrow ends before the view is
// notified.
void ListState::scroll(const ListOffset& scroll_top, Pixels height, Point<Pixels> delta, EntityId view, App& app) {
  {
    RefMut<StateInner> s = inner_->borrow_mut();
    if (s->reset) return;
    const Edges<Pixels> padding = s->last_padding.value_or(Edges<Pixels>{});
    double max = std::max(
        static_cast<double>(padding.top.value) + s->items.summary().height + padding.bottom.value - height.value, 0.0);
    double offset = std::clamp(s->pixel_offset(scroll_top) - delta.y.value, 0.0, max);
    s->set_scroll_offset(offset);
  }
  app.notify(view);
}

// ---- the element

namespace {

// Converts wheel deltas given in lines to pixels.
constexpr float kListLineHeight = 20.0f;

// One prepaint pass over the state: layout of the items and their prepaint, with the state
// borrowed throughout (an item renderer that reaches back into the same state is fatal).
class ListPass {
 public:
  ListPass(StateInner& s, ListItemRenderer& render, Window& window, App& app)
      : s_(s), render_(render), window_(window), app_(app) {}

  // The items rendered and measured at `width`; an autoscroll request ends the pass with the
  // scroll top that fulfils it.
  std::expected<LayoutItemsResponse, ListOffset> prepaint_items(const Bounds<Pixels>& bounds,
                                                                 const Edges<Pixels>& padding, bool autoscroll) {
    const Pixels width = bounds.size.width;
    // Runs before the layout so that this frame's seeks and scroll range already use real heights.
    // A width change, a reset or a remeasure clears the flag and brings it back.
    if (s_.measuring == StateInner::Measuring::All && !s_.measured_all) {
      s_.measured_all = true;
      s_.items.measure_all([&](size_t i) { return measure(i, width); });
    }
    LayoutItemsResponse response = layout_items(width, bounds.size.height.value, padding);
    (void)window_.take_autoscroll();  // what items asked for while being measured

    // Padding takes up the whole height, so no item is prepainted or painted, but the scroll top
    // is still reported.
    if (bounds.size.height.value <= padding.top.value + padding.bottom.value) {
      response.item_layouts.clear();
      return response;
    }
    // The first item starts above the view by the part scrolled away: bounds at 100, padding 8 and
    // offset 30 give 78.
    float y = bounds.origin.y.value + padding.top.value - response.scroll_top.offset_in_item.value;
    for (ItemLayout& item : response.item_layouts) {
      window_.with_content_mask(scene::ContentMask<Pixels>{bounds}, [&](Window& w) {
        (void)item.element.prepaint_at({bounds.origin.x, px(y)}, w, app_);
      });
      // Taken even when autoscroll is off, so that a request is not mistaken for one made by a
      // later item.
      std::optional<Bounds<Pixels>> request = window_.take_autoscroll();
      if (request && autoscroll) {
        if (std::optional<ListOffset> answer = fulfil(*request, item.index, y, bounds, padding))
          return std::unexpected(*answer);
      }
      y += item.size.height.value;
    }
    return response;
  }

 private:
  AnyElement render(size_t index) { return render_(index, window_, app_); }
  Size<Pixels> lay_out(AnyElement& element, Pixels width) {
    return element.layout_as_root({AvailableSpace::definite(width), AvailableSpace::min_content()}, window_, app_);
  }
  Size<Pixels> measure(size_t index, Pixels width) {
    AnyElement element = render(index);
    return lay_out(element, width);
  }
  // The stored height of a measured item, else its height rendered now.
  float height_of(size_t index, Pixels width) {
    // A height rendered here is not stored, so asking again for the same unmeasured item renders
    // it again.
    const ListItem& item = s_.items[index];
    return item.is_measured() ? item.size.height.value : measure(index, width).height.value;
  }

  // The scroll top that brings the requested rectangle into view, from the item at `item_y`.
  std::optional<ListOffset> fulfil(const Bounds<Pixels>& request, size_t item_ix, float item_y,
                                   const Bounds<Pixels>& bounds, const Edges<Pixels>& padding) {
    const Pixels width = bounds.size.width;
    if (request.origin.y.value < bounds.origin.y.value) {
      // The request's top measured from its item's top. When negative, the walk goes up through
      // earlier items: -10 with a previous item of 30 gives that item with offset 20.
      float offset = request.origin.y.value - item_y;
      size_t ix = item_ix;
      while (offset < 0) {
        if (ix == 0) return ListOffset{};
        --ix;
        offset += height_of(ix, width);
      }
      return ListOffset{ix, px(offset)};
    }
    if (request.bottom().value > bounds.bottom().value) {
      // The space left above the item once the request's bottom sits at the bottom of the view. It
      // is used up by the items above, and the excess becomes the offset: room 70 with items of 40
      // leaves 30, then -10, so the top is two items up with offset 10. Room that is negative from
      // the start scrolls into the item itself.
      float room = bounds.size.height.value - padding.top.value - padding.bottom.value -
                   (request.bottom().value - item_y);
      size_t ix = item_ix;
      while (room > 0) {
        if (ix == 0) return ListOffset{};
        --ix;
        room -= height_of(ix, width);
      }
      return ListOffset{ix, px(room < 0 ? -room : 0.0f)};
    }
    return std::nullopt;
  }

  LayoutItemsResponse layout_items(Pixels width, float height, const Edges<Pixels>& padding) {
    const size_t count = s_.items.size();
    const float overdraw = s_.overdraw.value;
    ListOffset scroll_top = s_.scroll_top();
    LayoutItemsResponse response;
    // A gapless run of items beginning at `first`. Both ends grow, and each step that lowers
    // `first` must also push to the front, or `replace` would write heights to the wrong items.
    std::deque<ListItem> measured;
    size_t first = std::min(scroll_top.item_ix, count);  // where `measured` starts
    float rendered = padding.top.value;

    // From the scroll top down, through the trailing overdraw.
    for (size_t ix = first; ix < count; ++ix) {
      // Where this item starts relative to the top of the view; negative while it is partly
      // scrolled off.
      const float visible = rendered - scroll_top.offset_in_item.value;
      if (visible >= height + overdraw) break;
      Size<Pixels> size;
      // Items in view are rendered again even if measured, because their elements are needed and
      // their content may have changed size.
      if (s_.items[ix].is_measured() && visible >= height) {
        size = s_.items[ix].size;  // in the trailing overdraw: the stored height serves
      } else {
        AnyElement element = render(ix);
        size = lay_out(element, width);
        if (ix == first) {
          // Cleared whether or not it matches, so it acts at most once. If an item scrolled to 60
          // has shrunk to 40, the offset becomes 40 and does not reach into the next item.
          std::optional<ListOffset> pending = std::exchange(s_.pending_scroll, std::nullopt);
          if (pending && pending->item_ix == ix) {
            scroll_top.offset_in_item = min_of(pending->offset_in_item, size.height);
            s_.logical_scroll_top = scroll_top;
          }
        }
        if (visible < height) response.item_layouts.push_back(ItemLayout{ix, std::move(element), size});
      }
      measured.push_back(ListItem::measured(size));
      rendered += size.height.value;
    }
    rendered += padding.bottom.value;

    // Short of the view's bottom: pull the items down from above until it is filled.
    if (rendered - scroll_top.offset_in_item.value < height) {
      // The old offset is left out here because a new one is computed below. With a view of 100
      // and 60 rendered, two more items of 30 give 120, and offset 20 puts the content's end at
      // the view's bottom. If the list runs out first, the offset is 0.
      while (rendered < height && first > 0) {
        --first;
        AnyElement element = render(first);
        Size<Pixels> size = lay_out(element, width);
        response.item_layouts.push_front(ItemLayout{first, std::move(element), size});
        measured.push_front(ListItem::measured(size));
        rendered += size.height.value;
      }
      scroll_top = ListOffset{first, px(std::max(rendered - height, 0.0f))};
      s_.logical_scroll_top = scroll_top;
    }

    // The leading overdraw, measured but not kept.
    for (float leading = scroll_top.offset_in_item.value; leading < overdraw && first > 0;) {
      --first;
      Size<Pixels> size = s_.items[first].is_measured() ? s_.items[first].size : measure(first, width);
      measured.push_front(ListItem::measured(size));
      leading += size.height.value;
    }

    // Heights are written back once, at the end, so the `is_measured` checks above see the state
    // from before this layout.
    s_.items.replace(first, measured);
    response.scroll_top = scroll_top;
    return response;
  }

  StateInner& s_;
  ListItemRenderer& render_;
  Window& window_;
  App& app_;
};

}  // namespace

std::pair<LayoutId, List::RequestLayoutState> List::request_layout(const GlobalElementId*,
                                                                   const InspectorElementId*, Window& window,
                                                                   App& app) {
  // The refined style is handed on because prepaint needs it to resolve the padding. The node is
  // requested without children; items are laid out in prepaint, once the width is known.
  auto computed = std::make_unique<style::Style>(style::Style::default_style());
  computed->refine(*style_);
  LayoutId id = window.with_text_style(computed->text_style(),
                                       [&](Window& w) { return w.request_layout(*computed, {}, app); });
  return {id, std::move(computed)};
}

ListPrepaintState List::prepaint(const GlobalElementId*, const InspectorElementId*, Bounds<Pixels> bounds,
                                 RequestLayoutState& style, Window& window, App& app) {
  RefMut<StateInner> s = state_.inner()->borrow_mut();
  s->reset = false;
  Hitbox hitbox = window.insert_hitbox(bounds, HitboxMode::PassThrough);
  // Item heights depend on the width, so a new width invalidates them all. A change of height
  // alone keeps them.
  if (!s->last_bounds || s->last_bounds->size.width != bounds.size.width) {
    s->items.unmeasure_all();
    s->measured_all = false;
  }
  const Edges<Pixels> padding = scroll_handle::padding_pixels(*style, bounds, window.rem_size());

  ListPass pass(*s, render_item_, window, app);
  auto attempt = [&](bool autoscroll) {
    return window.transact([&](Window&) { return pass.prepaint_items(bounds, padding, autoscroll); });
  };
  std::expected<LayoutItemsResponse, ListOffset> layout = attempt(true);
  if (!layout) {
    s->logical_scroll_top = layout.error();
    // With autoscroll off the pass cannot end in a request, so this second attempt always yields a
    // layout and the dereference below holds.
    layout = attempt(false);
  }
  s->last_bounds = bounds;
  s->last_padding = padding;
  return ListPrepaintState{hitbox, std::move(*layout)};
}

void List::paint(const GlobalElementId*, const InspectorElementId*, Bounds<Pixels> bounds, RequestLayoutState&,
                 ListPrepaintState& prepaint, Window& window, App& app) {
  window.on_mouse_event<ScrollWheelEvent>(
      [state = state_, height = bounds.size.height, scroll_top = prepaint.layout.scroll_top, hitbox = prepaint.hitbox,
       view = window.current_view(), accumulated = ScrollDelta::lines(0, 0)](
          const ScrollWheelEvent& event, DispatchPhase phase, Window& w, App& a) mutable {
        if (phase != DispatchPhase::Bubble || !hitbox.should_handle_scroll(w)) return;
        accumulated = accumulated.coalesce(event.delta);
        state.scroll(scroll_top, height, accumulated.pixel_delta(px(kListLineHeight)), view, a);
      });
  window.with_content_mask(scene::ContentMask<Pixels>{bounds}, [&](Window& w) {
    for (ItemLayout& item : prepaint.layout.item_layouts) item.element.paint(w, app);
  });
}

}  // namespace zoda::element::list_element
