// The inline flow of a paragraph: runs of text, images and inline objects placed on wrapped rows.
//
// A paragraph hands the flow its items (`InlineFlowItem`); layout works on a measurement-only
// copy of each (`MeasureItem`). Images and objects are sized before the rows are made: images
// from their lengths and natural size, objects by shaping their text or laying out the custom
// element their renderer makes. What the rows are made from is a copy of those measurements
// fitted to the width the flow wraps at.
//
// Every item occupies a run of one flow-wide offset space: a text item one position per byte of
// its text, an image or an object exactly one position.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "kit/base/text/node.h"
#include "kit/base/text/range_highlight.h"
#include "kit/base/text/shared_fn.h"
#include "kit/base/text/text_runs.h"
#include "zoda/base/geometry.h"
#include "zoda/base/rc.h"
#include "zoda/base/shared_string.h"
#include "zoda/element/any_element.h"
#include "zoda/elements/img.h"
#include "zoda/style/style.h"

namespace dedo_rive::text::inline_flow {

using inline_text::HighlightRange;
using zoda::IndexRange;
using zoda::Pixels;

// What a custom inline object's renderer is handed: the object's text style, its font size, its
// line height rounded to a whole pixel, and the rem size.
struct InlineObjectRenderContext {
  zoda::TextStyle text_style;
  Pixels font_size;
  Pixels line_height;
  Pixels rem_size;
};

// A custom object's element and, when it knows one, its baseline (down from its top edge).
struct InlineElement {
  zoda::AnyElement element;
  std::optional<Pixels> baseline;
};

using InlineObjectRender =
    SharedFnPtr<std::optional<InlineElement>(const InlineObjectRenderContext&, zoda::Window&, zoda::App&)>;
using LinkRange = std::pair<IndexRange, LinkMark>;
using ColorRange = std::pair<IndexRange, zoda::Hsla>;

// A custom inline object: its own element, or its text when it has none.
struct InlineFlowObject {
  zoda::HighlightStyle style;  // over the flow's text style, for the object's text
  zoda::SharedString text;
  zoda::SharedString label;  // alternative text
  std::optional<LinkMark> link;
  InlineObjectRender render;  // may be empty: the object shows its text
  SharedCell<bool> selected;  // written by the object's element at every paint
  uint64_t id = 0;            // element ids of the object are ("inline-object", id)
};

// A run of formatted text.
struct InlineFlowText {
  std::vector<LinkRange> links;
  std::vector<HighlightRange> highlights;  // ordered, non-overlapping
  std::vector<ColorRange> range_highlights;
  zoda::SharedString text;
  SharedCell<InlineState> state;  // the run-wide selection its pieces share
  std::optional<range_highlight::RevealAt> reveal;  // a byte of `text` to scroll into view
};

struct InlineFlowImage {
  zoda::element::img::ImageSource source;
  std::string label;  // alternative text
  zoda::Length width;
  zoda::Length height;
  std::optional<LinkMark> link;
};

struct InlineFlowItem {
  using Object = InlineFlowObject;
  using Text = InlineFlowText;
  using Image = InlineFlowImage;
  std::variant<Object, Text, Image> kind;

  // Positions the item takes in the flow's offset space.
  size_t len() const;
};

struct MeasureObject {
  zoda::HighlightStyle style;
  zoda::SharedString text;
  InlineObjectRender render;
  uint64_t id = 0;
};
struct MeasureText {
  std::vector<LinkRange> links;
  std::vector<HighlightRange> highlights;
  zoda::SharedString text;
};
struct MeasureImage {
  zoda::element::img::ImageSource source;
  zoda::Length width;
  zoda::Length height;
};

// The part of an item that layout needs; lists are copied, shared values shared.
struct MeasureItem {
  using Object = MeasureObject;
  using Text = MeasureText;
  using Image = MeasureImage;
  std::variant<Object, Text, Image> kind;

  static MeasureItem from(const InlineFlowItem& item);
  size_t len() const;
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

  // Sized from the text shaped as one line in `text_style`, or from `element` laid out in that
  // style when it reports a usable size and baseline; an unusable element is dropped.
  static MeasuredInlineObject measure(zoda::SharedString text, std::optional<InlineElement> element,
                                      zoda::TextStyle text_style, zoda::Window& window, zoda::App& app);
};

// The per-item lists a flow is laid out from, all indexed by item position: a size for exactly
// the images, a measured object for exactly the objects.
struct MeasuredFlow {
  std::vector<MeasureItem> items;
  std::vector<std::optional<zoda::Size<Pixels>>> image_sizes;
  std::vector<std::optional<MeasuredInlineObject>> objects;
};

// The size of the image at flow position `index`: lengths in pixels or rems as given, fractions
// of the line height, and what is auto from the natural size (0.75 of a line height square while
// the image is not loaded).
zoda::Size<Pixels> measure_image_size(size_t index, const zoda::element::img::ImageSource& source, zoda::Length width,
                                      zoda::Length height, zoda::Window& window, zoda::App& app, Pixels line_height,
                                      Pixels rem_size);

// One object item measured in the window's current text style, its renderer called under the
// element id ("inline-object", id).
MeasuredInlineObject measure_object(const MeasureItem::Object& object, zoda::Window& window, zoda::App& app);

// The measure items, image sizes and measured objects of `items` in the window's current text
// style, line height and rem size.
MeasuredFlow measure_flow(std::span<const InlineFlowItem> items, zoda::Window& window, zoda::App& app);

// The width of the flow laid out without a wrap width in the window's current text style.
Pixels intrinsic_width(std::span<const InlineFlowItem> items, zoda::Window& window, zoda::App& app);

// The objects a flow lays out at `max_width`, one entry per item (absent for items that are no
// object). Each object sized from its text is shrunk to fit, its width, height, baseline and font
// size alike; objects with an element of their own, and every object when there is no maximum
// width, keep their measured values. Nothing is enlarged.
std::vector<std::optional<MeasuredInlineObject>> fit_objects_to_width(
    std::span<const std::optional<MeasuredInlineObject>> objects, std::optional<Pixels> max_width);

// Every field of `style` as a refinement that sets them all: the style pushed whole.
zoda::style::TextStyleRefinement text_style_refinement(const zoda::TextStyle& style);

// The entries overlapping [start, end), each cut to it and shifted down by `start`, in order.
template <class T>
std::vector<std::pair<IndexRange, T>> slice_ranges(std::span<const std::pair<IndexRange, T>> ranges, size_t start,
                                                   size_t end) {
  std::vector<std::pair<IndexRange, T>> out;
  for (const auto& [range, value] : ranges) {
    size_t from = range.start > start ? range.start : start;
    size_t to = range.end < end ? range.end : end;
    if (from < to) out.emplace_back(IndexRange{from - start, to - start}, value);
  }
  return out;
}
template <class T>
std::vector<std::pair<IndexRange, T>> slice_ranges(const std::vector<std::pair<IndexRange, T>>& ranges, size_t start,
                                                   size_t end) {
  return slice_ranges(std::span<const std::pair<IndexRange, T>>(ranges), start, end);
}

}  // namespace dedo_rive::text::inline_flow

namespace dedo_rive::text {
using inline_flow::InlineElement;
using inline_flow::InlineFlowItem;
using inline_flow::InlineObjectRenderContext;
using inline_flow::MeasuredInlineObject;
using inline_flow::MeasureItem;
}  // namespace dedo_rive::text
