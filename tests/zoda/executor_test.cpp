/*
 * Checks spawning, timers, cancellation, blocking and fatal errors of the executors on a test
 * dispatcher whose queue and clock the tests drive by hand. Spawning only queues a task;
 * run_until_parked then polls what is ready, and advance_clock moves time on and fires the timers
 * it passes. Results are read with take_output once the task has finished, which is also where a
 * fatal error raised inside a task comes out. The small coroutines between the tests write to a
 * log or counter owned by the test, so that owner must outlive the task.
 */
#include "zoda/async/executor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "zoda/async/oneshot.h"
#include "zoda_test/dispatcher.h"
#include "zoda_test/expect_fatal.h"

namespace zoda_executor_test {

using zoda::Async;
using zoda::BackgroundExecutor;
using zoda::Duration;
using zoda::ForegroundExecutor;
using zoda::Instant;
using zoda::Priority;
using zoda::Task;
using zoda_test::TestDispatcher;

// Both executors share one dispatcher, so a single run serves background and foreground work.
// Member order matters: the dispatcher must be built before the executors that take it, and the UI
// thread scope comes first so that it is also destroyed last.
class Executors : public ::testing::Test {
 protected:
  // The body runs before the members are destroyed, so the dispatcher is shut down while the
  // executors and the UI thread scope still exist.
  ~Executors() override { dispatcher->shutdown(); }

  zoda_test::UiThreadScope ui_thread;
  std::shared_ptr<TestDispatcher> dispatcher = std::make_shared<TestDispatcher>();
  BackgroundExecutor background{dispatcher};
  ForegroundExecutor foreground{dispatcher};
};

Async<int> answer(int value) { co_return value; }

// The text is taken by value so that it lives in the coroutine frame; a reference could dangle by
// the time the task is first polled.
Async<void> record(std::vector<std::string>* log, std::string text) {
  log->push_back(std::move(text));
  co_return;
}

// Taking the tasks by value makes this frame their owner, which keeps them from being dropped, and
// so cancelled, before they are awaited.
Async<int> add_after(Task<int> a, Task<int> b) {
  int x = co_await a;
  int y = co_await b;
  co_return x + y;
}

TEST_F(Executors, SpawnedTasksRunWhenTheDispatcherRunsThem) {
  Task<int> a = background.spawn(answer(40));
  Task<int> b = foreground.spawn(answer(2));
  std::vector<std::string> log;
  Task<int> sum = foreground.spawn(add_after(std::move(a), std::move(b)));
  EXPECT_FALSE(sum.is_finished());  // nothing is polled during spawn
  dispatcher->run_until_parked();
  ASSERT_TRUE(sum.is_finished());
  EXPECT_EQ(std::move(sum).take_output(), 42);
}

TEST_F(Executors, ACallableIsKeptAliveByItsTask) {
  auto shared = std::make_shared<int>(5);
  std::weak_ptr<int> watch = shared;
  // The captures of a coroutine lambda live in the closure object, not in the coroutine frame. The
  // task therefore has to hold the closure as well, or reading shared after this statement would
  // touch a dead object.
  Task<int> t = background.spawn([shared = std::move(shared)]() -> Async<int> { co_return *shared + 1; });
  EXPECT_FALSE(watch.expired());
  dispatcher->run_until_parked();
  EXPECT_EQ(std::move(t).take_output(), 6);
  EXPECT_TRUE(watch.expired());  // the captures went with the task
}

TEST_F(Executors, ADroppedTaskIsNeverPolledAndADetachedOneRunsToItsEnd) {
  std::vector<std::string> log;
  { Task<void> dropped = background.spawn(record(&log, "dropped")); }
  Task<void> detached = foreground.spawn(record(&log, "detached"));
  std::move(detached).detach();
  dispatcher->run_until_parked();
  // The dropped task was queued first, yet leaves no entry: letting go of the handle cancels it,
  // while detach gives up the handle without cancelling.
  EXPECT_EQ(log, (std::vector<std::string>{"detached"}));
}

TEST_F(Executors, CancellingAWaitingTaskDestroysItsFrameUnpolled) {
  auto [sender, receiver] = zoda::oneshot::channel<int>();
  // The guard is owned by the task's closure, so the weak pointer tells when the closure has been
  // destroyed.
  auto guard = std::make_shared<int>(0);
  std::weak_ptr<int> watch = guard;
  std::vector<std::string> log;
  std::optional<Task<void>> waiting = foreground.spawn(
      [receiver = std::move(receiver), guard = std::move(guard), &log]() mutable -> Async<void> {
        std::optional<int> value = co_await receiver;
        log.push_back("woke with " + std::to_string(value.value_or(-1)));
      });
  // This first run takes the task to its co_await, so the reset below cancels a task that is
  // already waiting and not one that has yet to start.
  dispatcher->run_until_parked();
  EXPECT_FALSE(watch.expired());
  waiting.reset();
  // The destruction is checked only after another run, which gives the dispatcher its turn to
  // clean up the cancelled task.
  dispatcher->run_until_parked();
  EXPECT_TRUE(watch.expired());
  std::move(sender).send(1);  // wakes nobody
  dispatcher->run_until_parked();
  EXPECT_TRUE(log.empty());
}

TEST_F(Executors, AZeroTimerIsCompleteWithoutTouchingTheDispatcher) {
  Task<void> t = background.timer(Duration{});
  EXPECT_TRUE(t.is_finished());
  EXPECT_EQ(dispatcher->dispatched(), 0u);
}

// Logs the name with the milliseconds that passed on the dispatcher's clock, such as "a@10". The
// start is read when the body is first polled, not at the spawn, so the dispatcher must run once
// before the clock is moved if the delay is to count from the time of the spawn.
Async<void> after(std::shared_ptr<zoda::PlatformScheduler> scheduler, Duration delay, std::vector<std::string>* log,
                  std::string name) {
  Instant start = scheduler->dispatcher().now();
  co_await scheduler->timer(delay);
  log->push_back(name + "@" + std::to_string((scheduler->dispatcher().now() - start).nanos / 1'000'000));
}

TEST_F(Executors, TimersFireInDeadlineThenSequenceOrderAndNeverEarly) {
  std::vector<std::string> log;
  std::vector<Task<void>> tasks;
  for (auto [ms, name] : {std::pair{20, "b"}, {10, "a"}, {20, "c"}, {30, "d"}})
    tasks.push_back(foreground.spawn(after(foreground.scheduler(), Duration::milliseconds(ms), &log, name)));
  // Polls the four tasks at time 0 so that their timers are all set before the clock moves.
  dispatcher->run_until_parked();
  dispatcher->advance_clock(Duration::milliseconds(9));
  EXPECT_TRUE(log.empty());
  dispatcher->advance_clock(Duration::milliseconds(1));
  EXPECT_EQ(log, (std::vector<std::string>{"a@10"}));
  EXPECT_TRUE(dispatcher->advance_clock_to_next_timer());
  // The jump goes to 20 ms, the next deadline, where b and c are both due; b was spawned first and
  // fires first.
  EXPECT_EQ(log, (std::vector<std::string>{"a@10", "b@20", "c@20"}));
  dispatcher->advance_clock(Duration::milliseconds(100));
  // The clock moves on to 120 ms in one call, yet d reads 30, so it was run with the clock at its
  // own deadline and not at the end of the step.
  EXPECT_EQ(log.back(), "d@30");
  EXPECT_FALSE(dispatcher->advance_clock_to_next_timer());
}

Async<void> nothing() { co_return; }

// Work that queues more main-thread work every time it runs, for ever.
Async<void> requeue_forever(ForegroundExecutor fg, int* turns) {
  for (;;) {
    // Each turn waits for a task queued in that same turn, so the queue is never empty for long
    // and an unbounded run would not end.
    Task<void> step = fg.spawn(nothing());
    co_await step;
    ++*turns;
  }
}

TEST_F(Executors, BoundedRunsMoveTheClockPastWorkThatKeepsRequeuing) {
  int turns = 0;
  std::vector<std::string> log;
  Task<void> forever = foreground.spawn(requeue_forever(foreground, &turns));
  // The counter and the log are declared before the tasks that point to them, so they are
  // destroyed after them.
  Task<void> timer = foreground.spawn(after(foreground.scheduler(), Duration::milliseconds(10), &log, "timer"));
  dispatcher->run_until_parked(100);  // would never return unbounded
  EXPECT_GT(turns, 0);
  Instant start = dispatcher->now();
  dispatcher->advance_clock(Duration::milliseconds(16), 100);
  // The clock must cover the full 16 ms even though the run limit of 100 is met with work still
  // queued.
  EXPECT_EQ((dispatcher->now() - start).nanos, Duration::milliseconds(16).nanos);
  EXPECT_EQ(log, (std::vector<std::string>{"timer@10"}));  // a timer due on the way still fires at its time
}

TEST_F(Executors, ABackgroundTimerCompletesNoEarlierThanItsDuration) {
  Task<void> timer = background.timer(Duration::milliseconds(5));
  // No run is needed first: the timer counts from the call that made it, so 4 ms leaves it pending
  // and 1 ms more completes it.
  dispatcher->advance_clock(Duration::milliseconds(4));
  EXPECT_FALSE(timer.is_finished());
  dispatcher->advance_clock(Duration::milliseconds(1));
  EXPECT_TRUE(timer.is_finished());
}

TEST_F(Executors, WorkScheduledAfterItsSchedulerIsGoneNeverRunsAndIsSeenCancelled) {
  std::vector<std::string> log;
  std::optional<ForegroundExecutor> short_lived(std::in_place, dispatcher);
  auto [sender, receiver] = zoda::oneshot::channel<int>();
  Task<void> waiting = short_lived->spawn(
      [receiver = std::move(receiver), &log]() mutable -> Async<void> {
        co_await receiver;
        log.push_back("ran after the scheduler went");
      });
  dispatcher->run_until_parked();  // polled once: now waiting on the channel
  short_lived.reset();             // the only strong reference to its scheduler
  std::move(sender).send(1);       // the wake-up finds no scheduler: the task is cancelled
  EXPECT_TRUE(waiting.is_cancelled());
  // This task is spawned on the fixture's own executor, whose scheduler is still alive. Awaiting
  // through fallible turns the cancellation into false, where a plain await would be fatal.
  Task<bool> awaiting = foreground.spawn([&waiting]() -> Async<bool> {
    bool completed = co_await waiting.fallible();
    co_return completed;
  });
  dispatcher->run_until_parked();
  EXPECT_FALSE(std::move(awaiting).take_output());
  EXPECT_TRUE(log.empty());
}

TEST_F(Executors, AwaitingACancelledTaskIsFatalUnlessFallible) {
  std::optional<ForegroundExecutor> fg(std::in_place, dispatcher);
  auto [sender, receiver] = zoda::oneshot::channel<int>();
  Task<void> waits = fg->spawn([receiver = std::move(receiver)]() mutable -> Async<void> { co_await receiver; });
  dispatcher->run_until_parked();
  fg.reset();
  // The send has to follow the reset. Sent earlier, the wake-up would still find its scheduler and
  // the task would be queued to finish normally.
  std::move(sender).send(0);
  EXPECT_FATAL(std::move(waits).take_output(), "awaited a task that was cancelled");
}

TEST_F(Executors, ARealtimeTaskHasAThreadThatEndsWithIt) {
  std::vector<std::string> log;
  Task<void> t = background.spawn_with_priority(Priority::RealtimeAudio, record(&log, "realtime"));
  // The thread is there as soon as the task is spawned, before anything has been polled.
  EXPECT_EQ(dispatcher->live_threads(), 1u);
  dispatcher->run_until_parked();
  EXPECT_EQ(log, (std::vector<std::string>{"realtime"}));
  EXPECT_EQ(dispatcher->live_threads(), 1u);  // the handle still refers to the task
  { Task<void> done = std::move(t); }
  EXPECT_EQ(dispatcher->live_threads(), 0u);
}

TEST_F(Executors, RealtimePriorityNeverReachesDispatch) {
  // An empty Runnable is enough here, since the call is expected to fail on the priority alone.
  EXPECT_FATAL(dispatcher->dispatch(zoda::Runnable(), Priority::RealtimeAudio),
               "RealtimeAudio priority should use spawn_realtime, not dispatch");
}

TEST_F(Executors, ExecutorIdsStartAtZero) {
  EXPECT_EQ(foreground.id(), 0);
  auto scheduler = std::make_shared<zoda::PlatformScheduler>(dispatcher);
  // Ids are counted by each scheduler for itself: this new one starts again at 0 although the
  // fixture's foreground executor already has that id. The dedicated spawn uses up 1, so the next
  // id is 2.
  EXPECT_EQ(scheduler->take_executor_id(), 0);
  Task<int> dedicated = scheduler->spawn_dedicated("zoda-test", answer(3));  // takes id 1
  EXPECT_EQ(scheduler->take_executor_id(), 2);
  dispatcher->run_until_parked();
  EXPECT_EQ(std::move(dedicated).take_output(), 3);
}

TEST_F(Executors, MainThreadWorkIsCounted) {
  uint64_t before = foreground.foreground_runnables();
  Task<int> t = foreground.spawn(answer(1));
  // The count goes up at the spawn, before the task has run.
  EXPECT_EQ(foreground.foreground_runnables(), before + 1);
  dispatcher->run_until_parked();
}

TEST_F(Executors, BlockingOnAReadyFutureReturnsAtOnce) {
  EXPECT_EQ(foreground.block(answer(7)), 7);
  auto result = foreground.block_with_timeout(Duration::seconds(1), answer(8));
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, 8);
  EXPECT_EQ(dispatcher->dispatched(), 0u);  // polled in place, nothing queued
  EXPECT_EQ(dispatcher->now(), Instant{});
}

TEST_F(Executors, ABoundedBlockGivesUpExactlyAtItsDeadlineAndHandsBackTheTask) {
  auto [sender, receiver] = zoda::oneshot::channel<int>();
  // The receiver is a parameter, not a capture, so it moves into the frame and stays alive when
  // the unfinished task is handed back.
  auto waits = [](zoda::oneshot::Receiver<int> r) -> Async<int> {
    std::optional<int> v = co_await r;
    co_return v.value_or(-1);
  };
  Instant start = dispatcher->now();
  auto result = foreground.block_with_timeout(Duration::milliseconds(50), waits(std::move(receiver)));
  ASSERT_FALSE(result);
  // Nothing can run and no other timer is due, so the wait moves the clock straight to its
  // deadline of 50 ms.
  EXPECT_EQ(dispatcher->now() - start, Duration::milliseconds(50));
  // The error side of the result holds the task itself. It is still live: once the value is sent,
  // an ordinary run finishes it with 9.
  Task<int> unfinished = std::move(result.error());
  std::move(sender).send(9);
  dispatcher->run_until_parked();
  EXPECT_EQ(std::move(unfinished).take_output(), 9);
}

TEST_F(Executors, AForegroundBlockRunsOtherMainThreadWork) {
  // A foreground wait for foreground work must let that work run.
  std::vector<std::string> log;
  Task<void> other = foreground.spawn(record(&log, "other"));
  auto waits_for_other = [](Task<void>* other) -> Async<int> {
    co_await *other;
    co_return 1;
  };
  // The awaited task is queued for the very thread that is blocked here. If the block only polled
  // its own future, the wait could not succeed before the timeout.
  auto result = foreground.block_with_timeout(Duration::seconds(1), waits_for_other(&other));
  ASSERT_TRUE(result);
  EXPECT_EQ(log, (std::vector<std::string>{"other"}));
  EXPECT_EQ(dispatcher->now(), Instant{});  // finished without waiting
}

TEST_F(Executors, ABackgroundBlockParksUntilItsTimer) {
  auto sleeps = [](BackgroundExecutor executor) -> Async<int> {
    co_await executor.timer(Duration::milliseconds(30));
    co_return 4;
  };
  auto blocks = [](BackgroundExecutor executor, decltype(sleeps) inner) -> Async<int> {
    // The block runs inside a background task and moves the clock itself as it waits. The inner
    // timer at 30 ms comes before the limit of 50 ms, so the result is 4 and the clock stops at
    // 30; -1 would mean the limit was reached first.
    auto done = executor.block_with_timeout(Duration::milliseconds(50), inner(executor));
    co_return done ? *done : -1;
  };
  Task<int> t = background.spawn(blocks(background, sleeps));
  dispatcher->run_until_parked();
  ASSERT_TRUE(t.is_finished());
  EXPECT_EQ(std::move(t).take_output(), 4);
  EXPECT_EQ(dispatcher->now(), Instant{} + Duration::milliseconds(30));
}

TEST_F(Executors, BlockingWithNothingLeftToRunIsFatal) {
  auto [sender, receiver] = zoda::oneshot::channel<int>();
  auto waits = [](zoda::oneshot::Receiver<int> r) -> Async<void> { co_await r; };
  // The sender is kept alive but never used, so the receiver can never be woken. A block with no
  // time limit would hang here, and the dispatcher makes it fatal instead.
  EXPECT_FATAL(foreground.block(waits(std::move(receiver))), "parked with nothing left to run");

  // Timers that are not due do not count; their spawn sites are listed.
  constexpr int kTimerLine = __LINE__ + 1;
  auto sleeps = [](BackgroundExecutor e) -> Async<void> { co_await e.timer(Duration::milliseconds(10)); };
  // The expected text holds the source line of the timer call, worked out from the line of
  // kTimerLine. That constant must stay directly above the lambda, with no line in between, and
  // the lambda must stay on one line.
  EXPECT_FATAL(foreground.block(sleeps(background)), "parked with nothing left to run\npending spawn locations:\n  " +
                                                         std::string(__FILE__) + ":" + std::to_string(kTimerLine));
}

TEST_F(Executors, AFatalErrorInATaskContinuesInItsAwaiter) {
  // The co_return after the fatal call is never reached, but it makes the lambda a coroutine.
  // Without it the error would be thrown when the lambda is called, not when the task is polled.
  Task<int> failing = background.spawn([]() -> Async<int> {
    zoda::fatal("inner failure");
    co_return 0;
  });
  Task<int> awaiting = foreground.spawn([&failing]() -> Async<int> {
    int v = co_await failing;
    co_return v;
  });
  // The run itself does not throw: the error is kept in the failed task, raised again at the
  // co_await in the awaiter, and kept there until the output is taken.
  dispatcher->run_until_parked();
  EXPECT_FATAL(std::move(awaiting).take_output(), "inner failure");
}

TEST_F(Executors, ATaskHandleCannotBeAwaitedTwice) {
  Task<int> t = foreground.spawn(answer(1));
  Task<int> twice = foreground.spawn([&t]() -> Async<int> {
    int a = co_await t;
    // The first await has already taken the output, so there is nothing left to return. The error
    // ends this task and shows up when its own output is taken.
    int b = co_await t;
    co_return a + b;
  });
  dispatcher->run_until_parked();
  EXPECT_FATAL(std::move(twice).take_output(), "Task polled after completion");
}

TEST_F(Executors, ForegroundTasksRunOnlyOnTheUiThread) {
  Task<int> t = foreground.spawn(answer(1));
  // Clearing the mark makes the current thread count as a non-UI thread, so the check can be
  // tested without starting a second thread.
  zoda::ui_thread::mark_ui_thread(false);
  EXPECT_FATAL(dispatcher->run_until_parked(), "must be called on the UI thread");
  // The mark is put back before the task and the fixture are torn down, so teardown happens under
  // the same mark as the spawn.
  zoda::ui_thread::mark_ui_thread(true);
}

TEST(TestDispatcherSeed, ComesFromTheEnvironment) {
  // A seed passed to the constructor is reported back unchanged.
  EXPECT_EQ(TestDispatcher(42).seed(), 42u);
}

}  // namespace zoda_executor_test
