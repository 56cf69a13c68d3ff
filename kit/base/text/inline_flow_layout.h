// Line breaking of an inline flow: the measured items of a paragraph turned into rows of placed
// text pieces, images and objects sharing a baseline per row.
//
// Rows end at line feeds and, with a wrap width, at the break `next_wrap` estimates from cached
// character widths; each estimate is checked against the shaped text and pulled earlier until
// the row fits. Every row is at least the flow's line height; taller images (centred) and objects
// (on their own baseline) grow it, and text pieces grow to fill it.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "kit/base/text/inline_flow.h"

namespace zoda::text_system::line_wrapper {
class LineWrapper;
}

namespace dedo_rive::text::inline_flow_layout {

using inline_flow::ColorRange;
using inline_text::HighlightRange;
using inline_flow::LinkRange;
using inline_flow::MeasuredInlineObject;
using inline_flow::MeasureItem;
using zoda::Bounds;
using zoda::IndexRange;
using zoda::Pixels;
using zoda::Point;
using zoda::Size;

// Placed pieces of a row; coordinates relative to the flow's top-left corner.
struct PositionedText {
  std::vector<LinkRange> links;            // cut to the piece, from 0
  std::vector<HighlightRange> highlights;  // cut to the piece, from 0; no backgrounds under a chip
  zoda::SharedString text;
  size_t index = 0;  // the item's position in the flow
  Point<Pixels> origin;
  Size<Pixels> size;  // grown to the row
  IndexRange range;   // in the item's text
  Bounds<Pixels> line_box;  // the piece's column of the whole row
  std::optional<std::pair<Bounds<Pixels>, zoda::Hsla>> chip;
  Pixels font_size;
};
struct PositionedObject {
  MeasuredInlineObject object;
  size_t index = 0;
  Point<Pixels> origin;
  Bounds<Pixels> line_box;
};
struct PositionedImage {
  size_t index = 0;
  Bounds<Pixels> bounds;
};

struct PositionedFragment {
  using Text = PositionedText;
  using Object = PositionedObject;
  using Image = PositionedImage;
  std::variant<Text, Object, Image> kind;
};

struct InlineFlowLayout {
  std::vector<PositionedFragment> fragments;  // row by row, left to right
  std::optional<Pixels> wrap_width;
  Size<Pixels> size;  // the widest row by the sum of the row heights
};

// A piece of a row as `next_wrap` walks it: text measured character by character, or a fixed
// width standing for `len` positions.
struct WrapFragment {
  std::string_view text;  // empty for a fixed fragment
  Pixels width;
  size_t len = 0;
  bool fixed = false;

  static WrapFragment text_of(std::string_view text) { return {text, Pixels(), text.size(), false}; }
  static WrapFragment fixed_of(Pixels width, size_t len) { return {{}, width, len, true}; }
};

// Where the row that starts at `base` ends when its fragments are laid into `width`; at most
// `limit`, and always past at least one character or fragment.
size_t next_wrap(zoda::text_system::line_wrapper::LineWrapper& wrapper, std::span<const WrapFragment> fragments,
                 size_t base, size_t limit, Pixels width);

// The rows of a measured flow in `text_style`, broken at `wrap_width` when one is given. Every
// image needs a size and every object a measurement.
InlineFlowLayout layout_measured_flow(std::span<const MeasureItem> items,
                                      std::span<const std::optional<Size<Pixels>>> image_sizes,
                                      std::span<const std::optional<MeasuredInlineObject>> objects,
                                      const zoda::TextStyle& text_style, std::optional<Pixels> wrap_width,
                                      zoda::Window& window);

// The flow's line height: resolved in `text_style` and snapped to the nearest device pixel, halves
// going towards zero.
Pixels snapped_line_height(const zoda::TextStyle& text_style, Pixels rem_size, float scale_factor);

}  // namespace dedo_rive::text::inline_flow_layout

namespace dedo_rive::text {
using inline_flow_layout::InlineFlowLayout;
using inline_flow_layout::layout_measured_flow;
using inline_flow_layout::PositionedFragment;
}  // namespace dedo_rive::text
