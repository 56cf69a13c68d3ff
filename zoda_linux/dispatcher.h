// The Linux dispatcher.
//
// - Main-thread work goes to the MainLoop (a mutex-guarded FIFO woken through an eventfd).
// - Background work goes to a pool of worker threads, one per core and at least two, which
//   always take High before Normal before Low.
// - Delayed work waits on a timer heap served by one timer thread, which runs it when due (never
//   before: deadlines are CLOCK_MONOTONIC, as is `now`): a timer's runnable only signals the
//   task that awaits it, so a timer wakes no worker.
// - A real-time task gets a detached thread that asks for SCHED_FIFO; when that is refused (an
//   unprivileged process) it logs once, at info level, and runs at normal priority.
// - Dedicated threads are named with pthread_setname_np (15 bytes kept).
// - Timer resolution and app nap have no counterpart here: their guards do nothing.
// Every item runs through run_item, a fatal boundary.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "zoda/platform/dispatcher.h"
#include "zoda_linux/main_loop.h"

namespace zoda_linux::dispatcher {

using zoda::Duration;
using zoda::Instant;
using zoda::Runnable;
using zoda::platform::Parker;
using zoda::platform::Priority;
using zoda::platform::ThreadWork;

struct DispatcherOptions {
  size_t workers = 0;          // 0: one per core, at least 2
  int realtime_priority = 10;  // the SCHED_FIFO priority real-time threads ask for
};

class LinuxDispatcher final : public zoda::platform::PlatformDispatcher {
 public:
  explicit LinuxDispatcher(DispatcherOptions options = {});
  ~LinuxDispatcher() override;

  // Stops the threads, drops everything queued (each dropped runnable cancels its task) and
  // refuses what comes later. The platform calls it when the application quits: queued work may
  // hold the executors and through them this dispatcher. The destructor calls it too.
  void shutdown();

  MainLoop& main_loop() { return main_loop_; }
  size_t worker_count() const;
  // Items the workers of every dispatcher of the process have taken so far.
  static uint64_t worker_items();
  // Dedicated and real-time threads that have not ended yet.
  size_t live_threads() const;

  bool is_main_thread() override;
  void dispatch(Runnable runnable, Priority priority) override;
  void dispatch_on_main_thread(Runnable runnable, Priority priority) override;
  void dispatch_after(Duration delay, Runnable runnable) override;
  void spawn_realtime(ThreadWork work) override;
  void spawn_dedicated(std::string_view name, ThreadWork work) override;
  Instant now() override;
  bool run_main_until(zoda::FnRef<bool()> done, std::optional<Instant> deadline) override;

 private:
  struct Shared;

  std::shared_ptr<Shared> shared_;  // with the worker and timer threads, which may outlive this
  MainLoop main_loop_;
  int main_thread_;  // the Linux thread id of the thread that made the dispatcher
  int realtime_priority_;
};

}  // namespace zoda_linux::dispatcher

namespace zoda_linux {
using dispatcher::DispatcherOptions;
using dispatcher::LinuxDispatcher;
}  // namespace zoda_linux
