// The generated Markdown the rich text benchmarks share: one section holds every block and inline
// kind. `select_everything` records a selection over every run as painting a fully selected
// document would.
#pragma once

#include <string>

#include "kit/base/text/document.h"
#include "kit/base/text/node.h"

namespace rich_text_bench {

// The number goes into the reference and footnote labels, so sections joined into one document
// each resolve their own link and note; with repeated labels the first definition would serve them
// all. The blank line at the end lets the next section's heading start a new block.
inline std::string markdown_section(int i) {
  std::string n = std::to_string(i);
  return "## Section " + n + " with *emphasis*\n\n"
         "A paragraph with **strong**, *emphasis*, ~~deleted~~, `code " + n + "`, a [link](https://example.com/" + n +
         " \"title\"), a [reference][ref" + n + "], an ![image](img" + n + ".png), www.example.com/" + n +
         ", &amp; entities, \\*escapes\\*, math $x^" + n + "$, <b>bold tag</b> and a note[^n" + n + "].\n"
         "A second line of the same paragraph  \nafter a hard break.\n\n"
         "> A quote with *marks*\n> over two lines.\n\n"
         "- item one\n- [x] done task\n- [ ] open task\n  - nested item\n\n"
         "3. third\n4. fourth\n\n"
         "```cpp\nint main() { return " + n + "; }\n```\n\n"
         "$$\ne^{i\\pi} + 1 = 0\n$$\n\n"
         "| left | centre | right |\n|:--|:-:|--:|\n| a | b | c |\n| " + n + " | *x* | `y` |\n\n"
         "<div>an html block " + n + "</div>\n\n"
         "[ref" + n + "]: https://example.com/ref/" + n + " \"Ref\"\n\n"
         "[^n" + n + "]: The note " + n + ".\n\n---\n\n";
}

// Sections up to at least `bytes`.
inline std::string markdown_corpus(size_t bytes) {
  std::string s;
  // Only whole sections are added, so the result can pass `bytes` by up to one section; zero gives
  // an empty string.
  for (int i = 0; s.size() < bytes; ++i) s += markdown_section(i);
  return s;
}

namespace detail {

using namespace dedo_rive::text;

inline void select_state(const SharedCell<InlineState>& cell, std::string_view text) {
  cell.set(InlineState{zoda::IndexRange{0, text.size()}, zoda::SharedString(text)});
}

// Neighbouring text nodes form one run, stored in the state of the non-text node that ends it; the
// run after the last such node goes to the paragraph's own state. Text "ab", text "c", an image,
// text "d": the image's state gets "abc" with 0 to 3, the paragraph's gets "d" with 0 to 1.
inline void select_paragraph(const Paragraph& p) {
  std::string run;
  for (const InlineNode& n : p.nodes) {
    if (n.is_text()) {
      run += n.text.view();
      continue;
    }
    // With no text before this node the run is empty and the range is 0 to 0.
    select_state(n.state, run);
    if (n.is_custom()) n.selected.set(true);
    run.clear();
  }
  select_state(p.state, run);
}

// Containers are handled by recursion into their children; a block of none of the kinds below is
// left as it is.
inline void select_block(const BlockNode& block) {
  if (const Blocks* kids = block.children()) {
    for (const BlockNode& child : *kids) select_block(child);
  } else if (const auto* p = block.get<Paragraph>()) {
    select_paragraph(*p);
  } else if (const auto* h = block.get<BlockNode::Heading>()) {
    select_paragraph(h->paragraph);
  } else if (const auto* c = block.get<CodeBlock>()) {
    // The state's own text gives the length here, so only the range is written.
    c->state.with([](InlineState& s) { s.selection = zoda::IndexRange{0, s.text.size()}; });
  } else if (const auto* c = block.get<BlockNode::Custom>()) {
    c->selected.set(true);
  } else if (const auto* t = block.get<Table>()) {
    for (const TableRow& row : t->rows) {
      for (const TableCell& cell : row.cells) select_paragraph(cell.paragraph);
    }
  }
}

}  // namespace detail

inline void select_everything(const dedo_rive::text::ParsedDocument& doc) {
  for (const auto& block : *doc.blocks) detail::select_block(block);
}

}  // namespace rich_text_bench
