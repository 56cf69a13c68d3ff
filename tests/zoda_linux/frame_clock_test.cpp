// Frame clocks without a display: their threads, shared per display, stamping signals and raising
// main-loop wakes. Also run under ThreadSanitizer.
#include "zoda_linux/frame_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zoda_linux_frame_clock_test {

using zoda::Duration;
using zoda::platform::PlatformFrameSignal;
using zoda_linux::FrameClocks;
using zoda_linux::MainLoop;
using zoda_linux::WindowFrameSource;

bool run_until(MainLoop& loop, zoda::FnRef<bool()> done) {
  return loop.run_until(done, zoda::time::monotonic_now() + Duration::seconds(30));
}

// The loop's wake, counting the clock's raises as they come: a tick is signalled before its
// wake is raised.
struct CountedWake final : zoda_linux::MainWake {
  explicit CountedWake(std::shared_ptr<zoda_linux::MainWake> loop_wake) : inner(std::move(loop_wake)) {}
  void raise() override {
    ++raised;
    inner->raise();
  }
  std::shared_ptr<zoda_linux::MainWake> inner;
  std::atomic<int> raised{0};
};

TEST(FrameClocks, SubscribersOfOneDisplayShareOneClockThatStopsWithTheLast) {
  MainLoop loop;
  auto clocks = std::make_shared<FrameClocks>();
  int a_ticks = 0, b_ticks = 0;
  WindowFrameSource a(clocks, loop.make_wake([&] { ++a_ticks; }));
  WindowFrameSource b(clocks, loop.make_wake([&] { ++b_ticks; }));
  a.start(7, 120);
  b.start(7, 120);
  EXPECT_EQ(clocks->clocks(), 1u);
  EXPECT_EQ(clocks->subscribers(7), 2u);
  ASSERT_TRUE(run_until(loop, [&] { return a_ticks >= 3 && b_ticks >= 3; }));
  a.stop();
  EXPECT_TRUE(clocks->running(7));
  EXPECT_FALSE(a.signal().take()) << "stopping drops a pending tick";
  b.stop();
  EXPECT_FALSE(clocks->running(7));
  EXPECT_EQ(clocks->subscribers(7), 0u);
  // A later subscriber starts the clock again; moving to another display leaves the first.
  a.start(7, 0);
  EXPECT_TRUE(clocks->running(7));
  a.start(8, 0);
  EXPECT_FALSE(clocks->running(7));
  EXPECT_TRUE(clocks->running(8));
  int before = a_ticks;
  ASSERT_TRUE(run_until(loop, [&] { return a_ticks > before; }));
}

// The ids of this process's threads of the given name.
std::vector<std::string> threads_named(const std::string& name) {
  std::vector<std::string> ids;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    if (std::getline(comm, line) && line == name) ids.push_back(task.path().filename().string());
  }
  return ids;
}

// A window waking from idle asks its clock to tick again: the clock's thread, parked meanwhile,
// serves it, so the first frame after a pause waits for no thread to start. The thread ends
// with the clocks.
TEST(FrameClocks, AClockStartedAgainTicksOnItsParkedThread) {
  MainLoop loop;
  auto clocks = std::make_shared<FrameClocks>();
  int ticks = 0;
  auto source = std::make_unique<WindowFrameSource>(clocks, loop.make_wake([&] { ++ticks; }));
  std::vector<std::string> first;
  for (int round = 0; round < 3; ++round) {
    source->start(31, 200);
    const int before = ticks;
    ASSERT_TRUE(run_until(loop, [&] { return ticks > before; }));
    source->stop();
    EXPECT_FALSE(clocks->running(31));
    const std::vector<std::string> serving = threads_named("zoda-frames-31");
    if (round == 0) first = serving;
    ASSERT_EQ(serving.size(), 1u) << "round " << round;
    EXPECT_EQ(serving, first) << "round " << round;
  }
  source.reset();
  clocks.reset();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!threads_named("zoda-frames-31").empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  EXPECT_TRUE(threads_named("zoda-frames-31").empty());
}

TEST(FrameClocks, TicksArriveAsTheRefreshTheyAreFor) {
  MainLoop loop;
  auto clocks = std::make_shared<FrameClocks>();
  std::vector<zoda::Instant> targets;
  std::unique_ptr<WindowFrameSource> source;
  source = std::make_unique<WindowFrameSource>(clocks, loop.make_wake([&] {
    if (auto pending = source->signal().take()) targets.push_back(pending->first);
  }));
  source->start(1, 100);
  ASSERT_TRUE(run_until(loop, [&] { return targets.size() >= 5; }));
  source->stop();
  for (size_t i = 1; i < targets.size(); ++i) {
    const int64_t step = (targets[i] - targets[i - 1]).nanos;
    // A clock that fell more than a period behind (a starved thread) skips ahead to now and
    // ticks on from there: a step longer than a period starts a new grid.
    if (step > 10'000'000) continue;
    EXPECT_EQ(step, 10'000'000) << "ticks are one 100 Hz period apart";
  }
}

// Realigned, a clock lays its grid from the given instant: the next tick one period after it.
// A clock shared with another subscriber keeps its phase.
TEST(FrameClocks, RealigningLaysTheGridFromTheGivenInstant) {
  MainLoop loop;
  auto clocks = std::make_shared<FrameClocks>();
  std::vector<zoda::Instant> targets;
  std::unique_ptr<WindowFrameSource> source;
  auto wake = std::make_shared<CountedWake>(loop.make_wake([&] {
    if (auto pending = source->signal().take()) targets.push_back(pending->first);
  }));
  source = std::make_unique<WindowFrameSource>(clocks, wake);
  source->start(1, 100);
  ASSERT_TRUE(run_until(loop, [&] { return !targets.empty(); }));
  zoda::Instant origin = targets.back() + Duration::milliseconds(3);
  // The old grid's next tick comes while the main loop is busy: signalled, not yet taken. The
  // realigned clock drops it rather than ask for a frame off its new grid.
  const int raised = wake->raised;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (wake->raised == raised && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_GT(wake->raised, raised) << "no tick came";
  source->realign(origin);
  size_t seen = targets.size();
  ASSERT_TRUE(run_until(loop, [&] { return targets.size() > seen; }));
  // A starved thread may skip ahead, but only along the new grid.
  EXPECT_EQ((targets[seen] - origin).nanos % 10'000'000, 0);
  EXPECT_GT(targets[seen], origin);

  int other_ticks = 0;
  WindowFrameSource other(clocks, loop.make_wake([&] { ++other_ticks; }));
  other.start(1, 100);
  seen = targets.size();
  ASSERT_TRUE(run_until(loop, [&] { return targets.size() > seen; }));
  zoda::Instant grid = targets.back();
  source->realign(grid + Duration::milliseconds(4));
  seen = targets.size();
  ASSERT_TRUE(run_until(loop, [&] { return targets.size() > seen; }));
  EXPECT_EQ((targets[seen] - grid).nanos % 10'000'000, 0) << "the shared clock kept its phase";
  other.stop();
  source->stop();
}

}  // namespace zoda_linux_frame_clock_test
