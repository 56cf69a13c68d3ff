// The places of the control socket's connections. At most a fixed number are served at once, so
// that a flood of clients cannot exhaust the process; when every place is taken, the connection
// that has waited longest on its client (one that sends no request, or takes no answer) gives its
// place to the newcomer. A connection waiting for the window keeps its place: the window answers
// it, or it gives up, within its wait limit.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <vector>

#include "src/control/socket_io.h"

namespace mirvo_app::control {

// One connection's place, shared by its thread and the table.
class Slot {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Waits { Client, Window };

  Slot();

  // What the connection waits for from now on.
  void waits_on(Waits who);
  // Ends the connection's waiting: its socket reads and writes give up, and so does its wait for
  // the window. Safe from any thread, any number of times.
  void cancel();
  bool cancelled() const { return stop_.stop_requested(); }
  // Readable once cancelled: polled beside the connection's socket.
  int cancel_fd() const { return cancel_fd_.get(); }
  std::stop_token stop_token() const { return stop_.get_token(); }

 private:
  friend class Slots;
  std::atomic<bool> on_window_{false};
  std::atomic<Clock::rep> since_;
  std::stop_source stop_;
  io::Fd cancel_fd_;  // eventfd
};

class Slots {
 public:
  Slots(uint32_t max, std::chrono::milliseconds stall) : max_(max), stall_(stall) {}

  // A place for a new connection: a free one, else the one of the connection that has waited on
  // its client longest, at least the stall time (that connection is cancelled). Nothing when
  // every place is busy.
  std::shared_ptr<Slot> take();
  // The connection's thread is done with its place (reclaimed or not).
  void give_back(const std::shared_ptr<Slot>& slot);
  // Cancels every connection, then waits until each has given its place back.
  void cancel_all_and_wait();

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  std::vector<std::shared_ptr<Slot>> held_;  // places in use, reclaimed ones left out
  size_t live_ = 0;                          // connections whose threads have not given back
  uint32_t max_;
  std::chrono::milliseconds stall_;
};

}  // namespace mirvo_app::control
