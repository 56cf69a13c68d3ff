// What program status reports make of a terminal's record.
#include <gtest/gtest.h>

#include "core/emulator.h"
#include "core/terminal.h"

namespace {

namespace json = support::json;
namespace ps = mirvo_core::program_status;

// The report as the terminal's output carries it.
bool report(mirvo_core::Terminal& t, std::string_view payload) {
  // Each report goes through a new emulator, so no parser state carries from one to the next; what
  // adds up between calls is held in `t` alone. The payload travels as OSC 7501 ended by BEL.
  auto emulator = mirvo_core::Emulator::make(80, 24);
  mirvo_core::FeedResult fed;
  emulator->feed("\x1b]7501;" + std::string(payload) + "\x07", fed);
  EXPECT_EQ(fed.reports.size(), 1u) << payload;
  if (fed.reports.empty()) return false;
  // The fixed time of 1000 is what `reported_ms` is compared with at the end of the turn test.
  return t.take_report(ps::Report{fed.reports[0].state, fed.reports[0].payload}, 1000);
}

std::string status_of(const mirvo_core::Terminal& t) { return json::to_string(t.status); }

TEST(AgentStatus, ATurnIsWorkThatCameToAResult) {
  struct Step {
    const char* payload;
    bool turned;
  };
  // All steps run on one terminal, so their order matters. The idle after working completes a
  // turn, while the idle repeated after it does not. An error completes none by itself, but the
  // done after it does, which leaves the count at 2.
  const Step steps[] = {
      {"state=done", false},  // nothing was under way
      {"state=working", false},
      {"state=blocked:kind=permission", false},
      {"state=working", false},
      {"state=idle", true},
      {"state=idle", false},
      {"state=error", false},
      {"state=done", true},
      {"state=clear", false},
      {"state=working", false},
  };
  mirvo_core::Terminal t;
  uint64_t turns = 0;
  for (const Step& s : steps) {
    EXPECT_EQ(report(t, s.payload), s.turned) << s.payload;
    turns += s.turned ? 1 : 0;
    EXPECT_EQ(t.turn, turns) << s.payload;
  }
  EXPECT_EQ(t.reported_ms, 1000);
}

TEST(AgentStatus, RecordsKeepTheLatestReportOfEachIdAndClearRemovesThem) {
  mirvo_core::Terminal t;
  report(t, "state=working:id=main:app=claude");
  report(t, "state=working:id=sub/1");
  // The message is base64, "aGk=" for "hi". The new report replaces the whole record of its id, so
  // the earlier app field is gone, and the record moves behind sub/1.
  report(t, "state=blocked:id=main:kind=question:msg=aGk=");
  EXPECT_EQ(status_of(t), R"({"state":"blocked","id":"main","msg":"hi","kind":"question"})");
  EXPECT_EQ(json::to_string(t.records),
            R"([{"state":"working","id":"sub/1"},{"state":"blocked","id":"main","msg":"hi","kind":"question"}])");
  // Clearing one id makes the status fall back to the record that is left; a clear without an id
  // empties the list.
  report(t, "state=clear:id=main");
  EXPECT_EQ(status_of(t), R"({"state":"working","id":"sub/1"})");
  report(t, "state=clear");
  EXPECT_EQ(status_of(t), "null");
  EXPECT_EQ(json::to_string(t.records), "[]");
  // Twenty ids overflow the list and the oldest go first: s0 to s3 are dropped and s4 leads.
  for (int i = 0; i < 20; ++i) report(t, "state=working:id=s" + std::to_string(i));
  EXPECT_EQ(t.records.size(), mirvo_core::Terminal::max_records);
  EXPECT_EQ(json::to_string((*t.records.as_array())[0]), R"({"state":"working","id":"s4"})");
}

}  // namespace
