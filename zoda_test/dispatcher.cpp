#include "zoda_test/dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/channel.h"
#include "zoda/base/error.h"
#include "zoda/platform/parker.h"

namespace zoda_test::dispatcher {

struct TestDispatcher::State {
  struct Delayed {
    Instant deadline;
    uint64_t sequence;
  };
  struct DelayedLess {
    bool operator()(const Delayed& a, const Delayed& b) const {
      return a.deadline != b.deadline ? a.deadline < b.deadline : a.sequence < b.sequence;
    }
  };

  explicit State(uint64_t seed) : owner(std::this_thread::get_id()), rng(seed) {}

  uint64_t next_random() {  // splitmix64
    uint64_t z = (rng += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }

  mutable std::mutex mutex;
  std::thread::id owner;
  uint64_t rng;
  Instant now{};
  uint64_t sequence = 0;
  uint64_t dispatched = 0;
  uint64_t background_dispatched = 0;
  std::deque<Runnable> main;
  std::vector<Runnable> background;
  std::map<Delayed, Runnable, DelayedLess> delayed;
  std::vector<ThreadWork> threads;  // virtual threads of their own
  std::atomic<bool> running_background{false};
  bool shut_down = false;
};

TestDispatcher::TestDispatcher(uint64_t seed) : state_(std::make_unique<State>(seed)), seed_(seed) {}

TestDispatcher::~TestDispatcher() {
  if (::testing::Test::HasFailure()) std::fprintf(stderr, "ZODA_TEST_SEED=%llu\n", static_cast<unsigned long long>(seed_));
  shutdown();
}

void TestDispatcher::shutdown() {
  {
    std::lock_guard lock(state_->mutex);
    state_->shut_down = true;
  }
  // Dropping a runnable cancels its task, which may wake others and dispatch again: drain
  // until nothing comes back.
  for (;;) {
    std::deque<Runnable> main;
    std::vector<Runnable> background;
    std::map<State::Delayed, Runnable, State::DelayedLess> delayed;
    std::vector<ThreadWork> threads;
    {
      std::lock_guard lock(state_->mutex);
      main.swap(state_->main);
      background.swap(state_->background);
      delayed.swap(state_->delayed);
      threads.swap(state_->threads);
    }
    if (main.empty() && background.empty() && delayed.empty() && threads.empty()) break;
  }
}

uint64_t TestDispatcher::seed_from_env() {
  const char* text = std::getenv("ZODA_TEST_SEED");
  return text && *text ? std::strtoull(text, nullptr, 10) : 0;
}

bool TestDispatcher::is_main_thread() {
  return std::this_thread::get_id() == state_->owner && !state_->running_background.load(std::memory_order_relaxed);
}

void TestDispatcher::dispatch(Runnable runnable, Priority priority) {
  if (priority == Priority::RealtimeAudio) zoda::platform::dispatcher::realtime_priority_dispatched();
  std::lock_guard lock(state_->mutex);
  if (state_->shut_down) return;  // the runnable is dropped on return: its task is cancelled
  ++state_->dispatched;
  ++state_->background_dispatched;
  state_->background.push_back(std::move(runnable));
}

void TestDispatcher::dispatch_on_main_thread(Runnable runnable, Priority) {
  std::lock_guard lock(state_->mutex);
  if (state_->shut_down) return;
  ++state_->dispatched;
  state_->main.push_back(std::move(runnable));
}

void TestDispatcher::dispatch_after(Duration delay, Runnable runnable) {
  std::lock_guard lock(state_->mutex);
  if (state_->shut_down) return;
  ++state_->dispatched;
  state_->delayed.emplace(State::Delayed{state_->now + delay, state_->sequence++}, std::move(runnable));
}

void TestDispatcher::spawn_realtime(ThreadWork work) {
  std::lock_guard lock(state_->mutex);
  if (!state_->shut_down) state_->threads.push_back(std::move(work));
  // else `work` goes on return, and its task's runnables are dropped (cancelled)
}

void TestDispatcher::spawn_dedicated(std::string_view, ThreadWork work) {
  if (real_dedicated_threads_) {
    std::thread([work = std::move(work)]() mutable { zoda::platform::dispatcher::serve_thread_work(work); }).detach();
    return;
  }
  spawn_realtime(std::move(work));  // a thread of its own: virtual here, like a real-time one
}

Instant TestDispatcher::now() {
  std::lock_guard lock(state_->mutex);
  return state_->now;
}

uint64_t TestDispatcher::dispatched() const {
  std::lock_guard lock(state_->mutex);
  return state_->dispatched;
}

uint64_t TestDispatcher::background_dispatched() const {
  std::lock_guard lock(state_->mutex);
  return state_->background_dispatched;
}

size_t TestDispatcher::pending_timers() const {
  std::lock_guard lock(state_->mutex);
  return state_->delayed.size();
}

size_t TestDispatcher::live_threads() {
  std::lock_guard lock(state_->mutex);
  std::erase_if(state_->threads, [](const ThreadWork& work) { return work.closed(); });
  return state_->threads.size();
}

void TestDispatcher::run(Runnable runnable, bool as_main) {
  bool was_background = state_->running_background.exchange(!as_main);
  struct Restore {
    std::atomic<bool>& flag;
    bool value;
    ~Restore() { flag.store(value); }
  } restore{state_->running_background, was_background};
  std::move(runnable).run();
}

bool TestDispatcher::tick() {
  Runnable next;
  bool as_main = false;
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->delayed.empty() && state_->delayed.begin()->first.deadline <= state_->now) {
      next = std::move(state_->delayed.begin()->second);
      state_->delayed.erase(state_->delayed.begin());
    } else {
      // A thread's runnable joins the background ones: a task has one at a time, so each
      // thread still runs its work in order.
      for (ThreadWork& work : state_->threads)
        while (std::optional<Runnable> r = work.try_recv()) state_->background.push_back(std::move(*r));
      std::erase_if(state_->threads, [](const ThreadWork& work) { return work.closed(); });
      size_t has_main = state_->main.empty() ? 0 : 1;
      size_t count = has_main + state_->background.size();
      if (count == 0) return false;
      size_t pick = state_->next_random() % count;
      if (pick < has_main) {
        next = std::move(state_->main.front());
        state_->main.pop_front();
        as_main = true;
      } else {
        size_t i = pick - has_main;
        next = std::move(state_->background[i]);
        state_->background[i] = std::move(state_->background.back());
        state_->background.pop_back();
      }
    }
  }
  run(std::move(next), as_main);
  return true;
}

void TestDispatcher::run_until_parked() {
  while (tick()) {
  }
}

void TestDispatcher::run_until_parked(uint64_t tick_limit) {
  for (uint64_t n = 0; n < tick_limit && tick(); ++n) {
  }
}

void TestDispatcher::advance_clock(Duration by) { advance_clock(by, UINT64_MAX); }

void TestDispatcher::advance_clock(Duration by, uint64_t tick_limit) {
  Instant target = now() + by;
  uint64_t ticks = 0;
  auto run_some = [&] {
    while (ticks < tick_limit && tick()) ++ticks;
  };
  for (;;) {
    {
      std::lock_guard lock(state_->mutex);
      if (ticks >= tick_limit || state_->delayed.empty() || state_->delayed.begin()->first.deadline > target) {
        state_->now = std::max(state_->now, target);
        break;
      }
      state_->now = std::max(state_->now, state_->delayed.begin()->first.deadline);
    }
    run_some();
  }
  run_some();
}

bool TestDispatcher::advance_clock_to_next_timer() {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->delayed.empty()) return false;
    state_->now = std::max(state_->now, state_->delayed.begin()->first.deadline);
  }
  run_until_parked();
  return true;
}

bool TestDispatcher::run_while_waiting(zoda::FnRef<bool()> done, std::optional<Instant> deadline) {
  for (;;) {
    if (done()) return true;
    if (tick()) continue;
    if (!deadline) parked_with_nothing_left();
    std::lock_guard lock(state_->mutex);
    if (!state_->delayed.empty() && state_->delayed.begin()->first.deadline <= *deadline) {
      state_->now = std::max(state_->now, state_->delayed.begin()->first.deadline);
      continue;
    }
    state_->now = std::max(state_->now, *deadline);
    break;
  }
  return done();
}

void TestDispatcher::parked_with_nothing_left() {
  std::string message = "parked with nothing left to run";
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->delayed.empty()) message += "\npending spawn locations:";
    for (const auto& [when, runnable] : state_->delayed) {
      const std::source_location& where = runnable.metadata().location;
      message += "\n  ";
      message += where.file_name();
      message += ":" + std::to_string(where.line());
    }
  }
  zoda::fatal(message);
}

bool TestDispatcher::run_main_until(zoda::FnRef<bool()> done, std::optional<Instant> deadline) {
  return run_while_waiting(done, deadline);
}

bool TestDispatcher::park(Parker& parker, std::optional<Instant> deadline) {
  return run_while_waiting([&] { return parker.try_park(); }, deadline);
}

}  // namespace zoda_test::dispatcher
