#include "zoda_linux/dispatcher.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <system_error>

#include "support/log.h"
#include "zoda/error.h"
#include "zoda/platform/thread_queue.h"

namespace zoda_linux::dispatcher {

struct LinuxDispatcher::Shared {
  // Background queues, by priority (High, Normal, Low).
  std::mutex mutex;
  std::condition_variable work;
  std::deque<Runnable> queues[3];
  size_t sleeping = 0;
  bool stop = false;

  // Delayed items by (deadline, sequence).
  std::mutex timer_mutex;
  std::condition_variable timer_changed;
  std::map<std::pair<int64_t, uint64_t>, Runnable> timers;
  uint64_t timer_sequence = 0;
  bool timer_stop = false;

  std::atomic<size_t> live_threads{0};
  std::atomic<bool> realtime_refusal_logged{false};

  void push(Runnable runnable, Priority priority) {
    bool wake;
    {
      std::lock_guard lock(mutex);
      if (stop) return;  // shutting down: the runnable is dropped, its task cancelled
      queues[static_cast<int>(priority) - 1].push_back(std::move(runnable));
      wake = sleeping > 0;
    }
    if (wake) work.notify_one();
  }

  void serve_worker() {
    for (;;) {
      Runnable next;
      {
        std::unique_lock lock(mutex);
        for (;;) {
          if (stop) return;
          auto queue = std::find_if(std::begin(queues), std::end(queues), [](auto& q) { return !q.empty(); });
          if (queue != std::end(queues)) {
            next = std::move(queue->front());
            queue->pop_front();
            break;
          }
          ++sleeping;
          work.wait(lock);
          --sleeping;
        }
      }
      zoda::platform::dispatcher::run_item(std::move(next));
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
      push(std::move(due), Priority::High);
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
      main_thread_(std::this_thread::get_id()),
      realtime_priority_(options.realtime_priority) {
  size_t count = options.workers ? options.workers : std::max<size_t>(2, std::thread::hardware_concurrency());
  for (size_t i = 0; i < count; ++i)
    workers_.emplace_back([shared = shared_, i] {
      std::string name = "zoda-worker-" + std::to_string(i);
      pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
      shared->serve_worker();
    });
  timer_thread_ = std::thread([shared = shared_] {
    pthread_setname_np(pthread_self(), "zoda-timers");
    shared->serve_timers();
  });
}

LinuxDispatcher::~LinuxDispatcher() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stop = true;
  }
  shared_->work.notify_all();
  {
    std::lock_guard lock(shared_->timer_mutex);
    shared_->timer_stop = true;
  }
  shared_->timer_changed.notify_all();
  auto finish = [](std::thread& t) {
    if (t.get_id() == std::this_thread::get_id()) t.detach();  // the last reference went on a worker
    else t.join();
  };
  for (std::thread& t : workers_) finish(t);
  finish(timer_thread_);
  // What never ran is dropped now, outside the locks: dropping cancels the tasks.
  std::deque<Runnable> left[3];
  std::map<std::pair<int64_t, uint64_t>, Runnable> timers;
  {
    std::lock_guard lock(shared_->mutex);
    for (int i = 0; i < 3; ++i) left[i].swap(shared_->queues[i]);
  }
  {
    std::lock_guard lock(shared_->timer_mutex);
    timers.swap(shared_->timers);
  }
}

size_t LinuxDispatcher::live_threads() const { return shared_->live_threads.load(); }

bool LinuxDispatcher::is_main_thread() { return std::this_thread::get_id() == main_thread_; }

void LinuxDispatcher::dispatch(Runnable runnable, Priority priority) {
  if (priority == Priority::RealtimeAudio) zoda::platform::dispatcher::realtime_priority_dispatched();
  shared_->push(std::move(runnable), priority);
}

void LinuxDispatcher::dispatch_on_main_thread(Runnable runnable, Priority) { main_loop_.post(std::move(runnable)); }

void LinuxDispatcher::dispatch_after(Duration delay, Runnable runnable) {
  int64_t deadline = (zoda::time::monotonic_now() + delay).nanos;
  {
    std::lock_guard lock(shared_->timer_mutex);
    if (shared_->timer_stop) return;
    shared_->timers.emplace(std::pair{deadline, shared_->timer_sequence++}, std::move(runnable));
  }
  shared_->timer_changed.notify_one();
}

void LinuxDispatcher::spawn_realtime(std::shared_ptr<ThreadQueue> queue) {
  shared_->live_threads.fetch_add(1);
  bool started = start_detached([queue, shared = shared_, priority = realtime_priority_] {
    sched_param param{};
    param.sched_priority = priority;
    if (int rc = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param); rc != 0) {
      if (!shared->realtime_refusal_logged.exchange(true))
        MIRVO_INFO("zoda::platform", "real-time priority refused ({}); real-time tasks run at normal priority",
                   std::strerror(rc));
    }
    zoda::platform::dispatcher::serve_thread_queue(*queue);
    shared->live_threads.fetch_sub(1);
  });
  if (!started) {
    shared_->live_threads.fetch_sub(1);
    zoda::fatal("failed to spawn thread");
  }
}

void LinuxDispatcher::spawn_dedicated(std::string_view name, std::shared_ptr<ThreadQueue> queue) {
  shared_->live_threads.fetch_add(1);
  bool started = start_detached([queue, shared = shared_, name = std::string(name.substr(0, 15))] {
    pthread_setname_np(pthread_self(), name.c_str());
    zoda::platform::dispatcher::serve_thread_queue(*queue);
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
