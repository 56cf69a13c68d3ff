#pragma once
// A reference-counted interning set inside a page block: a table of u16 slots (0 empty,
// otherwise an item id) with Robin Hood probing, and an array of items, each the value plus
// its bucket, probe length and reference count. Item 0 is never used: id 0 means "none".
// An item whose count drops to 0 is dead: lookups skip it, and its place is taken later.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "terminal/error.h"
#include "terminal/lib/panic.h"

namespace terminal::ref_counted_set {

using Id = uint16_t;

struct Layout {
  uint64_t total_size = 0;
  uint64_t table_start = 0;  // relative to the set's start
  uint64_t table_size = 0;   // slots, a power of two (0: no table)
  uint64_t items_start = 0;
  uint64_t item_count = 0;  // items, including the unused item 0
};

// Room for `wanted` values: the table is `wanted` rounded up to a power of two, the items
// 81.25 % of the table.
template <class Item>
constexpr Layout layout(uint32_t wanted) {
  Layout l;
  if (wanted == 0) return l;
  l.table_size = std::bit_ceil(wanted);
  l.items_start = (l.table_size * 2 + alignof(Item) - 1) & ~uint64_t(alignof(Item) - 1);
  l.item_count = l.table_size * 13 / 16;
  l.total_size = l.items_start + l.item_count * sizeof(Item);
  return l;
}

inline constexpr uint32_t psl_buckets = 32;

// `Ctx` provides hash(value), eql(value, item_value), deleted(item_value) and
// store(item_value, value).
template <class T, class Ctx>
struct RefCountedSet {
  struct Item {
    T value;
    uint16_t bucket;
    uint16_t psl;
    uint16_t ref;
  };
  static constexpr uint16_t no_bucket = 0xFFFF;

  uint32_t table = 0;  // offset of the table in the block
  uint32_t items = 0;  // offset of item 0
  uint32_t living = 0;
  uint32_t item_capacity = 0;
  uint32_t table_size = 0;
  uint32_t table_mask = 0;
  uint16_t max_psl = 0;
  Id next_id = 1;
  uint16_t psl_stats[psl_buckets] = {};

  static RefCountedSet init(uint32_t start, const Layout& l) {
    RefCountedSet s;
    s.table = static_cast<uint32_t>(start + l.table_start);
    s.items = static_cast<uint32_t>(start + l.items_start);
    s.item_capacity = static_cast<uint32_t>(l.item_count);
    s.table_size = static_cast<uint32_t>(l.table_size);
    s.table_mask = s.table_size ? s.table_size - 1 : 0;
    return s;
  }

  uint32_t count() const { return living; }

  Id* slots(std::byte* base) const { return reinterpret_cast<Id*>(base + table); }
  const Id* slots(const std::byte* base) const { return reinterpret_cast<const Id*>(base + table); }
  Item* item_array(std::byte* base) const { return reinterpret_cast<Item*>(base + items); }
  const Item* item_array(const std::byte* base) const { return reinterpret_cast<const Item*>(base + items); }

  const T& get(const std::byte* base, Id id) const { return item_array(base)[id].value; }
  uint16_t ref_count(const std::byte* base, Id id) const { return item_array(base)[id].ref; }

  void use(std::byte* base, Id id) const { ++item_array(base)[id].ref; }
  void use_many(std::byte* base, Id id, uint16_t n) const { item_array(base)[id].ref += n; }

  void release(std::byte* base, Id id) {
    Item& it = item_array(base)[id];
    if (it.ref == 0) lib::panic("ref counted set: release of a dead item");
    if (--it.ref == 0) --living;
  }

  std::optional<Id> lookup(const std::byte* base, const T& value, const Ctx& ctx) const {
    if (table_size == 0) return std::nullopt;
    return lookup_hashed(base, value, ctx.hash(value), ctx);
  }

  // The id of an equal live value whose hash is `h`, or none.
  std::optional<Id> lookup_hashed(const std::byte* base, const T& value, uint64_t h, const Ctx& ctx) const {
    if (table_size == 0) return std::nullopt;
    const Id* t = slots(base);
    const Item* it = item_array(base);
    for (uint32_t i = 0; i <= max_psl; ++i) {
      Id id = t[(h + i) & table_mask];
      if (id == 0) return std::nullopt;
      const Item& item = it[id];
      if (item.psl < i) return std::nullopt;
      if (item.psl == i && item.ref != 0 && ctx.eql(value, item.value)) return id;
    }
    return std::nullopt;
  }

  // The id of an equal live value with one more reference, or a new item with one.
  Result<Id> add(std::byte* base, const T& value, const Ctx& ctx) {
    Item* it = item_array(base);
    // Dead items at the top of the id range are trimmed so their ids are handed out again.
    while (next_id > 1 && it[next_id - 1].ref == 0) {
      --next_id;
      delete_item(base, next_id, ctx);
    }
    // The hash serves the lookup and the insertion both.
    const uint64_t h = table_size ? ctx.hash(value) : 0;
    if (std::optional<Id> id = lookup_hashed(base, value, h, ctx)) {
      use(base, *id);
      return *id;
    }
    if (psl_stats[psl_buckets - 1] != 0) return Unexpected(Error::OutOfMemory);
    if (next_id < item_capacity) {
      // New items fill the array in order: ask for the lines of the next few early.
      if (next_id + 4u < item_capacity) __builtin_prefetch(&it[next_id + 4], 1);
      Id id = insert(base, value, next_id, h, ctx);
      it[id].ref = 1;
      ++living;
      if (id == next_id) ++next_id;
      return id;
    }
    // Every id is handed out: a rebuild helps only when dead items hold enough of them.
    if (living < item_capacity * 9 / 10) return Unexpected(Error::NeedsRehash);
    return Unexpected(Error::OutOfMemory);
  }

  // As `add`, preferring `id`; returns the id actually used.
  Result<Id> add_with_id(std::byte* base, const T& value, Id id, const Ctx& ctx) {
    if (id != 0 && id < next_id) {
      Item& item = item_array(base)[id];
      if (item.ref == 0) {
        if (std::optional<Id> existing = lookup(base, value, ctx)) {
          use(base, *existing);
          return *existing;
        }
        if (psl_stats[psl_buckets - 1] != 0) return Unexpected(Error::OutOfMemory);
        delete_item(base, id, ctx);
        Id used = insert(base, value, id, ctx.hash(value), ctx);
        item_array(base)[used].ref = 1;
        ++living;
        return used;
      }
      if (ctx.eql(value, item.value)) {
        use(base, id);
        return id;
      }
    }
    return add(base, value, ctx);
  }

  // Removes an item from the table and clears it, shifting later entries back.
  void delete_item(std::byte* base, Id id, const Ctx& ctx) {
    Item* it = item_array(base);
    Item& item = it[id];
    ctx.deleted(item.value);
    if (item.ref != 0) --living;
    Id* t = slots(base);
    // With a table of 65,536 slots the last slot's number equals `no_bucket`, so membership
    // is decided by the slot itself.
    if (item.bucket < table_size && t[item.bucket] == id) {
      stat_down(item.psl);
      uint32_t hole = item.bucket;
      t[hole] = 0;
      for (;;) {
        uint32_t next = (hole + 1) & table_mask;
        Id nid = t[next];
        if (nid == 0 || it[nid].psl == 0) break;
        stat_down(it[nid].psl);
        --it[nid].psl;
        stat_up(it[nid].psl);
        it[nid].bucket = static_cast<uint16_t>(hole);
        t[hole] = nid;
        t[next] = 0;
        hole = next;
      }
      while (max_psl > 0 && psl_stats[std::min<uint32_t>(max_psl, psl_buckets - 1)] == 0) --max_psl;
    }
    clear_item(item);
  }

 private:
  static void clear_item(Item& item) {
    std::memset(static_cast<void*>(&item.value), 0, sizeof(T));
    item.bucket = no_bucket;
    item.psl = 0;
    item.ref = 0;
  }

  void stat_up(uint16_t psl) {
    ++psl_stats[std::min<uint32_t>(psl, psl_buckets - 1)];
    if (psl > max_psl) max_psl = psl;
  }
  void stat_down(uint16_t psl) { --psl_stats[std::min<uint32_t>(psl, psl_buckets - 1)]; }

  // Robin Hood insertion of a new value (reference count 0, hash `h`) offered the id
  // `new_id`; returns the id the value ended up with.
  Id insert(std::byte* base, const T& value, Id new_id, uint64_t h, const Ctx& ctx) {
    Item* it = item_array(base);
    Id* t = slots(base);
    ctx.store(it[new_id].value, value);
    it[new_id].bucket = no_bucket;
    it[new_id].psl = 0;
    it[new_id].ref = 0;
    Id result = new_id;
    Id held = new_id;
    uint16_t psl = 0;
    for (uint32_t i = 0; i < table_size; ++i, ++psl) {
      uint32_t slot = static_cast<uint32_t>((h + i) & table_mask);
      Id sid = t[slot];
      // A dead item gives up its slot, and the new value takes the lower id. Only when its
      // probe length is not above ours: otherwise entries that probed past it would end up
      // behind a shorter probe, where lookups stop early and miss them.
      if (sid != 0 && it[sid].ref == 0 && it[sid].psl <= psl) {
        stat_down(it[sid].psl);
        ctx.deleted(it[sid].value);
        clear_item(it[sid]);
        t[slot] = 0;
        if (held == result && sid < held) {
          it[sid] = it[held];
          clear_item(it[held]);
          held = result = sid;
        }
        sid = 0;
      }
      if (sid == 0) {
        t[slot] = held;
        it[held].bucket = static_cast<uint16_t>(slot);
        it[held].psl = psl;
        stat_up(psl);
        return result;
      }
      Item& other = it[sid];
      if (other.psl < psl || (other.psl == psl && other.ref < it[held].ref)) {
        t[slot] = held;
        it[held].bucket = static_cast<uint16_t>(slot);
        it[held].psl = psl;
        stat_up(psl);
        stat_down(other.psl);
        held = sid;
        psl = other.psl;
        other.bucket = no_bucket;
      }
    }
    lib::panic("ref counted set: no free slot for insert");
  }
};

}  // namespace terminal::ref_counted_set
