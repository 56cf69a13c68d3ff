// The terminal list kept from event lines: one table of streams and what they leave behind.
#include "src/mrc/events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace json = support::json;
namespace mrc = mirvo_app::mrc;

using LineChanges = mrc::EventLines::Changes;

// One live and one finished terminal at seq 10, so an event needs at least 11 to count as new.
constexpr const char* two_terminals =
    R"({"channel":3,"seq":10,"terminals":[)"
    R"({"address":"a","state":"live","pid":11,"title":"sh","foreground":{"argv":["sh"]}},)"
    R"({"address":"b","state":"finished","reason":"exited","exit_code":0,"pid":12}]})";

// Adds the line feed as well, since push() applies a line only once that has arrived.
std::string event_line(const std::string& params) { return R"({"method":"event","params":)" + params + "}\n"; }

struct EventCase {
  const char* what;
  // Must be valid JSON, because the test dereferences the parse result without looking at it.
  const char* seed;                  // the events.subscribe reply
  std::vector<std::string> chunks;   // pushed one after the other
  // One pair per chunk, not per line: first whether the document was flagged, then whether the
  // list changed. Each flag is set if at least one line completed by that chunk set it, so a title
  // and a doc event in one chunk give {true, true}.
  std::vector<LineChanges> changes;  // what each push answered
  const char* terminals;             // the list afterwards
  // Moves on even when an event changes nothing in the list.
  uint64_t seq;                      // the sequence number afterwards
};

// An event with a usable seq applies only if that is greater than the kept one, which then moves
// up, even for an unknown type or terminal. A seq that is negative or a text is ignored: the event
// applies and the kept number stays. "missed" is not compared at all: it takes the list from 10
// back to 3, while its seq "7" is no number and leaves 10.
TEST(EventLines, EachLineChangesTheListAsItsTypeSays) {
  // Events go to the first record with the same address, and a missing or null terminal matches a
  // record without an address. A record such as 5 is matched that way but cannot take members, so
  // no change is reported. "finished" and "lost" both drop the foreground and rewrite reason,
  // exit_code, signal and finished_ms, with null for what the event leaves out, so nothing of an
  // earlier end stays behind. "lost" also sets the state back to live and the pid to null.
  const EventCase cases[] = {
      {"seeding takes the reply's list and seq", two_terminals, {}, {},
       R"([{"address":"a","state":"live","pid":11,"title":"sh","foreground":{"argv":["sh"]}},)"
       R"({"address":"b","state":"finished","reason":"exited","exit_code":0,"pid":12}])",
       10},
      {"a reply without a list or a usable seq seeds nothing", R"({"terminals":{"a":1},"seq":-4})", {}, {}, "[]", 0},
      {"a line cut by chunks is applied once it is complete", R"({"terminals":[{"address":"a"}]})",
       {R"({"method":"event","params":{"seq":1,"type":"ti)", R"(tle","terminal":"a","data":{"title":"x"}}})",
        "\n"},
       {{false, false}, {false, false}, {false, true}}, R"([{"address":"a","title":"x"}])", 1},
      {"several lines in one chunk apply in order",
       R"({"terminals":[{"address":"a"}]})",
       {event_line(R"({"seq":1,"type":"title","terminal":"a","data":{"title":"x"}})") +
        event_line(R"({"seq":2,"type":"title","terminal":"a","data":{"title":"y"}})") +
        event_line(R"({"seq":3,"type":"doc"})")},
       {{true, true}}, R"([{"address":"a","title":"y"}])", 3},
      {"events not newer than seq are skipped", two_terminals,
       {event_line(R"({"seq":10,"type":"title","terminal":"a","data":{"title":"old"}})") +
        event_line(R"({"seq":9,"type":"removed","terminal":"a"})") + event_line(R"({"seq":10,"type":"doc"})")},
       {{false, false}},
       R"([{"address":"a","state":"live","pid":11,"title":"sh","foreground":{"argv":["sh"]}},)"
       R"({"address":"b","state":"finished","reason":"exited","exit_code":0,"pid":12}])",
       10},
      {"an event without a numeric seq applies and keeps seq", R"({"seq":5,"terminals":[{"address":"a"}]})",
       {event_line(R"({"type":"keep","terminal":"a","data":{"keep":true}})") +
        event_line(R"({"seq":"9","type":"turn","terminal":"a","data":{"turn":2}})") +
        event_line(R"({"seq":-1,"type":"size","terminal":"a","data":{"cols":80,"rows":24}})")},
       {{false, true}}, R"([{"address":"a","keep":true,"turn":2,"cols":80,"rows":24}])", 5},
      {"missed replaces the list and seq", two_terminals,
       {R"({"method":"missed","params":{"terminals":[{"address":"c","state":"live"}],"seq":3}})"
        "\n"},
       {{true, true}}, R"([{"address":"c","state":"live"}])", 3},
      {"missed without an array empties the list and keeps seq", two_terminals,
       {R"({"method":"missed","params":{"terminals":null,"seq":"7"}})"
        "\n"},
       {{true, true}}, "[]", 10},
      {"created adds a terminal, restarted replaces one", two_terminals,
       {event_line(R"({"seq":11,"type":"created","terminal":"c","data":{"address":"c","state":"live"}})") +
        event_line(R"({"seq":12,"type":"restarted","terminal":"b","data":{"address":"b","state":"live","pid":13}})")},
       {{false, true}},
       R"([{"address":"a","state":"live","pid":11,"title":"sh","foreground":{"argv":["sh"]}},)"
       R"({"address":"b","state":"live","pid":13},{"address":"c","state":"live"}])",
       12},
      {"labels with a record replaces or adds that record", R"({"terminals":[{"address":"a"}]})",
       {event_line(R"({"seq":1,"type":"labels","terminal":"a","data":{"labels":{},"record":{"address":"a","x":1}}})") +
        event_line(R"({"seq":2,"type":"labels","terminal":"z","data":{"record":{"address":"z","labels":{"k":"v"}}}})")},
       {{false, true}}, R"([{"address":"a","x":1},{"address":"z","labels":{"k":"v"}}])", 2},
      {"labels without a record sets the found record's labels", R"({"terminals":[{"address":"a","labels":{"o":"1"}}]})",
       {event_line(R"({"seq":1,"type":"labels","terminal":"a","data":{"labels":{"n":"2"}}})")},
       {{false, true}}, R"([{"address":"a","labels":{"n":"2"}}])", 1},
      {"effects on a terminal nobody has change nothing", R"({"terminals":[{"address":"a"}]})",
       {event_line(R"({"seq":1,"type":"labels","terminal":"q","data":{"labels":{"n":"2"}}})") +
        event_line(R"({"seq":2,"type":"removed","terminal":"q"})") +
        event_line(R"({"seq":3,"type":"finished","terminal":"q","data":{"reason":"exited"}})") +
        event_line(R"({"seq":4,"type":"title","terminal":7,"data":{"title":"t"}})")},
       {{false, false}}, R"([{"address":"a"}])", 4},
      {"removed drops only the first match", R"({"terminals":[{"address":"a","n":1},{"address":"a","n":2}]})",
       {event_line(R"({"seq":1,"type":"removed","terminal":"a"})")},
       {{false, true}}, R"([{"address":"a","n":2}])", 1},
      {"status copies its three members, absent ones as null",
       R"({"terminals":[{"address":"a","status":"working","records":[1],"reported":5}]})",
       {event_line(R"({"seq":1,"type":"status","terminal":"a","data":{"status":{"state":"blocked"},"extra":1}})")},
       {{false, true}}, R"([{"address":"a","status":{"state":"blocked"},"records":null,"reported":null}])", 1},
      {"foreground takes the whole data", R"({"terminals":[{"address":"a"}]})",
       {event_line(R"({"seq":1,"type":"foreground","terminal":"a","data":{"argv":["vim"],"pid":3}})")},
       {{false, true}}, R"([{"address":"a","foreground":{"argv":["vim"],"pid":3}}])", 1},
      {"finished ends a live terminal", two_terminals,
       {event_line(R"({"seq":11,"type":"finished","terminal":"a","data":{"reason":"killed","signal":9,"finished_ms":5}})")},
       {{false, true}},
       R"([{"address":"a","state":"finished","pid":11,"title":"sh","reason":"killed","exit_code":null,"signal":9,)"
       R"("finished_ms":5},{"address":"b","state":"finished","reason":"exited","exit_code":0,"pid":12}])",
       11},
      {"lost makes a terminal live again without a pid", two_terminals,
       {event_line(R"({"seq":11,"type":"lost","terminal":"b","data":{"reason":"lost"}})") +
        event_line(R"({"seq":12,"type":"lost","terminal":"a","data":{}})")},
       {{false, true}},
       R"([{"address":"a","state":"live","pid":null,"title":"sh","reason":null,"exit_code":null,"signal":null,)"
       R"("finished_ms":null},{"address":"b","state":"live","reason":"lost","exit_code":null,"pid":null,)"
       R"("signal":null,"finished_ms":null}])",
       12},
      {"doc only flags the document", R"({"terminals":[{"address":"a"}]})",
       {event_line(R"({"seq":1,"type":"doc","terminal":"a","data":{"title":"x"}})")}, {{true, false}},
       R"([{"address":"a"}])", 1},
      {"unknown types and methods, and lines that are not events, change nothing but seq",
       R"({"terminals":[{"address":"a"}]})",
       {event_line(R"({"seq":1,"type":"bell","terminal":"a","data":{"title":"x"}})") +
        event_line(R"({"seq":2,"terminal":"a","data":{"title":"x"}})") + "\n" + "not json\n" + "[1,2]\n" +
        R"({"method":7,"params":{}})" + "\n" + R"({"method":"hello","params":{"seq":9}})" + "\n" +
        R"({"method":"event"})" + "\n" + R"({"method":"event","params":[{"seq":8}]})" + "\n" +
        event_line(R"({"seq":3,"type":"title","terminal":"a","data":{"title":"t"}})")},
       {{false, true}}, R"([{"address":"a","title":"t"}])", 3},
      {"a missing terminal matches a record without an address", R"({"terminals":[{"n":1},{"address":null}]})",
       {event_line(R"({"seq":1,"type":"title","data":{"title":"t"}})")},
       {{false, true}}, R"([{"n":1,"title":"t"},{"address":null}])", 1},
      {"records that are not objects are matched but not changed", R"({"terminals":[5,{"address":"a"}]})",
       {event_line(R"({"seq":1,"type":"finished","data":{"reason":"exited"}})") +
        event_line(R"({"seq":2,"type":"size","terminal":null,"data":{"cols":1}})")},
       {{false, false}}, R"([5,{"address":"a"}])", 2},
  };
  for (const EventCase& c : cases) {
    // Names the case in the failure output, as all cases share the same expectations.
    SCOPED_TRACE(c.what);
    mrc::EventLines events(*json::parse(c.seed));
    std::vector<LineChanges> changes;
    // One object takes all chunks of a case, because it has to remember an unfinished line between
    // pushes. In the cut title event the second chunk completes the JSON, yet only the third, a
    // bare line feed, reports the change.
    for (const std::string& chunk : c.chunks) changes.push_back(events.push(chunk));
    EXPECT_EQ(changes, c.changes);
    // Gathered into one array so that a single text compares everything, including the order of
    // records and members. Changed members keep their place and new ones go to the end.
    json::Value list = json::Value::array();
    for (const json::Value& record : events.terminals()) list.push_back(record);
    EXPECT_EQ(json::to_string(list), c.terminals);
    EXPECT_EQ(events.seq(), c.seq);
  }
}

TEST(EventLines, LiveListsTheLiveRecordsAndReloadsAreReported) {
  mrc::EventLines events(*json::parse(two_terminals));
  // The seed counts as a reload, and asking clears the flag, so the second call answers false.
  EXPECT_TRUE(events.take_reloaded());
  EXPECT_FALSE(events.take_reloaded());
  // The result has the shape of a reply, an object with a terminals member, and leaves out the
  // finished b.
  EXPECT_EQ(json::to_string(events.live()),
            R"({"terminals":[{"address":"a","state":"live","pid":11,"title":"sh","foreground":{"argv":["sh"]}}]})");
  // A lost terminal reappears among the live ones.
  events.push(event_line(R"({"seq":11,"type":"lost","terminal":"b","data":{}})"));
  // The event changed b's state in place, so a and b are both live now.
  EXPECT_EQ(events.live().find("terminals")->size(), 2u);
  // An ordinary event changes the list without counting as a reload; "missed" below replaces it
  // and does.
  EXPECT_FALSE(events.take_reloaded());
  events.push(R"({"method":"missed","params":{"terminals":[{"address":"c","state":"finished"},{"address":"d"}]}})"
              "\n");
  EXPECT_TRUE(events.take_reloaded());
  // The record d has no state at all, and that does not count as live.
  EXPECT_EQ(json::to_string(events.live()), R"({"terminals":[]})");
}

TEST(EventLines, SeenMarkersKeepTheLargestDecimalValue) {
  struct Marker {
    const char* labels;  // the `labels` member of the event's data
    uint64_t seen;       // the seen entry of "a" afterwards
  };
  // The cases build on each other, since one object sees them all. A marker must be a text with at
  // most one plus sign and then only digits that fit 64 bits; leading zeros are fine, so "0013"
  // raises 12 to 13. Everything else is ignored and leaves 13. 18446744073709551616 is one more
  // than the largest 64-bit value and is neither wrapped nor clipped, while 18446744073709551615
  // just fits and is taken.
  const Marker markers[] = {
      {R"({"mirvo.seen":"+12"})", 12},
      {R"({"mirvo.seen":"007"})", 12},  // smaller: never lowers
      {R"({"mirvo.seen":"0013"})", 13},
      {R"({"mirvo.seen":"-20"})", 13},
      {R"({"mirvo.seen":" 20"})", 13},
      {R"({"mirvo.seen":"20 "})", 13},
      {R"({"mirvo.seen":"++20"})", 13},
      {R"({"mirvo.seen":"+"})", 13},
      {R"({"mirvo.seen":""})", 13},
      {R"({"mirvo.seen":"2e3"})", 13},
      {R"({"mirvo.seen":"0x20"})", 13},
      {R"({"mirvo.seen":20})", 13},
      {R"({"mirvo.seen":"18446744073709551616"})", 13},
      {R"({"other":"99"})", 13},
      {R"("mirvo.seen")", 13},
      {R"({"mirvo.seen":"18446744073709551615"})", 18446744073709551615u},
  };
  // The list stays empty on purpose: markers are kept by address, even when no terminal with that
  // address is listed.
  mrc::EventLines events(*json::parse(R"({"terminals":[]})"));
  uint64_t seq = 0;
  for (const Marker& m : markers) {
    // Each event needs a fresh seq. With a repeated one it would be skipped as old, and the cases
    // that expect an unchanged 13 would pass without their marker being read.
    const std::string params = R"({"seq":)" + std::to_string(++seq) +
                               R"(,"type":"labels","terminal":"a","data":{"labels":)" + m.labels + "}}";
    events.push(event_line(params));
    // Stops the test before at() would throw for a missing entry.
    ASSERT_TRUE(events.seen().contains("a")) << m.labels;
    EXPECT_EQ(events.seen().at("a"), m.seen) << m.labels;
  }
  // "created" and "restarted" read the record's labels too; other types and addresses that are
  // not texts do not.
  events.push(event_line(R"({"seq":100,"type":"created","terminal":"b","data":{"address":"b","labels":{"mirvo.seen":"4"}}})") +
              event_line(R"({"seq":101,"type":"restarted","terminal":"c","data":{"labels":{"mirvo.seen":"5"}}})") +
              event_line(R"({"seq":102,"type":"title","terminal":"d","data":{"labels":{"mirvo.seen":"6"}}})") +
              event_line(R"({"seq":103,"type":"labels","terminal":["e"],"data":{"labels":{"mirvo.seen":"7"}}})") +
              event_line(R"({"seq":103,"type":"labels","terminal":"f","data":{"labels":{"mirvo.seen":"8"}}})"));
  EXPECT_EQ(events.seen().at("b"), 4u);
  EXPECT_EQ(events.seen().at("c"), 5u);
  // The event with the array as its terminal stores no marker but still moves seq to 103, which is
  // why the one for f comes too late.
  EXPECT_EQ(events.seen().size(), 3u);  // a, b, c: the repeated seq 103 was skipped
}

TEST(EventLines, AnOverlongLineIsDroppedWhereverTheChunksCutIt) {
  const std::string title = event_line(R"({"seq":1,"type":"title","terminal":"a","data":{"title":"kept"}})");
  // One byte over the bound, the shortest line that has to be dropped.
  const std::string huge(mrc::EventLines::max_line + 1, 'x');
  // In small chunks the unfinished line stops growing at the bound; the line after it counts.
  mrc::EventLines chunked(*json::parse(R"({"terminals":[{"address":"a"}]})"));
  // Pushes pieces of 1 MiB; substr() cuts the last one to what is left. No piece holds a line
  // feed, so each answer is empty.
  for (size_t at = 0; at < huge.size(); at += 1 << 20)
    EXPECT_EQ(chunked.push(std::string_view(huge).substr(at, 1 << 20)), (LineChanges{false, false}));
  // The line feed ends the dropped line and the reader starts afresh, so the title right behind it
  // applies.
  EXPECT_EQ(chunked.push("\n" + title), (LineChanges{false, true}));
  // In one chunk with its line feed it is dropped the same way.
  mrc::EventLines whole(*json::parse(R"({"terminals":[{"address":"a"}]})"));
  // Here the whole line lies in the pushed chunk, so the bound must hold for complete lines too
  // and not just for the remainder kept between pushes.
  EXPECT_EQ(whole.push(huge + "\n" + title), (LineChanges{false, true}));
  // Both ways of cutting must leave the same record; the title also shows that nothing of the long
  // line got into the next one.
  for (const mrc::EventLines* events : {&chunked, &whole})
    EXPECT_EQ(json::to_string(events->terminals().front()), R"({"address":"a","title":"kept"})");

  // A line of exactly the bound is still read.
  std::string padded = event_line(R"({"seq":2,"type":"title","terminal":"a","data":{"title":"big"}})");
  // The line feed comes off first, because the bound counts the line without it.
  padded.pop_back();
  // The spaces go in before the last closing brace, where JSON allows them, so the line grows to
  // exactly max_line and still parses. Both sizes are taken before the string changes.
  padded.insert(padded.size() - 1, mrc::EventLines::max_line - padded.size(), ' ');
  ASSERT_EQ(padded.size(), mrc::EventLines::max_line);
  // The first 100 bytes are held back as an unfinished line, so the bound is tested on a line
  // joined from two chunks.
  EXPECT_EQ(whole.push(padded.substr(0, 100)), (LineChanges{false, false}));
  // Needs seq 2, as this object has already applied seq 1 and would skip a repeat.
  EXPECT_EQ(whole.push(padded.substr(100) + "\n"), (LineChanges{false, true}));
  EXPECT_EQ(json::to_string(whole.terminals().front()), R"({"address":"a","title":"big"})");
}

}  // namespace
