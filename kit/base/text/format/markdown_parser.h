// The Markdown parser under the importer: CommonMark with tables, task items, strikethrough (one
// tilde allowed), autolink literals and footnotes, our own `$` math, optional front matter. It
// hands back our syntax tree (kinds, children, positions with byte offsets), so that the importer
// never touches the library's nodes. Safe to call from any thread.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/base/text/format/markdown_ast.h"

namespace dedo_rive::text::format::markdown_parser {

// A link definition of the text before the one parsed.
struct KnownLink {
  std::string_view identifier;  // as normalized
  std::string_view url;
  std::optional<std::string_view> title;
};

// What the text before the parsed one defines: references to these resolve as they would in a
// parse of both texts together.
struct KnownDefinitions {
  std::vector<KnownLink> links;
  std::vector<std::string_view> footnotes;  // identifiers
  bool empty() const { return links.empty() && footnotes.empty(); }
};

struct ParseOptions {
  bool math = true;          // `$` and `$$`
  bool html = true;          // off: HTML reads as text
  bool frontmatter = false;  // a leading "---" or "+++" block
  const KnownDefinitions* known = nullptr;
  // Where the tree's texts are kept: its own store when none is given. A tree parsed into another
  // tree's store may hand its nodes to that tree.
  markdown_ast::TextStore* store = nullptr;
};

// The tree of `text`, which must be valid UTF-8; an error text when the parser gives up. The
// tree's texts are its own: `text` may go before it.
std::expected<markdown_ast::SyntaxTree, std::string> parse(std::string_view text, const ParseOptions& options);

// The character reference at the start of `text` ("&amp;", "&#35;", "&#x23;"): the bytes it
// takes, 0 when there is none; its characters are appended to `out`.
size_t decode_character_reference(std::string_view text, std::string& out);

// A reference label as an identifier: whitespace runs made one space, trimmed, case folded.
std::string normalize_identifier(std::string_view label);

}  // namespace dedo_rive::text::format::markdown_parser
