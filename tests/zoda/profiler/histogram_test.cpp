/*
 * Checks a latency histogram against exact answers taken from sorted samples. Histograms start
 * with the tiny range 1 to 2 and three significant digits, so recording larger values also
 * exercises growth. Further tests cover the exact low range, the largest 64-bit value, reset, and
 * settings that creation must refuse with a message.
 */
#include "zoda/profiler/histogram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

using zoda::profiler::LatencyHistogram;

LatencyHistogram latency_histogram_for_test() {
  auto made = LatencyHistogram::create(1, 2, 3);
  EXPECT_TRUE(made.has_value());
  return std::move(*made);
}

TEST(LatencyHistogram, PercentilesKeepThreeSignificantDigitsAcrossTheRange) {
  // Log-uniform samples from 1 ns to about 100 s: the range grows from 2 to hold them all.
  std::mt19937_64 random(41);
  // Ten to the power 11 nanoseconds is 100 seconds, and a uniform exponent gives every decade
  // about the same number of samples.
  std::uniform_real_distribution<double> exponent(0.0, 11.0);
  for (int round = 0; round < 4; ++round) {
    LatencyHistogram h = latency_histogram_for_test();
    std::vector<uint64_t> samples;
    for (int i = 0; i < 20'000; ++i) {
      uint64_t v = static_cast<uint64_t>(std::pow(10.0, exponent(random)));
      samples.push_back(v);
      ASSERT_TRUE(h.record(v).has_value());
    }
    std::sort(samples.begin(), samples.end());
    ASSERT_EQ(h.total_count(), samples.size());
    for (double p : {0.0, 1.0, 25.0, 50.0, 90.0, 99.0, 99.9, 100.0}) {
      // Nearest-rank percentile, counted from one: p = 25 of 20,000 samples gives rank 5000, index
      // 4999. For p = 0 the product is 0, so it is raised to 1 to name the smallest sample.
      size_t rank = std::max<size_t>(1, static_cast<size_t>(std::ceil(p / 100.0 * samples.size())));
      uint64_t exact = samples[rank - 1];
      uint64_t read = h.value_at_percentile(p);
      SCOPED_TRACE(testing::Message() << "p" << p << " exact " << exact << " read " << read);
      EXPECT_GE(read, exact);
      // Allows 0.1 percent of the exact value plus one unit: an exact value of 50,000 may read as
      // high as 50,051.
      EXPECT_LE(static_cast<double>(read - exact), static_cast<double>(exact) * 1e-3 + 1);
      EXPECT_TRUE(h.equivalent(read, exact));
    }
    EXPECT_TRUE(h.equivalent(h.max(), samples.back()));
    EXPECT_TRUE(h.equivalent(h.min(), samples.front()));
  }
}

TEST(LatencyHistogram, SmallValuesAreExactAndHugeOnesStillFit) {
  LatencyHistogram h = latency_histogram_for_test();
  for (uint64_t v = 0; v <= 2047; ++v) ASSERT_TRUE(h.record(v).has_value());
  // The 2048 values 0 to 2047 put the median at rank 1024, which is the value 1023.
  EXPECT_EQ(h.value_at_percentile(50), 1023u);
  EXPECT_FALSE(h.equivalent(2046, 2047));
  ASSERT_TRUE(h.record(UINT64_MAX).has_value());
  EXPECT_EQ(h.max(), UINT64_MAX);
  EXPECT_EQ(h.highest_trackable(), UINT64_MAX);
  h.reset();
  EXPECT_EQ(h.total_count(), 0u);
  EXPECT_EQ(h.value_at_percentile(99), 0u);
}

TEST(LatencyHistogram, RefusesSettingsItCannotHonour) {
  struct Case {
    uint64_t lowest, highest;
    // In order: a lowest value of zero, a highest below twice the lowest, too few digits, too many
    // digits, and a unit of 2^60, for which some 2000 steps would not fit in 64 bits.
    uint8_t digits;
  } cases[] = {{0, 2, 3}, {1, 1, 3}, {1, 2, 0}, {1, 2, 6}, {uint64_t{1} << 60, UINT64_MAX, 3}};
  for (const Case& c : cases) {
    auto made = LatencyHistogram::create(c.lowest, c.highest, c.digits);
    EXPECT_FALSE(made.has_value()) << c.lowest << " " << c.highest << " " << int(c.digits);
    // error() may only be called on a result that holds no value.
    if (!made) {
      EXPECT_FALSE(made.error().empty());
    }
  }
}

}  // namespace
