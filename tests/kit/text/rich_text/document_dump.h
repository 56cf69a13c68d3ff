// A whole document as one text: every block's kind and span, every inline node's text, marks and
// source segments, nested blocks indented. Two documents are the same for the view when their
// dumps are equal.
#pragma once

#include <string>

#include "kit/base/text/document.h"

namespace rich_text_test {

using dedo_rive::text::BlockNode;
using dedo_rive::text::Blocks;
using dedo_rive::text::Paragraph;

// Without a span this gives "@-", so a block that has no source position differs from one placed
// at 0..0.
inline std::string dump_span(const dedo_rive::text::Span& span) {
  return span ? "@" + std::to_string(span->start) + ".." + std::to_string(span->end) : "@-";
}

// Appends to `out` without a line end, because table cells share a line; the caller ends it. A
// node "ab", bold over 0-2, with one run segment from source bytes 2-4 gives ` {"ab" m0-2b
// s0-2>2-4r}`. Marks and segments are written in list order, so the same marks in another order
// make a different dump.
inline void dump_paragraph(const Paragraph& p, std::string& out) {
  out += dump_span(p.span);
  for (const auto& n : p.nodes) {
    out += " {\"" + n.text.str() + "\"";
    for (const auto& [range, mark] : n.marks) {
      out += " m" + std::to_string(range.start) + "-" + std::to_string(range.end);
      if (mark.bold) out += "b";
      if (mark.italic) out += "i";
      if (mark.strikethrough) out += "s";
      if (mark.underline) out += "u";
      if (mark.code) out += "c";
      if (mark.link) {
        out += "L(" + mark.link->url.str();
        if (mark.link->reference) out += " ref=" + mark.link->reference->str();
        out += ")";
      }
    }
    for (const auto& s : n.segments) {
      out += " s" + std::to_string(s.text_start) + "-" + std::to_string(s.text_end) + ">" +
             std::to_string(s.source_start) + "-" + std::to_string(s.source_end) + (s.run ? "r" : "");
    }
    if (n.image) out += " img(" + n.image->url.text.str() + dump_span(n.image->span) + ")";
    if (n.custom) out += " custom(" + n.custom->kind.str() + ")";
    out += "}";
  }
}

// Over a block's children or a document's top-level blocks.
template <class Blocks_>
void dump_blocks(const Blocks_& blocks, std::string& out, int depth = 0);

// Writes the block's own line, then hands its children to dump_blocks one level deeper; the two
// call each other, hence the declaration above. Each level indents two spaces, so a block at depth
// 2 starts after four.
inline void dump_block(const BlockNode& b, std::string& out, int depth) {
  out += std::string(size_t(depth) * 2, ' ');
  const std::string span = dump_span(b.span());
  // `span` is left out here because dump_paragraph starts with the paragraph's own. A heading
  // shows two: the block's, then its paragraph's.
  if (auto* p = b.get<Paragraph>()) {
    out += "p";
    dump_paragraph(*p, out);
  } else if (auto* h = b.get<BlockNode::Heading>()) {
    out += "h" + std::to_string(h->level) + span + " ";
    dump_paragraph(h->paragraph, out);
  } else if (auto* c = b.get<dedo_rive::text::CodeBlock>()) {
    out += "code" + span + "(" + (c->language ? c->language->str() : "") + ") \"" + c->code().str() + "\"";
    for (const auto& s : c->segments) {
      out += " s" + std::to_string(s.text_start) + "-" + std::to_string(s.text_end) + ">" +
             std::to_string(s.source_start) + "-" + std::to_string(s.source_end);
    }
  } else if (auto* t = b.get<dedo_rive::text::Table>()) {
    out += "table" + span;
    // Each row begins with the line end instead of closing with one, since the shared "\n" after
    // the branches ends the last row, or the table's own line when there are no rows.
    for (const auto& row : t->rows) {
      out += "\n" + std::string(size_t(depth + 1) * 2, ' ') + "row";
      for (const auto& cell : row.cells) {
        out += " |";
        dump_paragraph(cell.paragraph, out);
      }
    }
  } else if (auto* d = b.get<BlockNode::Definition>()) {
    out += "def" + span + " " + d->identifier.str() + " " + d->url.str();
  } else if (auto* l = b.get<BlockNode::List>()) {
    out += std::string(l->ordered ? "ol" : "ul") + span;
  } else if (auto* i = b.get<BlockNode::ListItem>()) {
    // `checked` has three states: absent writes nothing, false "[ ]" and true "[x]", so a plain
    // item is not taken for an unticked task.
    out += "li" + span + (i->checked ? (*i->checked ? "[x]" : "[ ]") : "") + (i->spread ? " spread" : "");
  } else if (b.get<BlockNode::BlockQuote>()) {
    out += "quote" + span;
  } else if (b.get<BlockNode::Container>()) {
    out += "container" + span;
  } else if (auto* c = b.get<BlockNode::Custom>()) {
    out += "custom" + span + " " + c->node.kind.str();
  } else if (b.get<BlockNode::LineBreak>()) {
    out += "br" + span;
  } else if (b.get<BlockNode::ThematicBreak>()) {
    out += "hr" + span;
  } else {
    out += "empty";
  }
  out += "\n";
  if (const Blocks* children = b.children()) dump_blocks(*children, out, depth + 1);
}

template <class Blocks_>
void dump_blocks(const Blocks_& blocks, std::string& out, int depth) {
  for (const BlockNode& b : blocks) dump_block(b, out, depth);
}

// Top-level blocks start at depth 0, and a document without blocks gives an empty text.
// `doc.blocks` is dereferenced unchecked, so it must be set.
inline std::string dump_document(const dedo_rive::text::ParsedDocument& doc) {
  std::string out;
  dump_blocks(*doc.blocks, out);
  return out;
}

}  // namespace rich_text_test
