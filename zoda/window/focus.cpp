#include "zoda/window/focus.h"

#include <mutex>

#include "zoda/error.h"

namespace zoda::window::focus {

FocusMap::Slot* FocusMap::find(FocusId id) {
  if (id.index == 0 || id.index >= slots_.size()) return nullptr;
  Slot& slot = slots_[id.index];
  return slot.version == id.version ? &slot : nullptr;
}

FocusId FocusMap::insert() {
  std::unique_lock lock(lock_);
  if (slots_.empty()) slots_.emplace_back();  // slot 0
  uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = static_cast<uint32_t>(slots_.size());
    slots_.emplace_back();
  }
  Slot& slot = slots_[index];
  slot.version += 1;  // odd: live
  slot.count.store(1, std::memory_order_relaxed);
  return {index, slot.version};
}

void FocusMap::increment(FocusId id) {
  std::shared_lock lock(lock_);
  Slot* slot = find(id);
  if (!slot || slot->count.fetch_add(1, std::memory_order_relaxed) == 0) fatal("focus handle used after its release");
}

void FocusMap::decrement(FocusId id) {
  std::shared_lock lock(lock_);
  Slot* slot = find(id);
  if (!slot) return;  // freed by a flush after its last handle went: nothing left to count
  if (slot->count.fetch_sub(1, std::memory_order_acq_rel) == 1) released_.store(true, std::memory_order_release);
}

std::vector<FocusId> FocusMap::take_released() {
  std::unique_lock lock(lock_);
  released_.store(false, std::memory_order_relaxed);
  std::vector<FocusId> released;
  for (uint32_t index = 1; index < slots_.size(); ++index) {
    Slot& slot = slots_[index];
    if ((slot.version & 1) == 0 || slot.count.load(std::memory_order_acquire) != 0) continue;
    released.push_back({index, slot.version});
    slot.version += 1;  // even: free
    free_.push_back(index);
  }
  return released;
}

size_t FocusMap::len() {
  std::shared_lock lock(lock_);
  return slots_.empty() ? 0 : slots_.size() - 1 - free_.size();
}

FocusHandle FocusHandle::make(const std::shared_ptr<FocusMap>& map) { return FocusHandle(map->insert(), map); }

FocusHandle::FocusHandle(const FocusHandle& other) : id_(other.id_), map_(other.map_) {
  if (auto map = map_.lock()) map->increment(id_);
}

FocusHandle::~FocusHandle() {
  if (auto map = map_.lock()) map->decrement(id_);
}

}  // namespace zoda::window::focus
