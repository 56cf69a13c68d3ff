// `anchored()`: floating content (menus, popovers, dialogs). Its children are laid out as one
// absolutely positioned group that takes no room in the parent's flow; at prepaint the group is
// moved so that a chosen point of its box (the `Anchor`) sits at the anchor point, then kept
// inside the window by flipping to the other side of that point or by sliding against the edges.
//
//   anchored().position(click).anchor(Anchor::TopLeft).offset({px(0), px(8)}).child(menu)
//
// UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "zoda/base/geometry.h"
#include "zoda/base/small_vec.h"
#include "zoda/element/any_element.h"
#include "zoda/element/drawable.h"

namespace zoda::element::anchored_element {

using inspector::InspectorElementId;
using layout_engine::LayoutId;

// The point of the children's box pinned to the anchor point.
enum class Anchor : uint8_t {
  TopLeft,
  TopRight,
  BottomLeft,
  BottomRight,
  TopCenter,
  BottomCenter,
  LeftCenter,
  RightCenter,
};

// The anchor on the other side horizontally (left and right swap) or vertically.
Anchor flip_horizontal(Anchor anchor);
Anchor flip_vertical(Anchor anchor);
// Where a box of `size` starts when its `anchor` point sits at `point`.
Point<Pixels> anchored_origin(Anchor anchor, Point<Pixels> point, Size<Pixels> size);

// How the box stays inside the window.
enum class AnchoredFitMode : uint8_t {
  SnapToWindow,            // slide against the window edges
  SnapToWindowWithMargin,  // slide, keeping the margins
  SwitchAnchor,            // flip to the other side of the anchor point first, then slide
};

// What the anchor position is relative to: the window, or the element's own origin.
enum class AnchoredPositionMode : uint8_t { Window, Local };

// Everything the placement depends on, apart from the element.
struct AnchoredPlacement {
  Size<Pixels> box;  // the children's bounding box
  Point<Pixels> anchor_point;
  Point<Pixels> offset;  // added to the placement unless it flips
  Anchor anchor = Anchor::TopLeft;
  AnchoredFitMode fit_mode = AnchoredFitMode::SwitchAnchor;
  Edges<Pixels> margins;  // only with SnapToWindowWithMargin
  Size<Pixels> viewport;
  Pixels client_inset;
};
// The box's origin in window coordinates after flipping and sliding.
Point<Pixels> place_anchored(const AnchoredPlacement& placement);

// What request layout hands to prepaint: the children's layout nodes in child order.
struct AnchoredState {
  SmallVec<LayoutId, 4> child_layout_ids;
};

class Anchored : public ElementDefaults, public ParentElement<Anchored> {
 public:
  using RequestLayoutState = AnchoredState;
  using PrepaintState = NoState;

  Anchored() = default;
  Anchored(Anchored&&) noexcept = default;
  Anchored& operator=(Anchored&&) noexcept = default;

  SmallVec<AnyElement, 2>& children_list() { return children_; }

  Anchored&& anchor(Anchor anchor) && {
    anchor_ = anchor;
    return std::move(*this);
  }
  Anchored&& position(Point<Pixels> position) && {
    anchor_position_ = position;
    return std::move(*this);
  }
  Anchored&& offset(Point<Pixels> offset) && {
    offset_ = offset;
    return std::move(*this);
  }
  Anchored&& position_mode(AnchoredPositionMode mode) && {
    position_mode_ = mode;
    return std::move(*this);
  }
  Anchored&& snap_to_window() && {
    fit_mode_ = AnchoredFitMode::SnapToWindow;
    return std::move(*this);
  }
  Anchored&& snap_to_window_with_margin(Edges<Pixels> margins) && {
    fit_mode_ = AnchoredFitMode::SnapToWindowWithMargin;
    margins_ = margins;
    return std::move(*this);
  }

  std::pair<LayoutId, AnchoredState> request_layout(const GlobalElementId*, const InspectorElementId*, Window& window,
                                                    App& app);
  NoState prepaint(const GlobalElementId*, const InspectorElementId*, Bounds<Pixels> bounds, AnchoredState& state,
                   Window& window, App& app);
  void paint(const GlobalElementId*, const InspectorElementId*, Bounds<Pixels>, AnchoredState&, NoState&,
             Window& window, App& app);

 private:
  SmallVec<AnyElement, 2> children_;
  Anchor anchor_ = Anchor::TopLeft;
  AnchoredFitMode fit_mode_ = AnchoredFitMode::SwitchAnchor;
  Edges<Pixels> margins_;
  std::optional<Point<Pixels>> anchor_position_;
  AnchoredPositionMode position_mode_ = AnchoredPositionMode::Window;
  std::optional<Point<Pixels>> offset_;
};

inline Anchored anchored() { return Anchored(); }

}  // namespace zoda::element::anchored_element

namespace zoda::element {
using anchored_element::Anchor;
using anchored_element::anchored;
using anchored_element::Anchored;
using anchored_element::AnchoredFitMode;
using anchored_element::AnchoredPositionMode;
}  // namespace zoda::element

namespace zoda {
using element::Anchor;
using element::anchored;
using element::Anchored;
using element::AnchoredFitMode;
using element::AnchoredPositionMode;
}  // namespace zoda
