// Byte-exact replies: device attributes, status and cursor reports, XTVERSION, sizes, modes,
// the kitty keyboard flags and rectangle checksums.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/terminal/handler_fixture.h"

namespace {

using terminal_test::Terminal;
using terminal_test::Vt;

struct ReplyCase {
  std::string input;
  std::string reply;
};

// Each case on a fresh 80 × 24 terminal with every effect listening.
void expect_replies(const std::vector<ReplyCase>& cases, void (*setup)(Vt&) = nullptr) {
  for (const ReplyCase& c : cases) {
    Vt vt;
    vt.listen_all();
    if (setup) setup(vt);
    vt.write(c.input);
    EXPECT_EQ(vt.take_replies(), c.reply) << terminal_test::escape_bytes(c.input);
  }
}

void embedder_defaults(Vt& vt) {
  // What the C interface answers when the application registers nothing.
  vt.attributes.conformance_level = 62;
  vt.attributes.features[0] = 22;
  vt.attributes.feature_count = 1;
  vt.attributes.device_type = 1;
  vt.size = terminal::size_report::ReportSize{24, 80, 9, 18};
  vt.scheme = 1;
}

TEST(Reports, StatusCursorAndAttributes) {
  expect_replies(
      {
          {"\x1b[c", "\x1b[?62;22c"},
          {"\x1b[>c", "\x1b[>1;0;0c"},
          {"\x1b[=c", "\x1bP!|00000000\x1b\\"},
          {"\x1bZ", "\x1b[?62;22c"},
          {"\x1b[5n", "\x1b[0n"},
          {"\x1b[6n", "\x1b[1;1R"},
          {"\x1b[12;34H\x1b[6n", "\x1b[12;34R"},
          {"\x1b[12;34H\x1b[?6n", "\x1b[?12;34;1R"},
          // Origin mode reports relative to the scrolling region's top-left corner.
          {"\x1b[5;20r\x1b[?69h\x1b[10;70s\x1b[?6h\x1b[3;4H\x1b[6n", "\x1b[3;4R"},
          {"\x1b[5;20r\x1b[?6h\x1b[?6l\x1b[3;4H\x1b[6n", "\x1b[3;4R"},
          {"\x1b[?996n", "\x1b[?997;1n"},
          {"\x1b[?998n", "\x1b[?999;1n"},
          {"\x1b[>q", "\x1bP>|zivozizava\x1b\\"},
          {"\x1b[?u", "\x1b[?0u"},
          {"\x1b[>13u\x1b[?u", "\x1b[?13u"},
          {"\x1b[14t", "\x1b[4;432;720t"},
          {"\x1b[16t", "\x1b[6;18;9t"},
          {"\x1b[18t", "\x1b[8;24;80t"},
          {"\x1b[19t", "\x1b[9;24;80t"},
          {"\x1b[16;1t", ""},
          {"\x1b[21t", ""},  // title reports are off unless allowed
          {"\x1b[?2048h", "\x1b[48;24;80;432;720t"},
          {"\x1b[?2033h", "\x1b[?999;1n"},
          {"\x05", ""},      // an empty answerback sends nothing
      },
      embedder_defaults);
}

TEST(Reports, EmbedderAnswers) {
  Vt vt;
  vt.listen_all();
  vt.attributes.conformance_level = 65;
  vt.attributes.feature_count = 64;
  std::string want = "\x1b[?65";
  for (uint16_t i = 0; i < 64; ++i) {
    vt.attributes.features[i] = static_cast<uint16_t>(1000 + i);
    want += ";" + std::to_string(1000 + i);
  }
  vt.attributes.unit_id = 0xABC12;
  vt.write("\x1b[c\x1b[=c");
  EXPECT_EQ(vt.take_replies(), want + "c\x1bP!|000ABC12\x1b\\");

  vt.scheme = 2;
  vt.write("\x1b[?996n");
  EXPECT_EQ(vt.take_replies(), "\x1b[?997;2n");
  vt.scheme.reset();
  vt.write("\x1b[?996n\x1b[14t\x1b[?2048h");
  EXPECT_EQ(vt.take_replies(), "");

  vt.version = "mirvo 1.2";
  vt.write("\x1b[>0q");
  EXPECT_EQ(vt.take_replies(), "\x1bP>|mirvo 1.2\x1b\\");
  vt.version = std::string(281, 'v');
  vt.write("\x1b[>q");
  EXPECT_EQ(vt.take_replies(), "\x1bP>|" + vt.version + "\x1b\\");
  vt.version += "v";
  vt.write("\x1b[>q");
  EXPECT_EQ(vt.take_replies(), "");

  // An answerback goes whole or not at all.
  vt.answerback = std::string(255, 'a');
  vt.write("\x05");
  EXPECT_EQ(vt.take_replies(), vt.answerback);
  vt.answerback += "a";
  vt.write("\x05");
  EXPECT_EQ(vt.take_replies(), "");

  vt.handler().title_report_allowed = true;
  vt.write("\x1b[21t\x1b]2;my title\x07\x1b[21t");
  EXPECT_EQ(vt.take_replies(), "\x1b]l\x1b\\\x1b]lmy title\x1b\\");
}

TEST(Reports, NothingIsWrittenWithoutAListener) {
  Vt vt;
  vt.listen_all();
  embedder_defaults(vt);
  vt.handler().effects.writePty = nullptr;
  vt.handler().checksum_report_allowed = true;
  vt.write("\x1b[c\x1b[5n\x1b[6n\x1b[?1$p\x1b[>q\x1bP+q436F\x1b\\\x1bP$qm\x1b\\\x1b[16t\x1b[1;1;1;1;1;1*y\x1b[?u");
  EXPECT_TRUE(vt.replies.empty());
  EXPECT_FALSE(vt.handler().had_error);
}

TEST(Reports, ModeReports) {
  expect_replies({
      {"\x1b[?1$p", "\x1b[?1;2$y"},
      {"\x1b[?7$p", "\x1b[?7;1$y"},
      {"\x1b[?2026h\x1b[?2026$p", "\x1b[?2026;1$y"},
      {"\x1b[4$p", "\x1b[4;2$y"},
      {"\x1b[4h\x1b[4$p", "\x1b[4;1$y"},
      {"\x1b[1$p", "\x1b[1;4$y"},          // permanently reset ANSI mode
      {"\x1b[?117$p", "\x1b[?117;4$y"},
      {"\x1b[?9999$p", "\x1b[?9999;0$y"},
      {"\x1b[65535$p", "\x1b[65535;0$y"},
      {"\x1b[?5522$p", "\x1b[?5522;0$y"},  // no clipboard reader: not recognised
  });
  Vt vt;
  vt.handler().effects.clipboardRead = [](terminal::stream_terminal::Handler&,
                                          const terminal::stream_terminal::ClipboardReadRequest&) {};
  vt.write("\x1b[?5522$p");
  EXPECT_EQ(vt.take_replies(), "\x1b[?5522;2$y");
}

TEST(Reports, RectangleChecksum) {
  struct Case {
    std::string setup;
    std::string request;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {"", "\x1b[1;1;1;1;4;4*y", "\x1bP1!~0000\x1b\\"},                      // blanks are omitted
      {"\x1b[1mA", "\x1b[7;1;1;1;1;1*y", "\x1bP7!~FF3F\x1b\\"},              // 0x41 + 128 = 0xC1
      {"\x1b[1mA", "\x1b[7;1;3;1;1;1*y", "\x1bP7!~0000\x1b\\"},              // bottom above top
      {"AB", "\x1b[1*y", "\x1bP1!~FF7D\x1b\\"},                              // the whole screen
      {"\x1b[1#yAB", "\x1b[1*y", "\x1bP1!~0083\x1b\\"},                      // the sum itself
      {"\x1b[5#y\x1b[1mA", "\x1b[1;1;1;1;1;2*y", "\x1bP1!~00E1\x1b\\"},      // bit 2: the blank counts
      {"\x1b[7#y\x1b[1mA", "\x1b[1;1;1;1;1;1*y", "\x1bP1!~0041\x1b\\"},      // bit 1: no attributes
      {"\x1b[21#y\xe4\xb8\xad", "\x1b[1;1;1;1;1;2*y", "\x1bP1!~4E2D\x1b\\"},  // bit 4: full code point
      {"\x1b[1#y\xe4\xb8\xad", "\x1b[1;1;1;1;1;2*y", "\x1bP1!~0036\x1b\\"},   // wide char 27, tail 27
      {"\x1b[1#y\x1b[3m \x1b[0m ", "\x1b[1;1;1;1;1;2*y", "\x1bP1!~0020\x1b\\"},  // an italic blank counts
      {"\x1b[1#y\x1b[2;3r\x1b[?6hAB", "\x1b[1;1;1;1;1;2*y", "\x1bP1!~0083\x1b\\"},  // origin-relative
  };
  for (const Case& c : cases) {
    Vt vt(10, 4);
    vt.handler().checksum_report_allowed = true;
    vt.write(c.setup);
    vt.take_replies();
    vt.write(c.request);
    EXPECT_EQ(vt.take_replies(), c.reply) << terminal_test::escape_bytes(c.setup + c.request);
  }
  // Without the permission neither the request nor the extension is honoured.
  Vt vt(10, 4);
  vt.write("\x1b[1#y\x1b[1*y");
  EXPECT_EQ(vt.take_replies(), "");
  EXPECT_EQ(vt.t().flags.checksum_extension, 0);
}

// A flood of whole-screen checksums costs what its bytes allow: once the credit is spent the
// requests are answered as for an empty rectangle, and output earns the credit back.
TEST(Reports, RectangleChecksumsAreBoundedByTheOutput) {
  Vt vt(400, 100);  // 40,000 cells a request
  vt.handler().checksum_report_allowed = true;
  vt.write("\x1b[1mA");
  const std::string full = "\x1bP1!~FF3F\x1b\\", empty = "\x1bP1!~0000\x1b\\";
  std::string flood;
  for (int i = 0; i < 150; ++i) flood += "\x1b[1*y";
  vt.take_replies();
  vt.write(flood);
  const std::string replies = vt.take_replies();
  ASSERT_EQ(replies.size(), 150 * full.size());
  size_t answered = 0;
  for (size_t at = 0; at < replies.size(); at += full.size()) {
    const std::string one = replies.substr(at, full.size());
    ASSERT_TRUE(one == full || one == empty) << terminal_test::escape_bytes(one);
    answered += one == full;
  }
  // The burst (4 Mi cells) covers 104 requests; their own bytes pay for a few more.
  EXPECT_GE(answered, 104u);
  EXPECT_LT(answered, 150u);
  EXPECT_EQ(replies.substr(replies.size() - full.size()), empty);

  // 40,000 cells come back with 625 bytes of output.
  vt.write("\x1b[m" + std::string(700, ' '));
  vt.write("\x1b[1*y");
  EXPECT_EQ(vt.take_replies(), full);
}

}  // namespace
