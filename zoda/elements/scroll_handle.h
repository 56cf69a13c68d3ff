// Scroll positions shared between a scrolled element and its owner. A `ScrollHandle` is kept by
// the owner across renders and tracked by the element: the element reads and clamps the offset
// at every prepaint and records its viewport, its largest offset and its children's bounds there,
// and serves the owner's requests (scroll to the bottom, scroll a child into view) at the next
// prepaint. A `ScrollAnchor` records where an element sits inside such a scrolled element.
// Cloning either shares it. UI thread only.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "zoda/base/geometry.h"
#include "zoda/gestures/ongoing_scroll.h"
#include "zoda/base/rc.h"
#include "zoda/style/style.h"

namespace zoda::element::scroll_handle {

template <class T>
using Shared = Rc<RefCell<T>>;

// Where a child scrolled into view ends up: at the viewport's top, or moved as little as needed.
enum class ScrollPlacement : uint8_t { Nearest, Top };

struct ScrollHandleState {
  Shared<Point<Pixels>> offset = make_rc<RefCell<Point<Pixels>>>();
  Shared<OngoingScroll> ongoing_scroll = make_rc<RefCell<OngoingScroll>>();
  Bounds<Pixels> bounds;   // the viewport at the last clamp
  Size<Pixels> max_offset;  // never negative
  std::vector<Bounds<Pixels>> child_bounds;
  Point<style::Overflow> overflow{style::Overflow::Visible, style::Overflow::Visible};
  bool scroll_to_bottom = false;
  std::optional<std::pair<size_t, ScrollPlacement>> scroll_to_child;
};

class ScrollHandle {
 public:
  ScrollHandle() : state_(make_rc<RefCell<ScrollHandleState>>()) {}

  Point<Pixels> offset() const { return *state_->borrow()->offset->borrow(); }
  // Takes effect, clamped, at the tracking element's next prepaint.
  void set_offset(Point<Pixels> offset) const { *state_->borrow()->offset->borrow_mut() = offset; }
  Bounds<Pixels> bounds() const { return state_->borrow()->bounds; }
  Size<Pixels> max_offset() const { return state_->borrow()->max_offset; }
  std::vector<Bounds<Pixels>> child_bounds() const { return state_->borrow()->child_bounds; }
  // Requests for the next prepaint of the tracking element.
  void scroll_to_bottom() const { state_->borrow_mut()->scroll_to_bottom = true; }
  void scroll_to_child(size_t index, ScrollPlacement placement) const {
    state_->borrow_mut()->scroll_to_child = std::pair{index, placement};
  }

  const Shared<ScrollHandleState>& state() const { return state_; }
  friend bool ptr_eq(const ScrollHandle& a, const ScrollHandle& b) { return ptr_eq(a.state_, b.state_); }

 private:
  Shared<ScrollHandleState> state_;
};

struct ScrollAnchor {
  ScrollHandle handle;
  // The element's origin relative to the element offset in force at its last prepaint.
  Shared<Point<Pixels>> last_origin = make_rc<RefCell<Point<Pixels>>>();
};

// The arithmetic of a clamp, apart from the element: the per-edge padding already in pixels.
// Each padding edge is snapped to device pixels (halves toward zero); the largest offset is the
// content plus padding beyond the viewport, rounded to two decimals and never negative.
Size<Pixels> max_scroll_offset(Size<Pixels> content_size, Edges<Pixels> padding, Size<Pixels> viewport,
                               float scale_factor);
// The padding of `style` in pixels for an element of `bounds`: rems by `rem_size`, fractions of
// the bounds' width (left, right) or height (top, bottom).
Edges<Pixels> padding_pixels(const style::Style& style, const Bounds<Pixels>& bounds, Pixels rem_size);
// Serves a pending scroll-to-child request against the children's bounds: writes the offset
// cell and clears the request, or keeps it while the child does not exist yet.
void serve_scroll_to_child(ScrollHandleState& state);

}  // namespace zoda::element::scroll_handle

namespace zoda::element {
using scroll_handle::ScrollAnchor;
using scroll_handle::ScrollHandle;
using scroll_handle::ScrollPlacement;
}  // namespace zoda::element

namespace zoda {
using element::ScrollAnchor;
using element::ScrollHandle;
using element::ScrollPlacement;
}  // namespace zoda
