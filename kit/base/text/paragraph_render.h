// Paragraphs in a rich text view: formatting marks as inline highlights, and the items of a
// paragraph's inline flow (text runs, images and custom inline objects).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "kit/base/text/document.h"
#include "kit/base/text/inline_flow.h"
#include "kit/base/text/range_highlight.h"
#include "kit/base/text/stream_fade.h"
#include "zoda/window/frame/element_id.h"

namespace zoda::element::any_element {
class AnyElement;
}

namespace dedo_rive::text::paragraph_render {

using inline_text::InlineHighlight;
using stream_fade::LeafFades;
using stream_fade::TextLeafKey;
using range_highlight::LeafHighlights;

// How a paragraph is drawn: one text element for formatted text alone, a row of images for
// images without text, else an inline flow (objects, inline code, or images beside text).
enum class ParagraphPath : uint8_t { SingleRun, Images, Flow };
ParagraphPath paragraph_path(const Paragraph& paragraph);

// The id a paragraph's element is kept under: made of its leaf key when it has one, else of the
// paragraph's own inline state, which its copies share.
zoda::ElementId paragraph_element_id(const Paragraph& paragraph, std::optional<TextLeafKey> key);

// A formatting mark as a highlight: bold, italic, strikethrough, underline, inline code (the
// view style's inline code look in the theme's monospace family at 0.875 of the size) and a
// highlight colour. Links are styled by the caller.
InlineHighlight mark_highlight(const TextMark& mark, const NodeContext& cx, const zoda::App& app);

// The items of `paragraph`'s inline flow. Fades and range highlights are in the flow text (every
// text and custom node's text joined; images count nothing). Writes each run's text into the
// inline state the run's item carries.
std::vector<InlineFlowItem> inline_flow_items(const Paragraph& paragraph, std::optional<TextLeafKey> key,
                                              const LeafFades& fades, const LeafHighlights& range_highlights,
                                              const NodeContext& cx, const zoda::App& app);

// The fades, range highlights and reveal of the leaf `key` in this frame's render context.
const LeafFades* leaf_fades(const NodeContext& cx, std::optional<TextLeafKey> key);
const LeafHighlights* leaf_range_highlights(const NodeContext& cx, std::optional<TextLeafKey> key);

// The paragraph as an element: one `Inline` for formatted text, a row of images for images
// alone, else an `InlineFlow` of its items. Fades, range highlights, definitions and the reveal
// apply every frame; the formatted text is cached in the paragraph until its style or the
// theme's monospace family changes.
zoda::element::any_element::AnyElement render_paragraph(const Paragraph& paragraph, std::optional<TextLeafKey> key,
                                                        const NodeContext& cx, zoda::App& app);

}  // namespace dedo_rive::text::paragraph_render

namespace dedo_rive::text::node {
// A paragraph's formatted text as its single-run render made it.
struct ParagraphRender {
  zoda::SharedString text;
  std::vector<inline_text::HighlightRange> highlights;
  std::vector<inline_flow::LinkRange> links;
  std::shared_ptr<const style::TextViewStyle> style;
  zoda::SharedString mono;
};
}  // namespace dedo_rive::text::node

namespace dedo_rive::text {
using paragraph_render::render_paragraph;
using paragraph_render::mark_highlight;
}  // namespace dedo_rive::text
