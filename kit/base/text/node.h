// The block and inline nodes of a parsed rich text document. A document is immutable once built
// and shared between the UI thread and the background parser; what changes while it is shown
// (the text and selection of painted runs, selected flags, render caches) lives in lock-guarded
// cells that copies of a node share (`SharedCell`) or re-lock over the same value (`CacheCell`).
//
// Text offsets are UTF-8 byte offsets: spans and segment sources into the document source,
// mark ranges and segment texts into the node's own text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "kit/base/text/markdown_ext.h"
#include "kit/base/text/shared_cell.h"
#include "zoda/assets/resource.h"
#include "zoda/base/color.h"
#include "zoda/base/geometry.h"
#include "zoda/base/indirect_optional.h"
#include "zoda/base/index_range.h"
#include "zoda/base/shared_string.h"

namespace zoda::image {
struct Image;
}

namespace dedo_rive::text::node {

using zoda::Hsla;
using zoda::IndexRange;
using zoda::Length;
using zoda::SharedString;
using zoda::resource::SharedUri;

// Filled by the renderers: paragraph runs, code highlights, table contents and column widths.
struct ParagraphRender;
struct CachedCodeBlockHighlights;
struct TableData;
struct TableColumnWidths;

// One piece of a node's text mapped back to the source. A run maps byte for byte; any other
// segment stands for its whole source range as one unit (an entity, an escape, a line ending).
struct SourceSegment {
  size_t text_start = 0;
  size_t text_end = 0;
  size_t source_start = 0;
  size_t source_end = 0;
  bool run = false;
  friend bool operator==(const SourceSegment&, const SourceSegment&) = default;
};

// What one painted text run shows and which part of it is selected.
struct InlineState {
  std::optional<IndexRange> selection;
  SharedString text;
  friend bool operator==(const InlineState&, const InlineState&) = default;

  // The selection as far as it is usable: its end limited to the text, none when empty or when
  // an end splits a character.
  std::optional<IndexRange> selected_range() const;
};

struct LinkMark {
  SharedString url;  // empty for an unresolved reference link
  std::optional<SharedString> reference;
  std::optional<SharedString> title;  // an unresolved reference link keeps its label here
  friend bool operator==(const LinkMark&, const LinkMark&) = default;
};

struct TextMark {
  std::optional<LinkMark> link;
  std::optional<Hsla> highlight;
  bool bold = false;
  bool italic = false;
  bool strikethrough = false;
  bool underline = false;
  bool code = false;
  friend bool operator==(const TextMark&, const TextMark&) = default;
};

using MarkedRange = std::pair<IndexRange, TextMark>;

// What a block's text is made of: everything, the selected text, or the selection as Markdown.
enum class TextMode : uint8_t { All = 0, Selected = 1, SelectedMarkdown = 2 };

struct ImageNode {
  Span span;
  Length width;  // auto unless an HTML attribute gave one
  Length height;
  SharedUri url;
  std::optional<LinkMark> link;
  std::optional<SharedString> title;
  std::optional<SharedString> alt;
  // The image a `data:` URL decodes to, decoded once on first use; copies share it.
  struct Decoded;
  std::shared_ptr<Decoded> decoded = make_decoded();

  // The image of a `data:` URL, decoding it on the first call; nothing when it does not decode.
  std::shared_ptr<const zoda::image::Image> decoded_image() const;

 private:
  static std::shared_ptr<Decoded> make_decoded();
};

struct InlineNode {
  SharedString text;  // empty for an image
  std::vector<MarkedRange> marks;
  std::vector<SourceSegment> segments;
  // Held out of line: most nodes are plain text, and a document holds thousands of them.
  zoda::IndirectOptional<ImageNode> image;
  zoda::IndirectOptional<MarkdownNode> custom;  // `text` then holds the custom node's text
  SharedCell<bool> selected;           // whether a custom node is selected
  SharedCell<InlineState> state;       // for an object: the state of the run before it

  using Cells = std::pair<SharedCell<bool>, SharedCell<InlineState>>;
  using CellBatch = CellPairBatch<bool, InlineState>;

  InlineNode() : InlineNode(SharedString()) {}
  // The two cells share one allocation: a document holds thousands of nodes.
  explicit InlineNode(SharedString text) : InlineNode(std::move(text), make_cell_pair<bool, InlineState>()) {}
  // With new cells of a batch made for the nodes an importer is about to make.
  InlineNode(SharedString text, CellBatch& cells) : InlineNode(std::move(text), cells.next()) {}
  static InlineNode from_custom(MarkdownNode node);
  InlineNode with_marks(std::vector<MarkedRange> marks) &&;

  bool is_text() const { return !image && !custom; }
  bool is_image() const { return image && !custom; }
  bool is_custom() const { return custom.has_value(); }

 private:
  InlineNode(SharedString text, Cells cells)
      : text(std::move(text)), selected(std::move(cells.first)), state(std::move(cells.second)) {}
};

struct Paragraph {
  Span span;
  std::vector<InlineNode> nodes;
  std::unordered_map<SharedString, LinkMark> link_definitions;
  SharedCell<InlineState> state;  // the state of the paragraph's last text run
  CacheCell<ParagraphRender> render_cache;

  Paragraph() = default;
  // One plain node holding `text`, no marks.
  explicit Paragraph(SharedString text);
  // Empty, with `state` as its state (a cell of a batch an importer made).
  explicit Paragraph(SharedCell<InlineState> state) : state(std::move(state)) {}

  // Appends a text node with one default mark over the whole text.
  void push_str(SharedString text);
  void push_image(ImageNode image);
  // Appends `node` as it is.
  void push_node(InlineNode node);
  // Moves the other's nodes to the end; this paragraph keeps its span and states.
  void merge(Paragraph other);
  // The paragraph, leaving an empty one with a new state in its place.
  Paragraph take();
  // The node texts joined: images give nothing, custom nodes their text.
  std::string text() const;
  void append_text(std::string& out) const;
  void reset_render_cache() { render_cache.clear(); }

  // Selections recorded by painting: the runs' ranges and the custom nodes' flags.
  bool has_selection() const;
  void clear_selection() const;
  // The selected text of every run and every selected custom node, in reading order.
  std::string selected_text() const;
  void append_selected_text(std::string& out) const;
  // The selection as Markdown; images only where the selected text around them covers them.
  std::string selected_source() const;
  // The whole paragraph as Markdown, followed by a blank line.
  std::string to_markdown() const;
};

struct CodeBlock {
  Span span;
  std::vector<SourceSegment> segments;  // from code text to source
  std::optional<SharedString> language;
  SharedCell<InlineState> state;  // the code is its text, and only there
  SharedCell<std::shared_ptr<const CachedCodeBlockHighlights>> highlights;

  CodeBlock() = default;
  CodeBlock(SharedString code, std::optional<SharedString> language, Span span);
  SharedString code() const { return state.get().text; }
  // The selected part of the code; empty without a selection.
  std::string selected_text() const;
};

enum class TableAlignment : uint8_t { Left = 0, Center = 1, Right = 2 };

struct TableCell {
  Paragraph paragraph;
  Length width;  // auto unless an HTML attribute gave one
};

struct TableRow {
  std::vector<TableCell> cells;
};

struct Table {
  Span span;
  std::vector<TableRow> rows;  // the first is the header row
  std::vector<TableAlignment> alignments;  // a column without an entry is left-aligned
  CacheCell<TableData> data_cache;
  CacheCell<TableColumnWidths> widths_cache;
};

struct BlockNode;
using Blocks = std::vector<BlockNode>;

// Thirteen kinds of block. Paragraphs, code blocks and tables are their payload types.
struct BlockNode {
  struct Container {
    Span span;
    Blocks children;
  };
  struct Heading {
    Paragraph paragraph;
    Span span;  // the heading's own, distinct from the paragraph's
    uint8_t level = 1;
  };
  struct BlockQuote {
    Span span;
    Blocks children;
  };
  struct List {
    Span span;
    Blocks children;
    std::optional<uint32_t> start;
    bool ordered = false;
  };
  struct ListItem {
    Span span;
    Blocks children;
    bool spread = false;
    std::optional<bool> checked;  // absent for an ordinary item
  };
  struct Custom {
    MarkdownNode node;
    SharedCell<std::optional<bool>> selected;  // absent until a paint records it
  };
  struct LineBreak {
    Span span;
    bool from_html = false;
  };
  struct ThematicBreak {
    Span span;
  };
  struct Definition {
    Span span;
    SharedString identifier;
    SharedString url;
    std::optional<SharedString> title;
  };
  struct Empty {};

  using Kind = std::variant<Container, Paragraph, Heading, BlockQuote, List, ListItem, CodeBlock, Custom, Table,
                            LineBreak, ThematicBreak, Definition, Empty>;
  Kind kind;

  BlockNode() : kind(Empty{}) {}
  template <class T>
    requires std::is_constructible_v<Kind, T&&>
  BlockNode(T&& value) : kind(std::forward<T>(value)) {}

  template <class T>
  const T* get() const {
    return std::get_if<T>(&kind);
  }
  template <class T>
  T* get() {
    return std::get_if<T>(&kind);
  }
  // The block's source range (a heading's own; a custom block's node span); none for `Empty`.
  Span span() const;
  // The child blocks of a container, quote, list or list item; none for the other kinds.
  const Blocks* children() const;
  Blocks* children();
  // A container holding exactly one block gives that block compacted; anything else as it is.
  BlockNode compact() &&;

  // The block's text in `mode`, ending in a line feed where the kind ends in one.
  std::string text_by_kind(TextMode mode) const;
  void append_text_by_kind(TextMode mode, std::string& out) const;
  // The blocks' texts in `mode` joined with nothing between them.
  static std::string children_text(std::span<const BlockNode> blocks, TextMode mode);
  // Whether a paint or a click recorded a selection anywhere in the block.
  bool has_selection() const;
  // Forgets every recorded selection in the block.
  void clear_selection() const;
};

// Whether a custom block inside `bounds` lies in the window selection between `anchor` and
// `focus`: a point inside decides, else the bounds count as one character of the selection.
bool custom_block_is_selected(zoda::Bounds<zoda::Pixels> bounds, zoda::Point<zoda::Pixels> anchor,
                              zoda::Point<zoda::Pixels> focus);

}  // namespace dedo_rive::text::node

namespace dedo_rive::text {
using node::BlockNode;
using node::Blocks;
using node::CodeBlock;
using node::ImageNode;
using node::InlineNode;
using node::InlineState;
using node::LinkMark;
using node::MarkedRange;
using node::Paragraph;
using node::SourceSegment;
using node::Table;
using node::TableAlignment;
using node::TableCell;
using node::TableRow;
using node::TextMark;
using node::TextMode;
}  // namespace dedo_rive::text
