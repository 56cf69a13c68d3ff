// The main thread's loop: a first-in first-out queue of runnables that any thread may post to,
// woken through an eventfd, and file descriptors watched with poll (the X11 connection joins
// them later).
#pragma once

#include <memory>
#include <optional>

#include "zoda/base/callback.h"
#include "zoda/async/task.h"
#include "zoda/async/time.h"

namespace zoda_linux::main_loop {

using zoda::Instant;
using zoda::Runnable;

// A wake-up that any thread may raise; raises before the main thread runs coalesce into one call
// of its callback there. Raising after the loop is gone does nothing.
class MainWake {
 public:
  virtual ~MainWake() = default;
  virtual void raise() = 0;
};

class MainLoop {
 public:
  MainLoop();
  ~MainLoop();
  MainLoop(const MainLoop&) = delete;
  MainLoop& operator=(const MainLoop&) = delete;

  // Any thread. After close() a posted runnable is dropped, which cancels its task.
  void post(Runnable runnable);
  void quit();
  // Drops what is queued and refuses what comes later.
  void close();

  // Main thread. `run` serves until quit(); `run_until` until done() answers true or the
  // deadline passes, and answers done().
  void run();
  bool run_until(zoda::FnRef<bool()> done, std::optional<Instant> deadline);
  // Runs what is queued now; answers how many ran.
  size_t run_pending();
  // Calls `on_readable` on the main thread whenever `fd` has input.
  void watch(int fd, zoda::Callback<void()> on_readable);
  void unwatch(int fd);
  // Main thread: `on_raise` runs on the main thread after the returned wake was raised. The
  // callback lives as long as the wake does.
  std::shared_ptr<MainWake> make_wake(zoda::Callback<void()> on_raise);
  // Runs before every wait: a connection that buffers input (X11) drains it here, since its
  // file descriptor will not report what was already read. When it answers true (it handled
  // something), the loop looks at its conditions again instead of waiting.
  void before_wait(zoda::Callback<bool()> hook);

 private:
  void wait(std::optional<Instant> deadline);

  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zoda_linux::main_loop

namespace zoda_linux {
using main_loop::MainLoop;
using main_loop::MainWake;
}
