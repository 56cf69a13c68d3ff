#include "src/mrc/routes.h"

#include <gtest/gtest.h>

#include "tests/app/mrc/stream_text.h"

namespace {

namespace json = support::json;
namespace mrc = mirvo_app::mrc;
namespace wire = mirvo_app::mrc::wire;

wire::Frame rpc_frame(std::string_view text) { return wire::Frame{0, 0, std::string(text)}; }
wire::Frame data_frame(uint32_t channel, std::string_view bytes) { return wire::Frame{channel, 0, std::string(bytes)}; }
wire::Frame close_frame(uint32_t channel, std::string_view value) { return wire::Frame{channel, 2, std::string(value)}; }

support::Receiver<mrc::Reply> pending_call(mrc::Routes& routes, uint64_t id) {
  auto [slot, reply] = support::channel<mrc::Reply>();
  EXPECT_TRUE(routes.add_pending(id, std::move(slot)));
  return std::move(reply);
}

using mirvo_app::test_support::drain_stream;

support::Receiver<mrc::Stream> open_channel(mrc::Routes& routes, uint32_t channel, bool automatic = false) {
  auto [queue, stream] = support::channel<mrc::Stream>();
  routes.register_stream(channel, std::move(queue), automatic);
  return std::move(stream);
}

TEST(Routes, RepliesReachTheirCallsByIdInAnyOrder) {
  mrc::Routes routes;
  auto first = pending_call(routes, 1);
  auto second = pending_call(routes, 2);
  routes.route(rpc_frame(R"({"jsonrpc":"2.0","id":2,"result":{"address":"t2"}})"));
  routes.route(rpc_frame(R"({"id":1,"error":{"message":"no"},"result":5})"));  // error wins over result
  auto two = second.try_recv();
  ASSERT_TRUE(two);
  EXPECT_TRUE(two->ok);
  EXPECT_EQ(json::to_string(two->value), R"({"address":"t2"})");
  auto one = first.try_recv();
  ASSERT_TRUE(one);
  EXPECT_FALSE(one->ok);
  EXPECT_EQ(json::to_string(one->value), R"({"message":"no"})");
  // Each slot is released after its one reply.
  EXPECT_TRUE(first.closed());
  EXPECT_TRUE(second.closed());
}

TEST(Routes, RepliesWithoutAUsableIdOrWaitingCallAreDropped) {
  mrc::Routes routes;
  auto call = pending_call(routes, 3);
  for (const char* text : {R"({"id":"3","result":1})", R"({"id":-3,"result":1})", R"({"id":3.0,"result":1})",
                           R"({"result":1})", "not json", R"({"id":4,"result":1})"}) {
    routes.route(rpc_frame(text));
    EXPECT_FALSE(call.try_recv()) << text;
    EXPECT_FALSE(call.closed()) << text;
  }
  // Any kind on channel 0 is a JSON-RPC message; a result-less reply carries null.
  routes.route(wire::Frame{0, 5, R"({"id":3})"});
  auto reply = call.try_recv();
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->ok);
  EXPECT_TRUE(reply->value.is_null());
  // A second reply with the same id, or one for a call that gave up, finds nobody.
  routes.route(rpc_frame(R"({"id":3,"result":2})"));
  auto late = pending_call(routes, 9);
  routes.remove_pending(9);
  EXPECT_TRUE(late.closed());
  routes.route(rpc_frame(R"({"id":9,"result":2})"));
  EXPECT_FALSE(late.try_recv());
}

TEST(Routes, FramesBeforeRegistrationReplayInOrderAheadOfLaterOnes) {
  mrc::Routes routes;
  routes.route(data_frame(7, "one"));
  routes.route(wire::Frame{7, 3, "ignored kind"});
  routes.route(data_frame(7, ""));
  routes.route(data_frame(8, "other channel"));
  auto stream = open_channel(routes, 7);
  routes.route(data_frame(7, "two"));
  EXPECT_EQ(drain_stream(stream), (std::vector<std::string>{"one", "", "two"}));

  // A close that came first is replayed too, and ends the stream as a live close would: a
  // consumer waiting for the end must not wait forever. Nothing after it reaches the queue, and
  // the channel takes no automatic input.
  routes.route(close_frame(9, R"({"reason":"exited"})"));
  auto ended = open_channel(routes, 9, true);
  EXPECT_FALSE(routes.automatic(9));
  routes.route(data_frame(9, "after"));
  EXPECT_EQ(drain_stream(ended), (std::vector<std::string>{R"(close:{"reason":"exited"})", "closed"}));
}

TEST(Routes, ACloseFrameEndsItsStreamAndNonJsonClosesCarryNull) {
  mrc::Routes routes;
  auto stream = open_channel(routes, 4, true);
  EXPECT_TRUE(routes.automatic(4));
  routes.route(data_frame(4, "out"));
  routes.route(close_frame(4, ""));
  EXPECT_FALSE(routes.automatic(4));
  routes.route(data_frame(4, "nothing more"));  // no route: held, never reaches the closed queue
  EXPECT_EQ(drain_stream(stream), (std::vector<std::string>{"out", "close:null", "closed"}));
}

TEST(Routes, LosingTheCoreFailsCallsEndsStreamsAndRefusesNewCalls) {
  mrc::Routes routes;
  auto call = pending_call(routes, 1);
  auto stream = open_channel(routes, 5, true);
  routes.route(data_frame(6, "held"));
  routes.lose();
  EXPECT_TRUE(routes.lost());
  EXPECT_FALSE(routes.automatic(5));
  auto failed = call.try_recv();
  ASSERT_TRUE(failed);
  EXPECT_FALSE(failed->ok);
  EXPECT_EQ(json::to_string(failed->value), R"({"message":"lost the core"})");
  EXPECT_EQ(drain_stream(stream), (std::vector<std::string>{"end", "closed"}));

  auto [slot, reply] = support::channel<mrc::Reply>();
  EXPECT_FALSE(routes.add_pending(2, std::move(slot)));
  // A stream opened after the loss still gets what was held, then learns the end at once.
  auto late = open_channel(routes, 6);
  EXPECT_EQ(drain_stream(late), (std::vector<std::string>{"held", "end", "closed"}));
}

TEST(Routes, ItemsForAConsumerThatWentAwayAreDropped) {
  mrc::Routes routes;
  auto stream = open_channel(routes, 3);
  stream.reset();
  routes.route(data_frame(3, "nobody reads this"));
  auto again = open_channel(routes, 3);  // nothing was held for it meanwhile
  EXPECT_EQ(drain_stream(again), (std::vector<std::string>{}));
}

TEST(Routes, RemovingAStreamDropsWhatIsHeldAndStaleFramesUntilAReplyNamesTheChannelAgain) {
  mrc::Routes routes;
  auto stream = open_channel(routes, 11);
  routes.route(data_frame(11, "shown"));
  routes.remove_stream(11);
  EXPECT_EQ(drain_stream(stream), (std::vector<std::string>{"shown", "closed"}));

  // Output of the old terminal still on its way is not kept for whoever gets the number next.
  routes.route(data_frame(11, "stale"));
  routes.route(rpc_frame(R"({"id":77,"result":{"channel":11}})"));  // the core hands the number out again
  routes.route(data_frame(11, "fresh"));
  auto reused = open_channel(routes, 11);
  EXPECT_EQ(drain_stream(reused), (std::vector<std::string>{"fresh"}));

  // Held frames of a channel are dropped on removal too.
  routes.route(rpc_frame(R"({"id":78,"result":{"channel":12}})"));
  routes.route(data_frame(12, "early"));
  routes.remove_stream(12);
  routes.route(rpc_frame(R"({"id":79,"result":{"channel":12}})"));
  auto twelve = open_channel(routes, 12);
  EXPECT_EQ(drain_stream(twelve), (std::vector<std::string>{}));
}

TEST(Routes, HeldFramesAreBounded) {
  mrc::Routes routes;
  const std::string chunk(64 * 1024, 'x');
  const size_t fits = mrc::Routes::early_budget / (chunk.size() + mrc::Routes::early_item_charge);
  for (size_t i = 0; i < fits + 10; ++i) routes.route(data_frame(21, chunk));
  auto stream = open_channel(routes, 21);
  EXPECT_EQ(drain_stream(stream).size(), fits);
  // Once replayed, their room is free again.
  routes.route(data_frame(22, chunk));
  auto other = open_channel(routes, 22);
  EXPECT_EQ(drain_stream(other).size(), 1u);
}

}  // namespace
