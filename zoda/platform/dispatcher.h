// The platform dispatcher: where every runnable of the executors goes. Implementations:
// zoda_linux (worker threads and a poll-based main loop) and zoda_test (one thread, a virtual
// clock, a seeded order).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "zoda/base/callback.h"
#include "zoda/async/task.h"
#include "zoda/async/time.h"

namespace zoda_test::dispatcher {
class TestDispatcher;
}
namespace support {  // support/channel.h, for the .cpp files that use threads of their own
template <class T>
class Sender;
template <class T>
class Receiver;
}  // namespace support

namespace zoda::platform::dispatcher {

// Background priorities.
enum class Priority : uint8_t {
  RealtimeAudio = 0,  // never queued: such a task gets a thread of its own
  High = 1,
  Normal = 2,  // spawn, timers and ordinary background work
  Low = 3,
};

class Parker;       // zoda/platform/parker.h

// Undoes a platform setting when released. The settings this platform has none of
// (timer resolution, app nap) hand out guards that do nothing.
class [[nodiscard]] PlatformGuard {
 public:
  PlatformGuard() = default;
  explicit PlatformGuard(Callback<void()> release) : release_(std::move(release)) {}
  PlatformGuard(PlatformGuard&&) noexcept = default;
  PlatformGuard& operator=(PlatformGuard&&) noexcept = default;
  ~PlatformGuard() {
    if (release_) std::exchange(release_, nullptr)();
  }

 private:
  Callback<void()> release_;
};

// The work of a thread of its own (a real-time or dedicated task's thread): the runnables the
// task's schedule function sends, one at a time, until that sender is gone.
using ThreadWork = support::Receiver<Runnable>;

// The schedule function of such a task. When the thread is gone, sending drops the runnable,
// which cancels the task.
class ThreadSchedule {
 public:
  explicit ThreadSchedule(support::Sender<Runnable> sender);
  ThreadSchedule(ThreadSchedule&& other) noexcept : sender_(std::exchange(other.sender_, nullptr)) {}
  ThreadSchedule& operator=(ThreadSchedule&&) = delete;
  ~ThreadSchedule();  // the thread ends once it has run what is left
  void operator()(Runnable runnable) const;

 private:
  support::Sender<Runnable>* sender_;  // owned; a pointer keeps support/channel.h out of here
};

// A new thread's channel: the schedule function for its task, and the work for the thread.
std::pair<ThreadSchedule, ThreadWork> thread_channel();

// Called from any thread.
class PlatformDispatcher {
 public:
  virtual ~PlatformDispatcher() = default;

  virtual bool is_main_thread() = 0;
  // Runs the runnable on a background queue of that priority; RealtimeAudio is fatal.
  virtual void dispatch(Runnable runnable, Priority priority) = 0;
  // Runs the runnable on the main thread, first in first out; the priority is not used.
  virtual void dispatch_on_main_thread(Runnable runnable, Priority priority) = 0;
  // Runs the runnable off the main thread once `delay` has passed. It is a timer's signal, which
  // only wakes the task awaiting the timer: a platform may run it on a thread of its own.
  virtual void dispatch_after(Duration delay, Runnable runnable) = 0;
  virtual void dispatch_on_main_thread_when_idle(Runnable runnable) {
    dispatch_on_main_thread(std::move(runnable), Priority::Low);
  }
  virtual std::optional<Duration> idle_time_remaining() { return std::nullopt; }
  // Starts a thread at real-time priority that runs `work` through serve_thread_work.
  virtual void spawn_realtime(ThreadWork work) = 0;
  virtual Instant now() { return time::monotonic_now(); }
  virtual PlatformGuard increase_timer_resolution() { return {}; }
  virtual PlatformGuard prevent_app_nap(std::string_view /*reason*/) { return {}; }

  // As spawn_realtime, at normal priority, on a thread named `name` (at most 15 bytes kept).
  virtual void spawn_dedicated(std::string_view name, ThreadWork work) = 0;
  // On the main thread: runs main-thread work until `done()` answers true or the deadline
  // passes; answers done(). Blocking the main thread must not stop its own queue.
  virtual bool run_main_until(FnRef<bool()> done, std::optional<Instant> deadline) = 0;
  // Off the main thread: waits until `parker` is unparked (true) or the deadline passes (false).
  virtual bool park(Parker& parker, std::optional<Instant> deadline);

  virtual zoda_test::dispatcher::TestDispatcher* as_test() { return nullptr; }
};

// The profiler's hooks around every runnable a dispatcher runs, on every thread: told the spawn
// site and the instant the task was spawned before it runs, and asked to save the timing after.
struct TaskHooks {
  void (*update_running_task)(Instant spawned_at, const std::source_location& location) = nullptr;
  void (*save_task_timing)() = nullptr;
};
// Installs the hooks (both, or none with `{}`); answers the ones installed before.
TaskHooks set_task_hooks(TaskHooks hooks);

// How a dispatcher runs every item: a fatal boundary (a fatal error ends the process with its
// backtrace), between the profiler's hooks.
void run_item(Runnable runnable);
// What a thread of its own runs: every runnable of `work`, through run_item, until the end.
void serve_thread_work(ThreadWork& work);

[[noreturn]] void realtime_priority_dispatched();  // the fatal text of dispatch(RealtimeAudio)

}  // namespace zoda::platform::dispatcher

namespace zoda::platform {
using dispatcher::Parker;
using dispatcher::PlatformDispatcher;
using dispatcher::PlatformGuard;
using dispatcher::Priority;
using dispatcher::thread_channel;
using dispatcher::ThreadSchedule;
using dispatcher::ThreadWork;
}  // namespace zoda::platform

namespace zoda {
using platform::PlatformDispatcher;
using platform::Priority;
}  // namespace zoda
