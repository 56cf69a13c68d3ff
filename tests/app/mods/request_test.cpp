/*
 * Exercises the request queue and the one-shot reply pairs that travel inside its control
 * requests, by dropping one end and looking at what the other end reports. Senders can be copied
 * across threads while one receiver drains the queue. The last test goes through the process-wide
 * slot instead, so it must leave that slot empty for whatever runs next.
 */
#include "src/mods/request.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace mods = mirvo_app::mods;
namespace json = support::json;

namespace {

mods::Request request_run(std::string name) { return mods::Request{mods::Request::Run{json::Value(), std::move(name)}}; }

// An empty result and a non-Run request get distinct markers, so a failed comparison shows which
// of the two came back.
std::string request_name(const std::optional<mods::Request>& r) {
  if (!r) return "<none>";
  auto* run = std::get_if<mods::Request::Run>(&r->what);
  return run ? run->name : "<control>";
}

}  // namespace

TEST(RequestChannel, DeliversInOrderFromManyThreads) {
  auto [sender, receiver] = mods::request_channel();
  std::thread other([s = sender] {
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(s.send(request_run("b" + std::to_string(i))));
  });
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(sender.send(request_run("a" + std::to_string(i))));
  other.join();
  // Only the order within one sender is checked: a0, b0, a1 passes, a1 before a0 fails.
  int next_a = 0, next_b = 0;
  for (int i = 0; i < 200; ++i) {
    std::string name = request_name(receiver.try_recv());
    if (name[0] == 'a') EXPECT_EQ(name, "a" + std::to_string(next_a++));
    else EXPECT_EQ(name, "b" + std::to_string(next_b++));
  }
  EXPECT_FALSE(receiver.try_recv());
  { auto gone = std::move(sender); }
  // The thread's copy of the sender died by the join, so the one moved into the block above was
  // the last.
  EXPECT_FALSE(receiver.recv()) << "every sender gone: recv ends";
}

TEST(RequestChannel, ADroppedReplySenderEndsTheWaitAtOnce) {
  auto [reply, waiter] = mods::reply_channel();
  auto start = std::chrono::steady_clock::now();
  std::thread dropper([r = std::move(reply)]() mutable { auto gone = std::move(r); });
  // A time-out would also give an empty result, so the elapsed time below is what shows that the
  // drop ended the wait.
  EXPECT_FALSE(waiter.wait_for(60'000));
  dropper.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST(RequestChannel, RepliesArriveOnceAndNotAfterTheWaiterLeft) {
  {
    auto [reply, waiter] = mods::reply_channel();
    EXPECT_TRUE(reply.send(json::Value("first")));
    EXPECT_FALSE(reply.send(json::Value("second")));
    auto got = waiter.wait_for(0);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, json::Value("first"));
  }
  {
    auto [reply, waiter] = mods::reply_channel();
    EXPECT_FALSE(waiter.wait_for(1)) << "time-out";
    { auto gone = std::move(waiter); }
    // The time-out alone does not close the pair here; the waiter is destroyed first.
    EXPECT_FALSE(reply.send(json::Value(1))) << "the waiter timed out and left";
  }
}

TEST(RequestChannel, AGoneReceiverDropsRequestsAndTheirReplySenders) {
  auto [sender, receiver] = mods::request_channel();
  auto [reply, waiter] = mods::reply_channel();
  auto [queued_reply, queued_waiter] = mods::reply_channel();
  ASSERT_TRUE(sender.send(mods::Request{mods::Request::Control{json::Value(), std::move(queued_reply)}}));
  { auto gone = std::move(receiver); }
  EXPECT_FALSE(queued_waiter.wait_for(60'000)) << "queued requests are dropped with the receiver";
  EXPECT_FALSE(sender.send(mods::Request{mods::Request::Control{json::Value(), std::move(reply)}}));
  EXPECT_FALSE(waiter.wait_for(60'000));
}

TEST(RequestChannel, TheFirstInstallationWins) {
  // The slot is process-wide: this test starts and ends with it empty.
  struct Forget {
    // Clearing in the destructor also covers an early return from ASSERT_TRUE.
    Forget() { mods::forget_request_channel(); }
    ~Forget() { mods::forget_request_channel(); }
  } forget;
  EXPECT_FALSE(mods::requests_sender());
  mods::request(request_run("dropped: nothing installed"));
  mods::RequestReceiver first = mods::install_request_channel();
  mods::RequestReceiver second = mods::install_request_channel();
  auto sender = mods::requests_sender();
  ASSERT_TRUE(sender);
  mods::request(request_run("x"));
  // The request made before installation was not kept, so "x" comes first.
  EXPECT_EQ(request_name(first.try_recv()), "x");
  EXPECT_FALSE(first.try_recv());
  EXPECT_FALSE(second.try_recv());
}
