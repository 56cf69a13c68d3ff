/*
 * Hands out process-wide change generations, starting at 1 and so distinct from a new storage's 0.
 */
#include "terminal/kitty_graphics_storage.h"

#include <atomic>

namespace terminal::kitty {
namespace {

std::atomic<uint64_t> kitty_generation_counter{0};

}  // namespace

uint64_t next_generation() { return kitty_generation_counter.fetch_add(1, std::memory_order_relaxed) + 1; }

}  // namespace terminal::kitty
