/*
 * Searches a bitmap for a run of clear bits, lowest position first, and marks it used. A short run
 * is found by folding each inverted word onto itself, a long one by joining neighbouring words. A
 * failed search leaves the bitmap unchanged.
 */
#include "terminal/page/bitmap_allocator.h"

namespace terminal::bitmap_allocator {
namespace {

void bitmap_set_run(uint64_t* words, uint32_t first, uint32_t n) {
  for (uint32_t i = first; i < first + n; ++i) words[i / 64] |= uint64_t{1} << (i % 64);
}

// Positions p at which bits p..p+n-1 of `free` are all set (n <= 64).
uint64_t bitmap_runs(uint64_t free, uint32_t n) {
  // Each step joins two runs of `have` bits, overlapping in the last step if needed: for n = 5,
  // `have` goes 1, 2, 4, 5.
  uint64_t m = free;
  uint32_t have = 1;
  while (have < n && m) {
    uint32_t shift = have < n - have ? have : n - have;
    m &= m >> shift;
    have += shift;
  }
  return m;
}

}  // namespace

std::optional<uint32_t> find_free_chunks(uint64_t* words, uint32_t word_count, uint32_t n) {
  if (n == 0) return std::nullopt;
  if (n <= 64) {
    for (uint32_t i = 0; i < word_count; ++i) {
      if (words[i] == ~uint64_t{0}) continue;
      uint64_t runs = bitmap_runs(~words[i], n);
      if (!runs) continue;
      uint32_t bit = static_cast<uint32_t>(std::countr_zero(runs));
      bitmap_set_run(words, i * 64 + bit, n);
      return i * 64 + bit;
    }
    return std::nullopt;
  }
  for (uint32_t i = 0; i < word_count; ++i) {
    // Free high bits of this word start the run.
    uint32_t lead = static_cast<uint32_t>(std::countl_zero(words[i]));
    if (lead == 0) continue;
    // For n = 100 with 10 free high bits, 90 remain; one empty word leaves 26, which the next
    // word's low bits must supply.
    uint32_t remaining = n - lead;
    uint32_t j = i + 1;
    while (remaining >= 64 && j < word_count && words[j] == 0) {
      remaining -= 64;
      ++j;
    }
    bool found = remaining == 0 ||
                 (remaining < 64 && j < word_count && static_cast<uint32_t>(std::countr_zero(words[j])) >= remaining);
    if (found) {
      uint32_t start = i * 64 + (64 - lead);
      bitmap_set_run(words, start, n);
      return start;
    }
  }
  return std::nullopt;
}

}  // namespace terminal::bitmap_allocator
