// `Positioner`: places its children, as one block, next to an anchor and keeps the block inside
// the window. Rectangle mode puts the block beside a rectangle on a preferred side (flipping to
// the opposite side when that one has no room), aligned along its edge and a gap away; point mode
// pins one of eight reference points of the block to a point. Either way the block is then
// clamped inside the window, less the client-side frame's inset and a margin, and can swallow
// the mouse over where it ended up. Tooltips use the rectangle form, popups the point form.
//
//   Positioner p;
//   p.rect_anchor = true;
//   p.side_or_corner = side_byte(Side::Bottom);
//   p.anchor_origin = trigger.origin;
//   p.anchor_size = trigger.size;
//   std::move(p).child(content)
//
// The placement itself is the pure `place`. A positioner lives for one frame. UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "zoda/base/callback.h"
#include "zoda/base/geometry.h"
#include "zoda/base/rc.h"
#include "zoda/base/small_vec.h"
#include "zoda/element/any_element.h"
#include "zoda/element/drawable.h"
#include "zoda/elements/anchored.h"
#include "zoda/platform/values.h"

namespace dedo_rive::positioner {

using zoda::Bounds;
using zoda::Pixels;
using zoda::Point;
using zoda::Size;
using GlobalElementId = zoda::element::GlobalElementId;
using InspectorElementId = zoda::inspector::InspectorElementId;
using LayoutId = zoda::layout_engine::LayoutId;

// The reference point of the block that point mode pins (top_left 0 … right_center 7).
using Anchor = zoda::element::anchored_element::Anchor;

// The side of the anchor rectangle the block goes to. An absent side behaves exactly like top.
enum class Side : uint8_t { Top = 0, Bottom = 1, Left = 2, Right = 3 };

// Where the block lies along the rectangle's edge.
enum class Align : uint8_t { Start = 0, Center = 1, End = 2 };

constexpr uint8_t side_byte(std::optional<Side> side) { return static_cast<uint8_t>(side.value_or(Side::Top)); }
constexpr uint8_t corner_byte(Anchor anchor) { return static_cast<uint8_t>(anchor); }

// Where the block finally went: its clamped origin and size, and in rectangle mode the side used.
struct ResolvedPosition {
  Bounds<Pixels> bounds;
  std::optional<Side> side;
  friend bool operator==(const ResolvedPosition&, const ResolvedPosition&) = default;
};

// The room a block may take: its origin no earlier than `near`, its far edge no later than `far`
// (which is never before `near`).
struct Limits {
  Point<Pixels> near_limit;
  Point<Pixels> far_limit;
};

// The frame the window draws itself around its content: none with server-side decorations; the
// client inset on each side that is not tiled with client-side ones.
zoda::Edges<Pixels> window_insets(const zoda::platform::WindowDecorations& decorations);
Limits placement_limits(Size<Pixels> viewport, const zoda::Edges<Pixels>& insets, Pixels margin);

// Everything the placement reads besides the limits.
struct PlaceRequest {
  Size<Pixels> block;
  bool rect_anchor = false;
  uint8_t side_or_corner = 0;
  Align align = Align::Start;
  Point<Pixels> anchor_point;  // the rectangle's origin, or the pinned point
  Size<Pixels> anchor_size;
  Pixels gap;
};
ResolvedPosition place(const PlaceRequest& request, const Limits& limits);

// A whole-pixel offset: each coordinate rounded to the nearest pixel, halves away from zero.
Point<Pixels> whole_pixels(Point<Pixels> offset);

// What request-layout hands to prepaint: the children's layout ids in order.
struct PositionerState {
  zoda::SmallVec<LayoutId, 4> child_layout_ids;
};

using ResolvedCallback = zoda::Callback<void(const ResolvedPosition&)>;

// The kit sets the fields directly; children come with `child`/`children`.
class Positioner : public zoda::element::ElementDefaults, public zoda::element::ParentElement<Positioner> {
 public:
  using RequestLayoutState = PositionerState;
  using PrepaintState = zoda::element::NoState;

  zoda::SmallVec<zoda::AnyElement, 2> children;
  bool rect_anchor = false;
  // The preferred `Side` in rectangle mode, the `Anchor` in point mode.
  uint8_t side_or_corner = corner_byte(Anchor::TopLeft);
  Align align = Align::Start;
  Point<Pixels> anchor_origin;
  Size<Pixels> anchor_size;
  Pixels gap;
  // Read at prepaint in point mode: a point measured earlier in the same frame.
  std::optional<zoda::Rc<Point<Pixels>>> live_point;
  ResolvedCallback on_resolved;
  Pixels margin = zoda::px(4);
  bool block_mouse = false;

  Positioner() = default;
  Positioner(Positioner&&) noexcept = default;
  Positioner& operator=(Positioner&&) noexcept = default;

  zoda::SmallVec<zoda::AnyElement, 2>& children_list() { return children; }

  std::pair<LayoutId, PositionerState> request_layout(const GlobalElementId*,
                                                            const InspectorElementId*, zoda::Window& window,
                                                            zoda::App& app);
  zoda::element::NoState prepaint(const GlobalElementId*, const InspectorElementId*,
                                  Bounds<Pixels> bounds, PositionerState& state, zoda::Window& window,
                                  zoda::App& app);
  void paint(const GlobalElementId*, const InspectorElementId*, Bounds<Pixels>, PositionerState&,
             zoda::element::NoState&, zoda::Window& window, zoda::App& app);
};

}  // namespace dedo_rive::positioner

namespace dedo_rive {
using positioner::Align;
using positioner::Positioner;
using positioner::ResolvedPosition;
using positioner::Side;
}  // namespace dedo_rive
