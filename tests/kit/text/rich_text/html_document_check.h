// What every imported HTML document must hold, for the tests and the fuzzer: texts are UTF-8,
// mark ranges lie in their text on character boundaries, and blocks and marks nest no deeper
// than the importer's limit.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "kit/base/text/node.h"
#include "zoda/base/utf8.h"

namespace dedo_rive::text::html_check {
namespace html_check_detail {

inline constexpr size_t kDepthLimit = 256;

inline std::string paragraph_fault(const node::Paragraph& paragraph) {
  for (const node::InlineNode& n : paragraph.nodes) {
    const std::string_view text = n.text.view();
    if (!zoda::utf8::is_valid(text)) return "text is not UTF-8";
    // Marks nest as their elements did: no place of the text lies under more of them than that.
    std::vector<std::pair<size_t, int>> edges;
    for (const node::MarkedRange& m : n.marks) edges.insert(edges.end(), {{m.first.start, 1}, {m.first.end, -1}});
    std::sort(edges.begin(), edges.end(), [](const auto& a, const auto& b) { return a.first != b.first ? a.first < b.first : a.second < b.second; });
    int open = 0;
    for (const auto& edge : edges)
      if ((open += edge.second) > int(kDepthLimit) + 1) return "marks nest deeper than the depth limit";
    for (const node::MarkedRange& m : n.marks) {
      if (m.first.start > m.first.end || m.first.end > text.size()) return "mark range outside its text";
      if (!zoda::utf8::is_char_boundary(text, m.first.start) || !zoda::utf8::is_char_boundary(text, m.first.end))
        return "mark range inside a character";
    }
  }
  return {};
}

}  // namespace html_check_detail

// Over a document's top-level blocks.
template <class Blocks_>
std::string document_fault(const Blocks_& blocks) {
  std::vector<std::pair<const node::BlockNode*, size_t>> stack;
  for (const node::BlockNode& b : blocks) stack.emplace_back(&b, 1);
  while (!stack.empty()) {
    auto [block, depth] = stack.back();
    stack.pop_back();
    if (depth > html_check_detail::kDepthLimit) return "blocks nest deeper than " + std::to_string(html_check_detail::kDepthLimit);
    std::string fault;
    if (const auto* p = block->get<node::Paragraph>()) fault = html_check_detail::paragraph_fault(*p);
    if (const auto* h = block->get<node::BlockNode::Heading>()) fault = html_check_detail::paragraph_fault(h->paragraph);
    if (const auto* t = block->get<node::Table>())
      for (const node::TableRow& row : t->rows)
        for (const node::TableCell& cell : row.cells)
          if (fault.empty()) fault = html_check_detail::paragraph_fault(cell.paragraph);
    if (!fault.empty()) return fault;
    if (const node::Blocks* children = block->children())
      for (const node::BlockNode& child : *children) stack.emplace_back(&child, depth + 1);
  }
  return {};
}

}  // namespace dedo_rive::text::html_check
