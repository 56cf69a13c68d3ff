// The inline flow of a paragraph: runs of text, images and inline objects placed on wrapped rows.
// Objects are measured before the rows are made; what the rows are made from is a copy of those
// measurements fitted to the width the flow wraps at.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "zoda/base/geometry.h"
#include "zoda/base/rc.h"
#include "zoda/base/shared_string.h"
#include "zoda/element/any_element.h"
#include "zoda/style/style.h"

namespace dedo_rive::text::inline_flow {

using zoda::Pixels;

// What a custom inline object's renderer is handed: the object's text style, its font size, its
// line height rounded to a whole pixel, and the rem size.
struct InlineObjectRenderContext {
  zoda::TextStyle text_style;
  Pixels font_size;
  Pixels line_height;
  Pixels rem_size;
};

// One inline object after measurement. A copy shares the element cell and copies the rest.
struct MeasuredInlineObject {
  zoda::TextStyle text_style;
  zoda::SharedString text;  // line breaks made spaces
  // The laid-out custom element, until the object's element takes it out; absent when the object
  // shows its text instead.
  std::optional<zoda::Rc<zoda::RefCell<std::optional<zoda::AnyElement>>>> element;
  Pixels width;
  Pixels height;
  Pixels baseline;  // down from the top edge to the baseline shared with the text line
  Pixels font_size;
};

// The objects a flow lays out at `max_width`, one entry per item (absent for items that are no
// object). Each object sized from its text is shrunk to fit, its width, height, baseline and font
// size alike; objects with an element of their own, and every object when there is no maximum
// width, keep their measured values. Nothing is enlarged.
std::vector<std::optional<MeasuredInlineObject>> fit_objects_to_width(
    std::span<const std::optional<MeasuredInlineObject>> objects, std::optional<Pixels> max_width);

}  // namespace dedo_rive::text::inline_flow
