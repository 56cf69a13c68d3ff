/*
 * Builds and edits the nodes of a rich text document and answers simple questions about them, such
 * as their plain text, source range and children. Appending to a paragraph, singly or by merging,
 * ends in dropping its render cache, because the cached text and highlights are derived from the
 * node list. A decoded image sits behind a shared pointer, so a const node can still fill it in on
 * first use.
 */
#include "kit/base/text/node.h"

#include <algorithm>
#include <mutex>

#include "kit/base/text/utils.h"
#include "zoda/base/utf8.h"
#include "zoda/image/image.h"

namespace dedo_rive::text::node {

struct ImageNode::Decoded {
  std::once_flag once;
  std::shared_ptr<const zoda::image::Image> image;
};

std::shared_ptr<ImageNode::Decoded> ImageNode::make_decoded() { return std::make_shared<Decoded>(); }

std::shared_ptr<const zoda::image::Image> ImageNode::decoded_image() const {
  // The first caller decodes while concurrent callers wait, then all read the same pointer. A null
  // result counts as done too, so a URL that does not decode is not tried again.
  std::call_once(decoded->once, [&] { decoded->image = utils::data_url_image(url.text.view()); });
  return decoded->image;
}

InlineNode InlineNode::from_custom(MarkdownNode node) {
  // The text is copied out before `node` is moved from on the next line.
  InlineNode out(node.text);
  out.custom = std::move(node);
  return out;
}

InlineNode InlineNode::with_marks(std::vector<MarkedRange> new_marks) && {
  marks = std::move(new_marks);
  return std::move(*this);
}

std::optional<IndexRange> InlineState::selected_range() const {
  if (!selection) return std::nullopt;
  std::string_view view = text.view();
  size_t start = selection->start;
  size_t end = std::min(selection->end, view.size());
  // With the text "né" (3 bytes), 1..9 becomes 1..3, while 0..2 gives nothing because byte 2 lies
  // inside "é".
  if (start >= end || !zoda::utf8::is_char_boundary(view, start) || !zoda::utf8::is_char_boundary(view, end)) {
    return std::nullopt;
  }
  return IndexRange{start, end};
}

Paragraph::Paragraph(SharedString text) { nodes.emplace_back(std::move(text)); }

void Paragraph::push_str(SharedString text) {
  InlineNode node(std::move(text));
  node.marks.emplace_back(IndexRange{0, node.text.size()}, TextMark{});
  push_node(std::move(node));
}

void Paragraph::push_image(ImageNode image) {
  InlineNode node;
  node.image = std::move(image);
  push_node(std::move(node));
}

void Paragraph::push_node(InlineNode node) {
  nodes.push_back(std::move(node));
  reset_render_cache();
}

void Paragraph::merge(Paragraph other) {
  if (nodes.empty()) {
    nodes = std::move(other.nodes);
  } else {
    nodes.reserve(nodes.size() + other.nodes.size());
    for (InlineNode& n : other.nodes) nodes.push_back(std::move(n));
  }
  reset_render_cache();
}

Paragraph Paragraph::take() { return std::exchange(*this, Paragraph()); }

std::string Paragraph::text() const {
  std::string out;
  append_text(out);
  return out;
}

void Paragraph::append_text(std::string& out) const {
  for (const InlineNode& n : nodes) {
    if (n.is_image()) continue;
    out += n.text.view();
  }
}

CodeBlock::CodeBlock(SharedString code, std::optional<SharedString> language, Span span)
    : span(span), language(std::move(language)), state(InlineState{std::nullopt, std::move(code)}) {}

Span BlockNode::span() const {
  return std::visit(
      [](const auto& b) -> Span {
        using T = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<T, Empty>) {
          return std::nullopt;
        } else if constexpr (std::is_same_v<T, Custom>) {
          return b.node.span;
        } else {
          // Every remaining kind must have a `span` member; a new kind without one fails to
          // compile here until it gets its own branch.
          return b.span;
        }
      },
      kind);
}

const Blocks* BlockNode::children() const { return const_cast<BlockNode*>(this)->children(); }

Blocks* BlockNode::children() {
  if (auto* b = get<Container>()) return &b->children;
  if (auto* b = get<BlockQuote>()) return &b->children;
  if (auto* b = get<List>()) return &b->children;
  if (auto* b = get<ListItem>()) return &b->children;
  return nullptr;
}

BlockNode BlockNode::compact() && {
  BlockNode block = std::move(*this);
  for (;;) {
    auto* c = block.get<Container>();
    if (!c || c->children.size() != 1) return block;
    // The child is moved into a local first because it lives inside `block`; assigning it directly
    // could destroy its storage in the middle of the move.
    BlockNode only = std::move(c->children.front());
    block = std::move(only);
  }
}

}  // namespace dedo_rive::text::node
