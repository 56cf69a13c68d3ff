#include "kit/base/overlay/popup.h"

#include "kit/base/element_ext.h"
#include "zoda/app/app.h"
#include "zoda/base/rc.h"
#include "zoda/app/context.h"
#include "zoda/elements/deferred.h"
#include "zoda/window/frame/element_state.h"
#include "zoda/window/window.h"

namespace dedo_rive::popup {

using zoda::px;

Point<Pixels> anchor_position(Anchor anchor, const Bounds<Pixels>& trigger, Pixels offset) {
  const float x = trigger.origin.x.value;
  const float y = trigger.origin.y.value;
  const float w = trigger.size.width.value;
  const float h = trigger.size.height.value;
  const float o = offset.value;
  switch (anchor) {
    case Anchor::TopLeft: return {px(x), px(y + h + o)};
    case Anchor::TopRight: return {px(x + w), px(y + h + o)};
    case Anchor::BottomLeft: return {px(x), px(y - o)};
    case Anchor::BottomRight: return {px(x + w), px(y - o)};
    case Anchor::TopCenter: return {px(x + w / 2.0f), px(y + h + o)};
    case Anchor::BottomCenter: return {px(x + w / 2.0f), px(y - o)};
    case Anchor::LeftCenter: return {px(x + w + o), px(y + h / 2.0f)};
    case Anchor::RightCenter: return {px(x - o), px(y + h / 2.0f)};
  }
  return {px(x), px(y + h + o)};
}

zoda::AnyElement Popup::render(zoda::Window& window, zoda::App& app) && {
  zoda::Entity<PopupAnchorState> entity = window.use_keyed_state<PopupAnchorState>(
      zoda::ElementId(id_, zoda::SharedString::from_static(kAnchorStateKey)), app,
      [](zoda::Window&, zoda::Context<PopupAnchorState>&) { return PopupAnchorState{}; });
  const PopupAnchorState last = entity.read(app);

  // This frame's cells: the trigger's canvas fills them at prepaint, before the deferred layer
  // reads them, so the content follows the trigger within the same frame.
  zoda::Rc<Bounds<Pixels>> bounds_cell = zoda::make_rc<Bounds<Pixels>>(last.bounds);
  zoda::Rc<Point<Pixels>> point_cell = zoda::make_rc<Point<Pixels>>(anchor_position(anchor_, last.bounds, offset_));

  std::move(base_).child(std::move(trigger_)).child(element_ext::prepaint_probe(
      [bounds_cell, point_cell, anchor = anchor_, offset = offset_, last, weak = entity.downgrade()](
          Bounds<Pixels> trigger, zoda::Window& w, zoda::App& cx) {
        *bounds_cell = trigger;
        *point_cell = anchor_position(anchor, trigger, offset);
        // Only this probe writes the state, so a trigger that has not moved since the render
        // read it leaves it as it is.
        if (last.measured && last.bounds == trigger) return;
        std::optional<zoda::Entity<PopupAnchorState>> state = weak.upgrade();
        if (!state) return;
        const bool first =
            state->update(cx, [&](PopupAnchorState& s, zoda::Context<PopupAnchorState>&) { return s.measure(trigger); });
        // Only the first measurement asks for a frame; later moves are read by the next render.
        if (first) w.request_animation_frame();
      }));
  base_.style().refine(style_);

  if (!content_ || !last.measured) return zoda::element::into_any_element(std::move(base_));

  positioner::Positioner placed;
  placed.children.push_back(std::move(*content_));
  placed.rect_anchor = false;
  placed.side_or_corner = positioner::corner_byte(anchor_);
  placed.anchor_origin = *point_cell;
  placed.live_point = point_cell;
  placed.margin = px(kPopupWindowMargin);
  placed.block_mouse = true;
  if (on_position_) {
    placed.on_resolved = [bounds_cell, callback = std::move(on_position_)](const ResolvedPosition& position) mutable {
      callback(position, *bounds_cell);
    };
  }
  return zoda::element::into_any_element(
      std::move(base_).child(zoda::deferred(std::move(placed)).with_priority(kPopupLayerPriority)));
}

}  // namespace dedo_rive::popup
