/*
 * Drives LinuxDispatcher and its main loop with real threads and the real clock, mostly through a
 * BackgroundExecutor and a ForegroundExecutor made on one shared dispatcher. Background work
 * starts by itself on other threads, while foreground work waits until the test thread turns the
 * loop through block, run_main_until or run_pending. Where a test needs a known state across
 * threads, it holds a thread at a Gate or polls with eventually. The log sink, the log filter and
 * the task hooks belong to the whole process, so a test that swaps them in this process sets them
 * back before it ends.
 */
#include "zoda_linux/dispatcher.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/log.h"
#include "zoda/async/executor.h"
#include "zoda/async/oneshot.h"
#include "zoda_test/expect_fatal.h"

namespace zoda_linux_dispatcher_test {

using zoda::Async;
using zoda::BackgroundExecutor;
using zoda::Duration;
using zoda::ForegroundExecutor;
using zoda::Instant;
using zoda::Priority;
using zoda::Task;
using zoda_linux::DispatcherOptions;
using zoda_linux::LinuxDispatcher;

// Waits (really) until `done()` or about a minute has passed: only a broken run reaches that.
template <class F>
bool eventually(F done) {
  // Sleeps 1 ms between checks, so 60,000 rounds make up the minute; a busy machine only stretches
  // it.
  for (int i = 0; i < 60'000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Asked once more, so a condition met during the last sleep still counts. The predicate
  // therefore runs at least twice and has to stay true once it is.
  return done();
}

// A one-way gate: once open it stays open, and a wait() that comes after open() passes at once.
// The count of waiters never goes down, so occupied() also holds for a thread that has already
// gone through.
class Gate {
 public:
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    // One condition variable serves both wait() and occupied(), so everyone is woken; waking a
    // single thread could pick the one whose condition has not changed.
    cond_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    // Wakes occupied(), which sleeps until the count is above zero.
    cond_.notify_all();
    cond_.wait(lock, [&] { return open_; });
  }
  // Until a thread waits at the gate (a minute at most); false when none came.
  bool occupied() {
    std::unique_lock lock(mutex_);
    return cond_.wait_for(lock, std::chrono::seconds(60), [&] { return waiting_ > 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  bool open_ = false;
  int waiting_ = 0;
};

class LinuxDispatcherTest : public ::testing::Test {
 protected:
  // As a fixture member it outlives the locals of the test body, so a dispatcher made there as a
  // local is gone before this scope ends.
  zoda_test::UiThreadScope ui_thread;
};

TEST_F(LinuxDispatcherTest, MainThreadWorkPostedFromOtherThreadsRunsInOrderPerThread) {
  auto dispatcher = std::make_shared<LinuxDispatcher>();
  ForegroundExecutor foreground(dispatcher);
  std::mutex mutex;
  // Pairs of poster and index, in the order the main loop ran them.
  std::vector<std::pair<int, int>> ran;
  std::vector<Task<void>> tasks;
  std::vector<std::thread> posters;
  std::mutex tasks_mutex;
  for (int t = 0; t < 4; ++t)
    posters.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        Task<void> task = foreground.spawn([&ran, &mutex, t, i]() -> Async<void> {
          EXPECT_TRUE(zoda::ui_thread::is_ui_thread());
          std::lock_guard lock(mutex);
          ran.emplace_back(t, i);
          co_return;
        });
        std::lock_guard lock(tasks_mutex);
        tasks.push_back(std::move(task));
      }
    });
  // All 200 tasks (4 posters, 50 each) are posted before the loop first turns, so the test sees
  // queue order and not a race between posting and running.
  for (auto& p : posters) p.join();
  bool done = dispatcher->run_main_until(
      [&] {
        std::lock_guard lock(mutex);
        return ran.size() == 200;
      },
      dispatcher->now() + Duration::seconds(5));
  ASSERT_TRUE(done);
  std::vector<int> next(4, 0);
  // next[t] is the index due from poster t. A run of (2,0), (0,0), (2,1) passes, since posters may
  // interleave freely; (2,1) before (2,0) fails.
  for (auto [t, i] : ran) EXPECT_EQ(i, next[t]++);  // first in, first out
}

TEST_F(LinuxDispatcherTest, HighIsServedBeforeNormalBeforeLow) {
  // With a single worker the order of running is the order of taking from the queues; a second
  // worker could overtake it.
  auto dispatcher = std::make_shared<LinuxDispatcher>(DispatcherOptions{.workers = 1});
  BackgroundExecutor background(dispatcher);
  Gate gate;
  std::mutex mutex;
  std::vector<std::string> order;
  auto blocker = background.spawn([&gate]() -> Async<void> {
    gate.wait();
    co_return;
  });
  // The worker has to be held before anything is queued, or it could take "low" while "high" is
  // still to be posted.
  EXPECT_TRUE(gate.occupied()) << "the one worker never took the blocker";
  // The coroutine reaches its captures through this closure, so the closure has to outlive the
  // tasks; being declared before them, it does. The name comes by value and lives in the frame.
  auto record = [&](std::string name) -> Async<void> {
    std::lock_guard lock(mutex);
    order.push_back(name);
    co_return;
  };
  // Posted lowest first, so a plain first-in, first-out queue would give low, normal, high and
  // fail.
  std::vector<Task<void>> tasks;
  tasks.push_back(background.spawn_with_priority(Priority::Low, record("low")));
  tasks.push_back(background.spawn_with_priority(Priority::Normal, record("normal")));
  tasks.push_back(background.spawn_with_priority(Priority::High, record("high")));
  gate.open();
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(mutex);
    return order.size() == 3;
  }));
  // Read without the lock: the count of 3 was seen under it, and no further task writes here.
  EXPECT_EQ(order, (std::vector<std::string>{"high", "normal", "low"}));
}

TEST_F(LinuxDispatcherTest, ATimerIsNeverEarly) {
  auto dispatcher = std::make_shared<LinuxDispatcher>();
  BackgroundExecutor background(dispatcher);
  ForegroundExecutor foreground(dispatcher);
  for (int i = 0; i < 5; ++i) {
    // Taken before the timer is made, so the measured span covers the whole 10 ms. Only the lower
    // bound is checked, and a late timer on a loaded machine passes.
    Instant start = dispatcher->now();
    // The executor is passed as a parameter, not captured, so it is copied into the coroutine
    // frame and does not depend on the closure's lifetime.
    foreground.block(
        [](BackgroundExecutor b) -> Async<void> { co_await b.timer(Duration::milliseconds(10)); }(background));
    EXPECT_GE(dispatcher->now() - start, Duration::milliseconds(10));
  }
}

TEST_F(LinuxDispatcherTest, AForegroundWaitRunsTheForegroundWorkItWaitsFor) {
  auto dispatcher = std::make_shared<LinuxDispatcher>();
  ForegroundExecutor foreground(dispatcher);
  // Nothing has turned the loop yet, so this task can run only inside the wait below, on the very
  // thread that waits for it.
  Task<int> other = foreground.spawn([]() -> Async<int> { co_return 5; });
  // The time-out turns a wait that does not run foreground work into a failed assertion instead of
  // a hang.
  auto outcome = foreground.block_with_timeout(
      Duration::seconds(5), [](Task<int>* other) -> Async<int> { co_return co_await *other; }(&other));
  ASSERT_TRUE(outcome);
  EXPECT_EQ(*outcome, 5);
}

TEST_F(LinuxDispatcherTest, ABackgroundThreadParksUntilItsFutureCompletes) {
  auto dispatcher = std::make_shared<LinuxDispatcher>();
  BackgroundExecutor background(dispatcher);
  auto [sender, receiver] = zoda::oneshot::channel<int>();
  std::atomic<bool> blocking{false};
  Task<int> blocked = background.spawn([background, &blocking, receiver = std::move(receiver)]() mutable -> Async<int> {
    auto waits = [](zoda::oneshot::Receiver<int> r) -> Async<int> {
      // A receive without a value becomes -1, which cannot be mistaken for the 6 sent below.
      std::optional<int> v = co_await r;
      co_return v.value_or(-1);
    };
    // Set just before the wait, so the send may land a moment before the thread parks or after it;
    // the result has to be 6 both ways.
    blocking = true;
    co_return background.block(waits(std::move(receiver)));
  });
  // The value comes once the thread is (about to be) parked on it.
  EXPECT_TRUE(eventually([&] { return blocking.load(); }));
  std::move(sender).send(6);
  ForegroundExecutor foreground(dispatcher);
  EXPECT_EQ(foreground.block([](Task<int> t) -> Async<int> { co_return co_await t; }(std::move(blocked))), 6);

  // With a time-out that passes, the unfinished task comes back and still completes later.
  auto [late_sender, late_receiver] = zoda::oneshot::channel<int>();
  auto waits = [](zoda::oneshot::Receiver<int> r) -> Async<int> {
    std::optional<int> v = co_await r;
    co_return v.value_or(-1);
  };
  Task<bool> timed = background.spawn([background, waits, r = std::move(late_receiver)]() mutable -> Async<bool> {
    // late_sender stays alive and sends nothing, so the 5 ms running out is what ends this wait.
    auto outcome = background.block_with_timeout(Duration::milliseconds(5), waits(std::move(r)));
    co_return !outcome.has_value();
  });
  EXPECT_TRUE(foreground.block([](Task<bool> t) -> Async<bool> { co_return co_await t; }(std::move(timed))));
}

TEST_F(LinuxDispatcherTest, TheRealtimeFallbackLogsOnceAndEachTaskHasItsThread) {
  // The sink gets this object as a bare pointer and may be called from several threads, hence the
  // mutex around the lines.
  struct Capture {
    std::mutex mutex;
    std::vector<std::string> lines;
    static void sink(void* self, support::log::Level, std::string_view line) {
      auto* c = static_cast<Capture*>(self);
      std::lock_guard lock(c->mutex);
      c->lines.emplace_back(line);
    }
  } capture;
  // The sink keeps pointing at a local, so the dispatcher lives in an inner block and the sink is
  // cleared before the local goes.
  support::log::set_sink(&Capture::sink, &capture);
  support::log::set_filter(support::log::Filter::parse("zoda::platform=info"));
  {
    // A priority the system refuses, so the fallback runs even with the right to ask.
    auto dispatcher = std::make_shared<LinuxDispatcher>(DispatcherOptions{.realtime_priority = 1000});
    BackgroundExecutor background(dispatcher);
    ForegroundExecutor foreground(dispatcher);
    // Two real-time tasks but one expected line: the second refusal has to stay silent.
    for (int i = 0; i < 2; ++i) {
      Task<pthread_t> t = background.spawn_with_priority(Priority::RealtimeAudio, []() -> Async<pthread_t> {
        co_return pthread_self();
      }());
      pthread_t thread = foreground.block([](Task<pthread_t> t) -> Async<pthread_t> { co_return co_await t; }(std::move(t)));
      EXPECT_FALSE(pthread_equal(thread, pthread_self()));
    }
    // A task's result can arrive before its thread has ended, so the count is polled.
    EXPECT_TRUE(eventually([&] { return dispatcher->live_threads() == 0; }));  // each ended with its task
  }
  support::log::set_sink(nullptr, nullptr);
  support::log::set_filter(support::log::Filter::parse(support::log::default_filter));
  ASSERT_EQ(capture.lines.size(), 1u);
  // Looks for the text inside the line, so whatever stands before or after it does not matter.
  EXPECT_NE(capture.lines[0].find("INFO  zoda::platform: real-time priority refused"), std::string::npos) << capture.lines[0];
}

TEST_F(LinuxDispatcherTest, DedicatedThreadsAreNamed) {
  auto dispatcher = std::make_shared<LinuxDispatcher>();
  ForegroundExecutor foreground(dispatcher);
  Task<std::string> t = foreground.scheduler()->spawn_dedicated("a-very-long-thread-name", []() -> Async<std::string> {
    // Larger than the 16 bytes Linux allows a thread name with its NUL, so a cut seen here comes
    // from the name that was set and not from this buffer.
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    co_return std::string(name);
  }());
  std::string name = foreground.block([](Task<std::string> t) -> Async<std::string> { co_return co_await t; }(std::move(t)));
  // The first 15 characters. pthread_setname_np refuses a longer name outright, so the name has to
  // be shortened before it is set.
  EXPECT_EQ(name, "a-very-long-thr");
  EXPECT_TRUE(eventually([&] { return dispatcher->live_threads() == 0; }));
}

TEST_F(LinuxDispatcherTest, ShutdownCancelsWhatNeverRan) {
  // Declared outside the block, so the handles outlive the dispatcher and can be asked afterwards.
  std::vector<Task<void>> tasks;
  std::weak_ptr<int> watch;
  {
    auto dispatcher = std::make_shared<LinuxDispatcher>(DispatcherOptions{.workers = 2});
    BackgroundExecutor background(dispatcher);
    ForegroundExecutor foreground(dispatcher);
    auto guard = std::make_shared<int>(1);
    // Tasks hold copies of the guard in their frames; the weak pointer expires only when the last
    // of those frames is destroyed.
    watch = guard;
    // Still pending when the dispatcher goes, so shutdown must not wait for it to fire.
    tasks.push_back(background.timer(Duration::seconds(60)));
    tasks.push_back(foreground.spawn([guard]() -> Async<void> { co_return; }));  // the main loop never runs
    // With two workers some of the hundred may have run and others may still be queued at the end
    // of the block; the checks below hold for either.
    for (int i = 0; i < 100; ++i)
      tasks.push_back(background.spawn([guard]() -> Async<void> { co_return; }));
  }
  EXPECT_TRUE(watch.expired());  // every frame is gone: run, or dropped with the dispatcher
  for (Task<void>& t : tasks) EXPECT_TRUE(t.is_finished());
}

TEST_F(LinuxDispatcherTest, RealtimePriorityIsNotDispatched) {
  LinuxDispatcher dispatcher;
  // An empty runnable is enough, as the call is expected to stop at the priority.
  EXPECT_FATAL(dispatcher.dispatch(zoda::Runnable(), Priority::RealtimeAudio),
               "RealtimeAudio priority should use spawn_realtime, not dispatch");
}

TEST_F(LinuxDispatcherTest, WorkersAreOnePerCoreAndAtLeastTwo) {
  LinuxDispatcher dispatcher;
  // hardware_concurrency may return 0 when the count is unknown. Then, as on one core, 2 is
  // expected; with 8 cores, 8.
  EXPECT_EQ(dispatcher.worker_count(), std::max<size_t>(2, std::thread::hardware_concurrency()));
  // A count given in the options is taken as it is, with no regard to the cores.
  EXPECT_EQ(LinuxDispatcher(DispatcherOptions{.workers = 3}).worker_count(), 3u);
}

// A timer's runnable runs on the timer thread: a foreground task waiting on timers costs the
// workers nothing, however many of them fire.
TEST_F(LinuxDispatcherTest, DelayedWorkRunsOffTheMainThreadAndTakesNoWorker) {
  auto dispatcher = std::make_shared<LinuxDispatcher>();
  BackgroundExecutor background(dispatcher);
  ForegroundExecutor foreground(dispatcher);
  // -1 until the body has run, then 1 on the main thread or 0 off it, so "not yet" and "elsewhere"
  // stay apart.
  std::atomic<int> ran_on_main{-1};
  // Drops any runnable it is handed. The body never suspends, so the first runnable, dispatched by
  // hand below, is the only one needed.
  struct Unscheduled {
    void operator()(zoda::Runnable) const {}
  };
  auto body = [](std::shared_ptr<LinuxDispatcher> d, std::atomic<int>* out) -> Async<void> {
    *out = d->is_main_thread() ? 1 : 0;
    co_return;
  };
  // The counter is static and earlier tests in the process may have raised it, so only differences
  // from this value are compared.
  const uint64_t taken = LinuxDispatcher::worker_items();
  auto [task, first] = zoda::task::ScheduledTask<Unscheduled>::create(
      body(dispatcher, &ran_on_main), {std::source_location::current(), dispatcher->now()}, false, Unscheduled{});
  task->detach_handle();
  dispatcher->dispatch_after(Duration{}, std::move(first));
  ASSERT_TRUE(eventually([&] { return ran_on_main.load() >= 0; }));
  EXPECT_EQ(ran_on_main.load(), 0);

  foreground.block([](BackgroundExecutor b) -> Async<void> {
    for (int i = 0; i < 5; ++i) co_await b.timer(Duration::milliseconds(1));
  }(background));
  EXPECT_EQ(LinuxDispatcher::worker_items(), taken);
  // Work for the pool is counted.
  foreground.block([](Task<void> t) -> Async<void> { co_await t; }(background.spawn([]() -> Async<void> { co_return; })));
  // Exactly one more: the spawned task itself. The foreground wait for it adds nothing.
  EXPECT_EQ(LinuxDispatcher::worker_items(), taken + 1);
}

namespace hooks {
// The hooks are plain functions with no context argument, so what they record lives at namespace
// scope, under a mutex because they run on several threads.
std::mutex mutex;
std::vector<std::string> events;
void update_running_task(Instant, const std::source_location& where) {
  std::lock_guard lock(mutex);
  events.push_back(std::string("start:") + std::to_string(where.line()));
}
void save_task_timing() {
  std::lock_guard lock(mutex);
  events.push_back("save");
}
}  // namespace hooks

TEST_F(LinuxDispatcherTest, TheProfilerHooksSurroundEveryRunnableOnEveryThread) {
  auto dispatcher = std::make_shared<LinuxDispatcher>();
  BackgroundExecutor background(dispatcher);
  ForegroundExecutor foreground(dispatcher);
  auto old = zoda::platform::dispatcher::set_task_hooks({&hooks::update_running_task, &hooks::save_task_timing});
  // Puts the old hooks back even when an ASSERT leaves the test early. It is destroyed before the
  // dispatcher, so the events are cleared under the lock while workers may still be alive.
  struct Restore {
    zoda::platform::dispatcher::TaskHooks old;
    ~Restore() {
      zoda::platform::dispatcher::set_task_hooks(old);
      std::lock_guard lock(hooks::mutex);
      hooks::events.clear();
    }
  } restore{old};
  std::atomic<int> ran{0};
  // The two spawns have to stay on the two lines directly below, one each; the checks at the end
  // look for this line and the next.
  uint32_t line = __LINE__ + 1;
  Task<void> worker = background.spawn([&ran]() -> Async<void> { ++ran; co_return; });
  Task<void> main = foreground.spawn([&ran]() -> Async<void> { ++ran; co_return; });
  ASSERT_TRUE(dispatcher->run_main_until([&] { return ran.load() == 2; }, dispatcher->now() + Duration::seconds(5)));
  // The counter reaches 2 inside the task bodies, while "save" is recorded after a runnable
  // returns, so the worker's may still be on its way.
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(hooks::mutex);
    return std::count(hooks::events.begin(), hooks::events.end(), "save") >= 2;
  }));
  // Made after the restore object and so released before its destructor takes the same mutex; the
  // other way round would deadlock.
  std::lock_guard lock(hooks::mutex);
  EXPECT_EQ(std::count(hooks::events.begin(), hooks::events.end(), "start:" + std::to_string(line)), 1);
  EXPECT_EQ(std::count(hooks::events.begin(), hooks::events.end(), "start:" + std::to_string(line + 1)), 1);
  EXPECT_EQ(std::count(hooks::events.begin(), hooks::events.end(), "save"),
            std::count_if(hooks::events.begin(), hooks::events.end(), [](const std::string& e) { return e.starts_with("start:"); }));
}

namespace at_exit {
Gate release;  // namespace-scope: destroyed only after the exit handler below has run
Gate saved;
std::atomic<bool> held{false};
void update_running_task(Instant, const std::source_location&) {
  // exchange returns the old value, so just the first runnable in the process is held and later
  // ones pass.
  if (!held.exchange(true)) release.wait();
}
// Opening this gate shows that the held worker came back from its runnable and could still reach
// its hook.
void save_task_timing() { saved.open(); }
// Runs once exit has destroyed what was made after it was registered.
void let_the_runnable_end() {
  // Opened first, then waited on the other gate: the worker returns to its hook in the middle of
  // the process's exit, and exit goes on only after that.
  release.open();
  saved.wait();
}

[[noreturn]] void exit_while_a_worker_is_in_a_runnable() {
  // Exit runs handlers and static destructors in reverse order of registration, so hook storage
  // with a destructor set up after this line would be destroyed before the handler lets the worker
  // go.
  std::atexit(&let_the_runnable_end);
  (void)zoda::platform::dispatcher::set_task_hooks({&update_running_task, &save_task_timing});
  // Left alive, as a process that exits without its teardown leaves them.
  static auto* dispatcher = new std::shared_ptr<LinuxDispatcher>(std::make_shared<LinuxDispatcher>());
  static auto* background = new BackgroundExecutor(*dispatcher);
  static auto* task = new Task<void>(background->spawn([]() -> Async<void> { co_return; }));
  (void)task;
  // Without a worker in the runnable the test would prove nothing. _Exit skips the handler, and
  // the 2 fails the check for exit code 0.
  if (!release.occupied()) std::_Exit(2);
  std::exit(0);
}
}  // namespace at_exit

// A worker or a thread of its own can still be in a runnable while the process exits; the
// profiler hooks it goes back to when the runnable returns are still there.
TEST_F(LinuxDispatcherTest, TheProfilerHooksOutliveTheExitOfAThreadInARunnable) {
  // A fresh process, so the hooks' storage is made after the exit handler is registered.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  // Starts the test binary anew for the child instead of only forking, so no earlier test has used
  // the hooks there. The flag is global and is put back below.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(at_exit::exit_while_a_worker_is_in_a_runnable(), ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

// A raised wake draws a frame: work posted before it (a request, a key) is not held behind it.
TEST_F(LinuxDispatcherTest, QueuedWorkRunsBeforeRaisedWakes) {
  auto dispatcher = std::make_shared<LinuxDispatcher>();
  ForegroundExecutor foreground(dispatcher);
  zoda_linux::MainLoop& loop = dispatcher->main_loop();
  std::vector<std::string> order;
  std::vector<Task<void>> tasks;
  std::shared_ptr<zoda_linux::MainWake> wake = loop.make_wake([&] {
    order.push_back("wake");
    tasks.push_back(foreground.spawn([&order]() -> Async<void> {
      order.push_back("posted by the wake");
      co_return;
    }));
  });
  // Raised before the other work is posted, so running in order of arrival would put "wake" first.
  wake->raise();
  tasks.push_back(foreground.spawn([&order]() -> Async<void> {
    order.push_back("queued");
    co_return;
  }));
  // Two entries are added in this pass but the count is 1: the wake is not counted as work.
  EXPECT_EQ(loop.run_pending(), 1u);
  // What the wake posted waits for the next pass, so a wake that keeps posting cannot hold one
  // pass open.
  EXPECT_EQ(order, (std::vector<std::string>{"queued", "wake"}));
  EXPECT_EQ(loop.run_pending(), 1u);
  EXPECT_EQ(order.back(), "posted by the wake");
}

TEST_F(LinuxDispatcherTest, WakesRaisedFromManyThreadsCoalesce) {
  zoda_linux::MainLoop loop;
  int calls = 0;
  std::shared_ptr<zoda_linux::MainWake> wake = loop.make_wake([&] { ++calls; });
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([wake] {
      for (int i = 0; i < 100; ++i) wake->raise();
    });
  for (auto& t : threads) t.join();
  loop.run_pending();
  // 800 raises before the loop turned once make a single call.
  EXPECT_EQ(calls, 1);
  loop.run_pending();
  EXPECT_EQ(calls, 1);
  // A wake that has been served can be raised again; coalescing covers only raises not yet served.
  wake->raise();
  loop.run_until([&] { return calls == 2; }, zoda::time::monotonic_now() + Duration::seconds(2));
  EXPECT_EQ(calls, 2);
  std::weak_ptr<zoda_linux::MainWake> gone = wake;
  wake.reset();
  // The loop holds no strong reference, so dropping the last handle is enough to end a wake.
  EXPECT_TRUE(gone.expired());
  loop.run_pending();  // a dropped wake is forgotten
}

}  // namespace zoda_linux_dispatcher_test
