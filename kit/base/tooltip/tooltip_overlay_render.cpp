#include <utility>

#include "kit/base/overlay/positioner.h"
#include "kit/base/tooltip/tooltip_overlay.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/elements/deferred.h"
#include "zoda/elements/div_element.h"
#include "zoda/window/window.h"

namespace dedo_rive::tooltip {

AnyElement TooltipOverlay::render(Window& window, Context& cx) {
  if (!current_) return zoda::element::into_any_element(zoda::div());

  // Copies: the callbacks run while the overlay is held, and keep their own references alive.
  const TooltipContent content_builder = current_->content;
  const Bounds<Pixels> anchor = current_->anchor;
  const std::optional<Side> side = current_->side;
  const Presenter presenter = presenter_ ? presenter_ : default_presenter();

  AnyElement content = content_builder && *content_builder ? (*content_builder)(window, cx.app())
                                                           : zoda::element::into_any_element(zoda::div());
  const std::optional<Bounds<Pixels>> previous = switched_ ? previous_anchor_ : std::nullopt;
  AnyElement presented = (*presenter)(std::move(content), previous, version_, anchor, window, cx.app());

  // Beside the anchor, centred on it, kept 4 px inside the window; the pointer goes through.
  positioner::Positioner placed;
  placed.children.push_back(std::move(presented));
  placed.rect_anchor = true;
  placed.side_or_corner = positioner::side_byte(side);
  placed.align = positioner::Align::Center;
  placed.anchor_origin = anchor.origin;
  placed.anchor_size = anchor.size;
  placed.gap = zoda::px(0);
  placed.margin = zoda::px(kTooltipWindowMargin);
  placed.block_mouse = false;
  return zoda::element::into_any_element(zoda::deferred(std::move(placed)).with_priority(kTooltipLayerPriority));
}

}  // namespace dedo_rive::tooltip
