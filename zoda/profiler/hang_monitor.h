// The handle to a hang monitor: a watcher apart from the UI thread that the application may ask,
// before it exits, to flush what it collected. Requests go over a rendezvous channel (a send
// completes only when the monitor takes it); a flush is answered through a one-shot channel.
#pragma once

#include <memory>
#include <optional>

#include "zoda/async/time.h"

namespace zoda::profiler::hang_monitor {

namespace detail {
struct Rendezvous;
struct Completion;
}  // namespace detail

// The monitor's answer to a flush: completed, or cancelled when the monitor went without it.
class FlushDone {
 public:
  explicit FlushDone(std::shared_ptr<detail::Completion> state) : state_(std::move(state)) {}
  FlushDone(FlushDone&&) noexcept = default;
  FlushDone& operator=(FlushDone&&) noexcept;
  ~FlushDone();  // without complete(): the waiter sees the flush cancelled
  void complete();

 private:
  std::shared_ptr<detail::Completion> state_;
};

class FlushWaiter {
 public:
  explicit FlushWaiter(std::shared_ptr<detail::Completion> state) : state_(std::move(state)) {}
  // True once the monitor flushed; false when it dropped the request or the time ran out.
  bool wait(std::optional<Duration> timeout = std::nullopt);

 private:
  std::shared_ptr<detail::Completion> state_;
};

// What the monitor receives.
struct Request {
  FlushDone flush;
};

class HangMonitorReceiver {
 public:
  explicit HangMonitorReceiver(std::shared_ptr<detail::Rendezvous> channel) : channel_(std::move(channel)) {}
  HangMonitorReceiver(HangMonitorReceiver&&) noexcept = default;
  ~HangMonitorReceiver();  // requests sent later come back to their sender
  // Waits for the next request; absent once every sender is gone or the time ran out.
  std::optional<Request> recv(std::optional<Duration> timeout = std::nullopt);

 private:
  std::shared_ptr<detail::Rendezvous> channel_;
};

class HangMonitor {
 public:
  static std::pair<HangMonitor, HangMonitorReceiver> channel();
  explicit HangMonitor(std::shared_ptr<detail::Rendezvous> channel) : channel_(std::move(channel)) {}
  HangMonitor(HangMonitor&&) noexcept = default;
  ~HangMonitor();

  // Hands the monitor a flush request and answers the side to wait on. Absent when the monitor
  // is gone, or when it does not take the request within `accept_within` (then logged as
  // "hang monitor exited before flushing"): a stuck monitor must not hang the exit.
  std::optional<FlushWaiter> request_flush(Duration accept_within = Duration::seconds(1));

 private:
  std::shared_ptr<detail::Rendezvous> channel_;
};

inline constexpr const char* FLUSH_CANCELLED = "hang monitor exited before flushing";

}  // namespace zoda::profiler::hang_monitor

namespace zoda::profiler {
using hang_monitor::HangMonitor;
}
