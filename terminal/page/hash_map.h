#pragma once
// An open-addressing hash map inside a page block, keyed by a cell's 32-bit offset. In the
// block: a u32 count of live entries, one metadata byte per slot (0 empty, else 0x80 plus
// the top 7 bits of the key's hash), the keys, then the values. Linear probing; removal
// shifts later entries back, so there are no tombstones.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "terminal/error.h"
#include "terminal/page/wyhash.h"

namespace terminal::hash_map {

struct Layout {
  uint64_t total_size = 0;
  uint64_t metadata_start = 0;  // relative to the map's start; the count sits just before
  uint64_t keys_start = 0;
  uint64_t values_start = 0;
  uint64_t capacity = 0;
};

constexpr uint64_t align_up(uint64_t v, uint64_t a) { return (v + a - 1) & ~(a - 1); }

template <class V>
constexpr Layout layout(uint64_t capacity) {
  Layout l;
  l.capacity = capacity;
  if (capacity == 0) return l;
  l.metadata_start = 4;
  l.keys_start = align_up(l.metadata_start + capacity, 4);
  l.values_start = align_up(l.keys_start + capacity * 4, alignof(V));
  l.total_size = align_up(l.values_start + capacity * sizeof(V), 4);
  return l;
}

inline uint64_t hash_key(uint32_t key) {
  uint8_t bytes[4];
  std::memcpy(bytes, &key, 4);
  return wyhash::hash(0, bytes, 4);
}

template <class V, uint32_t MaxLoadPercent>
struct OffsetHashMap {
  uint32_t metadata = 0;  // offset of the metadata bytes in the block
  uint32_t keys = 0;
  uint32_t values = 0;
  uint32_t capacity = 0;  // a power of two, or 0 for no map at all

  static OffsetHashMap init(uint32_t start, const Layout& l) {
    if (l.capacity == 0) return {};
    return OffsetHashMap{static_cast<uint32_t>(start + l.metadata_start), static_cast<uint32_t>(start + l.keys_start),
                         static_cast<uint32_t>(start + l.values_start), static_cast<uint32_t>(l.capacity)};
  }

  uint32_t max_count() const { return static_cast<uint32_t>(uint64_t{capacity} * MaxLoadPercent / 100); }

  uint32_t count(const std::byte* base) const {
    if (capacity == 0) return 0;
    uint32_t c;
    std::memcpy(&c, base + metadata - 4, 4);
    return c;
  }
  void set_count(std::byte* base, uint32_t c) const { std::memcpy(base + metadata - 4, &c, 4); }

  uint8_t* meta(std::byte* base) const { return reinterpret_cast<uint8_t*>(base + metadata); }
  const uint8_t* meta(const std::byte* base) const { return reinterpret_cast<const uint8_t*>(base + metadata); }
  uint32_t* key_at(std::byte* base) const { return reinterpret_cast<uint32_t*>(base + keys); }
  const uint32_t* key_at(const std::byte* base) const { return reinterpret_cast<const uint32_t*>(base + keys); }
  V* value_at(std::byte* base) const { return reinterpret_cast<V*>(base + values); }
  const V* value_at(const std::byte* base) const { return reinterpret_cast<const V*>(base + values); }

  struct Probe {
    uint32_t slot;  // the key's slot, or else the first empty one on its path (capacity: none)
    bool found;
  };

  // Walks the key's probe path eight metadata bytes at a time: a page's map can run close to
  // full, where paths grow long. Without tombstones a new key goes to the first empty slot
  // on its path, so one walk serves lookups and insertions both.
  Probe probe(const std::byte* base, uint32_t key, uint64_t h) const {
    constexpr uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080, lows = 0x7F7F7F7F7F7F7F7F;
    const uint8_t fp = static_cast<uint8_t>(0x80 | (h >> 57));
    const uint32_t mask = capacity - 1;
    const uint8_t* m = meta(base);
    const uint32_t* k = key_at(base);
    uint32_t slot = static_cast<uint32_t>(h) & mask;
    for (uint32_t seen = 0; seen < capacity;) {
      if (std::endian::native == std::endian::little && slot + 8 <= capacity) {
        uint64_t group;
        std::memcpy(&group, m + slot, 8);
        const uint64_t empty = ~group & highs;  // a live slot's byte has its high bit set
        const uint64_t x = group ^ (ones * fp);
        uint64_t match = ~(((x & lows) + lows) | x) & highs;  // bytes equal to the fingerprint
        if (empty != 0) match &= (empty & (0 - empty)) - 1;    // only those before the first empty
        for (; match != 0; match &= match - 1) {
          const uint32_t s = slot + static_cast<uint32_t>(std::countr_zero(match)) / 8;
          if (k[s] == key) return {s, true};
        }
        if (empty != 0) return {slot + static_cast<uint32_t>(std::countr_zero(empty)) / 8, false};
        slot = (slot + 8) & mask;
        seen += 8;
      } else {
        if (m[slot] == 0) return {slot, false};
        if (m[slot] == fp && k[slot] == key) return {slot, true};
        slot = (slot + 1) & mask;
        ++seen;
      }
    }
    return {capacity, false};
  }

  // Slot index of a key, or capacity when absent.
  uint32_t find(const std::byte* base, uint32_t key) const {
    if (capacity == 0) return 0;
    const Probe p = probe(base, key, hash_key(key));
    return p.found ? p.slot : capacity;
  }

  const V* get(const std::byte* base, uint32_t key) const {
    uint32_t slot = find(base, key);
    return slot < capacity ? value_at(base) + slot : nullptr;
  }
  V* get(std::byte* base, uint32_t key) const {
    uint32_t slot = find(base, key);
    return slot < capacity ? value_at(base) + slot : nullptr;
  }

  struct GetOrPut {
    V* value;
    bool found;
  };

  // The value slot for `key`, inserted (value unset) when new; `OutOfMemory` when the map is
  // at its maximum load and the key is new.
  Result<GetOrPut> get_or_put(std::byte* base, uint32_t key) const {
    if (capacity == 0) return Unexpected(Error::OutOfMemory);
    const uint64_t h = hash_key(key);
    const Probe p = probe(base, key, h);
    if (p.found) return GetOrPut{value_at(base) + p.slot, true};
    const uint32_t c = count(base);
    if (c >= max_count() || p.slot == capacity) return Unexpected(Error::OutOfMemory);
    meta(base)[p.slot] = static_cast<uint8_t>(0x80 | (h >> 57));
    key_at(base)[p.slot] = key;
    set_count(base, c + 1);
    return GetOrPut{value_at(base) + p.slot, false};
  }

  // Removes `key`; false when it was not there.
  bool remove(std::byte* base, uint32_t key) const {
    uint32_t hole = find(base, key);
    if (hole >= capacity) return false;
    uint32_t mask = capacity - 1;
    uint8_t* m = meta(base);
    uint32_t* k = key_at(base);
    V* v = value_at(base);
    uint32_t slot = hole;
    for (uint32_t i = 1; i < capacity; ++i) {
      slot = (slot + 1) & mask;
      if (m[slot] == 0) break;
      uint32_t home = static_cast<uint32_t>(hash_key(k[slot])) & mask;
      // Move the entry back when the hole is strictly closer to its home slot.
      if (((hole - home) & mask) < ((slot - home) & mask)) {
        m[hole] = m[slot];
        k[hole] = k[slot];
        v[hole] = v[slot];
        hole = slot;
      }
    }
    m[hole] = 0;
    k[hole] = 0;
    std::memset(static_cast<void*>(v + hole), 0, sizeof(V));
    set_count(base, count(base) - 1);
    return true;
  }

  // Calls f(key, value&) for every live entry.
  template <class F>
  void for_each(const std::byte* base, F&& f) const {
    for (uint32_t i = 0; i < capacity; ++i) {
      if (meta(base)[i] != 0) f(key_at(base)[i], value_at(base)[i]);
    }
  }
};

}  // namespace terminal::hash_map
