// What every imported document must satisfy, checked by the import tests and the fuzz targets:
// spans inside the source on character boundaries and no block's empty, run segments mapping
// equal bytes, other segments mapping an entity, an escape or a line ending, mark ranges inside
// their text, nesting no deeper than the importers' limit, and a state and selected flag of its
// own for every paragraph and node. Gives the first violation, or an empty text.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

#include "kit/base/text/document.h"
#include "zoda/base/utf8.h"

namespace rich_text_test {

using dedo_rive::text::BlockNode;
using dedo_rive::text::InlineNode;
using dedo_rive::text::Paragraph;

struct InvariantChecker {
  std::string_view source;
  std::string error;
  size_t max_depth = 0;
  std::unordered_set<const void*> cells;

  bool fail(std::string what) {
    if (error.empty()) error = std::move(what);
    return false;
  }

  bool span_ok(const dedo_rive::text::Span& span, const char* what) {
    if (!span) return true;
    if (span->start > span->end || span->end > source.size() || !zoda::utf8::is_char_boundary(source, span->start) ||
        !zoda::utf8::is_char_boundary(source, span->end)) {
      return fail(std::string(what) + " span " + std::to_string(span->start) + ".." + std::to_string(span->end) +
                  " is not in the source");
    }
    return true;
  }

  static bool is_line_ending_unit(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\\')) ++i;
    std::string_view rest = s.substr(i);
    return rest == "\n" || rest == "\r\n" || rest == "\r";
  }

  void own_cell(const void* identity, std::string_view owner) {
    if (!cells.insert(identity).second) fail("a cell of \"" + std::string(owner) + "\" is shared");
  }

  void node(const InlineNode& n) {
    std::string_view text = n.text.view();
    own_cell(n.state.identity(), text);
    own_cell(n.selected.identity(), text);
    if (!zoda::utf8::is_valid(text)) fail("node text is not UTF-8");
    for (const auto& [range, mark] : n.marks) {
      if (range.start > range.end || range.end > text.size() || !zoda::utf8::is_char_boundary(text, range.start) ||
          !zoda::utf8::is_char_boundary(text, range.end)) {
        fail("mark range outside \"" + std::string(text) + "\"");
      }
    }
    size_t last_end = 0;
    for (const auto& s : n.segments) {
      if (s.text_start < last_end || s.text_start > s.text_end || s.text_end > text.size() ||
          s.source_start > s.source_end || s.source_end > source.size()) {
        fail("segment out of range in \"" + std::string(text) + "\"");
        continue;
      }
      last_end = s.text_end;
      std::string_view shown = text.substr(s.text_start, s.text_end - s.text_start);
      std::string_view from = source.substr(s.source_start, s.source_end - s.source_start);
      if (s.run) {
        // A run maps equal bytes, a space standing for a soft line break aside.
        bool same = shown.size() == from.size();
        for (size_t i = 0; same && i < shown.size(); ++i) {
          same = shown[i] == from[i] || (shown[i] == ' ' && from[i] == '\n');
        }
        if (!same) fail("run segment maps \"" + std::string(shown) + "\" to \"" + std::string(from) + "\"");
      } else if (!(from.starts_with("&") || from.starts_with("\\") || is_line_ending_unit(from))) {
        fail("segment maps \"" + std::string(shown) + "\" to \"" + std::string(from) + "\"");
      }
    }
    if (n.image) span_ok(n.image->span, "image");
    if (n.custom) span_ok(n.custom->span, "custom node");
  }

  void paragraph(const Paragraph& p) {
    span_ok(p.span, "paragraph");
    own_cell(p.state.identity(), "paragraph");
    for (const InlineNode& n : p.nodes) node(n);
  }

  void block(const BlockNode& b, size_t depth) {
    max_depth = std::max(max_depth, depth);
    // Every block is written with at least one byte: an empty span has lost where it ends.
    if (span_ok(b.span(), "block") && b.span() && b.span()->start == b.span()->end) {
      fail("block span " + std::to_string(b.span()->start) + ".." + std::to_string(b.span()->end) + " is empty");
    }
    if (auto* p = b.get<Paragraph>()) paragraph(*p);
    if (auto* h = b.get<BlockNode::Heading>()) paragraph(h->paragraph);
    if (auto* t = b.get<dedo_rive::text::Table>()) {
      for (const auto& row : t->rows) {
        for (const auto& cell : row.cells) paragraph(cell.paragraph);
      }
    }
    if (auto* c = b.get<dedo_rive::text::CodeBlock>()) {
      InlineNode code{c->code()};
      code.segments = c->segments;
      node(code);
      cells.erase(code.state.identity());
      cells.erase(code.selected.identity());
    }
    if (const auto* children = b.children()) {
      for (const BlockNode& child : *children) block(child, depth + 1);
    }
  }
};

inline std::string check_document(const dedo_rive::text::ParsedDocument& doc, size_t depth_limit = 256) {
  InvariantChecker checker{doc.source.view()};
  for (const BlockNode& b : *doc.blocks) checker.block(b, 1);
  if (checker.error.empty() && checker.max_depth > depth_limit) {
    checker.error = "nesting depth " + std::to_string(checker.max_depth);
  }
  return checker.error;
}

}  // namespace rich_text_test
