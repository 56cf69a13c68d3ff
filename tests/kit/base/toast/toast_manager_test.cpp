// The toast manager's queue and timers: entering, shown and exiting in turn, the auto-dismiss
// timer standing still through paused ticks, a pushed key that is live becoming the newest and
// starting over, removal in queue order, a clock that goes back, and elapsed times that would
// overflow.
#include "kit/base/toast/toast_manager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "zoda_test/expect_fatal.h"

namespace kit_toast_manager_test {
namespace {

using dedo_rive::toast::ManagedToast;
using dedo_rive::toast::ToastManager;
using dedo_rive::toast::ToastTick;
using dedo_rive::toast::ToastTransitionStatus;
using zoda::Duration;
using zoda::Instant;
using Status = ToastTransitionStatus;
using Manager = ToastManager<std::string, int>;
using Keys = std::vector<std::string>;

Duration ms(int64_t n) { return Duration::milliseconds(n); }
Instant at_ms(int64_t n) { return Instant{0} + ms(n); }

Keys keys_of(const Manager& manager) {
  Keys keys;
  for (const ManagedToast<std::string, int>& toast : manager.toasts) keys.push_back(toast.key);
  return keys;
}

const ManagedToast<std::string, int>& toast(const Manager& manager, const std::string& key) {
  for (const ManagedToast<std::string, int>& t : manager.toasts)
    if (t.key == key) return t;
  static const ManagedToast<std::string, int> none{};
  ADD_FAILURE() << "no toast " << key;
  return none;
}

TEST(ToastManager, AToastEntersShowsUntilItsTimeRunsOutExitsAndGoes) {
  Manager m(ms(100), ms(50));
  m.push_at(at_ms(0), "a", 1, ms(1000));
  m.push_at(at_ms(0), "b", 2, std::nullopt);  // stays until removed

  ToastTick<std::string, int> tick = m.tick_at(at_ms(60), false);
  EXPECT_FALSE(tick.changed);
  tick = m.tick_at(at_ms(100), false);
  EXPECT_EQ(tick.shown, (Keys{"a", "b"}));
  EXPECT_TRUE(tick.changed);
  EXPECT_EQ(toast(m, "a").elapsed, Duration{});

  tick = m.tick_at(at_ms(600), false);
  EXPECT_FALSE(tick.changed);
  EXPECT_EQ(toast(m, "a").remaining, ms(500));
  tick = m.tick_at(at_ms(1100), false);  // 500 ms since the last tick: the time is up
  EXPECT_EQ(tick.exiting, Keys{"a"});
  EXPECT_EQ(toast(m, "a").status, Status::Exiting);
  EXPECT_EQ(toast(m, "a").remaining, Duration{});
  EXPECT_EQ(toast(m, "b").status, Status::Shown);

  tick = m.tick_at(at_ms(1149), false);
  EXPECT_TRUE(tick.removed.empty());
  tick = m.tick_at(at_ms(1150), false);
  ASSERT_EQ(tick.removed.size(), 1u);
  EXPECT_EQ(tick.removed[0], (std::pair<std::string, int>{"a", 1}));
  EXPECT_TRUE(tick.changed);
  EXPECT_EQ(keys_of(m), Keys{"b"});
}

TEST(ToastManager, APausedTickMovesTheLastTickButTakesNothingFromTheTimeLeft) {
  Manager m(Duration{}, ms(50));
  m.push_at(at_ms(0), "a", 1, ms(1000));
  (void)m.tick_at(at_ms(0), false);  // shown at once
  ASSERT_EQ(toast(m, "a").status, Status::Shown);

  ToastTick<std::string, int> tick = m.tick_at(at_ms(300), true);
  EXPECT_FALSE(tick.changed);
  EXPECT_EQ(toast(m, "a").remaining, ms(1000));
  EXPECT_EQ(toast(m, "a").last_tick, at_ms(300));
  // Only the interval since the paused tick counts.
  (void)m.tick_at(at_ms(400), false);
  EXPECT_EQ(toast(m, "a").remaining, ms(900));
  // Paused through the end of its time, it stays.
  tick = m.tick_at(at_ms(5000), true);
  EXPECT_EQ(toast(m, "a").status, Status::Shown);
  EXPECT_FALSE(tick.changed);
}

TEST(ToastManager, PushingALiveKeyMakesItTheNewestAndStartsItOver) {
  Manager m(ms(100), ms(50));
  m.push_at(at_ms(0), "a", 1, ms(1000));
  m.push_at(at_ms(0), "b", 2, ms(1000));
  m.push_at(at_ms(0), "c", 3, ms(1000));
  (void)m.tick_at(at_ms(500), false);
  ASSERT_EQ(toast(m, "b").status, Status::Shown);

  m.push_at(at_ms(700), "b", 20, ms(3000));
  EXPECT_EQ(keys_of(m), (Keys{"a", "c", "b"}));
  const ManagedToast<std::string, int>& b = toast(m, "b");
  EXPECT_EQ(b.request, 20);
  EXPECT_EQ(b.status, Status::Entering);
  EXPECT_EQ(b.elapsed, Duration{});
  EXPECT_EQ(b.last_tick, at_ms(700));
  EXPECT_EQ(b.remaining, ms(3000));
}

TEST(ToastManager, ExitedToastsAreRemovedInQueueOrder) {
  Manager m(Duration{}, ms(100));
  for (const char* key : {"a", "b", "c", "d"}) m.push_at(at_ms(0), key, 0, ms(10));
  // Shown at once; then "d" is pushed again and starts over, so it exits last.
  (void)m.tick_at(at_ms(0), false);
  m.push_at(at_ms(5), "d", 4, ms(10));
  (void)m.tick_at(at_ms(10), false);  // a, b and c exit; d is shown
  (void)m.tick_at(at_ms(20), false);  // d exits
  ToastTick<std::string, int> tick = m.tick_at(at_ms(110), false);
  ASSERT_EQ(tick.removed.size(), 3u);
  EXPECT_EQ(tick.removed[0].first, "a");
  EXPECT_EQ(tick.removed[1].first, "b");
  EXPECT_EQ(tick.removed[2].first, "c");
  EXPECT_EQ(keys_of(m), Keys{"d"});
}

TEST(ToastManager, AClockThatGoesBackCountsNothing) {
  Manager m(ms(100), ms(50));
  m.push_at(at_ms(1000), "a", 1, ms(1000));
  (void)m.tick_at(at_ms(900), false);
  EXPECT_EQ(toast(m, "a").elapsed, Duration{});
  EXPECT_EQ(toast(m, "a").last_tick, at_ms(900));
  (void)m.tick_at(at_ms(1000), false);
  EXPECT_EQ(toast(m, "a").status, Status::Shown);
}

TEST(ToastManager, AnElapsedTimeThatWouldOverflowIsFatal) {
  Manager m(Duration{}, Duration{std::numeric_limits<int64_t>::max()});
  m.toasts.push_back(ManagedToast<std::string, int>{"a", 1, Status::Exiting,
                                                    Duration{std::numeric_limits<int64_t>::max() - 5}, Instant{0},
                                                    std::nullopt});
  EXPECT_FATAL((void)m.tick_at(Instant{10}, false), "overflow when adding durations");
}

}  // namespace
}  // namespace kit_toast_manager_test
