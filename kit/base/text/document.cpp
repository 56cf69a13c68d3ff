#include "kit/base/text/document.h"

#include <algorithm>

#include "kit/base/text/style.h"
#include "zoda/base/utf8.h"

namespace dedo_rive::text::document {

NodeContext::NodeContext()
    : style(std::make_shared<const style::TextViewStyle>()),
      extensions(std::make_shared<const markdown_ext::MarkdownExtensions>()) {}

std::string ParsedDocument::text() const {
  std::string out;
  out.reserve(source.size());
  for (const BlockNode& block : *blocks) block.append_text_by_kind(node::TextMode::All, out);
  return out;
}

std::string ParsedDocument::selected_text(bool markdown, std::optional<BlockRange> range) const {
  using node::TextMode;
  const Blocks& all = *blocks;
  std::vector<bool> selected(all.size());
  size_t first = all.size();
  size_t last = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    selected[i] = all[i].has_selection();
    if (!selected[i]) continue;
    first = std::min(first, i);
    last = i;
  }
  if (first == all.size()) return {};
  if (range) {
    first = std::min(range->first, all.size() - 1);
    last = std::min(range->last, all.size() - 1);
  }

  std::string out;
  if (markdown) {
    std::string_view src = source.view();
    for (size_t i = first; i <= last; ++i) {
      const BlockNode& block = all[i];
      std::string piece;
      Span span = block.span();
      bool at_selected_end = (i == first || i == last) && selected[i];
      // Blocks the selection runs across are copied as written.
      if (!at_selected_end && span && span->start <= span->end && span->end <= src.size() &&
          zoda::utf8::is_char_boundary(src, span->start) && zoda::utf8::is_char_boundary(src, span->end)) {
        piece = src.substr(span->start, span->end - span->start);
      } else {
        piece = block.text_by_kind(TextMode::SelectedMarkdown);
      }
      while (!piece.empty() && piece.back() == '\n') piece.pop_back();
      if (piece.empty()) continue;
      if (!out.empty()) out += "\n\n";
      out += piece;
    }
    return out;
  }

  for (size_t i = first; i <= last; ++i) {
    const BlockNode& block = all[i];
    bool at_caller_end = !range || i == range->first || i == range->last;
    if (at_caller_end) {
      size_t before = out.size();
      block.append_text_by_kind(TextMode::Selected, out);
      if (out.size() > before || selected[i]) continue;
    }
    block.append_text_by_kind(TextMode::All, out);
  }
  return out;
}

}  // namespace dedo_rive::text::document
