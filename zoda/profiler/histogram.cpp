#include "zoda/profiler/histogram.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>

namespace zoda::profiler::histogram {

namespace {
uint32_t floor_log2(uint64_t value) { return 63u - static_cast<uint32_t>(std::countl_zero(value)); }
}  // namespace

std::expected<LatencyHistogram, std::string> LatencyHistogram::create(uint64_t lowest, uint64_t highest,
                                                                      uint8_t digits) {
  if (lowest < 1) return std::unexpected("the lowest discernible value must be at least 1");
  if (digits < 1 || digits > 5) return std::unexpected("the significant digits must lie between 1 and 5");
  if (highest < 2 * lowest) return std::unexpected("the highest trackable value must be at least twice the lowest");
  LatencyHistogram h;
  uint64_t largest_single_unit = 2 * static_cast<uint64_t>(std::pow(10.0, digits));
  uint32_t sub_bucket_magnitude = floor_log2(largest_single_unit - 1) + 1;  // rounded up
  h.unit_magnitude_ = floor_log2(lowest);
  if (h.unit_magnitude_ + sub_bucket_magnitude > 63)
    return std::unexpected("the lowest discernible value leaves no room for the significant digits");
  h.sub_bucket_half_magnitude_ = sub_bucket_magnitude - 1;
  h.sub_bucket_count_ = uint64_t{1} << sub_bucket_magnitude;
  h.sub_bucket_mask_ = (h.sub_bucket_count_ - 1) << h.unit_magnitude_;
  if (auto grown = h.grow_to(highest); !grown) return std::unexpected(grown.error());
  return h;
}

size_t LatencyHistogram::index_of(uint64_t value) const {
  uint32_t bucket = floor_log2(value | sub_bucket_mask_) - (unit_magnitude_ + sub_bucket_half_magnitude_);
  uint64_t sub_bucket = value >> (bucket + unit_magnitude_);  // in [half, count) above bucket 0
  return static_cast<size_t>((uint64_t{bucket} << sub_bucket_half_magnitude_) + sub_bucket);
}

uint64_t LatencyHistogram::value_at_index(size_t index) const {
  uint64_t half = sub_bucket_count_ / 2;
  uint64_t bucket = index >> sub_bucket_half_magnitude_;
  uint64_t sub_bucket = (index & (half - 1)) + half;
  if (bucket == 0) {
    sub_bucket -= half;
  } else {
    bucket -= 1;
  }
  return sub_bucket << (bucket + unit_magnitude_);
}

uint64_t LatencyHistogram::lowest_equivalent(uint64_t value) const { return value_at_index(index_of(value)); }

uint64_t LatencyHistogram::highest_equivalent(uint64_t value) const {
  uint32_t bucket = floor_log2(value | sub_bucket_mask_) - (unit_magnitude_ + sub_bucket_half_magnitude_);
  uint64_t width = uint64_t{1} << (bucket + unit_magnitude_);
  uint64_t lowest = lowest_equivalent(value);
  return lowest > UINT64_MAX - (width - 1) ? UINT64_MAX : lowest + (width - 1);
}

std::expected<void, std::string> LatencyHistogram::grow_to(uint64_t value) {
  size_t needed = index_of(value) + 1;
  if (needed > counts_.size()) {
    try {
      counts_.resize(needed);
    } catch (const std::bad_alloc&) {
      return std::unexpected("out of memory growing the histogram's range");
    }
  }
  highest_trackable_ = std::max(highest_trackable_, highest_equivalent(value));
  return {};
}

std::expected<void, std::string> LatencyHistogram::record(uint64_t value) {
  size_t index = index_of(value);
  if (index >= counts_.size()) {
    if (auto grown = grow_to(value); !grown) return grown;
  }
  counts_[index] += 1;
  total_count_ += 1;
  if (value < min_) min_ = value;
  if (value > max_) max_ = value;
  return {};
}

uint64_t LatencyHistogram::min() const { return total_count_ == 0 ? 0 : lowest_equivalent(min_); }
uint64_t LatencyHistogram::max() const { return total_count_ == 0 ? 0 : highest_equivalent(max_); }

uint64_t LatencyHistogram::value_at_percentile(double percentile) const {
  if (total_count_ == 0) return 0;
  double wanted = std::clamp(percentile, 0.0, 100.0) / 100.0 * static_cast<double>(total_count_);
  uint64_t count_at = std::max<uint64_t>(1, static_cast<uint64_t>(std::ceil(wanted)));
  uint64_t running = 0;
  for (size_t i = 0; i < counts_.size(); ++i) {
    running += counts_[i];
    if (running >= count_at) return highest_equivalent(value_at_index(i));
  }
  return max();
}

void LatencyHistogram::reset() {
  std::fill(counts_.begin(), counts_.end(), 0);
  total_count_ = 0;
  min_ = UINT64_MAX;
  max_ = 0;
}

}  // namespace zoda::profiler::histogram
