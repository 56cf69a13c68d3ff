#include "kit/shell/scheduler/pool.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "zoda/async/channel.h"

namespace rizi_vivuz::engine::quickjs::scheduler::pool {

namespace {

namespace channel = zoda::async::channel;

// The pool's threads that have not ended.
struct Running {
  std::mutex mutex;
  std::condition_variable ended;
  size_t threads = 0;
};

// Held in a thread's frame: counts the thread out however its frame ends.
struct ThreadEnd {
  std::shared_ptr<Running> running;
  ~ThreadEnd() {
    std::lock_guard lock(running->mutex);
    --running->threads;
    running->ended.notify_all();
  }
};

struct Pool {
  std::weak_ptr<zoda::PlatformScheduler> scheduler;
  std::shared_ptr<Running> running = std::make_shared<Running>();
  std::vector<channel::Sender<zoda::Async<void>>> threads;  // each thread's own queue
  std::vector<size_t> idle;                                 // threads without a job
  std::deque<zoda::Async<void>> waiting;                    // jobs without a thread
  channel::Sender<size_t> freed;                            // a thread reports its index here
  std::optional<zoda::Task<void>> keeper;                               // hands jobs to freed threads
};

thread_local std::unique_ptr<Pool> t_pool;

// A pool thread: each job runs to its end, then the thread reports itself free.
zoda::Async<void> serve(channel::Receiver<zoda::Async<void>> jobs, channel::Sender<size_t> freed, size_t index,
                        std::shared_ptr<Running> running) {
  ThreadEnd end{std::move(running)};
  for (;;) {
    std::optional<zoda::Async<void>> job = co_await jobs.recv();
    if (!job) break;
    co_await std::move(*job);
    freed.send(index);
  }
}

// On the UI thread: a freed thread takes the oldest waiting job, or goes idle.
zoda::Async<void> keep(channel::Receiver<size_t> freed) {
  for (;;) {
    std::optional<size_t> index = co_await freed.recv();
    if (!index || !t_pool) break;
    Pool& pool = *t_pool;
    if (pool.waiting.empty()) {
      pool.idle.push_back(*index);
      continue;
    }
    zoda::Async<void> job = std::move(pool.waiting.front());
    pool.waiting.pop_front();
    pool.threads[*index].send(std::move(job));
  }
}

Pool& pool_for(const zoda::ForegroundExecutor& foreground) {
  const std::shared_ptr<zoda::PlatformScheduler>& scheduler = foreground.scheduler();
  if (!t_pool || t_pool->scheduler.lock() != scheduler) {
    t_pool.reset();  // a pool of a scheduler that is gone: its threads end with their queues
    auto pool = std::make_unique<Pool>();
    pool->scheduler = scheduler;
    auto freed = channel::unbounded<size_t>();
    pool->freed = std::move(freed.first);
    t_pool = std::move(pool);
    t_pool->keeper.emplace(foreground.spawn(keep(std::move(freed.second))));
  }
  return *t_pool;
}

}  // namespace

void submit(const zoda::ForegroundExecutor& foreground, zoda::Async<void> job) {
  Pool& pool = pool_for(foreground);
  if (!pool.idle.empty()) {
    size_t index = pool.idle.back();
    pool.idle.pop_back();
    pool.threads[index].send(std::move(job));
    return;
  }
  if (pool.threads.size() < thread_limit) {
    size_t index = pool.threads.size();
    auto queue = channel::unbounded<zoda::Async<void>>();
    queue.first.send(std::move(job));
    pool.threads.push_back(std::move(queue.first));
    {
      std::lock_guard lock(pool.running->mutex);
      ++pool.running->threads;
    }
    foreground.scheduler()
        ->spawn_dedicated(fmt::format("rizi-block-{}", index),
                          serve(std::move(queue.second), pool.freed, index, pool.running))
        .detach();
    return;
  }
  pool.waiting.push_back(std::move(job));
}

bool shut_down(std::chrono::milliseconds limit) {
  if (!t_pool) return true;
  std::shared_ptr<Running> running = t_pool->running;
  t_pool.reset();  // drops the waiting jobs, closes every thread's queue and stops the keeper
  std::unique_lock lock(running->mutex);
  return running->ended.wait_for(lock, limit, [&] { return running->threads == 0; });
}

Stats stats(const zoda::ForegroundExecutor& foreground) {
  if (!t_pool || t_pool->scheduler.lock() != foreground.scheduler()) return {};
  const Pool& pool = *t_pool;
  return {pool.threads.size(), pool.threads.size() - pool.idle.size(), pool.waiting.size()};
}

}  // namespace rizi_vivuz::engine::quickjs::scheduler::pool
