/*
 * Feeds RawTail raw terminal bytes and checks what it gives back: a replay that rebuilds modes,
 * title and recent output, the plain text of the last lines, and the reports and replies found on
 * the way. The feed helper returns a fresh FeedResult for each call, so a test that splits a
 * stream has to merge the results itself. Where the cut falls matters most, so one test sweeps
 * capacities and offsets and reads the replay with a new OutputScanner that knows nothing of the
 * earlier bytes.
 */
#include "core/raw_tail.h"

#include <gtest/gtest.h>

#include <string>

#include "core/output_scanner.h"

namespace {

using mirvo_core::FeedResult;
using mirvo_core::OutputScanner;
using mirvo_core::RawTail;

FeedResult feed(RawTail& tail, std::string_view bytes) {
  FeedResult result;
  tail.feed(bytes, result);
  return result;
}

TEST(RawTail, AReplayRestoresModesAndTitleWhereTheKeptOutputBegins) {
  RawTail tail(80, 24, 64);
  feed(tail, "\x1b[?1049h\x1b[?1004;2004h\x1b[?25l\x1b=\x1b]2;editor\x07");
  // These lines come to 350 bytes against a capacity of 64, so the sequences fed above are no
  // longer in the kept output and the replay has to restore them from tracked state.
  for (int i = 0; i < 40; ++i) feed(tail, "line " + std::to_string(i) + "\r\n");
  const std::string replay = tail.replay(2000);
  EXPECT_TRUE(replay.starts_with("\x1b" "c\x1b[?1049h\x1b[?25l\x1b[?1004h\x1b[?2004h\x1b=\x1b]2;editor\x07")) << replay;
  EXPECT_TRUE(replay.ends_with("line 39\r\n"));
  EXPECT_TRUE(tail.focus_reporting());
  EXPECT_EQ(tail.title(), "editor");
  feed(tail, "\x1b[?1004l");
  EXPECT_FALSE(tail.focus_reporting());
  feed(tail, "\x1b[?1004h\x1b" "c");  // a full reset ends it too
  EXPECT_FALSE(tail.focus_reporting());
}

TEST(RawTail, OldOutputIsNeverCutInsideASequenceOrACharacter) {
  // Wherever the capacity falls, the replay read from scratch ends in the live state.
  const std::string chunk = "\x1b]2;t\xc3\xa9tle\x07\xe2\x82\xac\x1b[?1004h\x1b[31mred\x1b[0m\x1b[?1004l\x1b[?2004h\r\n";
  for (size_t capacity = 8; capacity < 60; ++capacity) {
    for (size_t shift = 0; shift < 8; ++shift) {
      RawTail tail(80, 24, capacity);
      feed(tail, std::string(shift, 'x'));
      for (int i = 0; i < 5; ++i) feed(tail, chunk);
      // Each chunk ends with mode 1004 off, so this last sequence makes the live state differ from
      // what the chunks alone leave behind.
      feed(tail, "\x1b[?1004h");
      const std::string_view kept = tail.kept();
      ASSERT_FALSE(kept.empty());
      // UTF-8 continuation bytes have the form 10xxxxxx: a cut inside the two bytes of \xc3\xa9
      // would start at 0xA9, and 0xA9 & 0xC0 is 0x80.
      EXPECT_NE(static_cast<unsigned char>(kept[0]) & 0xC0, 0x80) << capacity << "/" << shift;
      OutputScanner fresh;
      fresh.feed(tail.replay(2000));
      EXPECT_TRUE(fresh.at_rest()) << capacity << "/" << shift;
      EXPECT_TRUE(fresh.mode(1004)) << capacity << "/" << shift;
      EXPECT_TRUE(fresh.mode(2004)) << capacity << "/" << shift;
      EXPECT_EQ(fresh.title(), "t\xc3\xa9tle") << capacity << "/" << shift;
    }
  }
}

TEST(RawTail, AReplayKeepsTheScreenAndAskedHistory) {
  RawTail tail(80, 3);
  for (int i = 0; i < 20; ++i) feed(tail, "line " + std::to_string(i) + "\r\n");
  // Three rows (the cursor's line among them) and two lines above.
  EXPECT_EQ(tail.replay(2), "\x1b" "cline 16\r\nline 17\r\nline 18\r\nline 19\r\n");
  std::string all = "\x1b" "c";
  for (int i = 0; i < 20; ++i) all += "line " + std::to_string(i) + "\r\n";
  EXPECT_EQ(tail.replay(100), all);
  // A line feed inside a string does not count as a line.
  RawTail osc(80, 2);
  feed(osc, "a\r\n\x1b]2;x\ny\x07" "b\r\n");
  // Two rows are "b" and the empty cursor line, so the replay starts right after "a". Counting the
  // line feed in the title would start it at "y", inside the string.
  EXPECT_EQ(osc.replay(0), "\x1b" "c\x1b]2;x\ny\x07" "b\r\n");
}

TEST(RawTail, TextIsTheLastLinesAsAPersonSawThem) {
  RawTail tail(80, 24);
  feed(tail, "a\r\nprogress 10%\rprogress 99%\r\nab\bc\x1b[31mred\x1b[0m\r\n\x1b]2;title\x07tail");
  // A carriage return lets 99% overwrite 10%, and the backspace lets "c" replace "b", giving "ac"
  // before "red". Colours and the title leave no text.
  EXPECT_EQ(tail.text(10), "a\nprogress 99%\nacred\ntail");
  EXPECT_EQ(tail.text(2), "acred\ntail");
  EXPECT_EQ(tail.text(0), "");
}

TEST(RawTail, StatusReportsAndQueriesAreFoundAcrossChunks) {
  const std::string stream = "\x1b]7501;state=working:app=pi\x07\x1b]7501;state=nope\x07\x1b]7501;?\x1b\\\x1b]0;hi\x07";
  // Pieces of one and three bytes split sequences and their terminators, so parsing state has to
  // survive between feed calls.
  for (size_t piece : {size_t(1), size_t(3), stream.size()}) {
    RawTail tail(80, 24);
    FeedResult all;
    for (size_t at = 0; at < stream.size(); at += piece) {
      FeedResult r = feed(tail, std::string_view(stream).substr(at, piece));
      all.reports.insert(all.reports.end(), r.reports.begin(), r.reports.end());
      all.replies += r.replies;
      all.title_changed |= r.title_changed;
    }
    ASSERT_EQ(all.reports.size(), 1u) << piece;
    EXPECT_EQ(all.reports[0].state, mirvo_core::program_status::State::Working);
    EXPECT_EQ(all.reports[0].payload, "state=working:app=pi");
    EXPECT_EQ(all.replies, mirvo_core::program_status::query_reply(false));
    EXPECT_TRUE(all.title_changed);
    EXPECT_EQ(tail.title(), "hi");
  }
  // Longer than a report may be: dropped whole.
  RawTail tail(80, 24);
  EXPECT_TRUE(feed(tail, "\x1b]7501;state=done:x=" + std::string(5000, 'y') + "\x07").reports.empty());
}

}  // namespace
