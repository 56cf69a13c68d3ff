// The Markdown syntax tree the importer maps: kinds, children and source positions of every node,
// with the few fields each kind carries. The parser adapter builds it from the Markdown library's
// tree; extension parsers are handed its nodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dedo_rive::text::format::markdown_ast {

enum class NodeKind : uint8_t {
  Root,
  BlockQuote,
  FootnoteDefinition,
  List,
  ListItem,
  Heading,
  Paragraph,
  ThematicBreak,
  Code,
  Math,
  Html,
  Toml,
  Yaml,
  Definition,
  Table,
  TableRow,
  TableCell,
  Text,
  Emphasis,
  Strong,
  Delete,
  InlineCode,
  InlineMath,
  Break,
  Link,
  LinkReference,
  Image,
  ImageReference,
  FootnoteReference,
  MdxJsxFlowElement,
  MdxJsxTextElement,
  MdxFlowExpression,
  MdxTextExpression,
  MdxjsEsm,
};

// Lines and columns count from 1; offsets are bytes from the start of the parsed text.
struct Point {
  size_t line = 1;
  size_t column = 1;
  size_t offset = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Position {
  Point start;
  Point end;  // exclusive
  friend bool operator==(const Position&, const Position&) = default;
};

enum class AlignKind : uint8_t { None, Left, Center, Right };

struct SyntaxNode {
  NodeKind kind = NodeKind::Root;
  std::optional<Position> position;
  std::vector<SyntaxNode> children;
  // Text of text, code, math, HTML, front matter and expressions; the alt text of an image.
  std::string value;
  std::string url;         // links, images, definitions
  std::string identifier;  // references, definitions, footnotes
  std::optional<std::string> title;
  std::optional<std::string> label;  // references as written
  std::optional<std::string> lang;   // the info string's first word
  std::vector<AlignKind> align;      // tables
  std::optional<uint32_t> start;     // ordered lists
  std::optional<bool> checked;       // task items
  uint8_t depth = 0;                 // headings
  bool ordered = false;
  bool spread = false;
};

}  // namespace dedo_rive::text::format::markdown_ast
