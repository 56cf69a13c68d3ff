/*
 * Checks a sender/receiver pair in which `closed()` turns true only after the last sender has gone
 * and the queue has been drained.
 */
#include "support/channel.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(Channel, DeliversQueuedItemsThenReportsClosedWhenTheLastSenderGoes) {
  auto [tx, rx] = support::channel<int>();
  support::Sender<int> second = tx;
  EXPECT_TRUE(tx.send(1));
  EXPECT_TRUE(second.send(2));
  tx.reset();
  EXPECT_FALSE(rx.closed());  // a sender is left
  EXPECT_TRUE(second.send(3));
  second.reset();
  EXPECT_FALSE(rx.closed());  // items are still queued
  EXPECT_EQ(rx.recv(), 1);
  EXPECT_EQ(rx.try_recv(), 2);
  EXPECT_EQ(rx.recv_timeout(1000), 3);
  EXPECT_TRUE(rx.closed());
  EXPECT_EQ(rx.recv(), std::nullopt);  // returns at once once closed
}

TEST(Channel, SendingFailsOnceTheReceiverIsGone) {
  auto [tx, rx] = support::channel<std::string>();
  EXPECT_TRUE(tx.send("kept"));
  rx.reset();
  EXPECT_FALSE(tx.send("dropped"));
}

TEST(Channel, ABoundedChannelDropsWhatComesWhileItIsFull) {
  auto [tx, rx] = support::channel<int>(2);
  EXPECT_TRUE(tx.send(1));
  // The bound of 2 is reached here, so 3 is refused, not queued. Receiving 1 frees a slot, which
  // lets 4 in behind 2.
  EXPECT_TRUE(tx.send(2));
  EXPECT_FALSE(tx.send(3));
  EXPECT_EQ(rx.try_recv(), 1);
  EXPECT_TRUE(tx.send(4));
  EXPECT_EQ(rx.try_recv(), 2);
  EXPECT_EQ(rx.try_recv(), 4);
  EXPECT_EQ(rx.try_recv(), std::nullopt);
}

TEST(Channel, TimedReceiveGivesUpAndBlockingReceiveWakesAcrossThreads) {
  auto [tx, rx] = support::channel<int>();
  EXPECT_EQ(rx.recv_timeout(20), std::nullopt);
  EXPECT_EQ(rx.try_recv(), std::nullopt);
  int woken = 0;
  rx.set_waker([&woken] { ++woken; });
  // The only sender moves into the thread; one left behind here would keep the channel open and
  // the second `recv()` waiting.
  std::thread producer([sender = std::move(tx)]() mutable {
    sender.send(42);
    sender.reset();
  });
  EXPECT_EQ(rx.recv(), 42);
  EXPECT_EQ(rx.recv(), std::nullopt);
  // `woken` is a plain int, so it is read only after the join.
  producer.join();
  EXPECT_EQ(woken, 2);  // the item, then the close
}

}  // namespace
