// Writes an HTML document tree back out as compact HTML. The rich text importer parses the output
// a second time, so what matters is that whitespace ends up as a browser would show it (runs
// collapsed, nothing at block edges, preformatted and raw text untouched, one word space kept at
// the edge of an inline element), that comments and the doctype disappear, and that the output
// parses back to the same structure. Tags HTML allows to leave out are left out where that holds.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "kit/base/text/format/html_tree.h"

namespace dedo_rive::text::format::html_minify {

// Nesting beyond this many elements is written as the text it holds.
inline constexpr size_t kMaxDepth = 256;

// Element lists; names are compared in lower case.
bool is_self_closing(std::string_view name);         // void elements: a start tag only
bool optional_end_tag(std::string_view name);        // end tags HTML allows to leave out
bool is_block_element_name(std::string_view name);   // where whitespace at an edge does not count
bool closes_p(std::string_view name);                // start tags that close an open `p`

struct WriteError {
  std::string message;
};
using WriteResult = std::expected<void, WriteError>;

class ByteSink {
 public:
  virtual WriteResult write(std::string_view bytes) = 0;

 protected:
  ~ByteSink() = default;
};

class StringSink final : public ByteSink {
 public:
  WriteResult write(std::string_view bytes) override {
    text.append(bytes);
    return {};
  }
  std::string text;
};

// Where a node sits: its parent (absent at the top), the parent's own context and its siblings.
struct Context {
  const html_tree::Node* parent = nullptr;
  const Context* parent_context = nullptr;
  std::span<const html_tree::Node> left;   // in document order
  std::span<const html_tree::Node> right;
};

enum class Escapes : unsigned char {
  Text,          // text and double-quoted values: & < >
  SingleQuoted,  // single-quoted values: & < > '
};

class Minifier {
 public:
  Minifier(const html_tree::Tree& tree, ByteSink& sink) : tree_(tree), sink_(sink) {}

  bool drop_doctype = true;  // the tree holds no doctype: it is never written
  bool collapse_spaces = true;
  bool keep_comments = false;

  // Writes the node and its subtree; a write error of the sink ends the run and is returned.
  WriteResult minify_node(const Context& context, const html_tree::Node& node);

 private:
  WriteResult minify_children(const Context& context, const html_tree::Node& node);
  WriteResult minify_element(const Context& context, const html_tree::Node& element);
  WriteResult minify_text(const html_tree::Node* parent, std::string_view text);
  WriteResult minify_flattened(const html_tree::Node& element);
  WriteResult write_start_tag(const html_tree::Node& element);
  WriteResult write_end_tag(std::string_view name);
  WriteResult write_qualified_name(std::string_view prefix, std::string_view name);
  WriteResult write_attribute_value(std::string_view value, char quote, Escapes escapes);
  WriteResult write(std::string_view text, Escapes escapes);
  WriteResult flush_pending_space();
  WriteResult emit(std::string_view bytes);  // to the sink, unless a plaintext element ended the output
  static void append_escaped(std::string& out, char c, Escapes escapes);

  bool end_tag_omitted(const Context& context, const html_tree::Node& element) const;
  bool start_tag_omitted(const html_tree::Node& element, bool end_omitted) const;
  // The first sibling that counts for tag omission: whitespace-only text and dropped comments
  // are skipped.
  const html_tree::Node* first_significant(std::span<const html_tree::Node> nodes) const;
  bool is_whitespace(const html_tree::Node& text) const;
  void end_block() {
    space_pending_ = false;
    block_has_content_ = false;
  }

  const html_tree::Tree& tree_;
  ByteSink& sink_;
  // A word space owed to the next text of the same block: whitespace seen at the edge of a text
  // after content of this block, written only once more content follows.
  bool space_pending_ = false;
  char pending_space_ = ' ';
  bool block_has_content_ = false;  // text or an inline object written since the last block edge
  size_t preformatted_ = 0;         // open pre, textarea and listing elements
  size_t depth_ = 0;                // open elements
  bool plaintext_ = false;          // a plaintext element was written: the rest would be its text
  std::string scratch_;             // the text being written, kept for its capacity
};

// The whole tree written with the importer's settings (doctype and comments dropped, whitespace
// collapsed).
std::string minify(const html_tree::Tree& tree);

}  // namespace dedo_rive::text::format::html_minify
