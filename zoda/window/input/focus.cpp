/*
 * Keeps the table of counted focus slots and the map and handles that work on it. An entry is
 * created with one count, which its first handle takes over; copies add counts and destructors
 * remove them. The last removal only raises a flag: the map's owner then collects the uncounted
 * ids and frees them in a second call, which changes the slot's version and queues its index for
 * reuse. Calls that start from an id look the slot up under the lock, while handles go straight to
 * their slot through a pointer.
 */
#include "zoda/window/input/focus.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <shared_mutex>

#include "zoda/base/error.h"
#include "zoda/window/window.h"

namespace zoda::window::focus {

namespace detail {

// A live slot may have a count of zero: it is then released but not yet freed, and no new handle
// can be made for it.
struct FocusSlot {
  std::atomic<uint64_t> count{0};
  uint32_t version = 0;  // odd while live; changed under the exclusive lock
  // Written by the handles of the slot; a handle reads them when it is copied.
  std::atomic<int32_t> tab_index{0};
  std::atomic<bool> tab_stop{false};

  TabSettings tab() const {
    return {tab_index.load(std::memory_order_relaxed), tab_stop.load(std::memory_order_relaxed)};
  }
};

struct FocusTable {
  // Call with the lock held, since the slot list and version are read here. An id {3, 1} matches
  // until slot 3 is freed (version 2) and still fails after reuse (version 3). The parity test
  // also refuses an id that carries a free slot's even version.
  FocusSlot* find(FocusId id) {
    if (id.index == 0 || id.index >= slots.size()) return nullptr;
    FocusSlot& slot = slots[id.index];
    return slot.version == id.version && (slot.version & 1) ? &slot : nullptr;
  }
  // One more count of a slot that is still counted (under the shared lock: `find` first).
  static bool try_count(FocusSlot& slot) {
    uint64_t count = slot.count.load(std::memory_order_relaxed);
    // A plain add would lift zero to one and revive an entry already reported as unused. A failed
    // exchange reloads the count, so the zero test runs again before the next attempt.
    do {
      if (count == 0) return false;
    } while (!slot.count.compare_exchange_weak(count, count + 1, std::memory_order_relaxed));
    return true;
  }
  void uncount(FocusSlot& slot) {
    // The subtraction returns the old value, so 1 means this was the last count. The flag is
    // raised after the count drops, so whoever sees it set also finds the zero.
    if (slot.count.fetch_sub(1, std::memory_order_acq_rel) == 1) released.store(true, std::memory_order_release);
  }
  bool map_alive() const { return alive.load(std::memory_order_acquire); }

  // Guards the slot list and the versions; counts and tab settings are atomics of their own.
  mutable std::shared_mutex lock;
  std::deque<FocusSlot> slots;  // index 0 is never handed out; a deque never moves its slots
  std::vector<uint32_t> free;
  std::atomic<bool> released{false};
  std::atomic<bool> alive{true};  // cleared when the map goes
};

}  // namespace detail

using detail::FocusSlot;
using detail::FocusTable;

FocusMap::FocusMap() : table_(std::make_shared<FocusTable>()) {}
FocusMap::~FocusMap() { table_->alive.store(false, std::memory_order_release); }

bool FocusMap::has_released() const { return table_->released.load(std::memory_order_acquire); }

FocusId FocusMap::insert() {
  FocusTable& t = *table_;
  std::unique_lock lock(t.lock);
  // With this placeholder real indices start at 1, so a default FocusId matches nothing.
  if (t.slots.empty()) t.slots.emplace_back();  // slot 0
  uint32_t index;
  if (!t.free.empty()) {
    index = t.free.back();
    t.free.pop_back();
  } else {
    index = static_cast<uint32_t>(t.slots.size());
    t.slots.emplace_back();
  }
  FocusSlot& slot = t.slots[index];
  // A new slot goes from 0 to 1, one freed once from 2 to 3. A reused slot still holds its former
  // settings, hence the resets below.
  slot.version += 1;  // odd: live
  slot.count.store(1, std::memory_order_relaxed);
  slot.tab_index.store(0, std::memory_order_relaxed);
  slot.tab_stop.store(false, std::memory_order_relaxed);
  return {index, slot.version};
}

void FocusMap::increment(FocusId id) {
  if (!try_increment(id)) fatal("focus handle used after its release");
}

bool FocusMap::try_increment(FocusId id) {
  std::shared_lock lock(table_->lock);
  FocusSlot* slot = table_->find(id);
  return slot && FocusTable::try_count(*slot);
}

void FocusMap::decrement(FocusId id) {
  std::shared_lock lock(table_->lock);
  FocusSlot* slot = table_->find(id);
  if (!slot) fatal("focus handle used after its release");
  table_->uncount(*slot);
}

bool FocusMap::is_alive(FocusId id) const {
  std::shared_lock lock(table_->lock);
  FocusSlot* slot = table_->find(id);
  return slot && slot->count.load(std::memory_order_acquire) != 0;
}

TabSettings FocusMap::tab_settings(FocusId id) const {
  std::shared_lock lock(table_->lock);
  FocusSlot* slot = table_->find(id);
  return slot ? slot->tab() : TabSettings{};
}

void FocusMap::set_tab_index(FocusId id, int32_t tab_index) {
  std::shared_lock lock(table_->lock);
  if (FocusSlot* slot = table_->find(id)) slot->tab_index.store(tab_index, std::memory_order_relaxed);
}

void FocusMap::set_tab_stop(FocusId id, bool tab_stop) {
  std::shared_lock lock(table_->lock);
  if (FocusSlot* slot = table_->find(id)) slot->tab_stop.store(tab_stop, std::memory_order_relaxed);
}

std::vector<FocusId> FocusMap::unused_ids() {
  FocusTable& t = *table_;
  std::unique_lock lock(t.lock);
  // Cleared before the scan because handles drop their counts without the lock: a count that
  // reaches zero behind the loop raises the flag again and is found by the next call.
  t.released.store(false, std::memory_order_relaxed);
  std::vector<FocusId> unused;
  for (uint32_t index = 1; index < t.slots.size(); ++index) {
    FocusSlot& slot = t.slots[index];
    // Freed slots have a zero count too; the odd version keeps them out of the list.
    if ((slot.version & 1) != 0 && slot.count.load(std::memory_order_acquire) == 0) unused.push_back({index, slot.version});
  }
  return unused;
}

void FocusMap::free_unused(const std::vector<FocusId>& ids) {
  FocusTable& t = *table_;
  std::unique_lock lock(t.lock);
  for (FocusId id : ids) {
    // Looking the id up again also covers duplicates: after the first one is freed the version
    // differs, so the index is not queued twice.
    FocusSlot* slot = t.find(id);
    if (!slot || slot->count.load(std::memory_order_acquire) != 0) continue;
    slot->version += 1;  // even: free
    t.free.push_back(id.index);
  }
}

size_t FocusMap::len() const {
  std::shared_lock lock(table_->lock);
  // Leaves out slot 0 and the free slots but still counts released entries awaiting their freeing:
  // 5 slots with 1 free give 3.
  return table_->slots.empty() ? 0 : table_->slots.size() - 1 - table_->free.size();
}

// ---- handles
//
// A handle made while the map lives holds one count of its slot, and a counted slot keeps its
// version, so the handle reaches its slot directly. After the map is gone nothing is counted.

FocusHandle FocusHandle::make(const std::shared_ptr<FocusMap>& map) {
  FocusId id = map->insert();
  FocusTable& t = *map->table_;
  std::shared_lock lock(t.lock);
  // The handle adopts the count made by the insertion, so none is added. That count also keeps the
  // slot from being freed between the two lock scopes.
  return FocusHandle(id, t.find(id), map->table_, {});
}

std::optional<FocusHandle> FocusHandle::for_id(FocusId id, const std::shared_ptr<FocusMap>& map) {
  if (!map) return std::nullopt;
  FocusTable& t = *map->table_;
  std::shared_lock lock(t.lock);
  FocusSlot* slot = t.find(id);
  if (!slot || !FocusTable::try_count(*slot)) return std::nullopt;
  return FocusHandle(id, slot, map->table_, slot->tab());
}

FocusHandle::FocusHandle(const FocusHandle& other)
    : id_(other.id_), slot_(other.slot_), table_(other.table_), tab_(other.tab_) {
  // The slot is tested first because a moved-from handle has no table either.
  if (slot_ && table_->map_alive()) {
    // The source handle already holds a count, so it cannot be zero here and needs no check.
    slot_->count.fetch_add(1, std::memory_order_relaxed);
    tab_ = slot_->tab();
  }
}

FocusHandle::~FocusHandle() {
  if (slot_ && table_->map_alive()) table_->uncount(*slot_);
}

FocusHandle FocusHandle::tab_index(int32_t tab_index) && {
  // Set locally as well, so the handle reports the value even when the map is gone; other existing
  // handles keep what they read earlier.
  tab_.tab_index = tab_index;
  if (slot_ && table_->map_alive()) slot_->tab_index.store(tab_index, std::memory_order_relaxed);
  // Moving hands the count to the result and leaves this handle without a slot, so its destructor
  // subtracts nothing.
  return std::move(*this);
}

FocusHandle FocusHandle::tab_stop(bool tab_stop) && {
  tab_.tab_stop = tab_stop;
  if (slot_ && table_->map_alive()) slot_->tab_stop.store(tab_stop, std::memory_order_relaxed);
  return std::move(*this);
}

WeakFocusHandle FocusHandle::downgrade() const { return WeakFocusHandle(id_, std::weak_ptr<FocusTable>(table_)); }

void FocusHandle::focus(Window& window, App&) const { window.focus(*this); }

WeakFocusHandle::WeakFocusHandle(FocusId id, const std::shared_ptr<FocusMap>& map)
    : id_(id), table_(map ? map->table_ : nullptr) {}

std::optional<FocusHandle> WeakFocusHandle::upgrade() const {
  std::shared_ptr<FocusTable> table = table_.lock();
  // Holding the table does not prove that the map exists, since any remaining handle keeps the
  // table's memory.
  if (!table || !table->map_alive()) return std::nullopt;
  std::shared_lock lock(table->lock);
  FocusSlot* slot = table->find(id_);
  if (!slot || !FocusTable::try_count(*slot)) return std::nullopt;
  // The returned handle takes over the table pointer, which keeps the mutex in existence until the
  // lock is released.
  return FocusHandle(id_, slot, std::move(table), slot->tab());
}

// ---- ids

std::string FocusId::debug_string() const {
  return "FocusId(" + std::to_string(index) + "v" + std::to_string(version) + ")";
}

bool FocusId::contains_focused(const Window& window, const App& app) const {
  std::optional<FocusId> focused = window.focused_id();
  // The first id is the outer one; the next method swaps the two. With nothing focused both answer
  // false.
  return focused && window.focus_contains(*this, *focused, app);
}

bool FocusId::within_focused(const Window& window, const App& app) const {
  std::optional<FocusId> focused = window.focused_id();
  return focused && window.focus_contains(*focused, *this, app);
}

}  // namespace zoda::window::focus
