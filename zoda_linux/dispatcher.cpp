#include "zoda_linux/dispatcher.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <concurrentqueue/concurrentqueue.h>

#include "support/log.h"
#include "support/channel.h"
#include "zoda/base/error.h"

namespace zoda_linux::dispatcher {

namespace {

// Items the workers of every dispatcher of the process took.
std::atomic<uint64_t> worker_items_run{0};

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

struct LinuxDispatcher::Shared {
  // One priority's queue: lock-free for many producers and many consumers, so a burst of work
  // makes no system calls. Runnables travel as their raw task pointers.
  class PriorityQueue {
   public:
    ~PriorityQueue() {
      while (std::optional<Runnable> r = pop()) {
      }
    }
    void push(Runnable runnable) { queue_.enqueue(std::move(runnable).into_raw()); }
    std::optional<Runnable> pop() {
      zoda::task::RawTask* task;
      if (!queue_.try_dequeue(task)) return std::nullopt;
      return Runnable::from_raw(task);
    }

   private:
    moodycamel::ConcurrentQueue<zoda::task::RawTask*> queue_;
  };

  // Background queues, by priority (High, Normal, Low).
  PriorityQueue queues[3];
  std::atomic<size_t> queued{0};    // pushed and not yet taken
  std::atomic<size_t> sleepers{0};  // workers about to sleep or asleep
  std::atomic<bool> stop{false};
  std::mutex sleep_mutex;
  std::condition_variable wake;
  size_t wake_tokens = 0;  // under sleep_mutex
  size_t worker_count = 0;

  // Delayed items by (deadline, sequence).
  std::mutex timer_mutex;
  std::condition_variable timer_changed;
  std::map<std::pair<int64_t, uint64_t>, Runnable> timers;
  uint64_t timer_sequence = 0;
  bool timer_stop = false;

  std::atomic<size_t> live_threads{0};
  std::atomic<bool> realtime_refusal_logged{false};

  std::vector<std::thread> workers;
  std::thread timer_thread;

  void push(Runnable runnable, Priority priority) {
    if (stop.load(std::memory_order_acquire)) return;  // shutting down: dropped, its task cancelled
    queues[static_cast<int>(priority) - 1].push(std::move(runnable));
    queued.fetch_add(1, std::memory_order_seq_cst);
    // Pairs with the sleeper's increment then check: one of the two sees the other.
    if (sleepers.load(std::memory_order_seq_cst) > 0) {
      {
        std::lock_guard lock(sleep_mutex);
        wake_tokens = std::min(wake_tokens + 1, worker_count);
      }
      wake.notify_one();
    }
  }

  std::optional<Runnable> take() {
    for (PriorityQueue& q : queues)
      if (std::optional<Runnable> r = q.pop()) {
        queued.fetch_sub(1, std::memory_order_relaxed);
        return r;
      }
    return std::nullopt;
  }

  void serve_worker() {
    while (!stop.load(std::memory_order_acquire)) {
      if (std::optional<Runnable> r = take()) {
        worker_items_run.fetch_add(1, std::memory_order_relaxed);
        zoda::platform::dispatcher::run_item(std::move(*r));
        continue;
      }
      // Nothing queued: watch a little while before sleeping, since waking a sleeper costs
      // the producer a system call.
      for (int i = 0; i < 64 && queued.load(std::memory_order_acquire) == 0; ++i) cpu_relax();
      for (int i = 0; i < 16 && queued.load(std::memory_order_acquire) == 0; ++i) sched_yield();
      if (queued.load(std::memory_order_acquire) > 0) continue;
      sleepers.fetch_add(1, std::memory_order_seq_cst);
      if (queued.load(std::memory_order_seq_cst) == 0 && !stop.load()) {
        std::unique_lock lock(sleep_mutex);
        wake.wait(lock, [&] { return wake_tokens > 0 || stop.load(); });
        if (wake_tokens > 0) --wake_tokens;
      }
      sleepers.fetch_sub(1, std::memory_order_seq_cst);
    }
  }

  void serve_timers() {
    std::unique_lock lock(timer_mutex);
    while (!timer_stop) {
      if (timers.empty()) {
        timer_changed.wait(lock);
        continue;
      }
      auto first = timers.begin();
      int64_t deadline = first->first.first;
      if (zoda::time::monotonic_now().nanos < deadline) {
        // steady_clock is CLOCK_MONOTONIC, the clock of the deadlines
        timer_changed.wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadline)));
        continue;
      }
      Runnable due = std::move(first->second);
      timers.erase(first);
      lock.unlock();
      // A timer's runnable only signals the task awaiting it, which that task's own schedule
      // sends on: run here, it costs no worker a wake-up.
      zoda::platform::dispatcher::run_item(std::move(due));
      lock.lock();
    }
  }
};

namespace {

// Starts a detached thread running `body`; false when the system refuses.
template <class F>
bool start_detached(F body) {
  try {
    std::thread(std::move(body)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace

LinuxDispatcher::LinuxDispatcher(DispatcherOptions options)
    : shared_(std::make_shared<Shared>()),
      main_thread_(gettid()),
      realtime_priority_(options.realtime_priority) {
  size_t count = options.workers ? options.workers : std::max<size_t>(2, std::thread::hardware_concurrency());
  shared_->worker_count = count;
  for (size_t i = 0; i < count; ++i)
    shared_->workers.emplace_back([shared = shared_, i] {
      std::string name = "zoda-worker-" + std::to_string(i);
      pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
      shared->serve_worker();
    });
  shared_->timer_thread = std::thread([shared = shared_] {
    pthread_setname_np(pthread_self(), "zoda-timers");
    shared->serve_timers();
  });
}

LinuxDispatcher::~LinuxDispatcher() { shutdown(); }

void LinuxDispatcher::shutdown() {
  {
    std::lock_guard lock(shared_->sleep_mutex);
    shared_->stop.store(true);
  }
  shared_->wake.notify_all();
  {
    std::lock_guard lock(shared_->timer_mutex);
    shared_->timer_stop = true;
  }
  shared_->timer_changed.notify_all();
  auto finish = [](std::thread& t) {
    if (!t.joinable()) return;
    if (t.get_id() == std::this_thread::get_id()) t.detach();  // called on a worker
    else t.join();
  };
  for (std::thread& t : shared_->workers) finish(t);
  finish(shared_->timer_thread);
  // What never ran is dropped now, outside the locks: dropping cancels the tasks.
  while (std::optional<Runnable> left = shared_->take()) {
  }
  std::map<std::pair<int64_t, uint64_t>, Runnable> timers;
  {
    std::lock_guard lock(shared_->timer_mutex);
    timers.swap(shared_->timers);
  }
  timers.clear();
  main_loop_.close();
}

size_t LinuxDispatcher::live_threads() const { return shared_->live_threads.load(); }

bool LinuxDispatcher::is_main_thread() { return gettid() == main_thread_; }

size_t LinuxDispatcher::worker_count() const { return shared_->workers.size(); }

uint64_t LinuxDispatcher::worker_items() { return worker_items_run.load(std::memory_order_relaxed); }

void LinuxDispatcher::dispatch(Runnable runnable, Priority priority) {
  if (priority == Priority::RealtimeAudio) zoda::platform::dispatcher::realtime_priority_dispatched();
  shared_->push(std::move(runnable), priority);
}

void LinuxDispatcher::dispatch_on_main_thread(Runnable runnable, Priority) { main_loop_.post(std::move(runnable)); }

void LinuxDispatcher::dispatch_after(Duration delay, Runnable runnable) {
  int64_t deadline = (zoda::time::monotonic_now() + delay).nanos;
  {
    std::lock_guard lock(shared_->timer_mutex);
    if (shared_->timer_stop) return;  // shut down: the runnable is dropped, its task cancelled
    shared_->timers.emplace(std::pair{deadline, shared_->timer_sequence++}, std::move(runnable));
  }
  shared_->timer_changed.notify_one();
}

void LinuxDispatcher::spawn_realtime(ThreadWork work) {
  shared_->live_threads.fetch_add(1);
  bool started = start_detached([work = std::move(work), shared = shared_, priority = realtime_priority_]() mutable {
    sched_param param{};
    param.sched_priority = priority;
    if (int rc = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param); rc != 0) {
      if (!shared->realtime_refusal_logged.exchange(true))
        MIRVO_INFO("zoda::platform", "real-time priority refused ({}); real-time tasks run at normal priority",
                   std::strerror(rc));
    }
    zoda::platform::dispatcher::serve_thread_work(work);
    shared->live_threads.fetch_sub(1);
  });
  if (!started) {
    shared_->live_threads.fetch_sub(1);
    zoda::fatal("failed to spawn thread");
  }
}

void LinuxDispatcher::spawn_dedicated(std::string_view name, ThreadWork work) {
  shared_->live_threads.fetch_add(1);
  bool started = start_detached([work = std::move(work), shared = shared_, name = std::string(name.substr(0, 15))]() mutable {
    pthread_setname_np(pthread_self(), name.c_str());
    zoda::platform::dispatcher::serve_thread_work(work);
    shared->live_threads.fetch_sub(1);
  });
  if (!started) {
    shared_->live_threads.fetch_sub(1);
    zoda::fatal("failed to spawn dedicated thread");
  }
}

Instant LinuxDispatcher::now() { return zoda::time::monotonic_now(); }

bool LinuxDispatcher::run_main_until(zoda::FnRef<bool()> done, std::optional<Instant> deadline) {
  return main_loop_.run_until(done, deadline);
}

}  // namespace zoda_linux::dispatcher
