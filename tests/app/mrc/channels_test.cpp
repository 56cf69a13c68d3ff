// Terminal channels and the event subscription against the scripted fake core: what goes over
// the wire byte for byte, and what the application makes of the replies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/mrc/core.h"
#include "src/mrc/events.h"
#include "tests/app/mrc/fake_core_fixture.h"
#include "tests/app/mrc/stream_text.h"

namespace {

namespace json = support::json;
namespace mrc = mirvo_app::mrc;

using mirvo_app::test_support::good_hello;

// A handshake whose core offers automatic input. With good_hello the same call falls back to
// ordinary input, so tests of the separate frame kind start from this one.
constexpr const char* hello_with_automatic_input =
    R"(hello {"jsonrpc":"2.0","id":0,"result":{"generation":1,"version":"0.1.13","features":["automatic_input"]}})";

// Each test gives connected() a script for the fake core, makes calls, and compares the logged
// frames. A logged frame reads "frame", channel, kind, payload, with unprintable bytes escaped.
class ChannelsTest : public mirvo_app::test_support::FakeCoreTest {
 protected:
  // Waits until the fake has read everything sent so far: frames are written in the order they
  // were queued, and the fake logs each one before it answers the next call.
  void settle(const mrc::Core& core) { ASSERT_TRUE(core.call_timeout("echo", nullptr, 5000)); }

  // The frames the fake logged, without the final "echo" of settle().
  std::vector<std::string> sent() const {
    // Just the last echo is taken off. A test that settles twice still sees the first echo in its
    // list, and an empty log is returned as it is.
    std::vector<std::string> out = frames();
    if (!out.empty() && out.back().find(R"("method":"echo")") != std::string::npos) out.pop_back();
    return out;
  }
};

using mirvo_app::test_support::drain_stream;

// Values that are not given still go out as null for cwd, on and display, while a missing size
// leaves its member out altogether. The environment doesn't depend on the caller.
TEST_F(ChannelsTest, RunSendsItsParametersInOrderWithTheFixedEnvironment) {
  auto core = connected(std::string(good_hello) +
                        "\non terminal.run {\"jsonrpc\":\"2.0\",\"id\":ID,\"result\":{\"address\":\"t-1\",\"pid\":7}}"
                        "\non terminal.run {\"jsonrpc\":\"2.0\",\"id\":ID,\"result\":{\"address\":\"t-2\"}}"
                        "\nserve");
  ASSERT_TRUE(core);
  json::Value labels = *json::parse(R"({"mirvo.space":"s1","mirvo.tab":"t1"})");
  auto first = core->run({"sh", "-l"}, std::nullopt, labels, std::nullopt, std::nullopt, json::Value());
  ASSERT_TRUE(first) << first.error().detailed();
  EXPECT_EQ(*first, "t-1");
  // The second call fills in what the first left empty, so the two expected frames show both forms
  // of each optional parameter.
  auto second = core->run({"vim", "a b.txt"}, "/home/me/src", json::Value::object(), "box",
                          mrc::TerminalSize{80, 24}, *json::parse(R"({"scale":2})"));
  ASSERT_TRUE(second) << second.error().detailed();
  EXPECT_EQ(*second, "t-2");

  const std::string env = R"("env":{"TERM":"xterm-256color","COLORTERM":"truecolor","TERM_PROGRAM":"mirvo"})";
  // No settle() is needed here: run() returns after its reply, and the fake logs a call before it
  // answers. Ids go on from the handshake's 0, so the calls have 1 and 2.
  EXPECT_EQ(frames(), (std::vector<std::string>{
                          R"(frame 0 0 {"jsonrpc":"2.0","id":1,"method":"terminal.run","params":{"argv":["sh","-l"],)"
                          R"("cwd":null,)" + env + R"(,"labels":{"mirvo.space":"s1","mirvo.tab":"t1"},"on":null,)"
                          R"("keep":true,"display":null}})",
                          R"(frame 0 0 {"jsonrpc":"2.0","id":2,"method":"terminal.run","params":{"argv":["vim","a b.txt"],)"
                          R"("cwd":"/home/me/src",)" + env + R"(,"labels":{},"on":"box","keep":true,"display":{"scale":2},)"
                          R"("size":{"cols":80,"rows":24}}})",
                      }));
}

TEST_F(ChannelsTest, RunFailsWithoutAnAddressOrWithTheCoresError) {
  struct Case {
    const char* reply;
    const char* error;
  };
  // An address has to be text: a missing one, a number and a missing result all fail, and the
  // message quotes the result that came. An error from the core is shown with its method, and its
  // hint in brackets.
  const Case cases[] = {
      {R"({"id":ID,"result":{"pid":7}})", R"(terminal.run returned no address: {"pid":7})"},
      {R"({"id":ID,"result":{"address":7}})", R"(terminal.run returned no address: {"address":7})"},
      {R"({"id":ID})", "terminal.run returned no address: null"},
      {R"({"id":ID,"error":{"message":"no such folder","data":{"hint":"check cwd"}}})",
       "terminal.run: no such folder (check cwd)"},
  };
  std::string script = std::string(good_hello) + "\n";
  // The fake uses up its replies in the order of the script, so the first run below gets the first
  // case, and so on. The loops must go through the cases in the same order.
  for (const Case& c : cases) script += std::string("on terminal.run ") + c.reply + "\n";
  auto core = connected(script + "serve");
  ASSERT_TRUE(core);
  for (const Case& c : cases) {
    auto address = core->run({"sh"}, std::nullopt, json::Value(), std::nullopt, std::nullopt, json::Value());
    ASSERT_FALSE(address) << c.reply;
    EXPECT_EQ(address.error().detailed(), c.error);
  }
}

TEST_F(ChannelsTest, AnAttachedViewGetsItsStreamAndSendsEveryKindOfFrame) {
  // Output that the core sends before its reply is handled reaches the view first.
  auto core = connected(std::string(good_hello) +
                        "\nawait terminal.attach"
                        "\nframe 7 0 early"
                        "\nreply terminal.attach {\"id\":ID,\"result\":{\"channel\":7,\"terminal\":{\"address\":\"t-1\"}}}"
                        "\nframe 7 0 \\x1b[1mlate"
                        "\nserve");
  ASSERT_TRUE(core);
  // The reply names channel 7 after a frame for that channel has already arrived. "early" has to
  // be kept until the view is attached, or the start of the output would be lost.
  auto attached = core->attach("t-1", 80, 24, *json::parse(R"({"scale":2,"font":"Mono"})"));
  ASSERT_TRUE(attached) << attached.error().detailed();
  EXPECT_EQ(attached->channel, 7u);
  EXPECT_EQ(json::to_string(attached->terminal), R"({"address":"t-1"})");

  // From here to the settle() each kind of frame is sent once or twice, with values whose bytes
  // differ, so that a wrong byte order would show up in the log.
  core->input(7, "ls\n");
  core->acknowledge(7, 5);
  core->acknowledge(7, 0x01020304);
  core->resize(7, 80, 24);
  core->resize(7, 0xFFFF, 0x0100);
  core->focus(7, true);
  core->focus(7, false);
  core->facts(7, *json::parse(R"({"scale":1.5,"dark":true})"));
  // Empty automatic input sends nothing: the expected list has no frame for it.
  core->automatic_input(7, "");
  core->automatic_input(7, "\x1b[0n");
  // Besides flushing what was sent, the answer to this echo comes after the "late" frame in the
  // fake's script, so both pieces of output are there to be drained.
  settle(*core);
  std::vector<std::string> got = drain_stream(attached->receiver);
  EXPECT_EQ(got, (std::vector<std::string>{"early", "\x1b[1mlate"}));

  // Detaching sends an empty frame of kind 2 and ends the view's stream on this side, without the
  // core having to answer.
  core->detach(7);
  settle(*core);
  EXPECT_EQ(drain_stream(attached->receiver), (std::vector<std::string>{"closed"}));
  // Kinds in the log: 0 input, 1 acknowledgement, 2 close, 3 size, 4 focus, 5 facts. Numbers are
  // little-endian: the acknowledgement 0x01020304 goes out as 04 03 02 01, and a size is two
  // 16-bit numbers, with 80 being 0x50, the letter P, and 24 being 0x18. The echo of the first
  // settle() is still in the list, as sent() drops just the last one.
  EXPECT_EQ(sent(), (std::vector<std::string>{
                        R"(frame 0 0 {"jsonrpc":"2.0","id":1,"method":"terminal.attach","params":{"terminal":"t-1",)"
                        R"("cols":80,"rows":24,"history":2000,"display":{"scale":2,"font":"Mono"},)"
                        R"("features":["automatic_input"]}})",
                        "frame 7 0 ls\\n",
                        "frame 7 1 \\x05\\x00\\x00\\x00",
                        "frame 7 1 \\x04\\x03\\x02\\x01",
                        "frame 7 3 P\\x00\\x18\\x00",
                        "frame 7 3 \\xff\\xff\\x00\\x01",
                        "frame 7 4 \\x01",
                        "frame 7 4 \\x00",
                        R"(frame 7 5 {"scale":1.5,"dark":true})",
                        "frame 7 0 \\x1b[0n",  // this core offers no automatic input
                        R"(frame 0 0 {"jsonrpc":"2.0","id":2,"method":"echo","params":null})",
                        "frame 7 2 ",
                    }));
}

TEST_F(ChannelsTest, AutomaticInputNeedsTheCoresFeatureAndTheAttachGrant) {
  struct Case {
    const char* hello;
    const char* grant;  // the attach reply's automatic_input member
    const char* kind;   // of the frame that carries automatic input
  };
  // Kind 6 needs both an offer in the hello's feature list and a boolean true in the attach reply.
  // The text "true" is no grant, and a feature list that is a plain string is no offer. In all
  // other cases the bytes still go out, as ordinary input of kind 0.
  const Case cases[] = {
      {hello_with_automatic_input, "true", "6"},
      {hello_with_automatic_input, "false", "0"},
      {hello_with_automatic_input, "\"true\"", "0"},
      {hello_with_automatic_input, "null", "0"},
      {good_hello, "true", "0"},
      {R"(hello {"id":0,"result":{"features":"automatic_input"}})", "true", "0"},
  };
  for (const Case& c : cases) {
    // The cases share one temporary folder and so one log. Without this, the frames of the case
    // before would be counted again below.
    std::filesystem::remove(temp_.at("log"));
    auto core = connected(std::string(c.hello) + "\non terminal.attach {\"id\":ID,\"result\":{\"channel\":3," +
                          "\"automatic_input\":" + c.grant + "}}\nserve");
    ASSERT_TRUE(core);
    auto attached = core->attach("t", 10, 5, json::Value());
    ASSERT_TRUE(attached) << attached.error().detailed();
    EXPECT_FALSE(attached->terminal.find("address"));
    // The reply has no terminal member. That isn't an error: the attach succeeds with null in its
    // place.
    EXPECT_TRUE(attached->terminal.is_null());
    core->automatic_input(3, "\x1b[?1;2c");
    settle(*core);
    const std::vector<std::string> got = sent();
    // The attach call and the one input frame. The size is checked with ASSERT because the next
    // line reads the second element.
    ASSERT_EQ(got.size(), 2u) << c.hello << " " << c.grant;
    EXPECT_EQ(got[1], std::string("frame 3 ") + c.kind + " \\x1b[?1;2c") << c.hello << " " << c.grant;
  }
}

TEST_F(ChannelsTest, TheCoreClosingAChannelEndsTheStreamAndItsAutomaticInput) {
  auto core = connected(std::string(hello_with_automatic_input) +
                        "\nawait terminal.attach"
                        "\nreply terminal.attach {\"id\":ID,\"result\":{\"channel\":4,\"automatic_input\":true}}"
                        "\nframe 4 0 bye"
                        "\nframe 4 2 {\"reason\":\"exited\",\"exit_code\":0}"
                        "\nserve");
  ASSERT_TRUE(core);
  auto attached = core->attach("t", 10, 5, json::Value());
  ASSERT_TRUE(attached);
  std::vector<std::string> got;
  // Output and the closing frame come through the same stream in the order they were sent. After
  // the close, recv() returns nothing and the loop ends, so a stream that stayed open would hang
  // here.
  while (auto item = attached->receiver.recv()) {
    if (auto* b = std::get_if<mrc::Stream::Bytes>(&item->item)) got.push_back(b->data);
    if (auto* j = std::get_if<mrc::Stream::Json>(&item->item)) got.push_back("close:" + json::to_string(j->value));
  }
  EXPECT_EQ(got, (std::vector<std::string>{"bye", R"(close:{"reason":"exited","exit_code":0})"}));
  // The grant ended with the channel: the same call that would have sent kind 6 before now sends
  // kind 0.
  core->automatic_input(4, "x");
  settle(*core);
  EXPECT_EQ(sent().back(), "frame 4 0 x");
}

TEST_F(ChannelsTest, AttachRefusesRepliesWithoutAUsableChannel) {
  // A channel must be written as a whole number that isn't negative and fits in 64 bits. That
  // rules out 7.0, although its value is whole, and 18446744073709551616, which is 2 to the power
  // of 64 and so one too large.
  const char* channels[] = {"-1", "1.5", "7.0", "\"7\"", "null", "18446744073709551616"};
  std::string script = std::string(good_hello) + "\n";
  for (const char* channel : channels)
    script += std::string("on terminal.attach {\"id\":ID,\"result\":{\"channel\":") + channel + "}}\n";
  // These three replies come after those of the loop, and the calls at the end of the test use
  // them in this order: no channel member, an error, a number beyond 32 bits.
  script +=
      "on terminal.attach {\"id\":ID,\"result\":{\"terminal\":1}}\n"
      "on terminal.attach {\"id\":ID,\"error\":{\"message\":\"finished\",\"data\":{\"kind\":\"finished\"}}}\n"
      // Only the low 32 bits of a larger channel number count.
      "on terminal.attach {\"id\":ID,\"result\":{\"channel\":4294967301}}\n"
      "serve";
  auto core = connected(script);
  ASSERT_TRUE(core);
  for (const char* channel : channels) {
    auto attached = core->attach("t", 10, 5, json::Value());
    ASSERT_FALSE(attached) << channel;
    EXPECT_EQ(attached.error().detailed(), "attach returned no channel") << channel;
  }
  auto no_channel = core->attach("t", 10, 5, json::Value());
  ASSERT_FALSE(no_channel);
  EXPECT_EQ(no_channel.error().detailed(), "attach returned no channel");
  auto refused = core->attach("t", 10, 5, json::Value());
  ASSERT_FALSE(refused);
  // The error's kind is not part of the text; a hint would be.
  EXPECT_EQ(refused.error().detailed(), "terminal.attach: finished");
  auto wide = core->attach("t", 10, 5, json::Value());
  ASSERT_TRUE(wide) << wide.error().detailed();
  // 4294967301 is 2 to the power of 32 plus 5, so its low 32 bits give channel 5.
  EXPECT_EQ(wide->channel, 5u);
}

TEST_F(ChannelsTest, OnlyExitedKilledAndUnknownTerminalsHaveEnded) {
  struct Case {
    const char* terminal;
    const char* answer;
    bool ended;
  };
  // A terminal has ended when the reason is "exited" or "killed", or when the error's kind is
  // "not_found". The other cases come close to that: the right word in the wrong place, such as a
  // message that says not_found, or data and results that are text instead of objects. They count
  // as not ended, as in doubt a terminal is taken to be alive.
  const Case cases[] = {
      {"a", R"("result":{"state":"finished","reason":"exited","exit_code":3})", true},
      {"b", R"("result":{"reason":"killed"})", true},
      {"c", R"("result":{"state":"live"})", false},
      {"d", R"("result":{"reason":"finished"})", false},
      {"e", R"("result":"exited")", false},
      {"f", R"("error":{"message":"no such terminal","data":{"kind":"not_found"}})", true},
      {"g", R"("error":{"message":"not_found","data":{"kind":"unavailable"}})", false},
      {"h", R"("error":{"data":"not_found"})", false},
  };
  std::string script = std::string(good_hello) + "\n";
  for (const Case& c : cases) script += std::string("on terminal.get {\"id\":ID,") + c.answer + "}\n";
  auto core = connected(script + "serve");
  ASSERT_TRUE(core);
  std::vector<std::string> candidates;
  // Built in the order of the candidates, so the comparison also checks that the result keeps that
  // order.
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    candidates.emplace_back(c.terminal);
    if (c.ended) expected.emplace_back(c.terminal);
  }
  EXPECT_EQ(core->ended_among(candidates), expected);
  // One call per candidate, in their order.
  const std::vector<std::string> got = frames();
  ASSERT_EQ(got.size(), candidates.size());
  // The third question, about "c", has id 3, since the handshake took 0. One frame stands for the
  // rest.
  EXPECT_EQ(got[2], R"(frame 0 0 {"jsonrpc":"2.0","id":3,"method":"terminal.get","params":{"terminal":"c"}})");
}

TEST_F(ChannelsTest, ALostCoreNeverMakesATerminalLookEnded) {
  // The core dies while the question is out, then every later question fails at once.
  auto core = connected(std::string(good_hello) + "\nawait terminal.get\ndie");
  ASSERT_TRUE(core);
  // A failed call says nothing about the terminal. Reading it as an end would make all terminals
  // look finished as soon as the connection breaks.
  EXPECT_FALSE(core->ended("t-1"));
  const std::vector<std::string> candidates{"t-1", "t-2"};
  EXPECT_EQ(core->ended_among(candidates), std::vector<std::string>{});
}

TEST_F(ChannelsTest, SubscribingGrantsTheInitialCreditAndStreamsEventLines) {
  auto core = connected(
      std::string(good_hello) +
      "\nawait events.subscribe"
      "\nreply events.subscribe {\"id\":ID,\"result\":{\"channel\":9,\"seq\":4,\"terminals\":[{\"address\":\"t-1\","
      "\"state\":\"live\"}]}}"
      // One event cut in the middle, then the end of it with a second one.
      "\nframe 9 0 {\"method\":\"event\",\"params\":{\"seq\":5,\"type\":\"title\",\"ter"
      "\nframe 9 0 minal\":\"t-1\",\"data\":{\"title\":\"vim\"}}}\\n{\"method\":\"event\",\"params\":{\"seq\":6,"
      "\"type\":\"doc\"}}\\n"
      "\nserve");
  ASSERT_TRUE(core);
  // The call also sends the first acknowledgement frame on the new channel by itself; the test
  // does nothing for it.
  auto subscription = core->subscribe();
  ASSERT_TRUE(subscription) << subscription.error().detailed();
  EXPECT_EQ(subscription->channel, 9u);
  EXPECT_EQ(json::to_string(subscription->reply),
            R"({"channel":9,"seq":4,"terminals":[{"address":"t-1","state":"live"}]})");

  // The reader starts from the terminals and the sequence number in the subscription's reply, and
  // the events that follow are applied on top of that.
  mrc::EventLines events(subscription->reply);
  std::vector<mrc::EventLines::Changes> changes;
  // One pass for each of the two frames in the script. A missing frame would leave recv() waiting.
  for (int chunk = 0; chunk < 2; ++chunk) {
    auto item = subscription->receiver.recv();
    ASSERT_TRUE(item);
    const auto* bytes = std::get_if<mrc::Stream::Bytes>(&item->item);
    ASSERT_TRUE(bytes);
    changes.push_back(events.push(bytes->data));
    // What was read is given back as credit, counted in bytes of the chunk and not in whole
    // events, so half a line is acknowledged too.
    core->acknowledge(subscription->channel, static_cast<uint32_t>(bytes->data.size()));
  }
  // The first chunk ends inside a line, so nothing changes yet. The second completes the title
  // event and brings a whole doc event, and both flags are set in one push.
  EXPECT_EQ(changes, (std::vector<mrc::EventLines::Changes>{{false, false}, {true, true}}));
  EXPECT_EQ(json::to_string(events.live()), R"({"terminals":[{"address":"t-1","state":"live","title":"vim"}]})");
  // The number of the last event, the doc one, although it changes nothing in the terminals above.
  EXPECT_EQ(events.seq(), 6u);

  settle(*core);
  const std::vector<std::string> got = sent();
  // The first credit is 0x00100000 in little-endian, that is 1048576 bytes. The other two are the
  // lengths of the chunks: 55 is the character 7 and 89 is the letter Y.
  EXPECT_EQ(got, (std::vector<std::string>{
                     R"(frame 0 0 {"jsonrpc":"2.0","id":1,"method":"events.subscribe","params":{}})",
                     "frame 9 1 \\x00\\x00\\x10\\x00",
                     "frame 9 1 7\\x00\\x00\\x00",
                     "frame 9 1 Y\\x00\\x00\\x00",
                 }));
}

TEST_F(ChannelsTest, ASubscriptionWithoutAChannelFailsAndGrantsNothing) {
  auto core = connected(std::string(good_hello) +
                        "\non events.subscribe {\"id\":ID,\"result\":{\"channel\":-9,\"seq\":1}}"
                        "\non events.subscribe {\"id\":ID,\"error\":{\"message\":\"busy\"}}"
                        "\nserve");
  ASSERT_TRUE(core);
  auto subscription = core->subscribe();
  ASSERT_FALSE(subscription);
  EXPECT_EQ(subscription.error().detailed(), "subscription returned no channel");
  auto refused = core->subscribe();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().detailed(), "events.subscribe: busy");
  settle(*core);
  // Calls go over channel 0. A credit frame would be on another channel, or of kind 1, so this
  // shows that none was sent for either failure.
  for (const std::string& frame : sent()) EXPECT_TRUE(frame.starts_with("frame 0 0 ")) << frame;
}

}  // namespace
