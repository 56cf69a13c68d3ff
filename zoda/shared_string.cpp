/*
 * Copies short text inline and longer text into a malloc block, behind an 8-byte header that
 * starts with a 32-bit 1.
 */
#include "zoda/shared_string.h"

#include <cstdlib>
#include <new>

namespace zoda::shared_string {

void SharedString::assign(std::string_view text) {
  if (text.size() <= kInline) {
    set_inline(text);
    return;
  }
  auto* block = static_cast<char*>(std::malloc(8 + text.size()));
  if (!block) throw std::bad_alloc();
  *reinterpret_cast<uint32_t*>(block) = 1;
  std::memcpy(block + 8, text.data(), text.size());
  set_external(block + 8, text.size(), Kind::Heap);
}

// The kept pointer is 8 bytes into the block; free needs malloc's own address.
void SharedString::free_block() { std::free(const_cast<char*>(external_data()) - 8); }

}  // namespace zoda::shared_string
