// Continuation tracking: the bytes of the sequence a write left unfinished.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/stream/stream_continuation.h"
#include "tests/terminal/recorder.h"

namespace {

using terminal::stream_continuation::findVTReplayStart;

// Pairs a recording stream with its continuation buffer, so a test can write bytes and look at
// what is kept of an unfinished sequence.
struct Tracked {
  terminal_test::RecordingStream stream;

  explicit Tracked(size_t max) { set_max(max); }
  void set_max(size_t max) {
    // The second argument says whether the stream is in the middle of a sequence or of a UTF-8
    // character. Both are checked because a split character leaves the parser in ground.
    stream.continuation.set_max_bytes(max, stream.parser.state != terminal::Parser::State::ground ||
                                                !stream.utf8.at_rest());
  }
  void write(std::string_view bytes) {
    const std::span<const uint8_t> b(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    // The stream consumes the bytes first, so the tracker sees the state they led to, together
    // with the same span.
    stream.feedSlice(b);
    terminal::stream_continuation::trackContinuation(stream, b);
  }
  std::string kept() const {
    auto b = stream.continuation.bytes();
    return std::string(b.begin(), b.end());
  }
};

TEST(Continuation, KeepsTheUnfinishedSequence) {
  Tracked t(4096);
  t.write("text\x1b[1;");
  // The finished text before the escape is not kept, just the four bytes from ESC onward.
  EXPECT_EQ(t.kept(), "\x1b[1;");
  t.write("2H");
  EXPECT_EQ(t.kept(), "");
  EXPECT_FALSE(t.stream.continuation.overflowed());

  // An OSC string that goes on over several writes is kept whole.
  t.write("\x1b]0;");
  t.write(std::string(100, 't'));
  EXPECT_EQ(t.kept(), "\x1b]0;" + std::string(100, 't'));
  t.write("\x07");
  EXPECT_EQ(t.kept(), "");

  // The first two bytes of a three-byte character.
  t.write("ab\xe2\x82");
  EXPECT_EQ(t.kept(), "\xe2\x82");
  t.write("\xac");
  EXPECT_EQ(t.kept(), "");
}

TEST(Continuation, OverflowAndRecovery) {
  Tracked small(3);
  // Four bytes against a maximum of three: nothing is kept, not even a prefix, and the overflow
  // flag lasts until the sequence ends.
  small.write("\x1b[1;");
  EXPECT_TRUE(small.stream.continuation.overflowed());
  EXPECT_EQ(small.kept(), "");
  small.write("2H");
  EXPECT_FALSE(small.stream.continuation.overflowed());

  // The same when the sequence outgrows the maximum over several writes.
  Tracked t(8);
  t.write("\x1b]0;ab");
  EXPECT_EQ(t.kept(), "\x1b]0;ab");
  // Six bytes are held and four more make ten, over the maximum of eight.
  t.write("cdef");
  EXPECT_TRUE(t.stream.continuation.overflowed());
  // Later bytes of the same string must not start a fresh buffer, since that would hold a tail
  // without its introducer.
  t.write("gh");
  EXPECT_TRUE(t.stream.continuation.overflowed());
  EXPECT_EQ(t.kept(), "");
  t.write("\x07x");
  EXPECT_FALSE(t.stream.continuation.overflowed());

  // A smaller maximum than what is kept empties the buffer.
  Tracked shrink(64);
  shrink.write("\x1b]0;abcdef");
  shrink.set_max(4);
  EXPECT_TRUE(shrink.stream.continuation.overflowed());
  EXPECT_EQ(shrink.kept(), "");
}

TEST(Continuation, SwitchedOnInsideASequence) {
  // A maximum of 0 turns tracking off, so the start of this OSC string is never stored.
  Tracked t(0);
  t.write("\x1b]0;title");
  t.set_max(4096);
  // Enabling in mid-string counts as overflow because the earlier bytes are gone; the flag clears
  // once BEL ends the string.
  EXPECT_TRUE(t.stream.continuation.overflowed());
  t.write(" more");
  EXPECT_TRUE(t.stream.continuation.overflowed());
  EXPECT_EQ(t.kept(), "");
  t.write("\x07");
  EXPECT_FALSE(t.stream.continuation.overflowed());
  // Off again: everything cleared.
  t.write("\x1b[");
  t.set_max(0);
  EXPECT_FALSE(t.stream.continuation.enabled());
  EXPECT_EQ(t.kept(), "");
  EXPECT_EQ(t.stream.continuation.max_bytes(), 0u);
}

TEST(Continuation, FindsTheLastEscape) {
  struct Case {
    std::string bytes;
    std::optional<size_t> at;
  };
  // With several escapes the last one wins: in the final entry ESC stands at offsets 1 and 3, and
  // 3 is expected. No escape gives nullopt, which differs from offset 0.
  std::vector<Case> cases = {{"", std::nullopt}, {"abc", std::nullopt}, {"\x1b", 0}, {"a\x1b" "b\x1b" "c", 3}};
  // A single escape in 200 bytes, placed at the first and last byte and around multiples of 16 and
  // 64, where a search working in blocks could miss it.
  for (size_t at : {0, 15, 16, 63, 64, 65, 127, 199}) {
    std::string s(200, 'x');
    s[at] = '\x1b';
    cases.push_back({s, at});
  }
  for (const Case& c : cases) {
    const std::span<const uint8_t> b(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
    EXPECT_EQ(findVTReplayStart(b), c.at) << c.bytes.size();
  }
}

}  // namespace
