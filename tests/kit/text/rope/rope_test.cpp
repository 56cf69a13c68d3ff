/*
 * Holds the rope to plain strings: what its summaries count, how it repairs malformed input, how
 * it cuts text into chunks, and how walks, slices, copies and conversions behave on those chunks.
 * Expected values come from literals, from the byte walks in `rope_model`, or from counts a test
 * keeps as it goes. Comparing strings cannot show a badly cut rope, so chunk layout has a check of
 * its own. The tests of copies rely on order: the snapshot and its string are taken before the
 * edit and compared after it. Random texts use fixed seeds, so a failure can be repeated with the
 * same standard library.
 */
#include "kit/base/input/base/rope.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/kit/text/rope/rope_model.h"

namespace {

using rope_model::random_text;
using dedo_rive::input::Bias;
using dedo_rive::input::ByteRange;
using dedo_rive::input::Chunk;
using dedo_rive::input::Rope;
using dedo_rive::input::TextSummary;
using dedo_rive::input::valid_utf8;

// Every chunk is whole characters, at most full, and only a lone chunk is under a quarter full.
void expect_chunks_sound(const Rope& r) {
  size_t total = 0, count = 0;
  // An empty chunk text marks the end of the walk, so an empty rope runs no iteration and passes
  // with a total of 0.
  for (auto c = r.chunks_at(0); !c.chunk().text.empty(); c.next()) {
    std::string_view t = c.chunk().text;
    // Each start must equal the bytes seen so far, which rules out gaps and overlaps between
    // chunks.
    ASSERT_EQ(c.chunk().start, total);
    ASSERT_LE(t.size(), Chunk::kCapacity);
    ASSERT_NE(static_cast<unsigned char>(t[0]) & 0xC0, 0x80u) << "a chunk starts inside a character";
    total += t.size();
    ++count;
  }
  ASSERT_EQ(total, r.len());
  // The lower bound needs a second walk, since the first has to finish before it is known whether
  // the chunk is alone.
  if (count > 1)
    for (auto c = r.chunks_at(0); !c.chunk().text.empty(); c.next()) ASSERT_GE(c.chunk().text.size(), Chunk::kCapacity / 4);
}

}  // namespace

TEST(Rope, SummariesCountEveryUnit) {
  // The characters are a, é, line feed, 😀, x, line feed, y and €: 1+2+1+4+1+1+1+3 = 14 bytes. Only
  // the emoji takes two UTF-16 units, hence 9 units for 8 characters, and "y€" after the last feed
  // is 4 bytes.
  TextSummary s = TextSummary::of("a\xC3\xA9\n\xF0\x9F\x98\x80x\ny\xE2\x82\xAC");
  EXPECT_EQ(s.bytes, 14u);
  EXPECT_EQ(s.chars, 8u);
  EXPECT_EQ(s.utf16, 9u);
  EXPECT_EQ(s.lines, 2u);
  EXPECT_EQ(s.last_line_bytes, 4u);
  TextSummary joined = TextSummary::of("ab\ncd");
  // Without a line feed on the right the last lines join, 2 + 2 = 4 bytes; with one, as in "g\nh",
  // only what follows that feed counts.
  joined.add(TextSummary::of("ef"));
  EXPECT_EQ(joined.last_line_bytes, 4u);
  joined.add(TextSummary::of("g\nh"));
  EXPECT_EQ(joined.last_line_bytes, 1u);
  EXPECT_EQ(joined.lines, 2u);
}

// Text from outside enters as valid UTF-8: each byte that starts no character becomes U+FFFD,
// before anyone counts offsets in it.
TEST(Rope, MalformedUtf8BecomesReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string in;
    std::string out;
  };
  // Replacement goes byte by byte, not once per broken sequence: the two bytes left of a cut euro
  // sign give two U+FFFD. The literal "a\xFF" "b" is split because b is a hex digit and would
  // otherwise join the escape.
  for (const Case& c : {
           Case{"plain", "plain"},
           Case{"\xC3\xA9", "\xC3\xA9"},
           Case{"a\xFF" "b", "a" + fffd + "b"},
           Case{"\xC3", fffd},                                  // cut short at the end
           Case{"\xE2\x82" "x", fffd + fffd + "x"},             // cut short inside
           Case{"\xC0\xAF", fffd + fffd},                       // overlong
           Case{"\xED\xA0\x80", fffd + fffd + fffd},            // a surrogate
           Case{"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // past U+10FFFF
           Case{std::string(20, 'x') + "\x80", std::string(20, 'x') + fffd},
       }) {
    std::string storage;
    EXPECT_EQ(valid_utf8(c.in, storage), c.out);
    EXPECT_EQ(Rope(c.in).to_string(), c.out);
    // Insertion must repair its text just as construction does, and leave the neighbours on both
    // sides alone.
    Rope r("[]");
    r.insert(1, c.in);
    EXPECT_EQ(r.to_string(), "[" + c.out + "]");
    // 999 lies past the end of these short texts, so the model clips it and counts the whole
    // repaired text.
    EXPECT_EQ(r.len_utf16(), rope_model::to_utf16(r.to_string(), 999));
  }
}

TEST(Rope, BuildsBalancedChunksFromLongText) {
  std::mt19937 rng(3);
  for (size_t pieces : {0, 1, 300, 700, 5000, 200000}) {
    std::string s = random_text(rng, pieces);
    Rope r(s);
    EXPECT_EQ(r.to_string(), s);
    EXPECT_EQ(r.len(), s.size());
    EXPECT_EQ(r.line_count(), rope_model::rows(s));
    EXPECT_EQ(r.len_utf16(), rope_model::to_utf16(s, s.size()));
    expect_chunks_sound(r);
  }
}

TEST(Rope, CharactersBothWaysFromAnOffset) {
  std::mt19937 rng(5);
  std::string s = random_text(rng, 3000);
  Rope r(s);
  std::u32string forward;
  // The loop ends on an empty optional, not on a character's value.
  for (auto it = r.chars_at(0); auto c = it.next();) forward += *c;
  std::u32string backward;
  for (auto it = r.chars_at(r.len()); auto c = it.prev();) backward.insert(backward.begin(), *c);
  EXPECT_EQ(forward, backward);
  EXPECT_EQ(forward.size(), r.len_chars());
  // From the middle: out past a chunk edge and back to where it started.
  for (size_t at : {size_t(0), s.size() / 3, s.size() / 2 + 1, s.size()}) {
    auto it = r.chars_at(at);
    size_t start = it.offset();
    // An offset inside a character starts the iterator at that character's first byte.
    EXPECT_EQ(start, rope_model::clip(s, at, Bias::Left));
    // Counts only the steps that succeeded, so near the end the way back is as short as the way
    // out.
    int steps = 0;
    while (steps < 1500 && it.next()) ++steps;
    while (steps-- > 0) it.prev();
    EXPECT_EQ(it.offset(), start);
  }
  auto end = r.chars_at(r.len());
  EXPECT_EQ(end.peek_next(), std::nullopt);
  EXPECT_NE(end.peek_prev(), std::nullopt);
  EXPECT_EQ(r.chars_at(0).peek_prev(), std::nullopt);
}

TEST(Rope, ChunkAccessAtEdges) {
  std::string s(5000, 'x');
  Rope r(s);
  auto first = r.chunk_at(0, Bias::Left);
  EXPECT_EQ(first.start, 0u);
  size_t edge = first.text.size();
  // The offset between two chunks belongs to both: `Left` picks the chunk that ends there, `Right`
  // the one that starts there. At the very end no chunk starts, and `Right` still gives the last
  // one.
  EXPECT_EQ(r.chunk_at(edge, Bias::Left).start, 0u);
  EXPECT_EQ(r.chunk_at(edge, Bias::Right).start, edge);
  auto last = r.chunk_at(r.len(), Bias::Right);
  EXPECT_EQ(last.start + last.text.size(), r.len());
  auto walk = r.chunks_at(r.len(), Bias::Left);
  size_t bytes = 0;
  // The walk already stands on the last chunk, so its bytes are counted before the first step
  // back.
  do bytes += walk.chunk().text.size();
  while (walk.prev());
  EXPECT_EQ(bytes, s.size());
  EXPECT_EQ(Rope().chunk_at(0, Bias::Right).text, "");
}

TEST(Rope, EqualityIgnoresHowTheTextIsCut) {
  std::mt19937 rng(9);
  std::string s = random_text(rng, 4000);
  Rope whole(s);
  Rope pieces;
  for (size_t i = 0; i < s.size();) {
    // Takes about 37 bytes, then runs on to the next character start; a cut inside a character
    // would append pieces that are not valid UTF-8.
    size_t n = std::min<size_t>(s.size() - i, 37);
    while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
    pieces.append(s.substr(i, n));
    i += n;
  }
  EXPECT_EQ(whole, pieces);
  Rope other = pieces;
  // "#" is not among the pieces of `random_text`, so the texts must differ whichever character is
  // replaced.
  other.replace({100, 101}, "#");
  EXPECT_NE(whole, other);
  EXPECT_EQ(Rope(), Rope(""));
  EXPECT_NE(Rope("a"), Rope("b"));
}

TEST(Rope, SlicesShareWholeChunksAndCutEdges) {
  std::mt19937 rng(11);
  std::string s = random_text(rng, 6000);
  Rope r(s);
  for (int i = 0; i < 200; ++i) {
    size_t a = std::uniform_int_distribution<size_t>(0, s.size() + 5)(rng);
    size_t b = std::uniform_int_distribution<size_t>(0, s.size() + 5)(rng);
    // The ends may be reversed or past the text, and a slice widens to whole characters: on "a€b",
    // {3, 2} becomes 1 to 4, the euro sign.
    size_t lo = rope_model::clip(s, std::min(a, b), Bias::Left);
    size_t hi = rope_model::clip(s, std::max(a, b), Bias::Right);
    ASSERT_EQ(r.slice({a, b}).to_string(), s.substr(lo, hi - lo));
    ASSERT_EQ(r.text_in({a, b}), s.substr(lo, hi - lo));
  }
}

// Every edit on a copy that others still hold: the holders keep what they saw.
TEST(Rope, CopiesKeepTheirTextThroughEdits) {
  std::mt19937 rng(13);
  Rope r(random_text(rng, 20000));
  std::vector<std::pair<Rope, std::string>> snapshots;
  for (int i = 0; i < 300; ++i) {
    snapshots.emplace_back(r, r.to_string());
    size_t at = std::uniform_int_distribution<size_t>(0, r.len())(rng);
    r.replace({at, at + (i % 7) * 40}, random_text(rng, i % 3 == 0 ? 900 : 4));
  }
  // Compared only after the last edit, so the early snapshots have lived through nearly all 300.
  for (auto& [rope, text] : snapshots) ASSERT_EQ(rope.to_string(), text);
}

// Snapshots go to other threads (highlighters, language services), which read and drop them
// while the owner edits its text.
TEST(Rope, CopiesAreReadAndDroppedOnOtherThreads) {
  std::mt19937 rng(17);
  Rope r(random_text(rng, 50000));
  std::vector<std::thread> readers;
  // Ints rather than bools: `std::vector<bool>` packs its elements into shared words, and threads
  // writing neighbouring ones would race.
  std::vector<int> ok(4, 0);
  for (int t = 0; t < 4; ++t) {
    // Copied here on the owner's thread, before the reader starts, because `r` itself is edited
    // below while readers run.
    Rope snapshot = r;
    std::string want = snapshot.to_string();
    readers.emplace_back([snapshot = std::move(snapshot), want = std::move(want), &ok, t]() mutable {
      bool same = true;
      for (int k = 0; k < 20; ++k) {
        // Copying and dropping in each round makes several threads take and release the same
        // shared nodes at once.
        Rope again = snapshot;
        same = same && again.to_string() == want && again.offset_to_line(want.size()) == rope_model::rows(want) - 1;
      }
      ok[size_t(t)] = same;
    });
    for (int k = 0; k < 50; ++k) {
      size_t at = std::uniform_int_distribution<size_t>(0, r.len())(rng);
      r.replace({at, at + 3}, "xyz\n");
    }
  }
  // The readers write into `ok` by reference, so all must be done before it is read or destroyed.
  for (auto& t : readers) t.join();
  EXPECT_EQ(ok, std::vector<int>(4, 1));
}

// Conversions inside a chunk walk from whichever end of it is nearer: every character start of a
// text of one- to four-byte characters and line feeds converts both ways, in chunks as built and
// as cut by edits.
TEST(Rope, ConversionsAtEveryCharacterFromEitherEndOfItsChunk) {
  static const char* const kPieces[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\n", "bc"};
  std::mt19937 rng(5);
  std::string text;
  while (text.size() < 6000) text += kPieces[std::uniform_int_distribution<size_t>(0, 5)(rng)];
  auto is_continuation = [&](size_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
  Rope built(text);
  Rope edited;
  for (size_t at = 0; at < text.size();) {  // appended in uneven pieces, then cut in the middle
    // Takes at least one byte, so the loop always advances, and then runs on to a character start.
    size_t end = std::min(text.size(), at + 1 + std::uniform_int_distribution<size_t>(0, 700)(rng));
    while (end < text.size() && is_continuation(end)) ++end;
    edited.append(text.substr(at, end - at));
    at = end;
  }
  size_t middle = 3000;
  while (is_continuation(middle)) ++middle;
  // Inserting and removing the same bytes leaves the text as it was but may leave the chunks cut
  // differently, so one set of expected values serves both ropes.
  edited.insert(middle, "xyz");
  edited.remove({middle, middle + 3});
  for (const Rope* r : {&built, &edited}) {
    ASSERT_TRUE(r->to_string() == text);
    ASSERT_GT(r->tree().size(), 4u);
    // Running counts of what lies before `o`, raised only after the checks at `o`.
    size_t utf16 = 0, chars = 0, line = 0;
    for (size_t o = 0; o <= text.size(); ++o) {
      if (o < text.size() && is_continuation(o)) continue;
      EXPECT_EQ(r->offset_to_utf16(o), utf16) << o;
      EXPECT_EQ(r->utf16_to_offset(utf16), o) << o;
      EXPECT_EQ(r->offset_to_char(o), chars) << o;
      EXPECT_EQ(r->char_to_offset(chars), o) << o;
      EXPECT_EQ(r->offset_to_line(o), line) << o;
      if (o == text.size()) break;
      unsigned char b = static_cast<unsigned char>(text[o]);
      if (b >= 0xF0) {
        // With the emoji at offset 0, units 0 and 1 both convert to 0, and unit 2 to offset 4.
        EXPECT_EQ(r->utf16_to_offset(utf16 + 1), o) << "inside the surrogate pair at " << o;
        utf16 += 2;
      } else {
        utf16 += 1;
      }
      ++chars;
      if (b == '\n') {
        ++line;
        EXPECT_EQ(r->line_to_offset(line), o + 1) << "line " << line;
      }
    }
  }
}
