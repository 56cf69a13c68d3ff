/*
 * Checks how the parser turns the body of an OSC string into a command, or into a null result when
 * the string is dropped. A parser is reset, fed byte by byte or in bulk, and then ended with the
 * byte that closed the string; osc_parse wraps those three steps. Between feeding and ending,
 * tests read state_name and captured to see how far recognition and capture got. One parser is
 * reused for many bodies, so each result is read before the next parse.
 */
#include <gtest/gtest.h>

#include "terminal/osc.h"

namespace {

using terminal::osc::Command;
using terminal::osc::Config;
using terminal::osc::Kind;
using terminal::osc::Parser;

// The span points into `s` without copying, so the string must outlive the feed call. A temporary
// built in the call's argument does.
std::span<const uint8_t> osc_bytes(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// Feeds a body byte by byte or in one run (the two must agree) and ends it.
const Command* osc_parse(Parser& parser, std::string_view body, uint8_t terminator = 0x07, bool bulk = false) {
  parser.reset();
  if (bulk) {
    parser.feed(osc_bytes(body));
  } else {
    for (char c : body) parser.next(static_cast<uint8_t>(c));
  }
  return parser.end(terminator);
}

TEST(Osc, Titles) {
  Parser parser;
  for (bool bulk : {false, true}) {
    const Command* c = osc_parse(parser, "0;hello", 0x07, bulk);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->kind, Kind::title_change);
    EXPECT_EQ(c->text, "hello");
    EXPECT_TRUE(c->terminated_by_bel);
    // The text is followed by a NUL that its size does not count, so it can also be used as a C
    // string.
    EXPECT_EQ(c->text.data()[c->text.size()], '\0');

    // Only the first semicolon separates the number from the title; later ones belong to the text.
    c = osc_parse(parser, "2;x;y", 0x1B, bulk);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->text, "x;y");
    EXPECT_FALSE(c->terminated_by_bel);

    c = osc_parse(parser, "2;", 0x07, bulk);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->text, "");

    EXPECT_EQ(osc_parse(parser, "0", 0x07, bulk), nullptr);  // no ';'
  }
}

TEST(Osc, FixedCaptureHoldsTitlesUpTo2047Bytes) {
  Parser parser;
  for (bool bulk : {false, true}) {
    // 2047 bytes and the closing NUL fill a buffer of 2048. One more byte leaves no room for the
    // NUL, so the title is dropped instead of cut.
    const Command* c = osc_parse(parser, "2;" + std::string(2047, 'a'), 0x07, bulk);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->text.size(), 2047u);
    EXPECT_EQ(osc_parse(parser, "2;" + std::string(2048, 'a'), 0x07, bulk), nullptr);
    EXPECT_EQ(osc_parse(parser, "2;" + std::string(2049, 'a'), 0x07, bulk), nullptr);
    EXPECT_EQ(parser.state_name(), "invalid");
  }
}

TEST(Osc, CancelledStringsYieldNothing) {
  Parser parser;
  // CAN (0x18) and SUB (0x1A) abort a string, so even a complete title gives no command.
  EXPECT_EQ(osc_parse(parser, "0;complete", 0x18), nullptr);
  EXPECT_EQ(osc_parse(parser, "0;complete", 0x1A), nullptr);
  parser.reset();
  EXPECT_EQ(parser.end(std::nullopt), nullptr);  // nothing seen
}

TEST(Osc, UnrecognisedNumbersAreDropped) {
  Parser parser;
  for (const char* body : {"04;x", "3;x", "1338;x", ";x", "", "23;x", "x", "6;x", "55", "777x"}) {
    EXPECT_EQ(osc_parse(parser, body), nullptr) << body;
  }
}

TEST(Osc, NumberRecognition) {
  Parser parser;
  struct Case {
    const char* body;
    const char* state;
  };
  // The state is named after the digits read so far. Prefixes such as 77 have a state because 777
  // can follow, while 120, a second 0 or a digit after 1337 leads nowhere.
  for (const Case& c : std::vector<Case>{{"1", "1"}, {"11", "11"}, {"119", "119"}, {"3008", "3008"}, {"5522", "5522"},
                                         {"7501", "7501"}, {"1337", "1337"}, {"104", "104"}, {"77", "77"},
                                         {"777", "777"}, {"0", "0"}, {"00", "invalid"}, {"120", "invalid"},
                                         {"13378", "invalid"}, {"a", "invalid"}, {"", "start"}}) {
    parser.reset();
    for (const char* p = c.body; *p; ++p) parser.next(static_cast<uint8_t>(*p));
    EXPECT_EQ(parser.state_name(), c.state) << c.body;
  }
}

TEST(Osc, UnknownCaptureKeepsTheTextUpToItsLimit) {
  Parser parser(Config{.unknown_capture_limit = 10});
  // The limit counts the number and semicolon too: 5 bytes of prefix leave room for 5 of the 10
  // letters. The overlong text is cut and flagged, not dropped.
  const Command* c = osc_parse(parser, "1338;abcdefghij");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->kind, Kind::unknown_command);
  EXPECT_EQ(c->text, "1338;abcde");
  EXPECT_TRUE(c->truncated);
  EXPECT_TRUE(c->terminated_by_bel);

  c = osc_parse(parser, "30", 0x1B);  // an incomplete prefix at the end
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->text, "30");
  EXPECT_FALSE(c->truncated);

  c = osc_parse(parser, ";x", 0x07, true);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->text, ";x");

  // A larger limit than the inline buffer grows on the heap.
  Parser big(Config{.unknown_capture_limit = 5000});
  c = osc_parse(big, "99999;" + std::string(6000, 'z'), 0x07, true);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->text.size(), 5000u);
  EXPECT_TRUE(c->truncated);
}

TEST(Osc, GrowableCaptureForBulkCommands) {
  Parser parser;
  for (bool bulk : {false, true}) {
    parser.reset();
    std::string body = "52;c;" + std::string(1 << 20, 'A');
    if (bulk) {
      parser.feed(osc_bytes(body));
    } else {
      for (char c : body) parser.next(static_cast<uint8_t>(c));
    }
    EXPECT_EQ(parser.state_name(), "52");
    // The 3 bytes of the number and its semicolon are not captured; everything from "c;" on is.
    EXPECT_EQ(parser.captured().size(), body.size() - 3);
  }

  // Over the 8 MiB limit the string is dropped.
  Parser small(Config{.growable_capture_limit = 4096});
  small.reset();
  // 4096 bytes of payload fill the limit exactly, so the state is still valid; the next byte
  // breaks it.
  small.feed(osc_bytes("7501;" + std::string(4096, 's')));
  EXPECT_EQ(small.state_name(), "7501");
  small.next('!');
  EXPECT_EQ(small.state_name(), "invalid");

  // Without an allocator the fixed buffer is used, so a long payload is dropped at 2048 bytes.
  Parser fixed(Config{.has_allocator = false});
  fixed.reset();
  fixed.feed(osc_bytes("52;" + std::string(2049, 'A')));
  EXPECT_EQ(fixed.state_name(), "invalid");
}

TEST(Osc, ColourCommandsNeedAnAllocator) {
  Parser parser(Config{.has_allocator = false});
  parser.reset();
  parser.feed(osc_bytes("4;1;red"));
  // The string is refused while it is being fed, before end is called.
  EXPECT_EQ(parser.state_name(), "invalid");
  EXPECT_EQ(parser.end(0x07), nullptr);
}

TEST(Osc, ResetStartsOver) {
  Parser parser;
  parser.reset();
  // The abandoned string was in the growable capture; after the reset a title must start with an
  // empty capture.
  parser.feed(osc_bytes("52;abc"));
  parser.reset();
  EXPECT_EQ(parser.state_name(), "start");
  EXPECT_TRUE(parser.captured().empty());
  const Command* c = osc_parse(parser, "0;again");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->text, "again");
}

}  // namespace
