// A parsed rich text document and the context it is parsed and rendered with. A document is
// immutable once built: copies share the source and the block list, and it may cross threads.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kit/base/text/node.h"
#include "kit/base/text/shared_fn.h"
#include "zoda/base/geometry.h"
#include "zoda/fwd.h"

namespace zoda::element::any_element {
class AnyElement;
}
namespace zoda::element::img {
class ImageSource;
}
namespace zoda::element::interactivity {
struct ClickEvent;
}
namespace zoda::style {
struct HighlightStyle;
struct Range;
}  // namespace zoda::style
namespace dedo_rive::text::style {
struct TextViewStyle;
}
namespace dedo_rive::text::stream_fade {
struct StreamFadeFrame;
}
namespace dedo_rive::text::range_highlight {
struct RangeHighlightFrame;
struct RevealRequest;
}  // namespace dedo_rive::text::range_highlight

namespace dedo_rive::text::document {

using node::Blocks;
using node::LinkMark;
using zoda::SharedString;

// An inclusive range of top-level block indices.
struct BlockRange {
  size_t first = 0;
  size_t last = 0;
  friend bool operator==(const BlockRange&, const BlockRange&) = default;
};

struct ParsedDocument {
  SharedString source;
  std::shared_ptr<const Blocks> blocks = std::make_shared<const Blocks>();

  ParsedDocument() = default;
  ParsedDocument(SharedString source, Blocks blocks)
      : source(std::move(source)), blocks(std::make_shared<const Blocks>(std::move(blocks))) {}

  // Every block's whole text, in order.
  std::string text() const;
  // The selection as plain text or Markdown; empty when no block holds a selection. `range`,
  // when given, names the first and last block of the selection: blocks between its ends give
  // their whole text (plain) or their source as written (Markdown).
  std::string selected_text(bool markdown, std::optional<BlockRange> range = std::nullopt) const;
};

using LinkDefinitions = std::unordered_map<SharedString, LinkMark>;
using CodeHighlights = std::vector<std::pair<zoda::style::Range, zoda::style::HighlightStyle>>;

template <class Sig>
using SharedCallback = SharedFnPtr<Sig>;

// What a document is parsed and rendered with. The Markdown importer writes `link_definitions`;
// and `footnote_labels`; the renderers read the rest.
struct NodeContext {
  LinkDefinitions link_definitions;
  std::vector<SharedString> footnote_labels;  // identifiers of the footnote definitions
  std::shared_ptr<const style::TextViewStyle> style;  // the light style unless a view set one
  std::shared_ptr<const markdown_ext::MarkdownExtensions> extensions;
  size_t source_offset = 0;  // where the parsed text starts in the document source
  SharedCallback<zoda::element::any_element::AnyElement(const node::CodeBlock&, zoda::Window&, zoda::App&)>
      code_block_actions;
  SharedCallback<CodeHighlights(const node::CodeBlock&)> code_highlighter;
  SharedCallback<zoda::element::any_element::AnyElement(const node::TableData&, zoda::Window&, zoda::App&)>
      render_hook;
  SharedCallback<zoda::element::img::ImageSource(std::string_view url)> image_source;
  SharedCallback<void(std::string_view url, const zoda::element::interactivity::ClickEvent&, zoda::Window&, zoda::App&)>
      on_link_click;
  std::shared_ptr<const stream_fade::StreamFadeFrame> fade_frame;
  std::shared_ptr<const range_highlight::RangeHighlightFrame> range_highlights;
  std::shared_ptr<const range_highlight::RevealRequest> reveal;
  float base_font_size = 0;  // pixels; zero or less: the window's text size

  // The light style and the empty extension set.
  NodeContext();
};

}  // namespace dedo_rive::text::document

namespace dedo_rive::text {
using document::BlockRange;
using document::NodeContext;
using document::ParsedDocument;
}  // namespace dedo_rive::text
