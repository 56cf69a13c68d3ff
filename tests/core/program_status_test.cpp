#include "core/program_status.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace ps = mirvo_core::program_status;

// "ok:<state>", "query:bel" / "query:st", or the failure's name.
std::string outcome(const std::string& payload, bool bel = true) {
  auto parsed = ps::parse(payload, bel);
  if (!parsed) return std::string(ps::failure_name(parsed.error()));
  if (const auto* report = std::get_if<ps::Report>(&*parsed)) return "ok:" + std::string(ps::state_name(report->state));
  return std::get<ps::Query>(*parsed).bel ? "query:bel" : "query:st";
}

std::string b64(size_t decoded_bytes) {
  // "QUJD" is "ABC": three bytes per four characters.
  std::string out;
  for (size_t i = 0; i < decoded_bytes / 3; ++i) out += "QUJD";
  return out;
}

TEST(ProgramStatus, ReportsAreValidatedAsTheTerminalLibraryWill) {
  const std::string seg32(32, 'a');
  std::string eight_segments = seg32;
  for (int i = 0; i < 7; ++i) eight_segments += "/" + seg32;
  struct Case {
    std::string payload;
    std::string expected;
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
  for (const Case& c : cases) EXPECT_EQ(outcome(c.payload), c.expected) << c.payload.substr(0, 80);
  EXPECT_EQ(outcome("?", false), "query:st");
}

TEST(ProgramStatus, FieldsOfAReportFollowTheirState) {
  const auto fields = [](const std::string& payload) {
    auto parsed = ps::parse(payload, true);
    EXPECT_TRUE(parsed) << payload;
    return ps::read_fields(std::get<ps::Report>(*parsed));
  };
  ps::Fields f = fields("state=blocked:kind=question:progress=050:app=claude-code:id=x/y:title=QUJD:msg=aGk=:app=pi");
  EXPECT_EQ(f.kind, "question");
  EXPECT_EQ(f.progress, 50);
  EXPECT_EQ(f.app, "pi");  // the last one counts
  EXPECT_EQ(f.id, "x/y");
  EXPECT_EQ(f.title, "ABC");
  EXPECT_EQ(f.message, "hi");

  f = fields("state=working:kind=question:progress=101");
  EXPECT_EQ(f.kind, "");  // only when blocked
  EXPECT_EQ(f.progress, std::nullopt);
  f = fields("state=done:progress=50:app=my/app");
  EXPECT_EQ(f.progress, std::nullopt);  // only when working or blocked
  EXPECT_EQ(f.app, "");                 // "/" is not a name byte
  EXPECT_EQ(fields("state=working:progress=100").progress, 100);
}

TEST(ProgramStatus, TheCapabilityReplyEndsAsTheQueryDid) {
  EXPECT_EQ(ps::query_reply(true).size(), 79u);
  EXPECT_EQ(ps::query_reply(false).size(), 80u);
  EXPECT_TRUE(ps::query_reply(true).ends_with("auth\x07"));
  EXPECT_TRUE(ps::query_reply(false).ends_with("auth\x1b\\"));
}

}  // namespace
