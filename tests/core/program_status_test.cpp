// Program status reports as the core receives them: validated by the terminal library while it
// parses a terminal's output, then read into fields.
#include "core/program_status.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/emulator.h"
#include "support/process.h"
#include "terminal/stream/osc_program_status.h"

namespace {

namespace ps = mirvo_core::program_status;

// What one OSC 7501 string in a terminal's output yields: "ok:<state>" with its payload handed
// on whole, "query:bel" / "query:st" for the capability reply, or "dropped".
std::string outcome(const std::string& payload, bool bel = true) {
  auto emulator = mirvo_core::Emulator::make(80, 24);
  mirvo_core::FeedResult result;
  emulator->feed("\x1b]7501;" + payload + (bel ? "\x07" : "\x1b\\"), result);
  if (!result.replies.empty()) return result.replies.ends_with("\x07") ? "query:bel" : "query:st";
  if (result.reports.empty()) return "dropped";
  EXPECT_EQ(result.reports.size(), 1u);
  EXPECT_EQ(result.reports[0].payload, payload);
  return "ok:" + std::string(ps::state_name(result.reports[0].state));
}

std::string b64(size_t decoded_bytes) {
  // "QUJD" is "ABC": three bytes per four characters.
  std::string out;
  for (size_t i = 0; i < decoded_bytes / 3; ++i) out += "QUJD";
  return out;
}

TEST(ProgramStatus, ReportsAreValidatedBeforeTheyReachTheRecord) {
  const std::string seg32(32, 'a');
  std::string eight_segments = seg32;
  for (int i = 0; i < 7; ++i) eight_segments += "/" + seg32;
  struct Case {
    std::string payload;
    std::string expected;  // a failure's reason in place of "dropped", for the reader
  };
  const Case cases[] = {
      {"state=working", "ok:working"},
      {" state = done ", "ok:done"},
      {"state=Working", "InvalidState"},
      {"state=paused", "InvalidState"},
      {"app=x", "InvalidState"},
      {"state=idle:state=done", "ok:done"},
      {"state=idle:state=d!ne", "ok:idle"},  // a value outside the alphabet is passed over
      {"state=idle:state=", "ok:idle"},      // as is an empty one
      {"state=clear:id=main", "ok:clear"},
      {"state=working:noequals", "ok:working"},
      {"state=working:unknownkey=1", "ok:working"},
      {"state=working:abcdefghijklmnopq=1", "TooLong"},  // 17-byte key, even an unknown one
      {"state=working:abcdefghijklmnop=1", "ok:working"},
      {"state=working:id=a/b/c", "ok:working"},
      {"state=working:id=a//b", "InvalidId"},
      {"state=working:id=a/", "InvalidId"},
      {"state=working:id=", "InvalidId"},
      {"state=working:id=a,b", "InvalidId"},
      {"state=working:id=" + eight_segments, "TooLong"},  // 263 bytes
      {"state=working:id=a/b/c/d/e/f/g/h/i", "TooLong"},  // nine segments
      {"state=working:id=" + std::string(33, 'a'), "TooLong"},
      {"state=working:app=" + std::string(32, 'a'), "ok:working"},
      {"state=working:app=" + std::string(33, 'a'), "TooLong"},
      {"state=working:title=" + b64(192), "ok:working"},
      {"state=working:title=" + b64(195), "TooLong"},
      {"state=working:title=" + b64(192) + "QQ", "TooLong"},  // 193 bytes
      {"state=working:title=CUFC", "InvalidText"},            // a tab inside
      {"state=working:title=G0FC", "InvalidText"},            // an escape inside
      {"state=working:title=wphB", "InvalidText"},            // U+0080
      {"state=working:title=QUJDRA", "ok:working"},           // unpadded, 6 -> 4 bytes
      {"state=working:title=QUJDR", "InvalidText"},           // unpadded length 5
      {"state=working:title=QUI=", "ok:working"},
      {"state=working:title=QUI", "ok:working"},
      {"state=working:title=QU=", "InvalidText"},  // padded but not a multiple of 4
      {"state=working:msg=" + b64(2046), "ok:working"},
      {"state=working:msg=" + std::string(2733, 'A'), "TooLong"},
      {"?", "query:bel"},
      {"state=done:" + std::string(4087 - 11, 'x'), "ok:done"},
      {"state=done:" + std::string(4088 - 11, 'x'), "SequenceTooLong"},
  };
  for (const Case& c : cases) {
    const bool passes = c.expected.starts_with("ok:") || c.expected.starts_with("query:");
    EXPECT_EQ(outcome(c.payload), passes ? c.expected : "dropped") << c.payload.substr(0, 80) << " " << c.expected;
  }
  EXPECT_EQ(outcome("?", false), "query:st");
}

TEST(ProgramStatus, ReportsAreFoundAcrossChunks) {
  const std::string stream = "\x1b]7501;state=working:app=pi\x07\x1b]7501;state=nope\x07\x1b]7501;?\x1b\\\x1b]0;hi\x07";
  for (size_t piece : {size_t(1), size_t(3), stream.size()}) {
    auto emulator = mirvo_core::Emulator::make(80, 24);
    mirvo_core::FeedResult all;
    for (size_t at = 0; at < stream.size(); at += piece) emulator->feed(std::string_view(stream).substr(at, piece), all);
    ASSERT_EQ(all.reports.size(), 1u) << piece;
    EXPECT_EQ(all.reports[0].state, ps::State::Working);
    EXPECT_EQ(all.reports[0].payload, "state=working:app=pi");
    EXPECT_EQ(all.replies.size(), 80u);
    EXPECT_TRUE(all.title_changed);
    EXPECT_EQ(emulator->title(), "hi");
  }
}

TEST(ProgramStatus, FieldsOfAReportFollowTheirState) {
  const auto fields = [](ps::State state, std::string_view payload) { return ps::read_fields(ps::Report{state, payload}); };
  ps::Fields f = fields(ps::State::Blocked,
                        "state=blocked:kind=question:progress=050:app=claude-code:id=x/y:title=QUJD:msg=aGk=:app=pi");
  EXPECT_EQ(f.kind, "question");
  EXPECT_EQ(f.progress, 50);
  EXPECT_EQ(f.app, "pi");  // the last one counts
  EXPECT_EQ(f.id, "x/y");
  EXPECT_EQ(f.title, "ABC");
  EXPECT_EQ(f.message, "hi");

  f = fields(ps::State::Working, "state=working:kind=question:progress=101");
  EXPECT_EQ(f.kind, "");  // only when blocked
  EXPECT_EQ(f.progress, std::nullopt);
  f = fields(ps::State::Done, "state=done:progress=50:app=my/app");
  EXPECT_EQ(f.progress, std::nullopt);  // only when working or blocked
  EXPECT_EQ(f.app, "");                 // "/" is not a name byte
  EXPECT_EQ(fields(ps::State::Working, "state=working:progress=100").progress, 100);
  // Only the last title and message are decoded; an earlier one may be anything.
  f = fields(ps::State::Idle, "state=idle:title=CUFC:title=QUJD:msg=:msg=aGk");
  EXPECT_EQ(f.title, "ABC");
  EXPECT_EQ(f.message, "hi");
}

// The manual for agents shows a fake agent in shell: run as it stands (its reads find no input
// and go on), it reports working, blocked and done, with the fields it names.
TEST(ProgramStatus, TheManualsFakeAgentReportsWorkingBlockedAndDone) {
  std::ifstream in(AGENTS_MANUAL);
  std::stringstream text;
  text << in.rdbuf();
  const std::string manual = text.str();
  const size_t section = manual.find("\n## Writing an agent\n");
  ASSERT_NE(section, std::string::npos);
  // The indented block that starts with "#!/bin/sh", without its indentation.
  size_t at = manual.find("\n    #!/bin/sh\n", section);
  ASSERT_NE(at, std::string::npos);
  std::string script;
  for (++at; manual.compare(at, 4, "    ") == 0;) {
    const size_t end = manual.find('\n', at);
    script += manual.substr(at + 4, end - at - 4) + "\n";
    at = end + 1;
  }
  auto ran = support::process::run({"/bin/sh", "-c", script}, {}, size_t(1) << 20, 30'000);
  ASSERT_TRUE(ran) << ran.error().message();
  ASSERT_TRUE(ran->exit.success()) << script;

  auto emulator = mirvo_core::Emulator::make(80, 24);
  mirvo_core::FeedResult result;
  emulator->feed(ran->out, result);
  std::vector<std::string> states;
  for (const auto& report : result.reports) states.emplace_back(ps::state_name(report.state));
  ASSERT_EQ(states, (std::vector<std::string>{"working", "blocked", "done"})) << ran->out;
  const ps::Fields working = ps::read_fields({result.reports[0].state, result.reports[0].payload});
  EXPECT_EQ(working.app, "fake-agent");
  EXPECT_EQ(working.title, "Fixing the tests");
  const ps::Fields blocked = ps::read_fields({result.reports[1].state, result.reports[1].payload});
  EXPECT_EQ(blocked.kind, "question");
  EXPECT_EQ(blocked.message, "Run the slow tests too?");

  // And the answer to the capability query is the one it gives.
  const std::string answer =
      "`\\033]" + std::string(terminal::osc::parsers::program_status::capability_reply) + "`";
  EXPECT_NE(manual.find(answer, section), std::string::npos) << answer;
}

}  // namespace
