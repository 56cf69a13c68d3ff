// Edge auto-scroll: the speed law at and around both edges, and the loop on the virtual clock
// (its 16 ms rhythm kept across delta changes, its end when the delta is cleared, when the owner
// goes away or when the owner says stop, and a fresh start after that).
#include "kit/base/auto_scroll/auto_scroll.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda_test/app.h"

namespace kit_auto_scroll_test {
namespace {

using dedo_rive::AutoScroll;
using zoda::App;
using zoda::Context;
using zoda::Duration;
using zoda::px;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(AutoScrollDelta, FollowsTheEdgeBandLaw) {
  // Bounds from y 100 to 300: the bands are 100..116 and 284..300.
  const zoda::Bounds<zoda::Pixels> bounds{{px(20), px(100)}, {px(300), px(200)}};
  struct Case {
    float y;
    std::optional<float> delta;
  };
  const Case cases[] = {
      {284, std::nullopt},   // the bottom band's inner edge itself
      {116, std::nullopt},   // the top band's inner edge itself
      {200, std::nullopt},   // the middle
      {284.5f, 12 + 52 * 0.5f / 96},
      {299, 20.125f},        // 1 px inside the bottom edge
      {101, -20.125f},       // 1 px inside the top edge
      {380, 64},             // 96 px from the inner edge: the maximum
      {500, 64},             // 200 px below
      {-100, -64},           // 200 px above
      {kInf, 64},
      {-kInf, -64},
      {kNaN, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    const std::optional<float> delta = AutoScroll::compute_delta(bounds, px(c.y));
    ASSERT_EQ(delta.has_value(), c.delta.has_value());
    if (delta) {
      EXPECT_FLOAT_EQ(*delta, *c.delta);
    }
  }
}

// An owner that records every tick's time and delta.
struct Scroller {
  AutoScroll auto_scroll;
  std::vector<std::pair<zoda::Instant, float>> ticks;
  bool keep_going = true;
};

bool record_tick(Scroller& scroller, float delta, Context<Scroller>& cx) {
  scroller.ticks.emplace_back(cx.app().background_executor().now(), delta);
  return scroller.keep_going;
}

struct AutoScrollLoop : testing::Test {
  zoda_test::TestApp t;
  std::optional<zoda::Entity<Scroller>> owner;
  zoda::Instant start;

  void SetUp() override {
    t.update([&](App& app) {
      owner = app.new_entity<Scroller>([](Context<Scroller>&) { return Scroller{}; });
      start = app.background_executor().now();
    });
  }
  // `set` on the owner's own auto-scroll (or on `other`).
  void set(std::optional<float> delta, AutoScroll* other = nullptr) {
    t.update([&](App& app) {
      owner->update(app, [&](Scroller& s, Context<Scroller>& cx) {
        (other ? *other : s.auto_scroll).set(delta, cx, record_tick);
      });
    });
    t.run_until_parked();
  }
  template <class F>
  decltype(auto) with_scroller(F f) {
    return t.update([&](App& app) { return owner->update(app, [&](Scroller& s, Context<Scroller>&) { return f(s); }); });
  }
  void advance(int64_t ms) {
    for (int64_t i = 0; i < ms; ++i) {
      t.advance_clock(Duration::milliseconds(1));
      t.run_until_parked();
    }
  }
  // Ticks as (ms since start, delta).
  std::vector<std::pair<int64_t, float>> ticks() {
    return with_scroller([&](Scroller& s) {
      std::vector<std::pair<int64_t, float>> out;
      for (auto [at, delta] : s.ticks) out.emplace_back((at - start).nanos / 1'000'000, delta);
      return out;
    });
  }
  bool running() {
    return with_scroller([](Scroller& s) { return s.auto_scroll.is_running(); });
  }
};

using Ticks = std::vector<std::pair<int64_t, float>>;

TEST_F(AutoScrollLoop, TicksEvery16MsAndANewDeltaKeepsTheRhythm) {
  set(10);
  advance(15);
  EXPECT_EQ(ticks(), Ticks{});
  advance(1);
  EXPECT_EQ(ticks(), (Ticks{{16, 10.0f}}));
  advance(10);
  set(-30);  // 26 ms: a restarted timer would tick next at 42
  advance(6);
  EXPECT_EQ(ticks(), (Ticks{{16, 10.0f}, {32, -30.0f}}));
  EXPECT_EQ(with_scroller([](Scroller& s) { return s.auto_scroll.delta(); }), std::optional<float>(-30));
  advance(16);
  EXPECT_EQ(ticks().size(), 3u);
  EXPECT_TRUE(running());
}

TEST_F(AutoScrollLoop, ClearingTheDeltaEndsTheLoopBeforeItsNextTick) {
  for (bool by_stop : {false, true}) {
    SCOPED_TRACE(by_stop ? "stop" : "set without a delta");
    with_scroller([](Scroller& s) { s.ticks.clear(); });
    set(12);
    advance(16);
    ASSERT_EQ(ticks().size(), 1u);
    advance(8);
    if (by_stop) with_scroller([](Scroller& s) { s.auto_scroll.stop(); });
    else set(std::nullopt);
    EXPECT_FALSE(running());
    EXPECT_EQ(with_scroller([](Scroller& s) { return s.auto_scroll.delta(); }), std::nullopt);
    advance(64);
    EXPECT_EQ(ticks().size(), 1u);
  }
}

TEST_F(AutoScrollLoop, ADeltaThatIsNotFiniteCountsAsNone) {
  for (float bad : {kNaN, kInf, -kInf}) {
    SCOPED_TRACE(bad);
    set(5);
    ASSERT_TRUE(running());
    set(bad);
    EXPECT_FALSE(running());
    EXPECT_EQ(with_scroller([](Scroller& s) { return s.auto_scroll.delta(); }), std::nullopt);
  }
  advance(32);
  EXPECT_EQ(ticks(), Ticks{});
}

TEST_F(AutoScrollLoop, AnOwnerThatSaysStopEndsTheLoopAndASetStartsItAgain) {
  with_scroller([](Scroller& s) { s.keep_going = false; });
  set(20);
  advance(48);
  EXPECT_EQ(ticks(), (Ticks{{16, 20.0f}}));
  EXPECT_FALSE(running());

  // The ended loop does not count as running: the next delta starts a new one.
  with_scroller([](Scroller& s) { s.keep_going = true; });
  set(-20);
  EXPECT_TRUE(running());
  advance(16);
  EXPECT_EQ(ticks(), (Ticks{{16, 20.0f}, {64, -20.0f}}));
}

TEST_F(AutoScrollLoop, AReleasedOwnerEndsTheLoopQuietly) {
  // The auto-scroll outlives its owner here, so only the loop's own check can end it.
  AutoScroll outside;
  set(8, &outside);
  ASSERT_TRUE(outside.is_running());
  advance(16);
  ASSERT_EQ(ticks().size(), 1u);

  owner.reset();
  t.update([](App&) {});  // the release happens when the update's effects are flushed
  t.run_until_parked();
  advance(16);
  EXPECT_FALSE(outside.is_running());
  EXPECT_EQ(outside.delta(), std::optional<float>(8));
}

}  // namespace
}  // namespace kit_auto_scroll_test
