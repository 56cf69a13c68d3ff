/*
 * Builds a relative outer box with three children: the scrolling content box, then the gesture
 * mask, then the corner cover. The mask and the content box share one scroll handle, so an offset
 * set by the mask moves the content.
 */
#include "kit/base/auto_scroll/horizontal_scroll_area.h"

#include <utility>

#include "kit/base/auto_scroll/rounded_frame_cover.h"
#include "kit/base/auto_scroll/scrollable_mask.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/interactive_element.h"

namespace dedo_rive::auto_scroll {

zoda::AnyElement horizontal_scroll_area(zoda::ElementId id, const zoda::ScrollHandle& handle,
                                        const zoda::StyleRefinement& style, zoda::AnyElement content) {
  zoda::Div box = zoda::div();
  box.style().size.width = zoda::Length::fraction(1.0f);
  // Order matters: the full width comes before the caller's style, which may replace it, while the
  // hidden overflow comes after, so that no caller style can undo the clipping.
  box.style().refine(style);
  box.style().overflow = {zoda::style::Overflow::Hidden, zoda::style::Overflow::Hidden};

  zoda::Div outer = zoda::div();
  // The mask is an absolute overlay, so it needs a positioned parent to be sized against.
  outer.style().position = zoda::style::Position::Relative;
  outer.style().size.width = zoda::Length::fraction(1.0f);
  return zoda::element::into_any_element(
      std::move(outer)
          .id(std::move(id))
          .child(std::move(box).track_scroll(handle).child(std::move(content)))
          .child(ScrollableMask<zoda::ScrollHandle>(handle, MaskAxis::Horizontal).id(kHorizontalScrollMaskId))
          .child(RoundedFrameCover().corner_radii(style.corner_radii)));
}

}  // namespace dedo_rive::auto_scroll
