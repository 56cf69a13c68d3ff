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

ParsedDocument import(std::string_view text) {
  NodeContext cx;
  auto doc = format::markdown::parse(text, cx);
  EXPECT_TRUE(doc) << text;
  return doc ? *doc : ParsedDocument{};
}

// Writes each run's text into its state as painting does: the run before an object into the
// object's state, the last run into the paragraph's.
void paint(const Paragraph& p) {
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
  paint(p);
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
    ParsedDocument doc = import(c.markdown);
    EXPECT_EQ(doc.text(), c.text) << c.markdown;
    // Nothing selected: no selected text, whatever range is given.
    EXPECT_EQ(doc.selected_text(false), "") << c.markdown;
    EXPECT_EQ(doc.selected_text(true, BlockRange{0, 5}), "") << c.markdown;
  }
}

TEST(RichTextCopy, SelectAndClear) {
  ParsedDocument doc = import("# Title\n\nHello *world*\n\n```\ncode\n```");
  for (const BlockNode& b : *doc.blocks) EXPECT_FALSE(b.has_selection());
  select_document(doc);
  for (const BlockNode& b : *doc.blocks) EXPECT_TRUE(b.has_selection());
  EXPECT_EQ(doc.selected_text(false), "Title\nHello world\ncode\n");
  EXPECT_EQ(doc.selected_text(true), "# Title\n\nHello *world*\n\n```\ncode\n```");
  for (const BlockNode& b : *doc.blocks) b.clear_selection();
  for (const BlockNode& b : *doc.blocks) EXPECT_FALSE(b.has_selection());
  EXPECT_EQ(doc.selected_text(false), "");
}
