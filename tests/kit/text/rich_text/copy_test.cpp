// Plain text, selected text and Markdown copies of documents: the selections are recorded into the
// inline states as painting would record them.
#include <gtest/gtest.h>

#include <string>

#include "kit/base/text/document.h"
#include "kit/base/text/format/markdown.h"
#include "kit/base/text/markdown_source.h"
#include "kit/base/text/node.h"

namespace {

using namespace dedo_rive::text;
using zoda::IndexRange;
using zoda::SharedString;

ParsedDocument copy_import(std::string_view text) {
  NodeContext cx;
  auto doc = format::markdown::parse(text, cx);
  EXPECT_TRUE(doc) << text;
  return doc ? *doc : ParsedDocument{};
}

// Writes each run's text into its state as painting does: the run before an object into the
// object's state, the last run into the paragraph's.
void paint_runs(const Paragraph& p) {
  std::string run;
  for (const InlineNode& n : p.nodes) {
    if (n.is_text()) {
      run += n.text.view();
      continue;
    }
    n.state.set(InlineState{std::nullopt, SharedString(run)});
    run.clear();
  }
  p.state.set(InlineState{std::nullopt, SharedString(run)});
}

void select_range(const SharedCell<InlineState>& state, size_t start, size_t end) {
  state.with([&](InlineState& s) { s.selection = IndexRange{start, end}; });
}

void select_whole(const SharedCell<InlineState>& state) {
  state.with([](InlineState& s) { s.selection = IndexRange{0, s.text.size()}; });
}

void select_paragraph(const Paragraph& p) {
  paint_runs(p);
  for (const InlineNode& n : p.nodes) {
    if (!n.is_text()) select_whole(n.state);
    if (n.is_custom()) n.selected.set(true);
  }
  select_whole(p.state);
}

// Selects everything in `block` as a drag across it would.
void select_block(const BlockNode& block) {
  if (const Blocks* kids = block.children()) {
    for (const BlockNode& child : *kids) select_block(child);
  } else if (const auto* p = block.get<Paragraph>()) {
    select_paragraph(*p);
  } else if (const auto* h = block.get<BlockNode::Heading>()) {
    select_paragraph(h->paragraph);
  } else if (const auto* c = block.get<CodeBlock>()) {
    select_whole(c->state);
  } else if (const auto* c = block.get<BlockNode::Custom>()) {
    c->selected.set(true);
  } else if (const auto* t = block.get<Table>()) {
    for (const TableRow& row : t->rows) {
      for (const TableCell& cell : row.cells) select_paragraph(cell.paragraph);
    }
  }
}

void select_document(const ParsedDocument& doc) {
  for (const BlockNode& b : *doc.blocks) select_block(b);
}

}  // namespace

TEST(RichTextCopy, DocumentText) {
  struct Case {
    const char* markdown;
    const char* text;
  };
  const Case cases[] = {
      {"Hello", "Hello\n"},
      {"# Title\n\nHello", "Title\nHello\n"},
      {"| a | b |\n|---|---|\n| c | d |", "a b\nc d\n\n"},
      {"> a\n>\n> b", "a\nb\n\n"},
      {"- a\n- b\n  - c", "a\nb\nc\n"},
      {"```rust\nfn x\n```", "fn x\n"},
      {"a\n\n---\n\n[r]: /u\n\nb", "a\nb\n"},
      {"*x* and `y` [l](/u) ![img](/i.png)", "x and y l \n"},
  };
  for (const Case& c : cases) {
    ParsedDocument doc = copy_import(c.markdown);
    EXPECT_EQ(doc.text(), c.text) << c.markdown;
    // Nothing selected: no selected text, whatever range is given.
    EXPECT_EQ(doc.selected_text(false), "") << c.markdown;
    EXPECT_EQ(doc.selected_text(true, BlockRange{0, 5}), "") << c.markdown;
  }
}

TEST(RichTextCopy, SelectAndClear) {
  ParsedDocument doc = copy_import("# Title\n\nHello *world*\n\n```\ncode\n```");
  for (const BlockNode& b : *doc.blocks) EXPECT_FALSE(b.has_selection());
  select_document(doc);
  for (const BlockNode& b : *doc.blocks) EXPECT_TRUE(b.has_selection());
  EXPECT_EQ(doc.selected_text(false), "Title\nHello world\ncode\n");
  EXPECT_EQ(doc.selected_text(true), "# Title\n\nHello *world*\n\n```\ncode\n```");
  for (const BlockNode& b : *doc.blocks) b.clear_selection();
  for (const BlockNode& b : *doc.blocks) EXPECT_FALSE(b.has_selection());
  EXPECT_EQ(doc.selected_text(false), "");
}

namespace {

TextMark bold_mark() { return TextMark{.bold = true}; }
TextMark italic_mark() { return TextMark{.italic = true}; }

InlineNode plain_node(const char* text, std::vector<MarkedRange> marks = {}) {
  return InlineNode(text).with_marks(std::move(marks));
}

InlineNode picture_node(const char* url, const char* alt = nullptr) {
  InlineNode n;
  n.image = ImageNode{};
  n.image->url.text = url;
  if (alt) n.image->alt = SharedString(alt);
  return n;
}

InlineNode mention_node(const char* text, const char* markdown) {
  MarkdownNode m;
  m.kind = "mention";
  m.text = text;
  m.markdown = markdown;
  return InlineNode::from_custom(m);
}

}  // namespace

TEST(RichTextCopy, MarkdownSourceWriting) {
  LinkMark link{.url = "u"};
  LinkMark titled{.url = "u", .title = SharedString("T")};
  ImageNode image;
  image.url.text = "p.png";
  image.alt = SharedString("A");
  EXPECT_EQ(markdown_source::image_markdown(image), "![A](p.png)");
  image.title = SharedString("T");
  EXPECT_EQ(markdown_source::image_markdown(image), "![A](p.png \"T\")");
  image.alt.reset();
  image.title.reset();
  EXPECT_EQ(markdown_source::image_markdown(image), "![](p.png)");

  struct Piece {
    const char* text;
    TextMark mark;
  };
  struct Case {
    std::vector<Piece> pieces;
    const char* markdown;
  };
  const Case cases[] = {
      {{{"a", bold_mark()}, {"b", TextMark{.bold = true, .italic = true}}, {"c", bold_mark()}}, "**a*b*c**"},
      {{{"x", TextMark{.bold = true, .italic = true}}}, "***x***"},
      {{{"t", TextMark{.link = link}}}, "[t](u)"},
      {{{"t", TextMark{.link = titled}}}, "[t](u \"T\")"},
      {{{"x", TextMark{.code = true}}}, "`x`"},
      {{{"x", TextMark{.highlight = zoda::Hsla{0.1f, 1, 0.5f, 1}}}}, "==x=="},
      {{{"x", TextMark{.underline = true}}}, "<u>x</u>"},
      {{{"x", TextMark{.strikethrough = true}}}, "~~x~~"},
      // Marks starting together nest in the split order: the link outermost, code innermost.
      {{{"x", TextMark{.link = link, .bold = true, .code = true}}}, "[**`x`**](u)"},
      // The longest run wins: the italic spans all three, the bold only the middle.
      {{{"a", italic_mark()}, {"b", TextMark{.bold = true, .italic = true}}, {"c", italic_mark()}}, "*a**b**c*"},
      // Empty texts give no delimiters; plain pieces stay plain, nothing is escaped.
      {{{"", bold_mark()}, {"*a*", TextMark{}}, {"", italic_mark()}}, "*a*"},
      {{{"a", bold_mark()}, {" ", TextMark{}}, {"b", bold_mark()}}, "**a** **b**"},
  };
  for (const Case& c : cases) {
    MarkdownSource source;
    for (const Piece& p : c.pieces) source.push_marked(p.text, p.mark);
    EXPECT_EQ(source.finish(), c.markdown) << c.markdown;
  }
}

TEST(RichTextCopy, PushTextWritesEachByteOnceUnderEveryMark) {
  struct Case {
    std::vector<MarkedRange> marks;
    size_t from;
    size_t to;
    const char* markdown;
  };
  // «bold both end»: an enclosing bold over a node whose italic covers the middle, in both orders,
  // and pieces of it.
  const Case cases[] = {
      {{{{0, 13}, bold_mark()}, {{5, 9}, italic_mark()}}, 0, 13, "**bold *both* end**"},
      {{{{5, 9}, TextMark{.bold = true, .italic = true}}, {{0, 13}, bold_mark()}}, 0, 13, "**bold *both* end**"},
      {{{{0, 5}, bold_mark()}, {{5, 9}, TextMark{.bold = true, .italic = true}}, {{9, 13}, bold_mark()}}, 0, 13,
       "**bold *both* end**"},
      {{{{0, 13}, bold_mark()}, {{5, 9}, italic_mark()}}, 7, 100, "***th* end**"},
      {{{{0, 13}, bold_mark()}, {{5, 9}, italic_mark()}}, 2, 7, "**ld *bo***"},
      {{{{5, 9}, italic_mark()}}, 0, 13, "bold *both* end"},
      {{}, 0, 13, "bold both end"},
      {{{{0, 13}, bold_mark()}}, 9, 9, ""},
      {{{{0, 13}, bold_mark()}}, 13, 20, ""},
  };
  for (const Case& c : cases) {
    MarkdownSource source;
    source.push_text("bold both end", c.marks, c.from, c.to);
    EXPECT_EQ(source.finish(), c.markdown) << c.markdown;
  }

  // Imported nested emphasis copies back as written.
  for (const char* markdown : {"**bold *both* end**", "*a **b** c*", "~~s **b**~~ [l *i*](/u)"}) {
    ParsedDocument doc = copy_import(markdown);
    ASSERT_EQ(doc.blocks->size(), 1u);
    select_document(doc);
    EXPECT_EQ(doc.selected_text(true), markdown);
    EXPECT_EQ(doc.blocks->front().get<Paragraph>()->to_markdown(), std::string(markdown) + "\n\n");
  }
}

TEST(RichTextCopy, PendingImagesAroundSelectedText) {
  // Selections per run: the run before the image, and the paragraph's last run.
  struct Case {
    const char* name;
    std::vector<InlineNode> (*nodes)();
    std::optional<IndexRange> before;
    std::optional<IndexRange> last;
    const char* markdown;
  };
  auto around = [] { return std::vector<InlineNode>{plain_node("ab"), picture_node("i.png"), plain_node("cd")}; };
  auto leading = [] { return std::vector<InlineNode>{picture_node("i.png", "A"), plain_node("cd")}; };
  auto trailing = [] { return std::vector<InlineNode>{plain_node("ab"), picture_node("i.png")}; };
  auto alone = [] { return std::vector<InlineNode>{picture_node("i.png")}; };
  auto two = [] {
    return std::vector<InlineNode>{plain_node("ab"), picture_node("1.png"), picture_node("2.png"), plain_node("cd")};
  };
  const Case cases[] = {
      {"all", around, IndexRange{0, 2}, IndexRange{0, 2}, "ab![](i.png)cd"},
      {"across the image", around, IndexRange{1, 2}, IndexRange{0, 1}, "b![](i.png)c"},
      {"before it only", around, IndexRange{0, 1}, std::nullopt, "a"},
      {"up to it", around, IndexRange{0, 2}, std::nullopt, "ab![](i.png)"},
      {"after it only", around, std::nullopt, IndexRange{0, 2}, "cd"},
      {"after it, not from its start", around, std::nullopt, IndexRange{1, 2}, "d"},
      {"leading image", leading, std::nullopt, IndexRange{0, 2}, "![A](i.png)cd"},
      {"trailing image", trailing, IndexRange{0, 2}, std::nullopt, "ab![](i.png)"},
      {"image alone", alone, std::nullopt, std::nullopt, ""},
      {"two images", two, IndexRange{1, 2}, IndexRange{0, 1}, "b![](1.png)![](2.png)c"},
  };
  for (const Case& c : cases) {
    Paragraph p;
    for (InlineNode& n : c.nodes()) p.push_node(std::move(n));
    paint_runs(p);
    // The run before the first image is held by that image's state.
    for (const InlineNode& n : p.nodes) {
      if (!n.is_image()) continue;
      if (c.before) select_range(n.state, c.before->start, c.before->end);
      break;
    }
    if (c.last) select_range(p.state, c.last->start, c.last->end);
    EXPECT_EQ(p.selected_source(), c.markdown) << c.name;
  }
}

TEST(RichTextCopy, CustomNodesInParagraphs) {
  Paragraph p;
  p.push_node(plain_node("hi "));
  p.push_node(mention_node("@x", "<@x>").with_marks({{IndexRange{0, 2}, bold_mark()}}));
  p.push_node(plain_node(" there"));
  paint_runs(p);
  EXPECT_EQ(p.selected_source(), "");
  EXPECT_FALSE(p.has_selection());
  select_paragraph(p);
  EXPECT_TRUE(p.has_selection());
  EXPECT_EQ(p.selected_source(), "hi **<@x>** there");
  EXPECT_EQ(p.selected_text(), "hi @x there");
  EXPECT_EQ(p.to_markdown(), "hi **<@x>** there\n\n");
  // A custom node selected on its own; the run after it not from its start.
  p.clear_selection();
  EXPECT_FALSE(p.has_selection());
  p.nodes[1].selected.set(true);
  EXPECT_TRUE(p.has_selection());
  select_range(p.state, 1, 3);
  EXPECT_EQ(p.selected_source(), "**<@x>**th");
  EXPECT_EQ(p.selected_text(), "@xth");
}

TEST(RichTextCopy, ListsAsMarkdown) {
  struct Case {
    const char* markdown;
    const char* copy;
  };
  const Case cases[] = {
      {"3. a\n4. b", "3. a\n4. b\n"},
      {"- [x] c\n- [ ] d\n- e", "- [x] c\n- [ ] d\n- e\n"},
      {"- x\\\n  y", "- x\n  y\n"},
      {"- a\n  - b\n  - c\n- d", "- a\n  - b\n  - c\n- d\n"},
      {"1. a\n   1. b\n      - c\n2. d", "1. a\n   1. b\n      - c\n2. d\n"},
      {"- > q\n  >\n  > r", "- > q\n  > r\n"},
  };
  for (const Case& c : cases) {
    ParsedDocument doc = copy_import(c.markdown);
    ASSERT_EQ(doc.blocks->size(), 1u) << c.markdown;
    const auto* list = doc.blocks->front().get<BlockNode::List>();
    ASSERT_TRUE(list) << c.markdown;
    select_document(doc);
    EXPECT_EQ(markdown_source::list_selected_source(list->children, list->ordered, list->start, ""), c.copy)
        << c.markdown;
  }

  // Numbers saturate; further paragraphs of an item take the continuation indent.
  ParsedDocument numbered = copy_import("1. a\n2. b\n\n   more");
  select_document(numbered);
  const auto* items = numbered.blocks->front().get<BlockNode::List>();
  EXPECT_EQ(markdown_source::list_selected_source(items->children, true, 4294967295u, ""),
            "4294967295. a\n4294967295. b\n            more\n");

  // Only a nested item selected: its parent keeps its marker line, empty.
  ParsedDocument doc = copy_import("- a\n  - b\n- [x] c\n  1. d");
  const auto* list = doc.blocks->front().get<BlockNode::List>();
  const auto& first_item = *list->children[0].get<BlockNode::ListItem>();
  select_block(first_item.children[1]);
  const auto& second_item = *list->children[1].get<BlockNode::ListItem>();
  select_block(second_item.children[1]);
  EXPECT_EQ(markdown_source::list_selected_source(list->children, false, std::nullopt, ""),
            "- \n  - b\n- [x]\n  1. d\n");
  EXPECT_EQ(markdown_source::list_selected_source(list->children, false, std::nullopt, "> "),
            "> - \n>   - b\n> - [x]\n>   1. d\n");
}

TEST(RichTextCopy, TableCells) {
  struct Case {
    const char* markdown;
    const char* cell_markdown;
    const char* cell_text;
  };
  const Case cases[] = {
      {"| a\\|b |\n|---|", "a\\|b", "a|b"},
      {"| **x** y |\n|---|", "**x** y", "x y"},
      {"| `a\\|b` |\n|---|", "`a\\|b`", "a|b"},
  };
  for (const Case& c : cases) {
    ParsedDocument doc = copy_import(c.markdown);
    const Table* table = doc.blocks->front().get<Table>();
    ASSERT_TRUE(table) << c.markdown;
    const Paragraph& cell = table->rows[0].cells[0].paragraph;
    EXPECT_EQ(markdown_source::table_cell_markdown(cell), c.cell_markdown) << c.markdown;
    EXPECT_EQ(markdown_source::table_cell_text(cell), c.cell_text) << c.markdown;
  }
  Paragraph spaced("  line\none |  ");
  EXPECT_EQ(markdown_source::table_cell_markdown(spaced), "line one \\|");
  EXPECT_EQ(markdown_source::table_cell_text(spaced), "line\none |");
}

TEST(RichTextCopy, BlockTextByKind) {
  // A 2-column table with only «x» selected, in the second cell of the second row.
  ParsedDocument table = copy_import("| a | b |\n|:--|:--|\n| c | x |");
  const Table& t = *table.blocks->front().get<Table>();
  for (const TableRow& row : t.rows) {
    for (const TableCell& cell : row.cells) paint_runs(cell.paragraph);
  }
  EXPECT_EQ(table.blocks->front().text_by_kind(TextMode::Selected), "");
  select_whole(t.rows[1].cells[1].paragraph.state);
  EXPECT_EQ(table.blocks->front().text_by_kind(TextMode::SelectedMarkdown), "|  |  |\n| :-- | :-- |\n|  | x |\n");
  EXPECT_EQ(table.blocks->front().text_by_kind(TextMode::Selected), " \n x\n\n");
  EXPECT_EQ(table.selected_text(false), " \n x\n\n");

  ParsedDocument aligned = copy_import("| a | b | c |\n|:-:|--:|---|\n| d |");
  select_document(aligned);
  EXPECT_EQ(aligned.blocks->front().text_by_kind(TextMode::SelectedMarkdown),
            "| a | b | c |\n| :-: | --: | :-- |\n| d |  |  |\n");

  struct Case {
    const char* markdown;
    const char* selected;
    const char* selected_markdown;
  };
  const Case cases[] = {
      {"> a\n>\n> b", "a\nb\n\n", "> a\n> b\n"},
      {"> a\n>\n> > b", "a\nb\n\n\n", "> a\n> > b\n"},
      {"## T *i*", "T i\n", "## T *i*\n"},
      {"```rust\nfn x\n\n\n```", "fn x\n\n\n", "```rust\nfn x\n```\n"},
      {"~~~\ncode\n~~~", "code\n", "```\ncode\n```\n"},
      {"---", "", ""},
  };
  for (const Case& c : cases) {
    ParsedDocument doc = copy_import(c.markdown);
    ASSERT_EQ(doc.blocks->size(), 1u) << c.markdown;
    const BlockNode& block = doc.blocks->front();
    select_document(doc);
    EXPECT_EQ(block.text_by_kind(TextMode::Selected), c.selected) << c.markdown;
    EXPECT_EQ(block.text_by_kind(TextMode::SelectedMarkdown), c.selected_markdown) << c.markdown;
  }

  // Custom blocks: text when selected; markdown in Markdown; a recorded false still counts as a
  // selection (it was painted inside the selected rows) and clearing forgets it.
  MarkdownNode node;
  node.kind = "card";
  node.text = "card text";
  node.markdown = "<card/>";
  BlockNode custom = BlockNode::Custom{node, {}};
  const auto& cell = custom.get<BlockNode::Custom>()->selected;
  EXPECT_EQ(custom.text_by_kind(TextMode::All), "card text\n");
  EXPECT_FALSE(custom.has_selection());
  cell.set(false);
  EXPECT_TRUE(custom.has_selection());
  EXPECT_EQ(custom.text_by_kind(TextMode::Selected), "");
  cell.set(true);
  EXPECT_EQ(custom.text_by_kind(TextMode::Selected), "card text\n");
  EXPECT_EQ(custom.text_by_kind(TextMode::SelectedMarkdown), "<card/>\n");
  custom.clear_selection();
  EXPECT_EQ(cell.get(), std::nullopt);

  // A container ends its children's text with a line feed; breaks, definitions and empty blocks
  // have no text in any mode.
  BlockNode container = BlockNode::Container{std::nullopt, Blocks{Paragraph("a"), BlockNode::LineBreak{}}};
  EXPECT_EQ(container.text_by_kind(TextMode::All), "a\n\n");
  EXPECT_EQ(container.text_by_kind(TextMode::Selected), "");
  for (const BlockNode& empty : {BlockNode(BlockNode::LineBreak{}), BlockNode(BlockNode::ThematicBreak{}),
                                 BlockNode(BlockNode::Definition{std::nullopt, "r", "/u", std::nullopt}), BlockNode()}) {
    for (TextMode mode : {TextMode::All, TextMode::Selected, TextMode::SelectedMarkdown}) {
      EXPECT_EQ(empty.text_by_kind(mode), "");
    }
    EXPECT_FALSE(empty.has_selection());
  }
}

TEST(RichTextCopy, DocumentSelectedText) {
  // Only the first and last blocks hold selections: the middle one is copied from the source.
  ParsedDocument doc = copy_import("para *one*\n\nmid  **dle**\n\n- x\n- y\n\nlast");
  const BlockList& blocks = *doc.blocks;
  ASSERT_EQ(blocks.size(), 4u);
  paint_runs(*blocks[0].get<Paragraph>());
  paint_runs(*blocks[3].get<Paragraph>());
  select_range(blocks[0].get<Paragraph>()->state, 5, 8);
  select_range(blocks[3].get<Paragraph>()->state, 0, 2);
  EXPECT_EQ(doc.selected_text(true), "*one*\n\nmid  **dle**\n\n- x\n- y\n\nla");
  // Plain, without a range: blocks that recorded nothing give their whole text.
  EXPECT_EQ(doc.selected_text(false), "one\nmid  dle\nx\ny\nla\n");

  // With a range: its ends give their selections, blocks between them their whole text; an end
  // past the last block is the last block.
  blocks[3].clear_selection();
  EXPECT_EQ(doc.selected_text(false, BlockRange{0, 99}), "one\nmid  dle\nx\ny\nlast\n");
  EXPECT_EQ(doc.selected_text(true, BlockRange{0, 99}), "*one*\n\nmid  **dle**\n\n- x\n- y\n\nlast");
  EXPECT_EQ(doc.selected_text(false, BlockRange{0, 1}), "one\nmid  dle\n");
  EXPECT_EQ(doc.selected_text(false, BlockRange{2, 1}), "");
  // A block at an end of the range that recorded an empty selection gives nothing.
  select_range(blocks[0].get<Paragraph>()->state, 0, 0);
  EXPECT_EQ(doc.selected_text(false, BlockRange{0, 1}), "mid  dle\n");

  // Spans that cannot be sliced fall back to the regenerated Markdown.
  ParsedDocument broken(SharedString("short"), Blocks{});
  Blocks list;
  for (const char* text : {"a", "b", "c"}) {
    Paragraph p(text);
    p.span = IndexRange{2, 50};
    list.emplace_back(std::move(p));
  }
  ParsedDocument spans(SharedString("short"), std::move(list));
  for (const BlockNode& b : *spans.blocks) select_block(b);
  EXPECT_EQ(spans.selected_text(true), "a\n\nb\n\nc");
}

TEST(RichTextCopy, CustomBlockHitTest) {
  using P = zoda::Point<zoda::Pixels>;
  zoda::Bounds<zoda::Pixels> bounds{{zoda::px(10), zoda::px(10)}, {zoda::px(100), zoda::px(20)}};
  auto p = [](float x, float y) { return P{zoda::px(x), zoda::px(y)}; };
  struct Case {
    P anchor;
    P focus;
    bool selected;
  };
  const Case cases[] = {
      {p(20, 15), p(20, 15), false},  // a click, not a selection
      {p(20, 15), p(200, 50), true},  // from inside to below
      {p(20, 15), p(50, 15), false},  // within the block
      {p(0, 0), p(20, 15), true},     // from above into it
      {p(0, 0), p(0, 100), true},     // across it
      {p(0, 0), p(200, 5), false},    // above it
      {p(0, 40), p(0, 100), false},   // below it
      {p(10, 30), p(0, 0), true},     // the bottom edge is outside
  };
  for (const Case& c : cases) {
    EXPECT_EQ(node::custom_block_is_selected(bounds, c.anchor, c.focus), c.selected)
        << c.anchor.x.value << "," << c.anchor.y.value << " " << c.focus.x.value << "," << c.focus.y.value;
  }
}
