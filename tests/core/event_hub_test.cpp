/*
 * Drives an EventHub directly, with no server behind it, through subscribe, grant, publish and
 * flush. Publishing sends nothing by itself: the tests judge what a later flush hands to its
 * callback, and the fixture gathers that in sent_ across all flushes of a test. A subscriber is a
 * pair of connection and channel with its own credit, so one can stall while another keeps up.
 */
#include "core/events.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/json.h"

namespace {

using mirvo_core::EventHub;
namespace json = support::json;

struct Sent {
  uint64_t connection;
  uint32_t channel;
  std::string bytes;
};

class EventHubTest : public ::testing::Test {
 protected:
  // The second callback supplies the terminal list that a resync carries; lists_ counts how often
  // it was asked for.
  void flush() {
    hub_.flush([this](uint64_t c, uint32_t ch, std::string b) { sent_.push_back({c, ch, std::move(b)}); },
               [this] {
                 ++lists_;
                 return json::Value::array();
               });
  }
  void publish(int n, size_t label_size = 10) {
    for (int i = 0; i < n; ++i) {
      json::Value data = json::Value::object();
      data.set("label", std::string(label_size, 'x'));
      hub_.publish("labels", "t1", std::move(data));
    }
  }
  static size_t lines(const std::string& bytes) { return static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n')); }

  EventHub hub_;
  std::vector<Sent> sent_;
  int lists_ = 0;
};

TEST_F(EventHubTest, LinesWaitForCreditAndGoAsWholeLines) {
  hub_.subscribe(1, 7);
  publish(3);
  flush();
  EXPECT_TRUE(sent_.empty());  // no credit yet
  const std::string one = R"({"jsonrpc":"2.0","method":"event","params":{"seq":1,"type":"labels","terminal":"t1","data":{"label":"xxxxxxxxxx"}}})"
                          "\n";
  hub_.grant(1, 7, static_cast<uint32_t>(one.size() + 5));  // room for one line and a bit
  flush();
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].bytes, one);
  EXPECT_EQ(sent_[0].channel, 7u);
  hub_.grant(1, 7, 1 << 20);
  flush();
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(lines(sent_[1].bytes), 2u);
  // One line larger than all the credit still goes, alone.
  EventHub lone;
  lone.subscribe(2, 1);
  lone.grant(2, 1, 10);
  json::Value data = json::Value::object();
  data.set("big", std::string(500, 'b'));
  lone.publish("labels", "t1", data);
  lone.publish("labels", "t1", data);
  std::vector<std::string> got;
  lone.flush([&](uint64_t, uint32_t, std::string b) { got.push_back(std::move(b)); }, [] { return json::Value::array(); });
  // The first line, over 500 bytes against a credit of 10, uses up the allowance, so the second
  // stays behind.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(lines(got[0]), 1u);
}

TEST_F(EventHubTest, AFarBehindSubscriberGetsOneResyncInsteadOfTheBacklog) {
  hub_.subscribe(1, 3);
  hub_.subscribe(2, 3);
  hub_.grant(2, 3, 1 << 30);
  for (int i = 0; i < 400; ++i) {  // about 400 KiB, flushed as the server does after each turn
    publish(1, 1000);
    flush();
  }
  // Falling behind builds no list; that waits until the subscriber has credit to receive it.
  EXPECT_EQ(lists_, 0);
  hub_.grant(1, 3, 1 << 20);
  flush();
  ASSERT_FALSE(sent_.empty());
  // Connection 2 was drained inside the loop, so the last batch can only be for connection 1.
  const Sent& resync = sent_.back();
  EXPECT_EQ(resync.connection, 1u);
  EXPECT_EQ(resync.bytes, R"({"jsonrpc":"2.0","method":"missed","params":{"terminals":[],"seq":400}})" "\n");
  EXPECT_EQ(lists_, 1);
  // The other subscriber kept up and got every line.
  size_t others = 0;
  for (const Sent& s : sent_) others += s.connection == 2 ? lines(s.bytes) : 0;
  EXPECT_EQ(others, 400u);
  // Afterwards events flow again.
  publish(1);
  flush();
  EXPECT_NE(sent_.back().bytes.find(R"("seq":401)"), std::string::npos);
}

TEST_F(EventHubTest, GoneSubscribersGetNothing) {
  hub_.subscribe(1, 3);
  hub_.subscribe(1, 5);
  hub_.subscribe(2, 3);
  // All three get credit, so silence on two of them comes from their removal and not from an empty
  // allowance.
  for (auto [c, ch] : {std::pair<uint64_t, uint32_t>{1, 3}, {1, 5}, {2, 3}}) hub_.grant(c, ch, 1 << 20);
  hub_.unsubscribe(1, 5);
  hub_.drop_connection(2);
  publish(1);
  flush();
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].connection, 1u);
  EXPECT_EQ(sent_[0].channel, 3u);
  // The number counts published events, not deliveries or subscribers.
  EXPECT_EQ(hub_.seq(), 1u);
}

}  // namespace
