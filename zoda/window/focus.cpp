/*
 * Hands out versioned ids from a slot table and counts the handles on each. The last drop only
 * raises a flag; the slot stays live until take_released, under the exclusive lock, collects zero
 * counts and recycles their slots. Handles hold the map weakly, so one that outlives it copies and
 * drops without counting.
 */
#include "zoda/window/focus.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <shared_mutex>

#include "zoda/error.h"

namespace zoda::window::focus {

// The counts behind a reader-writer lock: copies and drops take it shared, new ids and the
// flush's release take it exclusively.
struct FocusMap::Table {
  struct Slot {
    std::atomic<uint64_t> count{0};
    uint32_t version = 0;  // odd while live
  };
  // Call with the lock held: the version is a plain integer that insert and take_released change.
  Slot* find(FocusId id) {
    if (id.index == 0 || id.index >= slots.size()) return nullptr;
    Slot& slot = slots[id.index];
    return slot.version == id.version ? &slot : nullptr;
  }

  std::shared_mutex lock;
  // Slots hold atomics and cannot be moved; a deque grows at its end without relocating them.
  std::deque<Slot> slots;  // index 0 is never handed out
  std::vector<uint32_t> free;
  std::atomic<bool> released{false};
};

FocusMap::FocusMap() : table_(std::make_unique<Table>()) {}
FocusMap::~FocusMap() = default;

bool FocusMap::has_released() const { return table_->released.load(std::memory_order_acquire); }

FocusId FocusMap::insert() {
  Table& t = *table_;
  std::unique_lock lock(t.lock);
  if (t.slots.empty()) t.slots.emplace_back();  // slot 0
  uint32_t index;
  if (!t.free.empty()) {
    index = t.free.back();
    t.free.pop_back();
  } else {
    index = static_cast<uint32_t>(t.slots.size());
    t.slots.emplace_back();
  }
  Table::Slot& slot = t.slots[index];
  slot.version += 1;  // odd: live
  slot.count.store(1, std::memory_order_relaxed);
  return {index, slot.version};
}

void FocusMap::increment(FocusId id) {
  std::shared_lock lock(table_->lock);
  Table::Slot* slot = table_->find(id);
  // A previous count of zero means the id already awaits release, so a copy may not revive it.
  if (!slot || slot->count.fetch_add(1, std::memory_order_relaxed) == 0) fatal("focus handle used after its release");
}

void FocusMap::decrement(FocusId id) {
  std::shared_lock lock(table_->lock);
  Table::Slot* slot = table_->find(id);
  if (!slot) return;  // freed by a flush after its last handle went: nothing left to count
  if (slot->count.fetch_sub(1, std::memory_order_acq_rel) == 1) table_->released.store(true, std::memory_order_release);
}

std::vector<FocusId> FocusMap::take_released() {
  Table& t = *table_;
  std::unique_lock lock(t.lock);
  // Cleared under the exclusive lock, so no decrement can fall between the clearing and the scan
  // and lose its signal.
  t.released.store(false, std::memory_order_relaxed);
  std::vector<FocusId> released;
  for (uint32_t index = 1; index < t.slots.size(); ++index) {
    Table::Slot& slot = t.slots[index];
    if ((slot.version & 1) == 0 || slot.count.load(std::memory_order_acquire) != 0) continue;
    released.push_back({index, slot.version});
    // An id {3, 1} stops matching once its slot turns 2; the next insert there answers {3, 3}.
    slot.version += 1;  // even: free
    t.free.push_back(index);
  }
  return released;
}

size_t FocusMap::len() {
  std::shared_lock lock(table_->lock);
  // Slot 0 is left out; ids at zero count until take_released frees them.
  return table_->slots.empty() ? 0 : table_->slots.size() - 1 - table_->free.size();
}

FocusHandle FocusHandle::make(const std::shared_ptr<FocusMap>& map) { return FocusHandle(map->insert(), map); }

FocusHandle::FocusHandle(const FocusHandle& other) : id_(other.id_), map_(other.map_) {
  if (auto map = map_.lock()) map->increment(id_);
}

FocusHandle::~FocusHandle() {
  if (auto map = map_.lock()) map->decrement(id_);
}

}  // namespace zoda::window::focus
