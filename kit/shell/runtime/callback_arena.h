// The handlers a render recorded, keyed by the numbers its element description carries. A build
// collects them apart and publishes them all at once when it commits; a failed build leaves the
// previous description's handlers in place.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "kit/shell/runtime/application_generation.h"
#include "kit/shell/runtime/id_table.h"
#include "zoda/app/entity_map.h"

namespace rizi_vivuz::runtime {

// The id a handler recorded outside any build gets: no lookup ever finds it.
inline constexpr uint64_t INERT_CALLBACK_ID = UINT64_MAX;

template <class Callback>
struct CallbackEntry {
  std::optional<uint64_t> call_generation;  // innermost frame's when it was registered
  Callback callback;
  std::optional<zoda::AnyWeakEntity> owner;  // the view whose render registered it
  std::optional<ApplicationGenerationRef> application_generation;
};

namespace detail {
[[noreturn]] void callback_ids_exhausted();
[[noreturn]] void callback_generations_exhausted();
void log_push_outside_build();
}  // namespace detail

// Entries live in a slab of slots; the pending list and the committed map hold slot numbers, so
// a commit moves no entry and the map's nodes stay small.
template <class Callback>
class CallbackArena {
 public:
  using Entry = CallbackEntry<Callback>;

  uint64_t begin() {
    if (next_generation_ == UINT64_MAX) detail::callback_generations_exhausted();
    uint64_t generation = next_generation_++;
    release_pending();  // a leftover pending list is dropped
    pending_.emplace(Pending{generation, {}});
    return generation;
  }

  uint64_t push(Entry entry) {
    if (!pending_) {
      detail::log_push_outside_build();
      return INERT_CALLBACK_ID;
    }
    if (next_id_ == UINT64_MAX) detail::callback_ids_exhausted();
    uint64_t id = next_id_++;
    pending_->entries.push_back({id, take_slot(std::move(entry))});
    return id;
  }

  void commit() {
    if (!pending_) return;
    Pending pending = std::move(*pending_);
    pending_.reset();
    size_t count = pending.entries.size();
    committed_.reserve(committed_.size() + (committed_.empty() ? count : (count + 1) / 2));
    for (const PendingEntry& p : pending.entries) committed_.insert(p.id, Committed{pending.generation, p.slot});
  }

  void abort() { release_pending(); }

  // Drops what the open build registered so far; the build stays open and ids keep counting.
  void clear_pending() {
    if (!pending_) return;
    for (const PendingEntry& p : pending_->entries) free_slot(p.slot);
    pending_->entries.clear();
  }

  // Drops what the open build registered after its first `count` entries.
  void truncate_pending(size_t count) {
    if (!pending_ || count >= pending_->entries.size()) return;
    for (size_t i = count; i < pending_->entries.size(); ++i) free_slot(pending_->entries[i].slot);
    pending_->entries.resize(count);
  }

  void clear() {
    pending_.reset();
    committed_.clear();
    slots_.clear();
    free_slots_.clear();
  }

  std::optional<Entry> get(uint64_t id) const {
    const Committed* c = committed_.find(id);
    if (!c) return std::nullopt;
    return slots_[c->slot];
  }

  // The call generation a committed handler was registered under, for layout-time callers.
  std::optional<uint64_t> call_generation(uint64_t id) const {
    const Committed* c = committed_.find(id);
    if (!c) return std::nullopt;
    return slots_[c->slot]->call_generation;
  }

  // The number of the application load a committed handler was registered under, if any.
  std::optional<uint64_t> application_generation(uint64_t id) const {
    const Committed* c = committed_.find(id);
    if (!c || !slots_[c->slot]->application_generation) return std::nullopt;
    return (*slots_[c->slot]->application_generation)->number;
  }

  // When the description built under `generation` goes.
  void remove_generation(uint64_t generation) {
    committed_.erase_if([&](uint64_t, const Committed& c) {
      if (c.generation != generation) return false;
      free_slot(c.slot);
      return true;
    });
  }

  // When the view that registered them is released.
  void remove_owner(zoda::EntityId owner) {
    auto owned = [&](uint32_t slot) {
      const Entry& e = *slots_[slot];
      if (!e.owner || e.owner->entity_id() != owner) return false;
      free_slot(slot);
      return true;
    };
    if (pending_) std::erase_if(pending_->entries, [&](const PendingEntry& p) { return owned(p.slot); });
    committed_.erase_if([&](uint64_t, const Committed& c) { return owned(c.slot); });
  }

  // When an application load is released: every handler it registered, built or pending.
  void remove_application_generation(const ApplicationGeneration& generation) {
    auto of_load = [&](uint32_t slot) {
      const Entry& e = *slots_[slot];
      if (!e.application_generation || e.application_generation->get() != &generation) return false;
      free_slot(slot);
      return true;
    };
    if (pending_) std::erase_if(pending_->entries, [&](const PendingEntry& p) { return of_load(p.slot); });
    committed_.erase_if([&](uint64_t, const Committed& c) { return of_load(c.slot); });
  }

  bool building() const { return pending_.has_value(); }
  size_t committed_count() const { return committed_.size(); }
  size_t pending_count() const { return pending_ ? pending_->entries.size() : 0; }

  // Tests start the counters near their ends.
  void set_counters_for_test(uint64_t next_generation, uint64_t next_id) {
    next_generation_ = next_generation;
    next_id_ = next_id;
  }

 private:
  struct PendingEntry {
    uint64_t id;
    uint32_t slot;
  };
  struct Pending {
    uint64_t generation;
    std::vector<PendingEntry> entries;
  };
  struct Committed {
    uint64_t generation = 0;
    uint32_t slot = 0;
  };

  uint32_t take_slot(Entry entry) {
    if (!free_slots_.empty()) {
      uint32_t slot = free_slots_.back();
      free_slots_.pop_back();
      slots_[slot].emplace(std::move(entry));
      return slot;
    }
    slots_.emplace_back(std::move(entry));
    return static_cast<uint32_t>(slots_.size() - 1);
  }
  void free_slot(uint32_t slot) {
    slots_[slot].reset();
    free_slots_.push_back(slot);
  }
  void release_pending() {
    if (!pending_) return;
    for (const PendingEntry& p : pending_->entries) free_slot(p.slot);
    pending_.reset();
  }

  std::optional<Pending> pending_;
  IdTable<Committed> committed_;
  std::vector<std::optional<Entry>> slots_;
  std::vector<uint32_t> free_slots_;
  uint64_t next_generation_ = 0;
  uint64_t next_id_ = 0;
};

}  // namespace rizi_vivuz::runtime
