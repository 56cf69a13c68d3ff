// The unbounded channel into tasks: order, closing, taking without waiting, a receiver gone,
// senders on other threads.
#include "zoda/async/channel.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "zoda/async/executor.h"
#include "zoda_test/dispatcher.h"
#include "zoda_test/expect_fatal.h"

namespace zoda_async_channel_test {

using zoda::Async;
using zoda::Task;
namespace channel = zoda::async::channel;

class AsyncChannel : public ::testing::Test {
 protected:
  // The body runs before the members are destroyed, so the dispatcher is shut down while the
  // executor and the thread scope still exist.
  ~AsyncChannel() override { dispatcher->shutdown(); }
  zoda_test::UiThreadScope ui_thread;
  std::shared_ptr<zoda_test::TestDispatcher> dispatcher = std::make_shared<zoda_test::TestDispatcher>();
  zoda::ForegroundExecutor foreground{dispatcher};
};

// Takes the receiver by value so that the coroutine owns it across its waits. An empty item means
// that the channel is closed and its queue used up, which is the one way out of the loop.
Async<std::vector<int>> drain(channel::Receiver<int> receiver) {
  std::vector<int> got;
  for (;;) {
    std::optional<int> item = co_await receiver.recv();
    if (!item) co_return got;
    got.push_back(*item);
  }
}

// Wraps a task that is already running, so that block can wait for it and hand back its result.
Async<std::vector<int>> join(Task<std::vector<int>> task) { co_return co_await task; }

TEST_F(AsyncChannel, ItemsArriveInOrderAndTheLastSenderCloses) {
  auto [sender, receiver] = channel::unbounded<int>();
  Task<std::vector<int>> task = foreground.spawn(drain(std::move(receiver)));
  EXPECT_TRUE(sender.send(1));
  dispatcher->run_until_parked();
  EXPECT_FALSE(task.is_finished());  // waits for more
  {
    // This copy goes at the end of the block, but the original sender is still there, so the
    // channel stays open and 3 can be sent.
    channel::Sender<int> copy = sender;
    EXPECT_TRUE(copy.send(2));
  }
  EXPECT_TRUE(sender.send(3));
  { channel::Sender<int> gone = std::move(sender); }  // the last sender: the channel closes
  EXPECT_EQ(foreground.block(join(std::move(task))), (std::vector<int>{1, 2, 3}));
}

TEST_F(AsyncChannel, TryRecvTakesOnlyWhatIsQueued) {
  auto [sender, receiver] = channel::unbounded<int>();
  EXPECT_EQ(receiver.try_recv(), std::nullopt);
  EXPECT_TRUE(sender.send(1));
  EXPECT_TRUE(sender.send(2));
  EXPECT_EQ(receiver.try_recv(), 1);
  EXPECT_EQ(receiver.try_recv(), 2);
  // The sender is still alive, so an empty result means here that nothing is queued, not that the
  // channel is closed.
  EXPECT_EQ(receiver.try_recv(), std::nullopt);
}

TEST_F(AsyncChannel, SendingFailsOnceTheReceiverIsGone) {
  auto [sender, receiver] = channel::unbounded<std::unique_ptr<int>>();
  { auto gone = std::move(receiver); }
  // The caller learns of the missing receiver from the false result. The item type is move-only,
  // so sending must not copy it.
  EXPECT_FALSE(sender.send(std::make_unique<int>(1)));
}

TEST_F(AsyncChannel, SendersOnOtherThreadsWakeTheTask) {
  auto [sender, receiver] = channel::unbounded<int>();
  Task<std::vector<int>> task = foreground.spawn(drain(std::move(receiver)));
  // Lets the task reach its wait on the empty channel first, so the sends from the other threads
  // have to wake it.
  dispatcher->run_until_parked();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([copy = sender] {
      for (int i = 0; i < 100; ++i) EXPECT_TRUE(copy.send(i));
    });
  // The threads have finished sending before the last sender goes and closes the channel. That
  // gives 4 * 100 = 400 items, and just the count is checked because the order between threads is
  // not fixed.
  for (std::thread& thread : threads) thread.join();
  { channel::Sender<int> gone = std::move(sender); }
  EXPECT_EQ(foreground.block(join(std::move(task))).size(), 400u);
}

}  // namespace zoda_async_channel_test
