// The Markdown syntax tree the importer maps: kinds, children and source positions of every node,
// with the few fields each kind carries. The parser adapter builds it from the Markdown library's
// tree; extension parsers are handed its nodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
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

// The texts of a parsed tree live in its `TextStore` (see `SyntaxTree`); a node made by hand may
// point at any text that outlives it.
struct SyntaxNode {
  NodeKind kind = NodeKind::Root;
  uint8_t depth = 0;  // headings
  bool ordered = false;
  bool spread = false;
  std::optional<bool> checked;    // task items
  std::optional<uint32_t> start;  // ordered lists
  std::optional<Position> position;
  std::vector<SyntaxNode> children;
  // Text of text, code, math, HTML, front matter and expressions; the alt text of an image.
  std::string_view value;
  std::string_view url;         // links, images, definitions
  std::string_view identifier;  // references, definitions, footnotes
  std::optional<std::string_view> title;
  std::optional<std::string_view> label;  // references as written
  std::optional<std::string_view> lang;   // the info string's first word
  std::vector<AlignKind> align;           // tables
};

// The bytes of a tree's texts, written one after another into a few large blocks: a tree of
// hundreds of texts takes a handful of allocations, and its texts never move.
class TextStore {
 public:
  // A copy of `text` kept for the store's life.
  std::string_view keep(std::string_view text);
  // `head`, a text of this store, followed by `tail`: extended in place when `head` is the last
  // text kept and its block has room.
  std::string_view join(std::string_view head, std::string_view tail);
  // The size of the next block, for a tree whose texts add up to about `bytes`.
  void expect(size_t bytes) { next_block_ = bytes < kMinBlock ? kMinBlock : bytes > kMaxBlock ? kMaxBlock : bytes; }

 private:
  static constexpr size_t kMinBlock = 1024;
  static constexpr size_t kMaxBlock = 256 * 1024;
  char* room(size_t size);

  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;  // the unused end of the current block
  char* end_ = nullptr;
  // The last text too large for a block, in a block of its own with as much room again, so that
  // joining onto it again and again grows it in place (a paragraph of many soft breaks).
  char* large_free_ = nullptr;
  char* large_end_ = nullptr;
  size_t next_block_ = kMinBlock;
};

// A parsed tree: its root and the store its texts live in.
struct SyntaxTree : SyntaxNode {
  TextStore store;
};

}  // namespace dedo_rive::text::format::markdown_ast
