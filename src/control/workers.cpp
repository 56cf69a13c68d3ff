#include "src/control/workers.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace mirvo_app::control {

struct Workers::Shared {
  std::mutex mutex;
  std::condition_variable work;   // a job queued, or the stop
  std::condition_variable ended;  // a thread ended
  std::deque<Job> queue;          // never longer than `waiting` + `almost_done`: each job has a
                                  // thread that takes it
  uint32_t waiting = 0;           // threads waiting for a job
  uint32_t almost_done = 0;       // threads whose job said it is almost done
  uint32_t alive = 0;
  uint64_t started = 0;
  bool stopping = false;
  std::chrono::milliseconds idle_limit;
  uint32_t keep_waiting = 0;
};

namespace {

// The workers this thread serves, if any, and whether its job said it is almost done.
thread_local const Workers::Shared* workers_of_thread = nullptr;
thread_local bool workers_almost_done = false;

void workers_loop(const std::shared_ptr<Workers::Shared>& shared, Workers::Job first) {
  workers_of_thread = shared.get();
  first();
  first = nullptr;  // what the job holds goes before the thread waits
  std::unique_lock lock(shared->mutex);
  for (;;) {
    if (std::exchange(workers_almost_done, false)) --shared->almost_done;
    // Enough threads wait already: this one is not needed for what comes next.
    if (shared->queue.empty() && shared->waiting >= shared->keep_waiting) break;
    ++shared->waiting;
    const bool woken = shared->work.wait_for(lock, shared->idle_limit,
                                             [&] { return !shared->queue.empty() || shared->stopping; });
    --shared->waiting;
    if (!woken || shared->queue.empty()) break;  // idle too long, or stopping with nothing left
    Workers::Job job = std::move(shared->queue.front());
    shared->queue.pop_front();
    lock.unlock();
    job();
    job = nullptr;
    lock.lock();
  }
  --shared->alive;
  shared->ended.notify_all();
}

}  // namespace

Workers::Workers(std::chrono::milliseconds idle_limit, uint32_t keep_waiting) : shared_(std::make_shared<Shared>()) {
  shared_->idle_limit = idle_limit;
  shared_->keep_waiting = keep_waiting;
}

bool Workers::run(Job job) {
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->stopping) return false;
    if (shared_->queue.size() < shared_->waiting + shared_->almost_done) {
      shared_->queue.push_back(std::move(job));
      shared_->work.notify_one();
      return true;
    }
    ++shared_->alive;
    ++shared_->started;
  }
  try {
    // The thread keeps the shared state alive; stop() waits for it to end.
    std::thread([shared = shared_, first = std::move(job)]() mutable { workers_loop(shared, std::move(first)); }).detach();
    return true;
  } catch (const std::system_error&) {
    std::lock_guard lock(shared_->mutex);
    --shared_->alive;
    shared_->ended.notify_all();
    return false;
  }
}

void Workers::almost_done() {
  if (workers_of_thread != shared_.get() || workers_almost_done) return;
  std::lock_guard lock(shared_->mutex);
  workers_almost_done = true;
  ++shared_->almost_done;
}

void Workers::stop() {
  std::unique_lock lock(shared_->mutex);
  shared_->stopping = true;
  shared_->work.notify_all();
  shared_->ended.wait(lock, [&] { return shared_->alive == 0; });
}

uint64_t Workers::started() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->started;
}

uint32_t Workers::alive() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->alive;
}

uint32_t Workers::waiting() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->waiting;
}

}  // namespace mirvo_app::control
