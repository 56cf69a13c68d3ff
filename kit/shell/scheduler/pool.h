// The shell's own threads for blocking work: at most 16, started as work arrives and kept, each
// running one job at a time, first come first served. Script file, socket, process and host-call
// waits run here rather than on the framework's shared background threads, so a script that
// stalls hundreds of socket reads cannot starve image decoding or asset loads.
//
// The pool belongs to the UI thread: jobs are handed out there, and a thread that finishes a job
// reports back there for the next. Under the test platform the threads are virtual like every
// other dedicated thread, so tests stay deterministic.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <utility>

#include "zoda/async/async.h"
#include "zoda/async/executor.h"
#include "zoda/async/oneshot.h"

namespace rizi_vivuz::engine::quickjs::scheduler::pool {

inline constexpr size_t thread_limit = 16;

// Queues `job` for the next free thread of the pool that serves `foreground`'s scheduler.
void submit(const zoda::ForegroundExecutor& foreground, zoda::Async<void> job);

namespace detail {
template <class T>
zoda::Async<void> deliver(zoda::Async<T> work, zoda::oneshot::Sender<T> out) {
  T value = co_await std::move(work);
  std::move(out).send(std::move(value));
}
template <class T>
zoda::Async<std::optional<T>> receive(zoda::oneshot::Receiver<T> in) {
  std::optional<T> value = co_await in;
  co_return value;
}
}  // namespace detail

// Runs `work` on the pool and yields its output to the awaiting UI-thread task; nothing when the
// pool went away before the work ended.
template <class T>
zoda::Async<std::optional<T>> run(const zoda::ForegroundExecutor& foreground, zoda::Async<T> work) {
  auto channel = zoda::oneshot::channel<T>();
  submit(foreground, detail::deliver(std::move(work), std::move(channel.first)));
  return detail::receive(std::move(channel.second));
}

// Ends this UI thread's pool before the process exits: jobs not started are dropped, each
// thread ends once the job it runs returns, and the call waits for that, at most `limit`. Cancel
// the work first (drop the runtimes): a thread still running at the exit would leave a command
// running, or read what the exit releases. Answers whether every thread ended. For real threads
// only: virtual ones run only while the test dispatcher is driven.
bool shut_down(std::chrono::milliseconds limit);

struct Stats {
  size_t threads = 0;  // started so far
  size_t busy = 0;     // running a job
  size_t waiting = 0;  // jobs queued for a thread
};
// The pool of this UI thread for `foreground`'s scheduler.
Stats stats(const zoda::ForegroundExecutor& foreground);

}  // namespace rizi_vivuz::engine::quickjs::scheduler::pool
