// The handlers a render recorded, keyed by the numbers its element description carries. A build
// collects them apart and publishes them all at once when it commits; a failed build leaves the
// previous description's handlers in place.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kit/shell/runtime/application_generation.h"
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

template <class Callback>
class CallbackArena {
 public:
  using Entry = CallbackEntry<Callback>;

  uint64_t begin() {
    if (next_generation_ == UINT64_MAX) detail::callback_generations_exhausted();
    uint64_t generation = next_generation_++;
    pending_.emplace(Pending{generation, {}});  // a leftover pending list is dropped
    return generation;
  }

  uint64_t push(Entry entry) {
    if (!pending_) {
      detail::log_push_outside_build();
      return INERT_CALLBACK_ID;
    }
    if (next_id_ == UINT64_MAX) detail::callback_ids_exhausted();
    uint64_t id = next_id_++;
    pending_->entries.emplace_back(id, std::move(entry));
    return id;
  }

  void commit() {
    if (!pending_) return;
    Pending pending = std::move(*pending_);
    pending_.reset();
    size_t count = pending.entries.size();
    committed_.reserve(committed_.size() + (committed_.empty() ? count : (count + 1) / 2));
    for (auto& [id, entry] : pending.entries) committed_.emplace(id, Committed{pending.generation, std::move(entry)});
  }

  void abort() { pending_.reset(); }

  // Drops what the open build registered so far; the build stays open and ids keep counting.
  void clear_pending() {
    if (pending_) pending_->entries.clear();
  }

  void clear() {
    pending_.reset();
    committed_.clear();
  }

  std::optional<Entry> get(uint64_t id) const {
    auto it = committed_.find(id);
    if (it == committed_.end()) return std::nullopt;
    return it->second.entry;
  }

  // The call generation a committed handler was registered under, for layout-time callers.
  std::optional<uint64_t> call_generation(uint64_t id) const {
    auto it = committed_.find(id);
    if (it == committed_.end()) return std::nullopt;
    return it->second.entry.call_generation;
  }

  // When the description built under `generation` goes.
  void remove_generation(uint64_t generation) {
    std::erase_if(committed_, [generation](const auto& kv) { return kv.second.generation == generation; });
  }

  // When the view that registered them is released.
  void remove_owner(zoda::EntityId owner) {
    auto owned = [owner](const Entry& e) { return e.owner && e.owner->entity_id() == owner; };
    if (pending_) std::erase_if(pending_->entries, [&](const auto& p) { return owned(p.second); });
    std::erase_if(committed_, [&](const auto& kv) { return owned(kv.second.entry); });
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
  struct Pending {
    uint64_t generation;
    std::vector<std::pair<uint64_t, Entry>> entries;
  };
  struct Committed {
    uint64_t generation;
    Entry entry;
  };
  std::optional<Pending> pending_;
  std::unordered_map<uint64_t, Committed> committed_;
  uint64_t next_generation_ = 0;
  uint64_t next_id_ = 0;
};

}  // namespace rizi_vivuz::runtime
