// The states scripts create from host-registered state classes, kept by handle until released.
// A handle is never reused; a state whose application load was retired reads as gone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "kit/shell/runtime/application_generation.h"

namespace rizi_vivuz::component_registry {

class RetainedStateStore {
 public:
  static constexpr size_t limit = 4096;  // live states at once

  // Stores `value` as a state of `kind` created by `generation`'s load and answers its handle;
  // on a refusal the value is released and the text says why.
  std::expected<uint64_t, std::string> insert(std::string kind, runtime::ApplicationGenerationRef generation,
                                              std::shared_ptr<void> value);
  // The state class's name, or none for an unknown handle or a retired load.
  std::optional<std::string_view> kind(uint64_t handle) const;
  // The host value of a live state, or null.
  void* value(uint64_t handle) const;
  void release(uint64_t handle);
  // Every state the load created.
  void release_generation(const runtime::ApplicationGeneration& generation);
  size_t size() const { return entries_.size(); }

  void set_next_handle_for_test(uint64_t next) { next_ = next; }

 private:
  struct Entry {
    std::string kind;
    std::shared_ptr<void> value;
    runtime::ApplicationGenerationRef generation;  // empty: created outside any load
  };
  const Entry* live(uint64_t handle) const;

  std::unordered_map<uint64_t, Entry> entries_;
  uint64_t next_ = 1;
};

}  // namespace rizi_vivuz::component_registry
