// A hash table from 64-bit ids to small values, with open addressing: no allocation per entry,
// which keeps committing a render's handlers as cheap as the lookups that follow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace rizi_vivuz::runtime {

// Linear probing over a power-of-two slot array. Entries and tombstones together fill at most 70%
// of it, so each probe meets an Empty slot and ends.
template <class V>
class IdTable {
 public:
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  void reserve(size_t count) {
    // `count` is the wanted total, not an increment: with no tombstones 11 fits 16 slots (110 <=
    // 112), 12 needs 32.
    size_t needed = 16;
    while (needed * 7 < (count + tombstones_) * 10) needed *= 2;
    if (needed > slots_.size()) rehash(needed);
  }

  // Inserts or replaces.
  void insert(uint64_t id, V value) {
    // Tombstones count towards the limit but not the new size. In 16 slots, 11 live entries grow
    // the table to 64, while 1 live and 10 tombstones rehash to 16 again.
    if ((size_ + tombstones_ + 1) * 10 > slots_.size() * 7) rehash(slots_.empty() ? 16 : (size_ + 1) * 10 / 7 * 2);
    size_t mask = slots_.size() - 1;
    size_t reuse = SIZE_MAX;
    for (size_t i = hash(id) & mask;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (s.state == State::Full && s.id == id) {
        s.value = std::move(value);
        return;
      }
      // Probing goes on past the tombstone, since the id may sit further along; stopping here
      // could store it twice.
      if (s.state == State::Removed && reuse == SIZE_MAX) reuse = i;
      if (s.state == State::Empty) {
        if (reuse != SIZE_MAX) {
          --tombstones_;
          i = reuse;
        }
        slots_[i] = Slot{id, State::Full, std::move(value)};
        ++size_;
        return;
      }
    }
  }

  // The pointer holds until the next insert, reserve or clear.
  const V* find(uint64_t id) const {
    if (slots_.empty()) return nullptr;
    size_t mask = slots_.size() - 1;
    for (size_t i = hash(id) & mask;; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (s.state == State::Empty) return nullptr;
      if (s.state == State::Full && s.id == id) return &s.value;
    }
  }

  // Removes every entry for which `pred(id, value)` holds.
  template <class P>
  void erase_if(P&& pred) {
    for (Slot& s : slots_)
      if (s.state == State::Full && pred(s.id, s.value)) {
        // Not Empty: that would cut off entries that were probed past this slot.
        s.state = State::Removed;
        s.value = V{};
        --size_;
        ++tombstones_;
      }
  }

  void clear() {
    for (Slot& s : slots_) s = Slot{};
    size_ = 0;
    tombstones_ = 0;
  }

 private:
  enum class State : uint8_t { Empty, Full, Removed };
  struct Slot {
    uint64_t id = 0;
    State state = State::Empty;
    V value{};
  };

  static size_t hash(uint64_t id) { return static_cast<size_t>((id * 0x9E3779B97F4A7C15ull) >> 16); }

  void rehash(size_t capacity) {
    size_t pow2 = 16;
    while (pow2 < capacity) pow2 *= 2;
    std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(pow2));
    // Zeroed first, because insert counts each entry again.
    size_ = 0;
    tombstones_ = 0;
    for (Slot& s : old)
      if (s.state == State::Full) insert(s.id, std::move(s.value));
  }

  std::vector<Slot> slots_;
  size_t size_ = 0;
  size_t tombstones_ = 0;
};

}  // namespace rizi_vivuz::runtime
