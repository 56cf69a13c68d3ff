/*
 * Hashes, compares, copies and releases the link entries a page interns, whose strings are offsets
 * into a page block; the entry methods therefore take the base address those offsets belong to.
 * hash() and eql() go by string contents, not offsets, so equal links in different pages match.
 * dupe() and free() must agree on which strings an entry owns, and the id kind decides that.
 */
#include "terminal/page/hyperlink.h"

#include <cstring>

#include "terminal/page/wyhash.h"

namespace terminal::hyperlink {
namespace {

// Feeds the length after each string, so id "ab" with URI "c" hashes different input from "a" with
// "bc".
void hyperlink_hash_len(wyhash::Hasher& h, uint64_t len) {
  uint8_t le[8];
  for (int i = 0; i < 8; ++i) le[i] = static_cast<uint8_t>(len >> (8 * i));
  h.update(le, 8);
}

}  // namespace

uint64_t PageEntry::hash(const std::byte* base) const {
  wyhash::Hasher h(0);
  uint8_t tag = id_kind == IdKind::implicit ? 1 : 0;
  h.update(&tag, 1);
  if (id_kind == IdKind::implicit) {
    uint8_t le[4];
    for (int i = 0; i < 4; ++i) le[i] = static_cast<uint8_t>(implicit_id >> (8 * i));
    h.update(le, 4);
  } else {
    std::string_view id = explicit_id.view(base);
    h.update(id.data(), id.size());
    hyperlink_hash_len(h, id.size());
  }
  std::string_view u = uri.view(base);
  h.update(u.data(), u.size());
  hyperlink_hash_len(h, u.size());
  return h.final();
}

bool PageEntry::eql(const std::byte* base, const PageEntry& other, const std::byte* other_base) const {
  if (id_kind != other.id_kind) return false;
  if (id_kind == IdKind::implicit) {
    if (implicit_id != other.implicit_id) return false;
  } else if (explicit_id.view(base) != other.explicit_id.view(other_base)) {
    return false;
  }
  return uri.view(base) == other.uri.view(other_base);
}

Result<PageString> dupe_string(std::string_view bytes, std::byte* base, StringAlloc& strings) {
  if (bytes.empty()) return PageString{};
  // Rounds up to whole chunks: 33 bytes give (33 + 31) / 32 = 2.
  uint64_t chunks = (bytes.size() + StringAlloc::chunk_size - 1) / StringAlloc::chunk_size;
  if (chunks > UINT32_MAX) return Unexpected(Error::OutOfMemory);
  auto off = strings.alloc(base, static_cast<uint32_t>(chunks));
  if (!off) return Unexpected(Error::OutOfMemory);
  std::memcpy(base + *off, bytes.data(), bytes.size());
  return PageString{bytes.size(), *off};
}

Result<PageEntry> PageEntry::dupe(const std::byte* src, std::byte* dst, StringAlloc& dst_strings) const {
  // Carries over the id kind and implicit id; until replaced below, the string offsets still refer
  // to `src`.
  PageEntry copy = *this;
  auto u = dupe_string(uri.view(src), dst, dst_strings);
  if (!u) return Unexpected(u.error());
  copy.uri = *u;
  if (id_kind == IdKind::explicit_) {
    auto id = dupe_string(explicit_id.view(src), dst, dst_strings);
    if (!id) {
      dst_strings.free(dst, copy.uri.offset, copy.uri.len);
      return Unexpected(id.error());
    }
    copy.explicit_id = *id;
  }
  return copy;
}

void PageEntry::free(std::byte* base, StringAlloc& strings) const {
  strings.free(base, uri.offset, uri.len);
  if (id_kind == IdKind::explicit_) strings.free(base, explicit_id.offset, explicit_id.len);
}

}  // namespace terminal::hyperlink
