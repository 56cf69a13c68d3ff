#include "zoda_test/dispatcher.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "zoda/error.h"
#include "zoda/platform/parker.h"
#include "zoda/platform/thread_queue.h"

namespace zoda_test::dispatcher {

TestDispatcher::TestDispatcher(uint64_t seed) : owner_(std::this_thread::get_id()), seed_(seed), rng_(seed) {}

TestDispatcher::~TestDispatcher() {
  if (::testing::Test::HasFailure()) std::fprintf(stderr, "ZODA_TEST_SEED=%llu\n", static_cast<unsigned long long>(seed_));
  // Dropping a runnable cancels its task, which may wake others and dispatch again: drain
  // until nothing comes back.
  for (;;) {
    std::deque<Runnable> main;
    std::vector<Runnable> background;
    std::map<Delayed, Runnable, DelayedLess> delayed;
    std::vector<std::shared_ptr<ThreadQueue>> threads;
    {
      std::lock_guard lock(mutex_);
      main.swap(main_);
      background.swap(background_);
      delayed.swap(delayed_);
      threads.swap(threads_);
    }
    if (main.empty() && background.empty() && delayed.empty() && threads.empty()) break;
    for (auto& thread : threads) thread->close_receiver();
  }
}

uint64_t TestDispatcher::seed_from_env() {
  const char* text = std::getenv("ZODA_TEST_SEED");
  return text && *text ? std::strtoull(text, nullptr, 10) : 0;
}

uint64_t TestDispatcher::next_random() {  // splitmix64
  uint64_t z = (rng_ += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

bool TestDispatcher::is_main_thread() {
  return std::this_thread::get_id() == owner_ && !running_background_.load(std::memory_order_relaxed);
}

void TestDispatcher::dispatch(Runnable runnable, Priority priority) {
  if (priority == Priority::RealtimeAudio) zoda::platform::dispatcher::realtime_priority_dispatched();
  std::lock_guard lock(mutex_);
  ++dispatched_;
  background_.push_back(std::move(runnable));
}

void TestDispatcher::dispatch_on_main_thread(Runnable runnable, Priority) {
  std::lock_guard lock(mutex_);
  ++dispatched_;
  main_.push_back(std::move(runnable));
}

void TestDispatcher::dispatch_after(Duration delay, Runnable runnable) {
  std::lock_guard lock(mutex_);
  ++dispatched_;
  delayed_.emplace(Delayed{now_ + delay, sequence_++}, std::move(runnable));
}

void TestDispatcher::spawn_realtime(std::shared_ptr<ThreadQueue> queue) {
  std::lock_guard lock(mutex_);
  threads_.push_back(std::move(queue));
}

void TestDispatcher::spawn_dedicated(std::string_view, std::shared_ptr<ThreadQueue> queue) {
  std::lock_guard lock(mutex_);
  threads_.push_back(std::move(queue));
}

Instant TestDispatcher::now() {
  std::lock_guard lock(mutex_);
  return now_;
}

uint64_t TestDispatcher::dispatched() const {
  std::lock_guard lock(mutex_);
  return dispatched_;
}

size_t TestDispatcher::pending_timers() const {
  std::lock_guard lock(mutex_);
  return delayed_.size();
}

size_t TestDispatcher::live_threads() {
  std::lock_guard lock(mutex_);
  std::erase_if(threads_, [](const std::shared_ptr<ThreadQueue>& q) {
    if (!q->is_finished()) return false;
    q->close_receiver();
    return true;
  });
  return threads_.size();
}

void TestDispatcher::run(Runnable runnable, bool as_main) {
  bool was_background = running_background_.exchange(!as_main);
  struct Restore {
    std::atomic<bool>& flag;
    bool value;
    ~Restore() { flag.store(value); }
  } restore{running_background_, was_background};
  std::move(runnable).run();
}

bool TestDispatcher::tick() {
  Runnable next;
  bool as_main = false;
  {
    std::lock_guard lock(mutex_);
    if (!delayed_.empty() && delayed_.begin()->first.deadline <= now_) {
      next = std::move(delayed_.begin()->second);
      delayed_.erase(delayed_.begin());
    } else {
      std::erase_if(threads_, [](const std::shared_ptr<ThreadQueue>& q) {
        if (!q->is_finished()) return false;
        q->close_receiver();
        return true;
      });
      std::vector<ThreadQueue*> ready;
      for (auto& q : threads_)
        if (q->has_runnable()) ready.push_back(q.get());
      size_t has_main = main_.empty() ? 0 : 1;
      size_t count = has_main + background_.size() + ready.size();
      if (count == 0) return false;
      size_t pick = next_random() % count;
      if (pick < has_main) {
        next = std::move(main_.front());
        main_.pop_front();
        as_main = true;
      } else if (pick - has_main < background_.size()) {
        size_t i = pick - has_main;
        next = std::move(background_[i]);
        background_[i] = std::move(background_.back());
        background_.pop_back();
      } else {
        next = std::move(*ready[pick - has_main - background_.size()]->try_recv());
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

void TestDispatcher::advance_clock(Duration by) {
  Instant target = now() + by;
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (delayed_.empty() || delayed_.begin()->first.deadline > target) {
        now_ = std::max(now_, target);
        break;
      }
      now_ = std::max(now_, delayed_.begin()->first.deadline);
    }
    run_until_parked();
  }
  run_until_parked();
}

bool TestDispatcher::advance_clock_to_next_timer() {
  {
    std::lock_guard lock(mutex_);
    if (delayed_.empty()) return false;
    now_ = std::max(now_, delayed_.begin()->first.deadline);
  }
  run_until_parked();
  return true;
}

bool TestDispatcher::run_while_waiting(zoda::FnRef<bool()> done, std::optional<Instant> deadline) {
  for (;;) {
    if (done()) return true;
    if (tick()) continue;
    if (!deadline) parked_with_nothing_left();
    std::lock_guard lock(mutex_);
    if (!delayed_.empty() && delayed_.begin()->first.deadline <= *deadline) {
      now_ = std::max(now_, delayed_.begin()->first.deadline);
      continue;
    }
    now_ = std::max(now_, *deadline);
    break;
  }
  return done();
}

void TestDispatcher::parked_with_nothing_left() {
  std::string message = "parked with nothing left to run";
  {
    std::lock_guard lock(mutex_);
    if (!delayed_.empty()) message += "\npending spawn locations:";
    for (const auto& [when, runnable] : delayed_) {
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
