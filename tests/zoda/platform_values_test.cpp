// The platform's value types: clipboard text hashes, frame signals, default window bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "zoda/platform/platform.h"

namespace zoda_platform_values_test {

using zoda::Duration;
using zoda::Instant;
using zoda::platform::ClipboardString;
using zoda::platform::PlatformFrameSignal;

TEST(SeaHash, KnownVectorsAndTheClipboardFraming) {
  // A fixed expected value pins the hash function itself; the framing checks below compare two
  // calls of it, so they would still agree if both sides changed together.
  EXPECT_EQ(zoda::platform::seahash("to be or not to be"), 1988685042348123509ULL);
  // The clipboard hashes the text followed by one 0xFF byte.
  EXPECT_EQ(ClipboardString::text_hash(""), zoda::platform::seahash("\xff"));
  EXPECT_EQ(ClipboardString::text_hash("to be"), zoda::platform::seahash("to be\xff"));
  EXPECT_NE(ClipboardString::text_hash("abc"), ClipboardString::text_hash("abcd"));
  // Every tail length and lane position.
  std::string text;
  // Holds one hash for each length from 0 to 39. The loop pushes the hash before it appends letter
  // n, so round 0 covers the empty text.
  std::vector<uint64_t> seen;
  for (int n = 0; n < 40; ++n, text.push_back(char('a' + n % 26))) seen.push_back(ClipboardString::text_hash(text));
  // Sorting puts equal hashes side by side, and std::unique returns end() only when no two
  // neighbours are equal.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
}

TEST(FrameSignal, TheEarliestPendingTimeWinsAndTakingEmptiesIt) {
  PlatformFrameSignal signal;
  EXPECT_FALSE(signal.take());
  Instant base = signal.base();
  signal.signal(base + Duration::milliseconds(32));
  // The flag is set only on the 16 ms signal, the one that must win, so take() has to hand back
  // both its time and its flag, although it is neither the first nor the last call.
  signal.signal(base + Duration::milliseconds(16), true);
  signal.signal(base + Duration::milliseconds(48));
  auto taken = signal.take();
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->first, base + Duration::milliseconds(16));
  EXPECT_TRUE(taken->second);
  EXPECT_FALSE(signal.take());
  signal.signal(base - Duration::milliseconds(5));  // before the base: at the base
  EXPECT_EQ(signal.take()->first, base);
  signal.signal(base + Duration::milliseconds(1));
  // Reset drops a pending time without handing it out, so the next take finds nothing.
  signal.reset();
  EXPECT_FALSE(signal.take());
}

TEST(FrameSignal, ManyThreadsSignalling) {
  PlatformFrameSignal signal;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // Thread t sends 4i + t microseconds, so no two threads send the same time. Counting down
      // makes each call earlier than the thread's previous one, which keeps the minimum changing
      // under contention until it ends at 4 * 1 + 0 = 4.
      for (int i = 1000; i > 0; --i) signal.signal(signal.base() + Duration::microseconds(i * 4 + t));
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(signal.take()->first, signal.base() + Duration::microseconds(4));
}

class SizedDisplay final : public zoda::PlatformDisplay {
 public:
  SizedDisplay(float w, float h) : size_{zoda::px(w), zoda::px(h)} {}
  zoda::DisplayId id() const override { return {}; }
  zoda::Bounds<zoda::Pixels> bounds() const override { return {{}, size_}; }
  zoda::Bounds<zoda::Pixels> visible_bounds() const override { return bounds(); }

 private:
  zoda::Size<zoda::Pixels> size_;
};

TEST(DisplayDefaults, DefaultBoundsAreAtMost1536By1095Centred) {
  using B = zoda::Bounds<zoda::Pixels>;
  EXPECT_EQ(SizedDisplay(1280, 800).default_bounds(), (B{{}, {zoda::px(1280), zoda::px(800)}}));
  // The leftover space is halved on each axis: (2560 - 1536) / 2 = 512 and (1440 - 1095) / 2 =
  // 172.5.
  EXPECT_EQ(SizedDisplay(2560, 1440).default_bounds(),
            (B{{zoda::px(512), zoda::px(172.5f)}, {zoda::px(1536), zoda::px(1095)}}));
  EXPECT_FALSE(SizedDisplay(1, 1).uuid());
}

}  // namespace zoda_platform_values_test
