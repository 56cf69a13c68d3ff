// The count of font additions: every window's line layout cache compares it with the value its
// contents were made under and empties itself when fonts were added.
#pragma once

#include <atomic>
#include <cstdint>

namespace zoda::text_system {

struct FontGeneration {
  std::atomic<uint64_t> value{0};
};

}  // namespace zoda::text_system
