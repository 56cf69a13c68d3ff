// Markdown import: one Markdown text becomes a document of block and inline nodes that remember,
// for every piece of text, where it came from in the source.
//
//   NodeContext cx;
//   auto doc = markdown::parse("# Title\n\nSome *text*.", cx);   // or the parser's error text
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kit/base/text/document.h"
#include "kit/base/text/format/markdown_ast.h"
#include "kit/base/text/format/markdown_parser.h"

namespace dedo_rive::text::format::markdown {

using document::NodeContext;
using document::ParsedDocument;
using markdown_ast::SyntaxNode;
using node::BlockNode;
using node::InlineNode;
using node::MarkedRange;
using node::Paragraph;
using node::SourceSegment;
using node::TextMark;

// Nesting deeper than this is flattened into the last level; the text is kept.
inline constexpr size_t kMaxDepth = 256;

// The document of `text`, recording its link definitions into `cx`; the parser's error text
// when it gives up (the context is then left as it was).
std::expected<ParsedDocument, zoda::SharedString> parse(std::string_view text, NodeContext& cx);
// The document of `text` as the continuation of a document whose link definitions and footnote
// labels `cx` already holds: references to them resolve as in a parse of the whole, and no front
// matter is looked for.
std::expected<ParsedDocument, zoda::SharedString> parse_after(std::string_view text, NodeContext& cx);
// One block-level syntax node as a block.
BlockNode ast_to_node(std::string_view source, const SyntaxNode& node, NodeContext& cx);

// ---- inline mapping ----

// One unit of a child list: a single node, or a run of siblings under one mark.
struct InlineGroup {
  size_t begin = 0;
  size_t end = 0;  // exclusive
  std::optional<TextMark> mark;  // absent for a single node
};

struct InlineHtmlTag {
  std::string name;  // lower case
  bool closing = false;
  std::string_view attributes;
};

// Appends the inline content of `nodes` to the paragraph and returns its plain text.
std::string parse_inline_children(std::string_view source, Paragraph& paragraph, std::span<const SyntaxNode> nodes,
                                  NodeContext& cx);
std::vector<InlineGroup> inline_groups(std::span<const SyntaxNode> nodes);
std::string parse_paragraph(std::string_view source, Paragraph& paragraph, const SyntaxNode& node, NodeContext& cx);
std::string merge_children_with_mark(std::string_view source, Paragraph& paragraph, std::span<const SyntaxNode> nodes,
                                     const TextMark& mark, NodeContext& cx);
void push_merged(Paragraph& paragraph, std::string text, std::vector<MarkedRange> marks,
                 std::vector<SourceSegment> segments, const TextMark& mark);
InlineNode mapped_inline(std::string_view source, std::string text, const SyntaxNode& node, size_t source_offset);
std::optional<InlineHtmlTag> inline_html_tag(const SyntaxNode& node);
std::optional<std::string_view> inline_html_attr(std::string_view attributes, std::string_view name);
// The text appended from an imported HTML fragment; none when it holds blocks that cannot be
// inlined (nodes moved before such a block stay).
std::optional<std::string> append_inline_html_blocks(Paragraph& paragraph, const document::BlockList& blocks);
// Inline math that no extension claims and that reads as Markdown becomes Markdown again.
void flatten_unclaimed_math(SyntaxNode& node, std::string_view source, const markdown_parser::ParseOptions& options,
                            const NodeContext& cx);

}  // namespace dedo_rive::text::format::markdown
