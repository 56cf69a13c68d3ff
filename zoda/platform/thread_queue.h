// The runnables of one dedicated or real-time thread. The executor keeps the sending end in the
// schedule function of the thread's task; the thread keeps the receiving end and ends once the
// sender is gone and nothing is left. A task has at most one runnable at a time, so the queue
// holds at most one.
#pragma once

#include <memory>
#include <optional>

#include "zoda/platform/dispatcher.h"

namespace zoda::platform::dispatcher {

class ThreadQueue {
 public:
  ThreadQueue();
  ~ThreadQueue();
  ThreadQueue(const ThreadQueue&) = delete;
  ThreadQueue& operator=(const ThreadQueue&) = delete;

  // Hands a runnable to the thread; a thread that is gone drops it, which cancels its task.
  void send(Runnable runnable);
  void close_sender();
  void close_receiver();

  // Blocks until a runnable comes (it) or the sender is gone and the queue is empty (nothing).
  std::optional<Runnable> recv();
  std::optional<Runnable> try_recv();
  bool is_finished();  // sender gone and queue empty
  bool has_runnable();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// What a thread of a ThreadQueue runs: every runnable, through run_item, until the end.
void serve_thread_queue(ThreadQueue& queue);

}  // namespace zoda::platform::dispatcher

