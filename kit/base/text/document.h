// A parsed rich text document and the context it is parsed and rendered with. A document is
// immutable once built: copies share the source and the block list, and it may cross threads.
#pragma once

#include <array>
#include <cstddef>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kit/base/text/node.h"
#include "kit/base/text/shared_fn.h"
#include "zoda/base/geometry.h"
#include "zoda/fwd.h"

namespace zoda::element::any_element {
class AnyElement;
}
namespace zoda::element::img {
class ImageSource;
}
namespace zoda::element::interactivity {
struct ClickEvent;
}
namespace zoda::style {
struct HighlightStyle;
struct Range;
}  // namespace zoda::style
namespace dedo_rive::text::style {
struct TextViewStyle;
}
namespace dedo_rive::text::stream_fade {
struct StreamFadeFrame;
}
namespace dedo_rive::text::range_highlight {
struct RangeHighlightFrame;
struct RevealRequest;
}  // namespace dedo_rive::text::range_highlight

namespace dedo_rive::text::document {

using node::Blocks;
using node::LinkMark;
using zoda::SharedString;

// An inclusive range of top-level block indices.
struct BlockRange {
  size_t first = 0;
  size_t last = 0;
  friend bool operator==(const BlockRange&, const BlockRange&) = default;
};

using node::BlockNode;

// The top-level blocks of a document, in order: an immutable list that shares its blocks with the
// lists made from it. A list of the first blocks of another followed by new ones (a streamed
// document whose end was parsed again) shares the blocks it keeps and, but for a few of the last
// ones, the slots holding them, so making it costs about what was added, not the document's length.
class BlockList {
 public:
  class iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = BlockNode;
    using difference_type = std::ptrdiff_t;
    using pointer = const BlockNode*;
    using reference = const BlockNode&;

    iterator() = default;
    reference operator*() const { return (*list_)[index_]; }
    pointer operator->() const { return &(*list_)[index_]; }
    reference operator[](difference_type n) const { return (*list_)[index_ + size_t(n)]; }
    iterator& operator++() { return ++index_, *this; }
    iterator operator++(int) { return iterator(list_, index_++); }
    iterator& operator--() { return --index_, *this; }
    iterator operator--(int) { return iterator(list_, index_--); }
    iterator& operator+=(difference_type n) { return index_ += size_t(n), *this; }
    iterator& operator-=(difference_type n) { return index_ -= size_t(n), *this; }
    friend iterator operator+(iterator i, difference_type n) { return i += n; }
    friend iterator operator+(difference_type n, iterator i) { return i += n; }
    friend iterator operator-(iterator i, difference_type n) { return i -= n; }
    friend difference_type operator-(iterator a, iterator b) { return difference_type(a.index_ - b.index_); }
    friend bool operator==(iterator a, iterator b) { return a.index_ == b.index_; }
    friend auto operator<=>(iterator a, iterator b) { return a.index_ <=> b.index_; }

   private:
    friend class BlockList;
    iterator(const BlockList* list, size_t index) : list_(list), index_(index) {}
    const BlockList* list_ = nullptr;
    size_t index_ = 0;
  };
  using const_iterator = iterator;
  using reverse_iterator = std::reverse_iterator<iterator>;

  BlockList() = default;
  explicit BlockList(Blocks blocks);

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const BlockNode& operator[](size_t index) const { return *slot(index); }
  const BlockNode& front() const { return (*this)[0]; }
  const BlockNode& back() const { return (*this)[size_ - 1]; }
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, size_}; }
  reverse_iterator rbegin() const { return reverse_iterator(end()); }
  reverse_iterator rend() const { return reverse_iterator(begin()); }

  // The first `count` blocks of this list followed by those of `more`; both keep theirs.
  BlockList prefix_and(size_t count, const BlockList& more) const;
  // How many leading blocks the two lists share: the same blocks, not merely equal ones.
  size_t shared_prefix(const BlockList& other) const;

 private:
  using Shared = std::shared_ptr<const BlockNode>;
  static constexpr size_t kChunk = 16;
  using Chunk = std::array<Shared, kChunk>;
  struct Body;

  const Shared& slot(size_t index) const;
  // Moves all but the last `kChunk` to `2 * kChunk - 1` blocks of the tail into full chunks of
  // the body.
  void settle();
  void push_chunk(std::shared_ptr<const Chunk> chunk);

  // Full chunks, shared with the lists this one was made from or makes; it uses the first
  // `body_chunks_`. Then the last few blocks, its own.
  std::shared_ptr<Body> body_;
  size_t body_chunks_ = 0;
  std::vector<Shared> tail_;
  size_t size_ = 0;
};

struct ParsedDocument {
  SharedString source;
  std::shared_ptr<const BlockList> blocks = std::make_shared<const BlockList>();

  ParsedDocument() = default;
  ParsedDocument(SharedString source, Blocks blocks)
      : source(std::move(source)), blocks(std::make_shared<const BlockList>(std::move(blocks))) {}
  ParsedDocument(SharedString source, BlockList blocks)
      : source(std::move(source)), blocks(std::make_shared<const BlockList>(std::move(blocks))) {}

  // Every block's whole text, in order.
  std::string text() const;
  // The selection as plain text or Markdown; empty when no block holds a selection. `range`,
  // when given, names the first and last block of the selection: blocks between its ends give
  // their whole text (plain) or their source as written (Markdown).
  std::string selected_text(bool markdown, std::optional<BlockRange> range = std::nullopt) const;
};

using LinkDefinitions = std::unordered_map<SharedString, LinkMark>;
using CodeHighlights = std::vector<std::pair<zoda::style::Range, zoda::style::HighlightStyle>>;

template <class Sig>
using SharedCallback = SharedFnPtr<Sig>;

// What a document is parsed and rendered with. The Markdown importer writes `link_definitions`;
// and `footnote_labels`; the renderers read the rest.
struct NodeContext {
  LinkDefinitions link_definitions;
  std::vector<SharedString> footnote_labels;  // identifiers of the footnote definitions
  std::shared_ptr<const style::TextViewStyle> style;  // the light style unless a view set one
  std::shared_ptr<const markdown_ext::MarkdownExtensions> extensions;
  size_t source_offset = 0;  // where the parsed text starts in the document source
  SharedCallback<zoda::element::any_element::AnyElement(const node::CodeBlock&, zoda::Window&, zoda::App&)>
      code_block_actions;
  SharedCallback<CodeHighlights(const node::CodeBlock&)> code_highlighter;
  SharedCallback<zoda::element::any_element::AnyElement(const node::TableData&, zoda::Window&, zoda::App&)>
      render_hook;
  SharedCallback<zoda::element::img::ImageSource(std::string_view url)> image_source;
  SharedCallback<void(std::string_view url, const zoda::element::interactivity::ClickEvent&, zoda::Window&, zoda::App&)>
      on_link_click;
  std::shared_ptr<const stream_fade::StreamFadeFrame> fade_frame;
  std::shared_ptr<const range_highlight::RangeHighlightFrame> range_highlights;
  std::shared_ptr<const range_highlight::RevealRequest> reveal;
  float base_font_size = 0;  // pixels; zero or less: the window's text size

  // The light style and the empty extension set.
  NodeContext();
};

}  // namespace dedo_rive::text::document

namespace dedo_rive::text {
using document::BlockList;
using document::BlockRange;
using document::NodeContext;
using document::ParsedDocument;
}  // namespace dedo_rive::text
