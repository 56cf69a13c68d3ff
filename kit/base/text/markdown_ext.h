// Extension nodes of rich text: a `MarkdownNode` is what an extension parser made of one syntax
// node; `MarkdownExtensions` is the read-only set of parsers and renderers a text view shares with
// its background parser.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "kit/base/text/shared_fn.h"
#include "zoda/base/index_range.h"
#include "zoda/base/shared_string.h"
#include "zoda/fwd.h"

namespace zoda::element::any_element {
class AnyElement;
}
namespace dedo_rive::text::format::markdown_ast {
struct SyntaxNode;
}
namespace dedo_rive::text::inline_flow {
struct InlineObjectRenderContext;
}

namespace dedo_rive::text::markdown_ext {

using zoda::SharedString;
// A byte range of the document source; absent for nodes that have no place in it.
using Span = std::optional<zoda::IndexRange>;

struct MarkdownNode {
  Span span;
  SharedString kind;      // the extension's node kind; selects the renderer
  SharedString text;      // plain text: the inline text and the plain copy
  SharedString markdown;  // written back on copy; `text` when empty
  std::optional<SharedString> label;  // alternative text; `text` stands in when absent
  std::shared_ptr<const void> data;   // the extension's payload, shared by copies

  SharedString to_markdown() const { return markdown.empty() ? text : markdown; }
  // Fills an empty `text` and an empty `markdown` from the node's source slice.
  MarkdownNode with_inline_source(SharedString source) &&;
};

// What a parser is handed beside the syntax node.
struct MarkdownParseContext {
  std::string_view source;   // the whole text being parsed
  size_t source_offset = 0;  // where that text starts in the document source
};

using SyntaxNode = format::markdown_ast::SyntaxNode;
using NodeParser = SharedFnPtr<std::optional<MarkdownNode>(const SyntaxNode&, const MarkdownParseContext&)>;
using InlineRenderer = SharedFnPtr<std::optional<zoda::element::any_element::AnyElement>(
    const MarkdownNode&, const inline_flow::InlineObjectRenderContext&, zoda::Window&, zoda::App&)>;
using BlockRenderer =
    SharedFnPtr<std::optional<zoda::element::any_element::AnyElement>(const MarkdownNode&, zoda::Window&, zoda::App&)>;

// Orders renderer kinds by their text; looks up by any string view.
struct KindLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return a < b; }
};

struct MarkdownExtensions {
  std::vector<NodeParser> block_parsers;  // first that returns a node claims the syntax node
  std::vector<NodeParser> inline_parsers;
  std::map<SharedString, BlockRenderer, KindLess> block_renderers;
  std::map<SharedString, InlineRenderer, KindLess> inline_renderers;
  uint64_t version = 0;  // changes when a view's set is replaced
  uint64_t configuration = 0;
  bool mdx = false;
  bool frontmatter = false;

  // No element when no renderer is registered for the node's kind.
  std::optional<zoda::element::any_element::AnyElement> render_inline(
      const MarkdownNode& node, const inline_flow::InlineObjectRenderContext& cx, zoda::Window& window,
      zoda::App& app) const;
  std::optional<zoda::element::any_element::AnyElement> render_block(const MarkdownNode& node, zoda::Window& window,
                                                                     zoda::App& app) const;
  // Same parser and renderer counts, configuration, switches and renderer kinds; the callbacks
  // themselves are not compared.
  bool has_same_parser_configuration(const MarkdownExtensions& other) const;
};

}  // namespace dedo_rive::text::markdown_ext

namespace dedo_rive::text {
using markdown_ext::MarkdownExtensions;
using markdown_ext::MarkdownNode;
using markdown_ext::MarkdownParseContext;
using markdown_ext::Span;
}  // namespace dedo_rive::text
