/*
 * Parses HTML with gumbo and flattens the result into one vector of nodes and one of attributes,
 * linked by index. The input is first made valid UTF-8 and free of NUL, then parsed with memory
 * from an arena that the tree owns. A work list copies the parser's nodes level by level below
 * each parent. Names, texts and values stay views into the arena or static strings, so the arena
 * must live as long as the nodes.
 */
#include "kit/base/text/format/html_tree.h"

#include <gumbo.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "kit/base/input/base/rope.h"

namespace dedo_rive::text::format::html_tree {
namespace {

// `s` in lower case, written into memory from `allocate(arena, size)`.
std::string_view lower_ascii(std::string_view s, void* (*allocate)(void*, size_t), void* arena) {
  if (s.empty()) return {};
  auto* out = static_cast<char*>(allocate(arena, s.size()));
  for (size_t i = 0; i < s.size(); ++i) out[i] = s[i] >= 'A' && s[i] <= 'Z' ? char(s[i] - 'A' + 'a') : s[i];
  return {out, s.size()};
}

// NUL is the one character the parser keeps that would cut its texts short; the parser's own
// reading of it is U+FFFD in most places anyway.
std::string_view without_nul(std::string_view text, std::string& storage) {
  // The result views either the caller's text or `storage`, so both must outlive it.
  if (text.find('\0') == std::string_view::npos) return text;
  storage.clear();
  // Each NUL grows from one byte to three, so the spare 16 bytes cover eight of them before the
  // string has to grow.
  storage.reserve(text.size() + 16);
  for (char c : text) {
    if (c == '\0') storage += "\xEF\xBF\xBD";
    else storage += c;
  }
  return storage;
}

// The name in a start tag's source text. The parser's text of a tag can begin with a tag it
// ignored ("</>"), so the name is read after the first "<" that a letter follows.
std::string_view start_tag_name(std::string_view original) {
  auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  size_t start = 0;
  while ((start = original.find('<', start)) != std::string_view::npos) {
    if (start + 1 < original.size() && is_letter(original[start + 1])) break;
    ++start;
  }
  if (start == std::string_view::npos) return {};
  // For `</><Foo-Bar x=1>` the loop stops at the "<" at 3 and the space is at 11, which gives the
  // 7 characters `Foo-Bar`.
  const size_t end = original.find_first_of("\t\n\f\r />", start + 1);
  return original.substr(start + 1, end == std::string_view::npos ? std::string_view::npos : end - start - 1);
}

std::string_view attribute_prefix(const GumboAttribute& a) {
  switch (a.attr_namespace) {
    case GUMBO_ATTR_NAMESPACE_XLINK: return "xlink";
    case GUMBO_ATTR_NAMESPACE_XML: return "xml";
    // A plain `xmlns` has no prefix of its own; `xmlns:xlink` does.
    case GUMBO_ATTR_NAMESPACE_XMLNS: return std::strcmp(a.name, "xmlns") == 0 ? "" : "xmlns";
    case GUMBO_ATTR_NAMESPACE_NONE: break;
  }
  return "";
}

}  // namespace

Tree Tree::parse(std::string_view html) {
  std::string utf8_storage;
  std::string nul_storage;
  // Both storages must last until the loop below ends, because `original_tag` points into this
  // input.
  std::string_view input = without_nul(input::valid_utf8(html, utf8_storage), nul_storage);

  Tree tree;
  tree.arena_ = std::make_unique<Arena>();
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &Arena::allocate;
  options.deallocator = &Arena::deallocate;
  options.userdata = tree.arena_.get();
  options.max_errors = 0;  // errors are repaired, never reported: recording them only costs
  const GumboOutput* output = gumbo_parse_with_options(&options, input.data(), input.size());

  tree.nodes_.reserve(64);
  // The root is node 0, where `document()` and `trim_last_text` expect it.
  tree.nodes_.push_back(Node{});

  // Breadth of each node's children laid out together; the parser's nodes wait in a work list
  // beside the index of the node they became, so deep trees need no recursion.
  std::vector<std::pair<const GumboNode*, uint32_t>> work{{output->document, 0}};
  // Last in, first out: with `html` at 1, `head` at 2 and `body` at 3, the children of `body` are
  // laid out from 4, before those of `head`. Sibling order is unaffected.
  while (!work.empty()) {
    auto [source, index] = work.back();
    work.pop_back();
    const GumboVector* children = nullptr;
    if (source->type == GUMBO_NODE_DOCUMENT) children = &source->v.document.children;
    else if (source->type == GUMBO_NODE_ELEMENT || source->type == GUMBO_NODE_TEMPLATE) children = &source->v.element.children;
    if (children == nullptr || children->length == 0) continue;

    const auto first = static_cast<uint32_t>(tree.nodes_.size());
    tree.nodes_[index].first_child = first;
    tree.nodes_[index].child_count = children->length;
    // This may move the nodes, so parents are reached by index; the reference taken in the loop
    // holds because nothing resizes the vector there.
    tree.nodes_.resize(first + children->length);
    for (unsigned i = 0; i < children->length; ++i) {
      const auto* child = static_cast<const GumboNode*>(children->data[i]);
      Node& node = tree.nodes_[first + i];
      switch (child->type) {
        case GUMBO_NODE_DOCUMENT: break;
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
        case GUMBO_NODE_WHITESPACE:
          node.kind = NodeKind::Text;
          node.text = child->v.text.text;
          break;
        case GUMBO_NODE_COMMENT:
          node.kind = NodeKind::Comment;
          node.text = child->v.text.text;
          break;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
          const GumboElement& element = child->v.element;
          node.kind = NodeKind::Element;
          node.foreign = element.tag_namespace != GUMBO_NAMESPACE_HTML;
          if (element.tag != GUMBO_TAG_UNKNOWN) {
            node.name = gumbo_normalized_tagname(element.tag);
          } else {
            // The source name lies in the input, which the tree does not keep, so the lower-cased
            // copy goes into the arena.
            node.name =
                lower_ascii(start_tag_name(std::string_view(element.original_tag.data, element.original_tag.length)),
                            &Arena::allocate, tree.arena_.get());
          }
          // An element's attributes are all appended before another element's, so a start and a
          // count describe them.
          node.first_attribute = static_cast<uint32_t>(tree.attributes_.size());
          node.attribute_count = element.attributes.length;
          for (unsigned a = 0; a < element.attributes.length; ++a) {
            const auto* attr = static_cast<const GumboAttribute*>(element.attributes.data[a]);
            tree.attributes_.push_back(Attribute{attribute_prefix(*attr), attr->name, attr->value});
          }
          work.emplace_back(child, first + i);
          break;
        }
      }
    }
  }
  return tree;
}

// Moving hands over the arena pointer without moving its blocks, so the views stay valid.
Tree::Tree(Tree&&) noexcept = default;
Tree& Tree::operator=(Tree&&) noexcept = default;
Tree::~Tree() = default;

void* Tree::Arena::allocate(void* arena_pointer, size_t size) {
  constexpr size_t kAlign = alignof(std::max_align_t);
  constexpr size_t kLargestBlock = 32 * 1024;
  auto* arena = static_cast<Arena*>(arena_pointer);
  size = (size + kAlign - 1) / kAlign * kAlign;
  // A large request gets a block of its own, and the current block goes on serving small ones. The
  // limit starts at 1 KB and ends at 8 KB.
  if (size > arena->next_block / 4) return arena->blocks.emplace_back(new std::byte[size]).get();
  // The rest of the old block is given up. The request is at most a quarter of the new block, so
  // it fits.
  if (size > arena->left) {
    const size_t block = arena->next_block;
    arena->next = arena->blocks.emplace_back(new std::byte[block]).get();
    arena->left = block;
    arena->next_block = std::min(block * 2, kLargestBlock);
  }
  void* out = arena->next;
  arena->next += size;
  arena->left -= size;
  return out;
}

bool Tree::trim_last_text(std::string_view tail) {
  Node* parent = nullptr;
  Node* last = &nodes_.front();
  while (last->child_count > 0) {
    parent = last;
    last = &nodes_[last->first_child + last->child_count - 1];
  }
  // An empty document has no parent here and fails.
  if (parent == nullptr || last->kind != NodeKind::Text || !last->text.ends_with(tail)) return false;
  last->text.remove_suffix(tail.size());
  // The text is its parent's last child, so lowering the count is enough to hide it; its slot
  // stays in the vector and other indices hold.
  if (last->text.empty()) --parent->child_count;
  return true;
}

const std::string_view* Tree::attribute(const Node& node, std::string_view name) const {
  // Iterating by reference matters: the returned pointer leads into `attributes_`. An attribute
  // with an empty value still gives a non-null pointer.
  for (const Attribute& a : attributes(node))
    if (a.name == name) return &a.value;
  return nullptr;
}

}  // namespace dedo_rive::text::format::html_tree
