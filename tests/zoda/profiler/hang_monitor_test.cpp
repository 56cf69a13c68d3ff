/*
 * Exercises the handshake in which one side asks a monitor to flush and waits for the answer. A
 * channel gives a linked pair: request_flush returns a handle once the receiver has taken the
 * request, and wait on that handle tells a completed flush from an abandoned one. The tests cover
 * both answers, a receiver that is already gone, and one that is alive but does not take the
 * request in time.
 */
#include "zoda/profiler/hang_monitor.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/zoda/element/log_capture.h"

namespace {

using zoda::Duration;
using zoda::profiler::HangMonitor;
using zoda::profiler::hang_monitor::HangMonitorReceiver;

TEST(HangMonitor, AFlushIsTakenThenCompletedOrCancelled) {
  auto [monitor, receiver] = HangMonitor::channel();
  // The receiver moves into the thread, so it is destroyed there when the lambda ends.
  std::thread watcher([rx = std::move(receiver)]() mutable {
    auto first = rx.recv();
    ASSERT_TRUE(first);
    first->flush.complete();
    auto second = rx.recv();
    // The lambda ends without calling complete, and destroying the taken request is what makes the
    // second wait return false.
    ASSERT_TRUE(second);  // dropped without flushing
  });
  auto flushed = monitor.request_flush();
  ASSERT_TRUE(flushed);
  EXPECT_TRUE(flushed->wait());
  auto cancelled = monitor.request_flush();
  ASSERT_TRUE(cancelled);
  EXPECT_FALSE(cancelled->wait());
  watcher.join();
}

TEST(HangMonitor, AGoneMonitorAnswersNothing) {
  auto [monitor, receiver] = HangMonitor::channel();
  { HangMonitorReceiver gone = std::move(receiver); }
  EXPECT_FALSE(monitor.request_flush());
}

TEST(HangMonitor, AMonitorThatNeverTakesTheRequestDoesNotHoldUpTheExit) {
  auto [monitor, receiver] = HangMonitor::channel();
  zoda_element_test::LogCapture log;
  // Nothing calls recv yet, so the request runs into its 20 ms limit.
  EXPECT_FALSE(monitor.request_flush(Duration::milliseconds(20)));
  EXPECT_EQ(log.lines, (std::vector<std::string>{"zoda::profiler: hang monitor exited before flushing"}));
  // The request was taken back: the monitor sees nothing of it.
  EXPECT_FALSE(receiver.recv(Duration::milliseconds(1)));
}

}  // namespace
