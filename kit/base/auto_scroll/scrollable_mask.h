// `ScrollableMask`: an element laid over a scrolling box that takes the wheel and trackpad
// gestures over it for one axis, before the box and everything behind it see them. A gesture
// mostly along the other axis is left alone, so the page behind keeps scrolling; one along the
// mask's axis moves the handle's offset, notifies the view and stops there, even at the end of the
// range. The gesture's axis lock is kept between frames under the mask's id (a mask without an id
// starts afresh every frame).
//
//   div().relative().child(content.track_scroll(handle)).child(ScrollableMask(handle, MaskAxis::Horizontal).id("mask"))
//
// `H` is a shared scroll position: `offset()`, `set_offset(Point<Pixels>)` and `max_offset()`
// (the largest distance the content scrolls along each axis), as the framework's `ScrollHandle`
// has. Built while a frame renders and consumed by its draw. UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "kit/base/overlay_box.h"
#include "zoda/app/app.h"
#include "zoda/async/executor.h"
#include "zoda/base/color.h"
#include "zoda/base/geometry.h"
#include "zoda/base/rc.h"
#include "zoda/element/drawable.h"
#include "zoda/element/identity.h"
#include "zoda/elements/scroll_handle.h"
#include "zoda/gestures/ongoing_scroll.h"
#include "zoda/platform/input.h"
#include "zoda/window/input/dispatch_phase.h"
#include "zoda/window/input/hitbox.h"
#include "zoda/window/window.h"

namespace dedo_rive::auto_scroll {

using zoda::Bounds;
using zoda::ElementId;
using zoda::GlobalElementId;
using zoda::Hsla;
using zoda::Pixels;
using zoda::Point;
using zoda::Size;

// The axis a mask scrolls.
enum class MaskAxis : uint8_t { Horizontal = 0, Vertical = 1 };

template <class H>
concept MaskScrollHandle = requires(const H& handle, Point<Pixels> offset) {
  { handle.offset() } -> std::same_as<Point<Pixels>>;
  handle.set_offset(offset);
  { handle.max_offset() } -> std::same_as<Size<Pixels>>;
};

using GestureState = zoda::Rc<zoda::RefCell<zoda::OngoingScroll>>;

// The offset one wheel event moves a mask's handle to, or none when it leaves the offset as it is
// (then the event goes on to others). Lines count `line_height` px; pixels go through the
// gesture's axis lock first (`now` is the event's time). Of two non-zero components the smaller
// is dropped, the horizontal one on a tie. The horizontal axis is not clamped here (the scrolling
// box brings it back at its next layout); the vertical one stays within [-max, 0], a maximum that
// is not positive counting as 0. A delta or result that is not finite moves nothing.
std::optional<Point<Pixels>> mask_scroll_offset(const zoda::ScrollWheelEvent& event, zoda::OngoingScroll& gesture,
                                                Pixels line_height, MaskAxis axis, Point<Pixels> offset,
                                                Size<Pixels> max_offset, zoda::Instant now);

namespace detail {
// The gesture state kept under `id`, created on first use; a fresh one without an id.
GestureState mask_gesture_state(const GlobalElementId* id, zoda::Window& window);
// Clipped to `bounds`: a transparent quad with a 1 px border in `outline`, when set.
void paint_mask_outline(const Bounds<Pixels>& bounds, const std::optional<Hsla>& outline, zoda::Window& window);
}  // namespace detail

template <MaskScrollHandle H = zoda::ScrollHandle>
class ScrollableMask : public zoda::element::ElementDefaults {
 public:
  using RequestLayoutState = zoda::element::NoState;
  using PrepaintState = zoda::window::Hitbox;

  ScrollableMask(H handle, MaskAxis axis) : handle_(std::move(handle)), axis_(axis) {}
  ScrollableMask(ScrollableMask&&) noexcept = default;
  ScrollableMask& operator=(ScrollableMask&&) noexcept = default;

  ScrollableMask&& id(ElementId id) && {
    id_ = std::move(id);
    return std::move(*this);
  }
  // A 1 px frame around the mask, to see where it lies.
  ScrollableMask&& outline(Hsla color) && {
    outline_ = color;
    return std::move(*this);
  }

  std::optional<ElementId> id() const { return id_; }
  MaskAxis axis() const { return axis_; }

  std::pair<zoda::layout_engine::LayoutId, RequestLayoutState> request_layout(
      const GlobalElementId*, const zoda::inspector::InspectorElementId*, zoda::Window& window, zoda::App& cx) {
    return {request_overlay_box(window, cx), {}};
  }
  PrepaintState prepaint(const GlobalElementId*, const zoda::inspector::InspectorElementId*, Bounds<Pixels> bounds,
                         RequestLayoutState&, zoda::Window& window, zoda::App&) {
    return window.insert_hitbox(bounds, zoda::window::HitboxMode::PassThrough);
  }
  void paint(const GlobalElementId* global_id, const zoda::inspector::InspectorElementId*, Bounds<Pixels> bounds,
             RequestLayoutState&, PrepaintState& hitbox, zoda::Window& window, zoda::App&) {
    GestureState gesture = detail::mask_gesture_state(global_id, window);
    detail::paint_mask_outline(bounds, outline_, window);
    // The capture phase runs before any scrolling box behind the mask acts (they act bubbling).
    window.on_mouse_event<zoda::ScrollWheelEvent>(
        [handle = handle_, gesture = std::move(gesture), hitbox = hitbox, line_height = window.line_height(),
         view = window.current_view(), axis = axis_](const zoda::ScrollWheelEvent& event,
                                                    zoda::window::DispatchPhase phase, zoda::Window& w,
                                                    zoda::App& app) {
          if (phase != zoda::window::DispatchPhase::Capture || !hitbox.should_handle_scroll(w)) return;
          const std::optional<Point<Pixels>> next =
              mask_scroll_offset(event, *gesture->borrow_mut(), line_height, axis, handle.offset(),
                                 handle.max_offset(), app.background_executor().now());
          if (!next) return;
          handle.set_offset(*next);
          app.notify(view);
          app.stop_propagation();
        });
  }

 private:
  H handle_;
  MaskAxis axis_;
  std::optional<ElementId> id_;
  std::optional<Hsla> outline_;
};

}  // namespace dedo_rive::auto_scroll

namespace dedo_rive {
using auto_scroll::MaskAxis;
using auto_scroll::ScrollableMask;
}  // namespace dedo_rive
