// An HTML document tree for the rich text importer, read from the HTML5 parser's output. The
// parser builds a whole document (supplying `html`, `head` and `body`) and repairs any markup;
// this keeps only what the importer reads: node kinds, lower-cased element names, attributes,
// texts and children. Siblings sit next to each other, so the nodes before and after a node are
// spans of its parent's children.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dedo_rive::text::format::html_tree {

enum class NodeKind : uint8_t { Document, Comment, Text, Element };

struct Attribute {
  std::string_view prefix;  // "xlink", "xml", "xmlns" on foreign attributes, else empty
  std::string_view name;    // local name in lower case
  std::string_view value;
};

struct Node {
  NodeKind kind = NodeKind::Document;
  bool foreign = false;    // an element of SVG or MathML content
  std::string_view name;   // elements: the local name in lower case
  std::string_view text;   // text and comments
  uint32_t first_child = 0;
  uint32_t child_count = 0;
  uint32_t first_attribute = 0;
  uint32_t attribute_count = 0;

  bool is_element(std::string_view local_name) const { return kind == NodeKind::Element && name == local_name; }
};

class Tree {
 public:
  // Parses `html` as a whole document. The text should be UTF-8; each byte that is not becomes
  // U+FFFD, and so does a NUL character.
  static Tree parse(std::string_view html);

  Tree(Tree&&) noexcept;
  Tree& operator=(Tree&&) noexcept;
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;
  ~Tree();

  const Node& document() const { return nodes_.front(); }
  std::span<const Node> children(const Node& node) const {
    return std::span<const Node>(nodes_).subspan(node.first_child, node.child_count);
  }
  std::span<const Attribute> attributes(const Node& node) const {
    return std::span<const Attribute>(attributes_).subspan(node.first_attribute, node.attribute_count);
  }
  // The value of the first attribute with this local name, or nothing.
  const std::string_view* attribute(const Node& node, std::string_view name) const;

  // Takes `tail` off the end of the last node in document order when that is a text ending in
  // it, removing the text if nothing is left; false, changing nothing, otherwise.
  bool trim_last_text(std::string_view tail);

 private:
  Tree() = default;

  // Everything the parser allocates, released at once with the tree: it frees nothing earlier
  // that matters, and a walk to free each piece costs as much as a tenth of the parse. Blocks
  // grow from a small first one: a short fragment takes a few kilobytes, and freeing a block of
  // 64 KB or more makes the C allocator merge all its free lists, which slows the allocations
  // after it.
  struct Arena {
    static void* allocate(void* arena, size_t size);
    static void deallocate(void*, void*) {}
    std::vector<std::unique_ptr<std::byte[]>> blocks;
    std::byte* next = nullptr;
    size_t left = 0;
    size_t next_block = 4 * 1024;
  };

  // Holds the texts the nodes point at, and the lower-cased names of elements the parser does
  // not know.
  std::unique_ptr<Arena> arena_;
  std::vector<Node> nodes_;
  std::vector<Attribute> attributes_;
};

}  // namespace dedo_rive::text::format::html_tree
