#include "zoda/window/input/focus.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <shared_mutex>

#include "zoda/base/error.h"
#include "zoda/window/window.h"

namespace zoda::window::focus {

struct FocusMap::Table {
  struct Slot {
    std::atomic<uint64_t> count{0};
    uint32_t version = 0;  // odd while live
    TabSettings tab;       // written under the exclusive lock
  };
  Slot* find(FocusId id) {
    if (id.index == 0 || id.index >= slots.size()) return nullptr;
    Slot& slot = slots[id.index];
    return slot.version == id.version && (slot.version & 1) ? &slot : nullptr;
  }

  mutable std::shared_mutex lock;
  std::deque<Slot> slots;  // index 0 is never handed out; a deque never moves its slots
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
  slot.tab = {};
  return {index, slot.version};
}

void FocusMap::increment(FocusId id) {
  if (!try_increment(id)) fatal("focus handle used after its release");
}

bool FocusMap::try_increment(FocusId id) {
  std::shared_lock lock(table_->lock);
  Table::Slot* slot = table_->find(id);
  if (!slot) return false;
  uint64_t count = slot->count.load(std::memory_order_relaxed);
  do {
    if (count == 0) return false;
  } while (!slot->count.compare_exchange_weak(count, count + 1, std::memory_order_relaxed));
  return true;
}

void FocusMap::decrement(FocusId id) {
  std::shared_lock lock(table_->lock);
  Table::Slot* slot = table_->find(id);
  if (!slot) fatal("focus handle used after its release");
  if (slot->count.fetch_sub(1, std::memory_order_acq_rel) == 1) table_->released.store(true, std::memory_order_release);
}

bool FocusMap::is_alive(FocusId id) const {
  std::shared_lock lock(table_->lock);
  Table::Slot* slot = table_->find(id);
  return slot && slot->count.load(std::memory_order_acquire) != 0;
}

TabSettings FocusMap::tab_settings(FocusId id) const {
  std::shared_lock lock(table_->lock);
  Table::Slot* slot = table_->find(id);
  return slot ? slot->tab : TabSettings{};
}

void FocusMap::set_tab_index(FocusId id, int32_t tab_index) {
  std::unique_lock lock(table_->lock);
  if (Table::Slot* slot = table_->find(id)) slot->tab.tab_index = tab_index;
}

void FocusMap::set_tab_stop(FocusId id, bool tab_stop) {
  std::unique_lock lock(table_->lock);
  if (Table::Slot* slot = table_->find(id)) slot->tab.tab_stop = tab_stop;
}

std::vector<FocusId> FocusMap::unused_ids() {
  Table& t = *table_;
  std::unique_lock lock(t.lock);
  t.released.store(false, std::memory_order_relaxed);
  std::vector<FocusId> unused;
  for (uint32_t index = 1; index < t.slots.size(); ++index) {
    Table::Slot& slot = t.slots[index];
    if ((slot.version & 1) != 0 && slot.count.load(std::memory_order_acquire) == 0) unused.push_back({index, slot.version});
  }
  return unused;
}

void FocusMap::free_unused(const std::vector<FocusId>& ids) {
  Table& t = *table_;
  std::unique_lock lock(t.lock);
  for (FocusId id : ids) {
    Table::Slot* slot = t.find(id);
    if (!slot || slot->count.load(std::memory_order_acquire) != 0) continue;
    slot->version += 1;  // even: free
    t.free.push_back(id.index);
  }
}

size_t FocusMap::len() const {
  std::shared_lock lock(table_->lock);
  return table_->slots.empty() ? 0 : table_->slots.size() - 1 - table_->free.size();
}

// ---- handles

FocusHandle FocusHandle::make(const std::shared_ptr<FocusMap>& map) { return FocusHandle(map->insert(), map, {}); }

std::optional<FocusHandle> FocusHandle::for_id(FocusId id, const std::shared_ptr<FocusMap>& map) {
  if (!map || !map->try_increment(id)) return std::nullopt;
  return FocusHandle(id, map, map->tab_settings(id));
}

FocusHandle::FocusHandle(const FocusHandle& other) : id_(other.id_), map_(other.map_), tab_(other.tab_) {
  if (auto map = map_.lock()) {
    map->increment(id_);
    tab_ = map->tab_settings(id_);
  }
}

FocusHandle::~FocusHandle() {
  if (auto map = map_.lock()) map->decrement(id_);
}

FocusHandle FocusHandle::tab_index(int32_t tab_index) && {
  tab_.tab_index = tab_index;
  if (auto map = map_.lock()) map->set_tab_index(id_, tab_index);
  return std::move(*this);
}

FocusHandle FocusHandle::tab_stop(bool tab_stop) && {
  tab_.tab_stop = tab_stop;
  if (auto map = map_.lock()) map->set_tab_stop(id_, tab_stop);
  return std::move(*this);
}

WeakFocusHandle FocusHandle::downgrade() const { return WeakFocusHandle(id_, map_); }

void FocusHandle::focus(Window& window, App&) const { window.focus(*this); }

std::optional<FocusHandle> WeakFocusHandle::upgrade() const { return FocusHandle::for_id(id_, map_.lock()); }

// ---- ids

std::string FocusId::debug_string() const {
  return "FocusId(" + std::to_string(index) + "v" + std::to_string(version) + ")";
}

bool FocusId::contains_focused(const Window& window, const App& app) const {
  std::optional<FocusId> focused = window.focused_id();
  return focused && window.focus_contains(*this, *focused, app);
}

bool FocusId::within_focused(const Window& window, const App& app) const {
  std::optional<FocusId> focused = window.focused_id();
  return focused && window.focus_contains(*focused, *this, app);
}

}  // namespace zoda::window::focus
