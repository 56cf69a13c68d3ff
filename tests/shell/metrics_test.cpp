// The three timers of a runtime's metrics and their report.
#include <gtest/gtest.h>

#include <stdexcept>

#include "kit/shell/metrics.h"
#include "shell_fixture.h"

namespace {

using rizi_vivuz::metrics::Metrics;

// The clock moves just when the test advances it, so durations are exact and can be compared for
// equality.
TEST(Metrics, TimersCountTimeAndKeepTheLongestRender) {
  shell_test::ManualClock clock;
  Metrics m;
  EXPECT_EQ(m.report(), rizi_vivuz::metrics::Report{});  // three zero counts and durations

  // The timer hands back what the callable returns; the next call shows that one returning nothing
  // works as well.
  EXPECT_EQ(m.time_script_render([&] {
    clock.advance(zoda::Duration::milliseconds(3));
    return 7;
  }), 7);
  m.time_script_render([&] { clock.advance(zoda::Duration::milliseconds(1)); });
  m.time_frame_script([&] { clock.advance(zoda::Duration::nanoseconds(500)); });
  m.time_materialize([&] { clock.advance(zoda::Duration::seconds(2)); });

  auto r = m.report();
  EXPECT_EQ(r.script_renders, 2u);
  EXPECT_EQ(r.frame_scripts, 1u);
  EXPECT_EQ(r.materializations, 1u);
  // 3 ms + 1 ms = 4,000,000 ns in total, while the longest single render stays at 3,000,000.
  EXPECT_EQ(r.script_render, (rizi_vivuz::metrics::Duration{0, 4'000'000}));
  EXPECT_EQ(r.script_render_max, (rizi_vivuz::metrics::Duration{0, 3'000'000}));
  // A frame script's time shows among the materialisations' while only frame_scripts counts it.
  EXPECT_EQ(r.materialize, (rizi_vivuz::metrics::Duration{2, 500}));
}

TEST(Metrics, AThrowingRenderStillCounts) {
  shell_test::ManualClock clock;
  Metrics m;
  // The return type is spelled out because a body that just throws would be deduced as void, and
  // the value-returning path is the one wanted here.
  EXPECT_THROW(m.time_script_render([&]() -> int {
    clock.advance(zoda::Duration::milliseconds(9));
    throw std::runtime_error("render failed");
  }),
               std::runtime_error);
  EXPECT_EQ(m.script_renders, 1u);
  EXPECT_EQ(m.script_render_ns, 9'000'000u);
  EXPECT_EQ(m.script_render_max_ns, 9'000'000u);
}

TEST(Metrics, ElapsedTimeSaturatesAndSumsWrap) {
  using rizi_vivuz::metrics::elapsed_ns;
  // The widest possible span, 2^64 - 1, just fits the unsigned result; a clock running backwards
  // gives zero instead of a huge number.
  EXPECT_EQ(elapsed_ns(zoda::Instant{INT64_MIN}, zoda::Instant{INT64_MAX}), UINT64_MAX);
  EXPECT_EQ(elapsed_ns(zoda::Instant{10}, zoda::Instant{4}), 0u);
  Metrics m;
  m.materialize_ns = UINT64_MAX;
  m.add_materialize(2);
  // The sum wraps: the maximum plus 2 is 1. Below, the maximum plus 5 gives 4, while the longest
  // render keeps the maximum.
  EXPECT_EQ(m.materialize_ns, 1u);
  m.add_script_render(UINT64_MAX);
  m.add_script_render(5);
  EXPECT_EQ(m.script_render_max_ns, UINT64_MAX);
  EXPECT_EQ(m.script_render_ns, 4u);
}

TEST(Metrics, RenderHashCountersAndHostCallTime) {
  Metrics m;
  // True means that the render's output was unchanged.
  m.count_render(true);
  m.count_render(false);
  m.count_render(false);
  m.add_host_call(40);
  EXPECT_EQ(m.unchanged_renders, 1u);
  EXPECT_EQ(m.changed_renders, 2u);
  EXPECT_EQ(m.host_call_ns, 40u);
}

}  // namespace
