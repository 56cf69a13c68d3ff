#pragma once
// The hash table behind the kitty image storage.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "terminal/error.h"

namespace terminal::kitty {

// An open-addressing table with linear probing, walked in slot order. A slot stores a
// fingerprint of its key's hash; removal shifts later entries back, so there are no
// tombstones. Values stay in place until the table changes.
template <class K, class V, uint64_t (*HashFn)(const K&)>
class SlotTable {
 public:
  SlotTable() = default;
  SlotTable(const SlotTable&) = delete;
  SlotTable& operator=(const SlotTable&) = delete;
  SlotTable(SlotTable&& o) noexcept
      : slots_(std::move(o.slots_)), cap_(std::exchange(o.cap_, 0)), count_(std::exchange(o.count_, 0)) {}
  SlotTable& operator=(SlotTable&& o) noexcept {
    slots_ = std::move(o.slots_);
    cap_ = std::exchange(o.cap_, 0);
    count_ = std::exchange(o.count_, 0);
    return *this;
  }

  size_t size() const { return count_; }
  size_t capacity() const { return cap_; }
  bool occupied(size_t slot) const { return slots_[slot].fingerprint != 0; }
  const K& key_at(size_t slot) const { return slots_[slot].key; }
  V& value_at(size_t slot) { return *slots_[slot].value; }
  const V& value_at(size_t slot) const { return *slots_[slot].value; }

  V* find(const K& key) {
    const size_t slot = find_slot(key);
    return slot < cap_ ? &*slots_[slot].value : nullptr;
  }
  const V* find(const K& key) const { return const_cast<SlotTable*>(this)->find(key); }

  // Inserts or replaces; the value's address, or `OutOfMemory` (the table unchanged).
  Result<V*> put(const K& key, V&& value) {
    if (const size_t slot = find_slot(key); slot < cap_) {
      *slots_[slot].value = std::move(value);
      return &*slots_[slot].value;
    }
    if ((count_ + 1) * 5 > cap_ * 4 && !rehash(cap_ ? cap_ * 2 : 8)) return Unexpected(Error::OutOfMemory);
    Slot& s = insert_new(key);
    s.value.emplace(std::move(value));
    ++count_;
    return &*s.value;
  }

  // Removes a key, handing its value out; none when absent.
  std::optional<V> take(const K& key) {
    size_t hole = find_slot(key);
    if (hole >= cap_) return std::nullopt;
    std::optional<V> out = std::move(slots_[hole].value);
    const size_t mask = cap_ - 1;
    for (size_t slot = (hole + 1) & mask; slots_[slot].fingerprint != 0; slot = (slot + 1) & mask) {
      const size_t home = HashFn(slots_[slot].key) & mask;
      // Move the entry back when the hole lies between its home slot and where it is.
      if (((slot - home) & mask) >= ((slot - hole) & mask)) {
        slots_[hole] = std::move(slots_[slot]);
        hole = slot;
      }
    }
    slots_[hole] = Slot{};
    --count_;
    return out;
  }

  void clear() {
    slots_.reset();
    cap_ = 0;
    count_ = 0;
  }

 private:
  struct Slot {
    uint8_t fingerprint = 0;  // 0: empty; else 0x80 | the top 7 bits of the hash
    K key{};
    std::optional<V> value;
  };

  static uint8_t fingerprint_of(uint64_t h) { return static_cast<uint8_t>(0x80 | (h >> 57)); }

  size_t find_slot(const K& key) const {
    if (cap_ == 0) return cap_;
    const uint64_t h = HashFn(key);
    const uint8_t fp = fingerprint_of(h);
    const size_t mask = cap_ - 1;
    for (size_t i = 0, slot = h & mask; i < cap_; ++i, slot = (slot + 1) & mask) {
      const Slot& s = slots_[slot];
      if (s.fingerprint == 0) break;
      if (s.fingerprint == fp && s.key == key) return slot;
    }
    return cap_;
  }

  Slot& insert_new(const K& key) {
    const uint64_t h = HashFn(key);
    const size_t mask = cap_ - 1;
    size_t slot = h & mask;
    while (slots_[slot].fingerprint != 0) slot = (slot + 1) & mask;
    slots_[slot].fingerprint = fingerprint_of(h);
    slots_[slot].key = key;
    return slots_[slot];
  }

  bool rehash(size_t cap) {
    std::unique_ptr<Slot[]> fresh(new (std::nothrow) Slot[cap]);
    if (!fresh) return false;
    std::unique_ptr<Slot[]> old = std::exchange(slots_, std::move(fresh));
    const size_t old_cap = std::exchange(cap_, cap);
    for (size_t i = 0; i < old_cap; ++i) {
      if (old[i].fingerprint == 0) continue;
      insert_new(old[i].key).value = std::move(old[i].value);
    }
    return true;
  }

  std::unique_ptr<Slot[]> slots_;
  size_t cap_ = 0;  // a power of two, or 0
  size_t count_ = 0;
};

}  // namespace terminal::kitty
