// `Popup`: a trigger that measures itself every frame, plus optional floating content pinned to
// it. While content is given it is drawn in a deferred layer above the rest of the window, by a
// point-mode `Positioner` (margin 8, swallowing the mouse) at the point `anchor_position` gives
// for the trigger's bounds of the same frame. The popup has no open state of its own: the surface
// shows exactly when content is given. The trigger's last bounds are kept in the window's keyed
// state under (id, "anchor"); content given before the trigger was ever measured shows one frame
// later.
//
//   Popup("menu", button).anchor(Anchor::TopRight).offset(px(4)).content(list)
//
// The popup is an interactive element over its base div: key contexts, actions, listeners, the
// focus handle (`track_focus`), the role, `aria_selected` and `a11y_active_descendant` land on
// that div; style builders are merged over its style at render. UI thread only.
#pragma once

#include <optional>
#include <utility>

#include "kit/base/overlay/positioner.h"
#include "zoda/base/callback.h"
#include "zoda/base/geometry.h"
#include "zoda/element/any_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/interactive_element.h"
#include "zoda/style/style.h"
#include "zoda/style/styled.h"

namespace dedo_rive::popup {

using positioner::Anchor;
using positioner::ResolvedPosition;
using zoda::Bounds;
using zoda::Pixels;
using zoda::Point;

// The point the block's `anchor` corner is pinned to, for a trigger rectangle and an offset
// between trigger and point: "top_left" pins below the trigger with left edges aligned, and so on.
Point<Pixels> anchor_position(Anchor anchor, const Bounds<Pixels>& trigger, Pixels offset);

// The trigger's bounds measured in the latest frame, and whether it was ever measured.
struct PopupAnchorState {
  Bounds<Pixels> bounds;
  bool measured = false;

  // Stores this frame's bounds; answers whether this was the first measurement.
  bool measure(const Bounds<Pixels>& trigger) {
    bounds = trigger;
    const bool first = !measured;
    measured = true;
    return first;
  }
};

using PositionCallback = zoda::Callback<void(const ResolvedPosition& position, const Bounds<Pixels>& trigger)>;

// The keyed-state name of the anchor state under the popup's id.
inline constexpr const char* kAnchorStateKey = "anchor";
// Popups draw above the window's content, below tooltips (200).
inline constexpr uint64_t kPopupLayerPriority = 100;
inline constexpr float kPopupWindowMargin = 8.0f;

class Popup : public zoda::Styled<Popup>,
              public zoda::element::InteractiveElement<Popup>,
              public zoda::element::StatefulInteractiveElement<Popup> {
 public:
  template <class I, zoda::element::IntoElement T>
  Popup(I&& id, T&& trigger)
      : base_(zoda::div().id(id)),
        id_(std::forward<I>(id)),
        trigger_(zoda::element::into_any_element(std::forward<T>(trigger))) {}
  Popup(Popup&&) noexcept = default;
  Popup& operator=(Popup&&) noexcept = default;

  zoda::Interactivity& interactivity() { return base_.interactivity(); }
  zoda::StyleRefinement& style() { return style_; }

  // Replaces the floating content.
  template <zoda::element::IntoElement C>
  Popup&& content(C&& element) && {
    content_ = zoda::element::into_any_element(std::forward<C>(element));
    return std::move(*this);
  }
  Popup&& anchor(Anchor anchor) && {
    anchor_ = anchor;
    return std::move(*this);
  }
  Popup&& offset(Pixels offset) && {
    offset_ = offset;
    return std::move(*this);
  }
  // Told where the content went, with the trigger's bounds of the same frame; replaces any
  // earlier callback.
  Popup&& on_position(PositionCallback callback) && {
    on_position_ = std::move(callback);
    return std::move(*this);
  }

  zoda::AnyElement render(zoda::Window& window, zoda::App& app) &&;

 private:
  zoda::element::Stateful<zoda::Div> base_;
  zoda::StyleRefinement style_;
  zoda::ElementId id_;
  zoda::AnyElement trigger_;
  PositionCallback on_position_;
  std::optional<zoda::AnyElement> content_;
  Pixels offset_;
  Anchor anchor_ = Anchor::TopLeft;
};

}  // namespace dedo_rive::popup

namespace dedo_rive {
using popup::Popup;
using popup::PopupAnchorState;
}  // namespace dedo_rive
