// How a layout node looks: its background (a colour, a gradient or a picture of the home folder),
// border, corners, inner spacing, shadow, and the other border or background it takes while the
// focused pane is inside it. Every colour text of a layout becomes a colour by `color_of`.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/layout/node.h"
#include "zoda/elements/div_element.h"

namespace mirvo_app::window {

// A colour text: a hex colour ("#rrggbb" or "#rrggbbaa", blanks and extra leading '#' allowed),
// else the palette's colour of that name, else the settings' fallback colour.
zoda::Hsla color_of(std::string_view text);

// The box with the node's look applied; `focused` while the node is on the frame's focus path.
zoda::Div apply_look(zoda::Div box, const layout::Node& node, bool focused);
// The box painted with one background. A picture becomes the box's next child, so it lies under
// every child added afterwards.
zoda::Div paint(zoda::Div box, const layout::Background& background);
// The box with the shadow preset "sm", "md" or "lg"; any other name or none leaves it unchanged.
zoda::Div shadow(zoda::Div box, const std::optional<std::string>& preset);

// The parts of a column with a header or a title bar: the body, a flex box that takes the height
// the strips leave and may shrink to none; and a strip across the column, `height` px high, that
// neither grows nor shrinks.
zoda::Div column_body();
zoda::Div column_strip(float height);

// What later opaque content paints over inside a background's bounds, in window coordinates.
using HiddenAreas = std::function<std::vector<zoda::Bounds<zoda::Pixels>>(const zoda::Bounds<zoda::Pixels>& bounds)>;
// A layer over its parent painting the parent's plain background (`color`, corners `radius`) as
// the parent's box would, but shaded only around the areas that content painted later covers
// opaquely: the same quad clipped to the pieces left, so the pixels it would fill only to have
// them overwritten are never shaded. Seen through an element opacity, or cut into too many
// pieces, it is painted whole. Put it first among the parent's children, which has no background.
zoda::AnyElement background_around(zoda::Hsla color, float radius, HiddenAreas hidden);

}  // namespace mirvo_app::window
