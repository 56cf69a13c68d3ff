// The threads that serve the control socket's connections, kept between connections: starting a
// thread for every short request costs more than the request. A connection goes to a thread
// that waits for work, else to a new thread, so connections are still served all at once (the
// places of the connections bound how many); a thread that waits long without work ends, and so
// does one that finds enough others waiting already: a burst of connections (clients that piled
// up while the process was stopped, say) leaves no crowd of threads behind once it is served.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace mirvo_app::control {

class Workers {
 public:
  using Job = std::move_only_function<void()>;

  // At most `keep_waiting` threads wait for work, each at most `idle_limit`.
  Workers(std::chrono::milliseconds idle_limit, uint32_t keep_waiting);
  ~Workers() { stop(); }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // Runs `job` on a waiting thread, else on a new one. False when no thread could be started: the
  // job is dropped (destroyed on the caller's thread) without running.
  bool run(Job job);
  // Called by a job on its own thread when what is left of it is short and cannot block: a job
  // run meanwhile waits for this thread rather than starting another (a client that got its
  // answer connects again before the thread that answered is back).
  void almost_done();
  // Ends the waiting threads and waits until every thread has ended; jobs that are running are
  // waited for (their owner makes them end first), jobs not yet taken are dropped.
  void stop();

  // Threads started so far, those alive now, and those of them waiting for a job.
  uint64_t started() const;
  uint32_t alive() const;
  uint32_t waiting() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace mirvo_app::control
