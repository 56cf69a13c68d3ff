// The command queues of mod copies: delivery to shown copies only, one text to one waiting call,
// names with dots, closed routes, the shutting-down answer; and the shared overlay ids.
#include "src/mods/commands.h"

#include <gtest/gtest.h>

#include <memory>

#include "zoda/async/executor.h"
#include "zoda_test/dispatcher.h"
#include "zoda_test/expect_fatal.h"

namespace mods = mirvo_app::mods;

namespace {

using Next = std::expected<std::string, std::string>;

class CommandQueues : public ::testing::Test {
 protected:
  // The routes are the process's: a test of another suite may have left a copy's behind.
  CommandQueues() { mods::forget_command_routes(); }
  // Clearing the routes here as well leaves none of this suite's queues to tests that run later in
  // the same process.
  ~CommandQueues() override {
    mods::forget_command_routes();
    dispatcher->shutdown();
  }
  // The returned task moves only when the dispatcher is run, so a test decides when a wait begins
  // and when its result is seen.
  zoda::Task<Next> wait(const mods::CommandReceiver& receiver) { return foreground.spawn(receiver.next()); }

  // The order of these members matters: the executor is built from the dispatcher, and the thread
  // scope, declared first, is destroyed last.
  zoda_test::UiThreadScope ui_thread;
  std::shared_ptr<zoda_test::TestDispatcher> dispatcher = std::make_shared<zoda_test::TestDispatcher>();
  zoda::ForegroundExecutor foreground{dispatcher};
};

}  // namespace

TEST_F(CommandQueues, AKeyBindingReachesEveryShownCopyOfTheModAndNoHiddenOne) {
  mods::CommandReceiver left = mods::register_queue("notes", 1);
  mods::CommandReceiver right = mods::register_queue("notes", 2);
  mods::CommandReceiver hidden = mods::register_queue("notes", 3);
  // Copy 4 is shown and its mod's name merely begins with `notes`, so a match by prefix would
  // deliver to it.
  mods::CommandReceiver other = mods::register_queue("notesx", 4);
  const std::set<uint64_t> shown{1, 2, 4};
  EXPECT_TRUE(mods::send_command(shown, "notes", "refresh.all"));
  EXPECT_EQ(left.try_take(), "refresh.all");
  EXPECT_EQ(right.try_take(), "refresh.all");
  EXPECT_EQ(hidden.try_take(), std::nullopt) << "loaded but not shown: nothing is kept for it";
  EXPECT_EQ(other.try_take(), std::nullopt);
  // Copy 3 counts as shown in this call, but no queue belongs to a mod called `nobody`, so the
  // send reports that it reached no one.
  EXPECT_FALSE(mods::send_command({3}, "nobody", "x"));
  // Naming a copy directly does not get round the shown set: 3 has a live queue but is not in
  // `shown`.
  EXPECT_FALSE(mods::send_command_to(shown, 3, "focus"));
  EXPECT_TRUE(mods::send_command_to(shown, 2, "focus"));
  EXPECT_EQ(right.try_take(), "focus");
  EXPECT_EQ(left.try_take(), std::nullopt);
}

TEST_F(CommandQueues, EachTextResolvesOneWaitingCallInOrder) {
  mods::CommandReceiver kept = mods::register_queue("picker", 7);
  zoda::Task<Next> first = wait(kept);
  zoda::Task<Next> second = wait(kept);
  dispatcher->run_until_parked();
  EXPECT_FALSE(first.is_finished());
  ASSERT_TRUE(mods::send_command({7}, "picker", "up"));
  dispatcher->run_until_parked();
  // Exactly one has finished, but which one is left open; the test asks only that a text is not
  // given to both.
  EXPECT_TRUE(first.is_finished() != second.is_finished()) << "one text, one call";
  ASSERT_TRUE(mods::send_command({7}, "picker", "down"));
  dispatcher->run_until_parked();
  ASSERT_TRUE(first.is_finished() && second.is_finished());
  // Collected in a set, since either call may have received either text.
  std::set<std::string> got{*std::move(first).take_output(), *std::move(second).take_output()};
  EXPECT_EQ(got, (std::set<std::string>{"up", "down"}));

  // Queued texts leave in the order they came.
  ASSERT_TRUE(mods::send_command({7}, "picker", "a"));
  // Both texts are queued before any call waits. The next wait takes only `a`, and `b` stays for
  // try_take.
  ASSERT_TRUE(mods::send_command({7}, "picker", "b"));
  zoda::Task<Next> third = wait(kept);
  dispatcher->run_until_parked();
  EXPECT_EQ(std::move(third).take_output(), Next("a"));
  EXPECT_EQ(kept.try_take(), "b");
}

TEST_F(CommandQueues, RoutesOfDroppedCopiesCloseAndTheTablesGoingEndEveryWait) {
  // Held in an optional so that the test can drop the receiver at a chosen point, which closes its
  // route.
  std::optional<mods::CommandReceiver> gone = mods::register_queue("notes", 1);
  gone.reset();
  EXPECT_FALSE(mods::send_command({1}, "notes", "x")) << "its script module was dropped";
  EXPECT_FALSE(mods::send_command_to({1}, 1, "focus"));

  // Copies that come and go without a text sent meanwhile leave no route behind.
  mods::CommandReceiver live = mods::register_queue("notes", 10);
  // Each receiver is a temporary that dies at the end of its statement, so 1000 routes, for copies
  // 11 to 1010, open and close here. A registration clears those closed before it, which leaves
  // only that of copy 1010 beside the live one.
  for (uint64_t copy = 11; copy < 1011; ++copy) (void)mods::register_queue("clip", copy);
  EXPECT_EQ(mods::command_routes_held(), 2u) << "the live copy's, and the last one's until the next";
  EXPECT_TRUE(mods::send_command({10}, "notes", "still"));
  EXPECT_EQ(live.try_take(), "still");

  mods::CommandReceiver waiting = mods::register_queue("notes", 2);
  zoda::Task<Next> a = wait(waiting);
  zoda::Task<Next> b = wait(waiting);
  dispatcher->run_until_parked();
  // No text was sent, so both waits can finish only through the closing, each with the error
  // rather than a text.
  mods::forget_command_routes();
  dispatcher->run_until_parked();
  EXPECT_EQ(std::move(a).take_output(), Next(std::unexpected(std::string("mirvo-app is shutting down"))));
  EXPECT_EQ(std::move(b).take_output(), Next(std::unexpected(std::string("mirvo-app is shutting down"))));
  EXPECT_TRUE(waiting.closed());
}

TEST(OverlayIds, OneCounterForTheWindowAndTheScripts) {
  const std::string a = mods::new_overlay_id();
  const std::string b = mods::new_overlay_id();
  ASSERT_TRUE(a.starts_with("o") && b.starts_with("o"));
  // An id is `o` and a decimal count. Two taken in a row differ by exactly one, as with `o7` and
  // `o8`, so nothing else may draw an id between them.
  EXPECT_EQ(std::stoull(b.substr(1)), std::stoull(a.substr(1)) + 1);
}
