#pragma once
// Hyperlinks: the form held by the cursor (heap strings) and the form interned in a page
// (`PageEntry`, strings kept in the page's 32-byte string chunks).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "terminal/error.h"
#include "terminal/page/bitmap_allocator.h"

namespace terminal::hyperlink {

using StringAlloc = bitmap_allocator::BitmapAllocator<32>;

// Bytes in a page's string chunks.
struct PageString {
  uint64_t len = 0;
  uint32_t offset = 0;

  std::string_view view(const std::byte* base) const {
    return len ? std::string_view(reinterpret_cast<const char*>(base + offset), len) : std::string_view{};
  }
};

// An explicit id is text given by the program; an implicit one a number the terminal assigns.
enum class IdKind : uint8_t { explicit_ = 0, implicit = 1 };

struct PageEntry {
  PageString explicit_id;
  uint32_t implicit_id = 0;
  IdKind id_kind = IdKind::explicit_;
  PageString uri;

  uint64_t hash(const std::byte* base) const;
  bool eql(const std::byte* base, const PageEntry& other, const std::byte* other_base) const;

  // A copy whose strings live in `dst` (allocated from `dst_strings`); `OutOfMemory` when the
  // chunks run out, with nothing left allocated.
  Result<PageEntry> dupe(const std::byte* src, std::byte* dst, StringAlloc& dst_strings) const;
  // Releases the chunks of the URI and of an explicit id.
  void free(std::byte* base, StringAlloc& strings) const;
};

static_assert(sizeof(PageEntry) == 40);

// A hyperlink outside any page.
struct Hyperlink {
  IdKind id_kind = IdKind::explicit_;
  uint32_t implicit_id = 0;
  std::string explicit_id;
  std::string uri;
};

// Copies `bytes` into freshly allocated string chunks of a page.
Result<PageString> dupe_string(std::string_view bytes, std::byte* base, StringAlloc& strings);

// How a page's hyperlink set hashes, compares and drops entries. `value_base` is the block
// whose strings the looked-up value uses: another page's while cloning across pages.
struct SetContext {
  std::byte* base;
  const std::byte* value_base;
  StringAlloc* strings;

  uint64_t hash(const PageEntry& value) const { return value.hash(value_base); }
  bool eql(const PageEntry& value, const PageEntry& item) const { return value.eql(value_base, item, base); }
  void deleted(PageEntry& item) const { item.free(base, *strings); }
  void store(PageEntry& item, const PageEntry& value) const { item = value; }
};

}  // namespace terminal::hyperlink
