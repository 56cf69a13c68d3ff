#include "kit/base/text/document.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "kit/base/text/style.h"
#include "zoda/base/utf8.h"

namespace dedo_rive::text::document {

// Slots for full chunks, filled in order and never moved, so that the lists using the first
// ones read them while a newer list fills the next: a list made from the longest one adds its
// chunks in place, any other takes a copy of the slots it uses.
struct BlockList::Body {
  explicit Body(size_t slots) : capacity(slots), chunks(new std::shared_ptr<const Chunk>[slots]) {}
  const size_t capacity;
  std::unique_ptr<std::shared_ptr<const Chunk>[]> chunks;
  std::atomic<size_t> used{0};  // slots filled: claimed before they are written
};

BlockList::BlockList(Blocks blocks) : size_(blocks.size()) {
  tail_.reserve(blocks.size());
  for (BlockNode& block : blocks) tail_.push_back(std::make_shared<const BlockNode>(std::move(block)));
  settle();
}

const BlockList::Shared& BlockList::slot(size_t index) const {
  const size_t in_body = body_chunks_ * kChunk;
  if (index < in_body) return (*body_->chunks[index / kChunk])[index % kChunk];
  return tail_[index - in_body];
}

void BlockList::push_chunk(std::shared_ptr<const Chunk> chunk) {
  if (body_ && body_chunks_ < body_->capacity) {
    size_t expected = body_chunks_;
    if (body_->used.compare_exchange_strong(expected, body_chunks_ + 1, std::memory_order_acq_rel)) {
      body_->chunks[body_chunks_++] = std::move(chunk);
      return;
    }
  }
  auto body = std::make_shared<Body>(std::max<size_t>(16, 2 * (body_chunks_ + 1)));
  for (size_t i = 0; i < body_chunks_; ++i) body->chunks[i] = body_->chunks[i];
  body->chunks[body_chunks_++] = std::move(chunk);
  body->used.store(body_chunks_, std::memory_order_relaxed);
  body_ = std::move(body);
}

void BlockList::settle() {
  if (tail_.size() < 2 * kChunk) return;
  // The last few stay in the tail: a later list cutting into them does not cut into the body.
  const size_t moved = (tail_.size() - kChunk) / kChunk * kChunk;
  for (size_t first = 0; first < moved; first += kChunk) {
    auto chunk = std::make_shared<Chunk>();
    std::move(tail_.begin() + std::ptrdiff_t(first), tail_.begin() + std::ptrdiff_t(first + kChunk), chunk->begin());
    push_chunk(std::move(chunk));
  }
  tail_.erase(tail_.begin(), tail_.begin() + std::ptrdiff_t(moved));
}

BlockList BlockList::prefix_and(size_t count, const BlockList& more) const {
  count = std::min(count, size_);
  if (more.empty() && count == size_) return *this;
  if (count == 0) return more;
  BlockList out;
  out.body_ = body_;
  out.size_ = count + more.size_;
  out.tail_.reserve(std::min(count, 2 * kChunk) + more.size_);
  const size_t in_body = body_chunks_ * kChunk;
  if (count >= in_body) {
    out.body_chunks_ = body_chunks_;
    out.tail_.assign(tail_.begin(), tail_.begin() + std::ptrdiff_t(count - in_body));
  } else {
    // Cut inside the body: its first chunks, and the kept part of the one cut.
    out.body_chunks_ = count / kChunk;
    const Chunk& cut = *body_->chunks[count / kChunk];
    out.tail_.assign(cut.begin(), cut.begin() + std::ptrdiff_t(count % kChunk));
  }
  for (size_t i = 0; i < more.size_; ++i) out.tail_.push_back(more.slot(i));
  out.settle();
  return out;
}

size_t BlockList::shared_prefix(const BlockList& other) const {
  const size_t limit = std::min(size_, other.size_);
  size_t i = 0;
  if (body_ && body_ == other.body_) {
    i = std::min(body_chunks_, other.body_chunks_) * kChunk;
  } else if (body_ && other.body_) {
    size_t chunk = 0;
    const size_t chunks = std::min(body_chunks_, other.body_chunks_);
    while (chunk < chunks && body_->chunks[chunk] == other.body_->chunks[chunk]) ++chunk;
    i = chunk * kChunk;
  }
  i = std::min(i, limit);
  while (i < limit && slot(i) == other.slot(i)) ++i;
  return i;
}

namespace {

// Every context starts from the same light style and empty extension set: both are immutable, and
// the parser makes a context for every append it parses.
const std::shared_ptr<const style::TextViewStyle>& default_style() {
  static const auto style = std::make_shared<const style::TextViewStyle>();
  return style;
}

const std::shared_ptr<const markdown_ext::MarkdownExtensions>& default_extensions() {
  static const auto extensions = std::make_shared<const markdown_ext::MarkdownExtensions>();
  return extensions;
}

}  // namespace

NodeContext::NodeContext() : style(default_style()), extensions(default_extensions()) {}

std::string ParsedDocument::text() const {
  std::string out;
  out.reserve(source.size());
  for (const BlockNode& block : *blocks) block.append_text_by_kind(node::TextMode::All, out);
  return out;
}

std::string ParsedDocument::selected_text(bool markdown, std::optional<BlockRange> range) const {
  using node::TextMode;
  const BlockList& all = *blocks;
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

  // Between the ends of a range every block gives its whole text: about the source's length.
  if (range) out.reserve(source.size());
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
