/*
 * Keeps component states under numeric handles, each optionally tied to an application generation.
 * Lookups go through one liveness check, so a state reads as gone once its generation is no longer
 * live, even while its entry still takes up a place. Entries leave by handle, by generation, or in
 * a sweep when the store is full.
 */
#include "kit/shell/component_registry/retained_states.h"

#include <fmt/core.h>

#include <limits>

namespace rizi_vivuz::component_registry {

std::expected<uint64_t, std::string> RetainedStateStore::insert(std::string kind,
                                                                runtime::ApplicationGenerationRef generation,
                                                                std::shared_ptr<void> value) {
  // A null generation means no owner: such a state passes every liveness check and stays until
  // released by handle.
  if (generation && !generation->live) return std::unexpected("retained component state owner has already been released");
  // States of retired loads already read as gone; they give their places back before the limit
  // refuses a live load.
  if (entries_.size() >= limit)
    std::erase_if(entries_, [](const auto& entry) { return entry.second.generation && !entry.second.generation->live; });
  if (entries_.size() >= limit) return std::unexpected(fmt::format("retained component state limit ({}) reached", limit));
  if (next_ == std::numeric_limits<uint64_t>::max())
    return std::unexpected("retained component state handle space exhausted");
  // Advances only on success and never goes back, so a released handle is not given to a later
  // state.
  uint64_t handle = next_++;
  entries_.insert_or_assign(handle, Entry{std::move(kind), std::move(value), std::move(generation)});
  return handle;
}

const RetainedStateStore::Entry* RetainedStateStore::live(uint64_t handle) const {
  auto it = entries_.find(handle);
  if (it == entries_.end() || (it->second.generation && !it->second.generation->live)) return nullptr;
  return &it->second;
}

// The view points into the stored entry and must not be used after that entry is removed.
std::optional<std::string_view> RetainedStateStore::kind(uint64_t handle) const {
  const Entry* entry = live(handle);
  if (!entry) return std::nullopt;
  return std::string_view(entry->kind);
}

void* RetainedStateStore::value(uint64_t handle) const {
  const Entry* entry = live(handle);
  return entry ? entry->value.get() : nullptr;
}

void RetainedStateStore::release(uint64_t handle) { entries_.erase(handle); }

void RetainedStateStore::release_generation(const runtime::ApplicationGeneration& generation) {
  // Matches by object identity, so states without a generation are kept.
  std::erase_if(entries_, [&](const auto& entry) { return entry.second.generation.get() == &generation; });
}

}  // namespace rizi_vivuz::component_registry
