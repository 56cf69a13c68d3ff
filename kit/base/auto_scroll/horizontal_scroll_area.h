// `horizontal_scroll_area`: content in a box that scrolls sideways through `handle` (the kit puts
// wide tables in one). The content box clips its overflow and follows the handle; a horizontal
// `ScrollableMask` over it takes sideways wheel and trackpad gestures (vertical ones reach the
// page behind), and a `RoundedFrameCover` in the theme's background rounds its corners by the
// radii of `style`, which the content box also takes.
//
//   horizontal_scroll_area("table-7", handle, style, into_any_element(table))
//
// UI thread only.
#pragma once

#include "zoda/element/any_element.h"
#include "zoda/element/identity.h"
#include "zoda/elements/scroll_handle.h"
#include "zoda/style/style.h"

namespace dedo_rive::auto_scroll {

// The mask's element id inside the area.
inline constexpr const char* kHorizontalScrollMaskId = "horizontal-scroll-mask";

zoda::AnyElement horizontal_scroll_area(zoda::ElementId id, const zoda::ScrollHandle& handle,
                                        const zoda::StyleRefinement& style, zoda::AnyElement content);

}  // namespace dedo_rive::auto_scroll

namespace dedo_rive {
using auto_scroll::horizontal_scroll_area;
}
