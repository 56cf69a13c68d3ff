/*
 * Text is copied into blocks that are only added here, so views handed out earlier keep their
 * bytes while more text arrives. A join first tries to grow its head in place, which keeps
 * building a text piece by piece cheap.
 */
#include "kit/base/text/format/markdown_ast.h"

#include <algorithm>
#include <cstring>

namespace dedo_rive::text::format::markdown_ast {

char* TextStore::room(size_t size) {
  if (size_t(end_ - free_) >= size) {
    char* at = free_;
    free_ += size;
    return at;
  }
  // A text larger than half a block gets a block of its own, twice its size; the current one
  // stays current.
  if (size > next_block_ / 2) {
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(2 * size));
    // The spare half is room for join to grow this text; an earlier large block loses its cursor
    // here.
    large_free_ = blocks_.back().get() + size;
    large_end_ = blocks_.back().get() + 2 * size;
    return blocks_.back().get();
  }
  // At most half of next_block_ is asked for, so it fits; the old block's unused tail is given up.
  blocks_.push_back(std::make_unique_for_overwrite<char[]>(next_block_));
  free_ = blocks_.back().get() + size;
  end_ = blocks_.back().get() + next_block_;
  next_block_ = std::min(next_block_ * 2, kMaxBlock);
  return blocks_.back().get();
}

std::string_view TextStore::keep(std::string_view text) {
  if (text.empty()) return {};
  char* at = room(text.size());
  std::memcpy(at, text.data(), text.size());
  return {at, text.size()};
}

std::string_view TextStore::join(std::string_view head, std::string_view tail) {
  if (tail.empty()) return head;
  if (head.empty()) return keep(tail);
  for (char** cursor : {&free_, &large_free_}) {
    char* end = cursor == &free_ ? end_ : large_end_;
    // A head ending at a cursor has only free bytes after it: adding 3 bytes to 5 copies just 3.
    if (head.data() + head.size() == *cursor && size_t(end - *cursor) >= tail.size()) {
      std::memcpy(*cursor, tail.data(), tail.size());
      *cursor += tail.size();
      return {head.data(), head.size() + tail.size()};
    }
  }
  char* at = room(head.size() + tail.size());
  std::memcpy(at, head.data(), head.size());
  std::memcpy(at + head.size(), tail.data(), tail.size());
  return {at, head.size() + tail.size()};
}

}  // namespace dedo_rive::text::format::markdown_ast
