// The event stream and the documents, end to end.
#include <gtest/gtest.h>

#include "tests/core/core_env.h"

namespace {

using namespace mirvo_core::test_support;

const json::Value& params_of(const json::Value& line) { return member(line, "params"); }
const json::Value& data_of(const json::Value& line) { return member(params_of(line), "data"); }

// `labels` is JSON text, so a test can also pass values of a wrong type, such as a number.
json::Value label_params(const std::string& address, std::string_view labels) {
  json::Value p = terminal_params(address);
  p.set("labels", j(labels));
  return p;
}

TEST(CoreEvents, EventsFollowATerminalFromStartToRemoval) {
  CoreEnv env(300);  // finished terminals leave the list after 300 ms
  auto core = env.connect();
  ASSERT_TRUE(core);
  // Subscribed before the run, so that the created event falls inside the stream.
  EventReader events(core);
  EXPECT_EQ(member(events.reply(), "terminals"), j("[]"));
  // The reply is a snapshot: the list and the number of the last event it includes. A reply
  // without a number yields 99, which would make the created event have to carry 100.
  const uint64_t seq0 = member(events.reply(), "seq").as_u64().value_or(99);

  const json::Value run = call(*core, "terminal.run", j(R"({"argv":["sh","-c","echo hi; exit 3"],"labels":{"mirvo.space":"s1","empty":""}})"));
  const std::string address = text_of(member(run, "address"));
  const json::Value created = events.next_of("created");
  EXPECT_EQ(text_of(member(params_of(created), "terminal")), address);
  // The first event is exactly one past the snapshot, so nothing is lost or repeated between the
  // two.
  EXPECT_EQ(member(params_of(created), "seq"), json::Value(seq0 + 1));
  EXPECT_EQ(member(data_of(created), "labels"), j(R"({"mirvo.space":"s1"})"));  // an empty value sets nothing
  EXPECT_EQ(text_of(member(data_of(created), "state")), "live");

  const json::Value finished = events.next_of("finished");
  // The finish time differs on each run, so it is copied from the event itself; the other members
  // are compared exactly.
  EXPECT_EQ(data_of(finished), j(R"({"reason":"exited","exit_code":3,"signal":null,"finished_ms":)" +
                                 json::to_string(member(data_of(finished), "finished_ms")) + "}"));
  // Readable after its end, until it is removed.
  const json::Value read = terminal_params(address);
  // This read has to arrive within the 300 ms the finished terminal stays listed.
  EXPECT_EQ(text_of(member(call(*core, "terminal.read", read), "text")), "hi");
  const json::Value removed = events.next_of("removed", 5000);
  EXPECT_EQ(text_of(member(params_of(removed), "terminal")), address);
  EXPECT_EQ(failure_kind(core->call_timeout("terminal.get", read, 10'000)), "not_found");
  // Sequence numbers only grow.
  uint64_t last = seq0;
  // The comparison is strict, so a repeated number fails, and so does a missing one, which reads
  // as 0.
  for (const json::Value& line : events.seen) {
    const uint64_t seq = member(params_of(line), "seq").as_u64().value_or(0);
    EXPECT_GT(seq, last);
    last = seq;
  }
}

TEST(CoreEvents, LabelsMergeAndEveryChangeCarriesTheWholeMap) {
  CoreEnv env;
  auto core = env.connect();
  ASSERT_TRUE(core);
  const std::string address = text_of(member(call(*core, "terminal.run", j(R"({"argv":["sleep","100"],"labels":{"a":"1"}})")), "address"));
  // Subscribed after the run, so the created event is not in this stream and cannot upset the
  // check for leftovers below.
  EventReader events(core);
  EXPECT_EQ(member(call(*core, "terminal.label", label_params(address, R"({"b":"2"})")), "labels"), j(R"({"a":"1","b":"2"})"));
  // Only b was sent, yet the event holds a as well: a receiver can replace its map instead of
  // merging.
  EXPECT_EQ(member(data_of(events.next_of("labels")), "labels"), j(R"({"a":"1","b":"2"})"));
  // An empty value clears; a label set to what it was changes nothing and says nothing.
  call(*core, "terminal.label", label_params(address, R"({"a":"","b":"2"})"));
  EXPECT_EQ(member(data_of(events.next_of("labels")), "labels"), j(R"({"b":"2"})"));
  // If this repeated write did publish something, next_of("keep") would pass over it and leave it
  // in `seen`, where the check below finds it.
  call(*core, "terminal.label", label_params(address, R"({"b":"2"})"));
  json::Value keep = terminal_params(address);
  keep.set("keep", true);
  EXPECT_EQ(call(*core, "terminal.keep", keep), j(R"({"keep":true})"));
  const json::Value kept = events.next_of("keep");
  EXPECT_EQ(data_of(kept), j(R"({"keep":true})"));
  // The terminal's program may report its foreground process late on a busy machine; nothing
  // else may have been said.
  std::erase_if(events.seen, [](const json::Value& line) { return text_of(member(params_of(line), "type")) == "foreground"; });
  EXPECT_TRUE(events.seen.empty()) << json::to_string(events.seen.front());
  // A label value must be a string. The record read next shows that the refused call left no x
  // behind.
  EXPECT_EQ(failure_kind(core->call_timeout("terminal.label", label_params(address, R"({"x":1})"), 10'000)), "invalid_params");
  const json::Value record = call(*core, "terminal.get", keep);
  EXPECT_EQ(member(record, "labels"), j(R"({"b":"2"})"));
  EXPECT_EQ(member(record, "keep"), json::Value(true));
}

TEST(CoreEvents, NothingIsSentBeforeTheSubscriberGrantsCredit) {
  CoreEnv env;
  auto core = env.connect();
  ASSERT_TRUE(core);
  EventReader events(core, 0);
  // The call returns only once the terminal exists, so its event is already waiting when the
  // silence is measured.
  call(*core, "terminal.run", j(R"({"argv":["sleep","100"]})"));
  EXPECT_TRUE(events.next(300).is_null());
  events.grant(1 << 20);
  // The event was held back, not dropped, while there was no credit.
  EXPECT_EQ(text_of(member(params_of(events.next()), "type")), "created");
}

TEST(CoreEvents, ASubscriberThatFallsFarBehindGetsOneResync) {
  CoreEnv env;
  auto core = env.connect();
  ASSERT_TRUE(core);
  const std::string address = text_of(member(call(*core, "terminal.run", j(R"({"argv":["sleep","100"]})")), "address"));
  EventReader events(core, 0);
  // Far more than the backlog a subscriber may hold.
  const std::string big(4000, 'v');
  // The counter at the end makes each value new, since setting a label to its present value
  // publishes nothing. 120 values of just over 4000 bytes come to more than 480,000 bytes of label
  // text.
  for (int i = 0; i < 120; ++i)
    call(*core, "terminal.label", label_params(address, R"({"big":")" + big + std::to_string(i) + R"("})"));
  events.grant(1 << 20);
  const json::Value first = events.next();
  EXPECT_EQ(text_of(member(first, "method")), "missed");
  ASSERT_EQ(member(params_of(first), "terminals").size(), 1u);
  const json::Value& listed = (*member(params_of(first), "terminals").as_array())[0];
  // The list shows the state after the last write, number 119, so the skipped events are not
  // needed to catch up.
  EXPECT_EQ(text_of(member(member(listed, "labels"), "big")), big + "119");
  const uint64_t seq = member(params_of(first), "seq").as_u64().value_or(0);
  // At least 120, not exactly: other events, such as a foreground change, take numbers too.
  EXPECT_GE(seq, 120u);
  // Later events continue from there.
  call(*core, "terminal.label", label_params(address, R"({"after":"1"})"));
  const json::Value next = events.next_of("labels");
  EXPECT_EQ(member(params_of(next), "seq"), json::Value(seq + 1));
}

// A write names the version it was based on and is accepted only if that is still the current one.
// The two connections play two writers that both start from version 0.
TEST(CoreEvents, AStaleDocumentWriteIsRefusedAndTheWinnerIsKept) {
  CoreEnv env;
  {
    auto one = env.connect();
    auto two = env.connect();
    ASSERT_TRUE(one && two);
    EventReader events(two);
    // A document that was never written reads as null at version 0, so creating one is a write
    // against version 0.
    const json::Value empty = call(*one, "doc.get", j(R"({"name":"mirvo-app","on":null})"));
    EXPECT_EQ(empty, j(R"({"value":null,"version":0})"));
    EXPECT_EQ(call(*one, "doc.set", j(R"({"name":"mirvo-app","on":null,"version":0,"value":{"spaces":[1]}})")),
              j(R"({"version":1})"));
    // The event goes to the other connection as well and carries only the name and new version; a
    // reader that wants the value has to fetch it.
    const json::Value doc = events.next_of("doc");
    EXPECT_TRUE(member(params_of(doc), "terminal").is_null());
    EXPECT_EQ(data_of(doc), j(R"({"name":"mirvo-app","version":1})"));
    // The second writer still thinks version 0 is current.
    auto stale = two->call_timeout("doc.set", j(R"({"name":"mirvo-app","on":null,"version":0,"value":{"spaces":[2]}})"), 10'000);
    EXPECT_EQ(failure_kind(stale), "conflict");
    // The refused write left both value and version alone, so the loser can read them and try
    // again from version 1.
    EXPECT_EQ(call(*two, "doc.get", j(R"({"name":"mirvo-app","on":null})")), j(R"({"value":{"spaces":[1]},"version":1})"));
    EXPECT_EQ(failure_kind(two->call_timeout("doc.get", j(R"({"name":"mirvo-app","on":"studio"})"), 10'000)), "not_found");
  }
  // Documents outlive the server.
  env.stop();
  auto again = env.connect();
  ASSERT_TRUE(again);
  // Leaving `on` out reaches the same document as passing null.
  EXPECT_EQ(call(*again, "doc.get", j(R"({"name":"mirvo-app"})")), j(R"({"value":{"spaces":[1]},"version":1})"));
}

TEST(CoreEvents, ProgramStatusReportsReachTheRecord) {
  CoreEnv env;
  auto core = env.connect();
  ASSERT_TRUE(core);
  EventReader events(core);
  // Reports: working, an invalid one (dropped), then done, which ends a turn.
  Started t = run_attached(core, j(R"(["sh","-c","read x; printf '\\033]7501;state=working:app=pi:progress=40\\007'; read x; printf '\\033]7501;state=Working\\007\\033]7501;state=done:app=pi\\033\\\\'; read x"])"));
  t.viewer->type("\n");
  const json::Value working = events.next_of("status");
  EXPECT_EQ(member(data_of(working), "status"), j(R"({"state":"working","app":"pi","progress":40})"));
  EXPECT_EQ(member(data_of(working), "records"), j(R"([{"state":"working","app":"pi","progress":40}])"));
  EXPECT_TRUE(member(data_of(working), "reported").is_integer());
  t.viewer->type("\n");
  // The next status event is already done, which shows that the capitalised Working published
  // nothing. The progress of 40 is gone too: a report replaces the earlier one rather than merging
  // with it.
  const json::Value done = events.next_of("status");
  EXPECT_EQ(member(data_of(done), "status"), j(R"({"state":"done","app":"pi"})"));
  EXPECT_EQ(data_of(events.next_of("turn")), j(R"({"turn":1})"));
  const json::Value record = call(*core, "terminal.get", terminal_params(t.address));
  EXPECT_EQ(member(record, "turn"), json::Value(1));
  EXPECT_EQ(member(record, "status"), j(R"({"state":"done","app":"pi"})"));
}

}  // namespace
