// A latency histogram of unsigned 64-bit values with a fixed number of significant decimal
// digits: every recorded value lands in a bucket no wider than one part in 10^digits of the
// values it holds, so percentiles read back within that precision. The range starts small and
// grows as larger values arrive, so any value can be recorded.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace zoda::profiler::histogram {

class LatencyHistogram {
 public:
  // `lowest` is the smallest value told apart from 0 (at least 1), `highest` the initial top of
  // the range (at least twice `lowest`), `digits` the significant digits (1 to 5).
  static std::expected<LatencyHistogram, std::string> create(uint64_t lowest, uint64_t highest, uint8_t digits);

  // Adds one count of `value`, growing the range when needed.
  std::expected<void, std::string> record(uint64_t value);

  uint64_t total_count() const { return total_count_; }
  uint64_t min() const;
  uint64_t max() const;
  // The value below or at which `percentile` (0 to 100) percent of the recorded values lie,
  // rounded up to the top of its bucket; 0 when nothing was recorded.
  uint64_t value_at_percentile(double percentile) const;
  // Whether two values share a bucket.
  bool equivalent(uint64_t a, uint64_t b) const { return lowest_equivalent(a) == lowest_equivalent(b); }
  uint64_t highest_trackable() const { return highest_trackable_; }
  void reset();

 private:
  LatencyHistogram() = default;
  size_t index_of(uint64_t value) const;
  uint64_t value_at_index(size_t index) const;
  uint64_t lowest_equivalent(uint64_t value) const;
  uint64_t highest_equivalent(uint64_t value) const;
  std::expected<void, std::string> grow_to(uint64_t value);

  uint32_t unit_magnitude_ = 0;        // log2 of the lowest discernible value, rounded down
  uint32_t sub_bucket_half_magnitude_ = 0;
  uint64_t sub_bucket_count_ = 0;      // a power of two holding 2 * 10^digits
  uint64_t sub_bucket_mask_ = 0;
  uint64_t highest_trackable_ = 0;
  uint64_t total_count_ = 0;
  uint64_t min_ = UINT64_MAX;
  uint64_t max_ = 0;
  std::vector<uint64_t> counts_;
};

}  // namespace zoda::profiler::histogram

namespace zoda::profiler {
using histogram::LatencyHistogram;
}
