#include "src/control/workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using mirvo_app::control::Workers;
using namespace std::chrono_literals;

// Waits until `done` holds, within a bound only a broken run reaches.
bool workers_wait(const std::function<bool()>& done) {
  for (int i = 0; i < 60'000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return done();
}

// Jobs that hold their thread until the test lets them all go.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  int running = 0;
  bool open = false;

  Workers::Job job() {
    return [this] {
      std::unique_lock lock(mutex);
      ++running;
      changed.notify_all();
      changed.wait(lock, [&] { return open; });
      --running;
    };
  }
  bool wait_running(int count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 60s, [&] { return running == count; });
  }
  void let_go(bool then_open) {
    std::lock_guard lock(mutex);
    open = then_open;
    changed.notify_all();
  }
};

TEST(ControlWorkers, JobsAtOnceRunAtOnceAndTheirThreadsServeTheNextOnes) {
  Workers workers(60s, 64);
  Gate gate;
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(workers.run(gate.job()));
  ASSERT_TRUE(gate.wait_running(8)) << "every job has a thread of its own";
  EXPECT_EQ(workers.started(), 8u);
  gate.let_go(true);
  ASSERT_TRUE(workers_wait([&] { return workers.waiting() == 8; }));

  // One job after another, each once the last is done, then eight at once again: the threads
  // are kept, none is started.
  for (int i = 0; i < 100; ++i) {
    std::atomic<bool> ran = false;
    ASSERT_TRUE(workers.run([&] { ran = true; }));
    ASSERT_TRUE(workers_wait([&] { return ran.load(); }));
  }
  ASSERT_TRUE(workers_wait([&] { return workers.waiting() == 8; }));
  gate.let_go(false);
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(workers.run(gate.job()));
  ASSERT_TRUE(gate.wait_running(8));
  gate.let_go(true);
  EXPECT_EQ(workers.started(), 8u);
  workers.stop();
  EXPECT_EQ(workers.alive(), 0u);
}

TEST(ControlWorkers, AThreadWithoutWorkEndsAndStopEndsTheWaitingOnes) {
  {
    Workers workers(1ms, 64);
    std::atomic<bool> ran = false;
    ASSERT_TRUE(workers.run([&] { ran = true; }));
    EXPECT_TRUE(workers_wait([&] { return ran && workers.alive() == 0; })) << "ends once idle past its limit";
  }
  Workers workers(60s, 64);
  Gate gate;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(workers.run(gate.job()));
  ASSERT_TRUE(gate.wait_running(3));
  gate.let_go(true);
  ASSERT_TRUE(workers_wait([&] { return workers.waiting() == 3; }));
  EXPECT_EQ(workers.alive(), 3u);
  workers.stop();
  EXPECT_EQ(workers.alive(), 0u) << "the waiting threads end with the stop";

  // After the stop a job is dropped, not run.
  auto held = std::make_shared<int>(0);
  bool ran = false;
  EXPECT_FALSE(workers.run([held, &ran] { ran = true; }));
  EXPECT_EQ(held.use_count(), 1) << "the dropped job let go of what it held";
  EXPECT_FALSE(ran);
}

// A burst leaves no more threads waiting than are kept: the others end as soon as their job is
// done, and those kept still serve the next jobs.
TEST(ControlWorkers, ABurstLeavesOnlyTheThreadsKeptWaiting) {
  Workers workers(60s, 2);
  Gate gate;
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(workers.run(gate.job()));
  ASSERT_TRUE(gate.wait_running(6));
  gate.let_go(true);
  ASSERT_TRUE(workers_wait([&] { return workers.alive() == 2; })) << workers.alive() << " threads left";
  EXPECT_EQ(workers.waiting(), 2u);
  std::atomic<int> ran = 0;
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(workers.run([&] { ++ran; }));
  ASSERT_TRUE(workers_wait([&] { return ran == 2; }));
  EXPECT_EQ(workers.started(), 6u) << "the kept threads took them";
}

// A job that is almost done keeps its thread for the next job: a client that got its answer
// connects again before the thread that answered it is back.
TEST(ControlWorkers, AJobAlmostDoneKeepsItsThreadForTheNextJob) {
  Gate gate;  // outlives the workers, whose end waits for the jobs still running
  Workers workers(60s, 64);
  workers.almost_done();  // not on a thread of these workers: changes nothing
  Workers::Job held = gate.job();
  ASSERT_TRUE(workers.run([&workers, held = std::move(held)]() mutable {
    workers.almost_done();
    held();
  }));
  ASSERT_TRUE(gate.wait_running(1));
  std::atomic<bool> ran = false;
  ASSERT_TRUE(workers.run([&] { ran = true; }));
  EXPECT_EQ(workers.started(), 1u) << "the next job waits for the thread that is almost done";
  EXPECT_FALSE(ran.load());
  gate.let_go(true);
  EXPECT_TRUE(workers_wait([&] { return ran.load(); }));
  EXPECT_EQ(workers.started(), 1u);

  // Its thread back, a job said almost done once no longer counts.
  ASSERT_TRUE(workers_wait([&] { return workers.waiting() == 1; }));
  gate.let_go(false);
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(workers.run(gate.job()));
  ASSERT_TRUE(gate.wait_running(2));
  EXPECT_EQ(workers.started(), 2u);
  gate.let_go(true);
}

}  // namespace
