#include "zoda/base/shared_string.h"

namespace zoda::shared_string {

void SharedString::assign(std::string_view text) {
  if (text.size() <= kInline) {
    set_inline(text);
    return;
  }
  HeapBlock* b = new HeapBlock{1, std::string(text)};
  std::memcpy(raw_, &b, sizeof b);
  raw_[kKindByte] = static_cast<char>(Kind::Heap);
}

void SharedString::free_block() { delete block(); }

}  // namespace zoda::shared_string
