// Where carets rest and where they go: boundaries around characters, tokens, CR LF and folds;
// steps by grapheme cluster and word steps (checked against the segmenter run on a plain copy of
// the text); Home and End on wrapped rows; vertical targets; positions in the last layout;
// extending the active selection.
#include "kit/base/input/base/movement.h"

#include <gtest/gtest.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "kit/base/input/base/rope.h"
#include "kit/base/input/base/undo_manager.h"
#include "tests/kit/text/selection/fake_display.h"

namespace {

using dedo_rive::input::Bias;
using dedo_rive::input::ByteRange;
using dedo_rive::input::CursorState;
using dedo_rive::input::CursorText;
using dedo_rive::input::FoldedLines;
using dedo_rive::input::PreferredColumn;
using dedo_rive::input::Rope;
using dedo_rive::input::Selection;
using dedo_rive::input::Selections;
using dedo_rive::input::SortedTokenRanges;
using dedo_rive::input::UndoManager;
using selection_test::FakeDisplay;
using selection_test::FakeLayout;
namespace in = dedo_rive::input;

}  // namespace

TEST(CursorBoundary, CharactersLineBreaksAndTokens) {
  struct Case {
    const char* text;
    std::vector<ByteRange> tokens;
    size_t offset;
    Bias bias;
    size_t want;
  };
  const std::vector<ByteRange> token{{4, 10}};
  for (const Case& c : std::vector<Case>{
           {"ab\r\ncd", {}, 3, Bias::Left, 2},  // between CR and LF
           {"ab\r\ncd", {}, 3, Bias::Right, 4},
           {"ab\r\ncd", {}, 2, Bias::Left, 2},
           {"ab\r\ncd", {}, 2, Bias::Right, 2},
           {"ab\r\ncd", {}, 4, Bias::Left, 4},
           {"a\xE2\x82\xAC" "b", {}, 2, Bias::Left, 1},  // inside the euro sign
           {"a\xE2\x82\xAC" "b", {}, 2, Bias::Right, 4},
           {"abc", {}, 99, Bias::Left, 3},
           {"0123456789ab", token, 6, Bias::Right, 10},
           {"0123456789ab", token, 6, Bias::Left, 4},
           {"0123456789ab", token, 4, Bias::Left, 4},
           {"0123456789ab", token, 4, Bias::Right, 4},
           {"0123456789ab", token, 10, Bias::Left, 10},
           {"0123456789ab", token, 10, Bias::Right, 10},
       }) {
    Rope rope(c.text);
    SortedTokenRanges tokens(c.tokens);
    CursorText text{rope, &tokens};
    EXPECT_EQ(in::cursor_boundary(text, c.offset, c.bias), c.want) << c.text << " @" << c.offset;
  }
}

TEST(CursorBoundary, StepsOverCharactersTokensAndTheEnds) {
  Rope rope("0123456789ab");
  std::vector<ByteRange> spans{{4, 10}};
  SortedTokenRanges tokens(spans);
  CursorText text{rope, &tokens};
  EXPECT_EQ(in::next_boundary(text, 4), 10u);
  EXPECT_EQ(in::next_boundary(text, 3), 4u);
  EXPECT_EQ(in::previous_boundary(text, 10), 4u);
  EXPECT_EQ(in::next_boundary(text, 12), 12u);
  EXPECT_EQ(in::next_boundary(text, SIZE_MAX), 12u);
  EXPECT_EQ(in::previous_boundary(text, 0), 0u);

  // A combining accent goes with its e, CR LF is one step, and so is a flag; from between the
  // characters of a cluster a step goes to the cluster's edge.
  Rope accent("e\xCC\x81x\r\ny\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5");
  CursorText plain{accent};
  std::vector<size_t> stops{0};
  for (size_t o = 0; o < accent.len();) stops.push_back(o = in::next_boundary(plain, o));
  EXPECT_EQ(stops, (std::vector<size_t>{0, 3, 4, 6, 7, 15}));
  std::vector<size_t> back{accent.len()};
  for (size_t o = accent.len(); o > 0;) back.push_back(o = in::previous_boundary(plain, o));
  EXPECT_EQ(back, (std::vector<size_t>{15, 7, 6, 4, 3, 0}));
  EXPECT_EQ(in::next_boundary(plain, 1), 3u);
  EXPECT_EQ(in::previous_boundary(plain, 1), 0u);
  EXPECT_EQ(in::next_boundary(plain, 11), 15u);
  EXPECT_EQ(in::previous_boundary(plain, 11), 7u);
  EXPECT_EQ(in::previous_boundary(plain, 99), 7u) << "past the end: from the end";
}

TEST(CursorBoundary, StepsJumpOverFolds) {
  // Lines 0..4; a fold from line 1 to line 4 hides lines 2 and 3.
  Rope rope("l0\nl1\nl2\nl3\nl4\nl5");
  FakeDisplay display(rope, 0, {FoldedLines{1, 4}});
  CursorText text{rope, nullptr, &display};
  EXPECT_EQ(in::next_boundary(text, 5), 12u);      // end of line 1 to the start of line 4
  EXPECT_EQ(in::previous_boundary(text, 12), 5u);  // start of line 4 to the end of line 1
  EXPECT_EQ(in::next_boundary(text, 12), 13u);     // visible lines step normally
  EXPECT_EQ(in::previous_boundary(text, 5), 4u);
  // A fold whose last line does not exist sends a forward step to the end.
  FakeDisplay open_fold(rope, 0, {FoldedLines{4, 9}});
  CursorText open_text{rope, nullptr, &open_fold};
  EXPECT_EQ(in::next_boundary(open_text, 14), 17u);
}

TEST(WordSteps, SegmentsFromTheOffset) {
  struct Case {
    const char* text;
    size_t offset;
    size_t next_end;
    size_t previous_start;
  };
  for (const Case& c : std::vector<Case>{
           {"hello  world", 5, 12, 0},
           {"hello  world", 7, 12, 0},
           {"hello  world", 12, 12, 7},
           {"hello  world", 0, 5, 0},
           {"hello  world", 2, 5, 0},  // a step from inside a word ends or starts the segment there
           {"hello  world", 9, 12, 7},
           {"a,b", 0, 1, 0},
           {"a,b", 1, 2, 0},
           {"a,b", 2, 3, 1},
           {"   ", 1, 3, 0},
           {"", 0, 0, 0},
           {"x \xE2\x82\xAC" "9", 2, 5, 0},  // euro sign then digit
           {"caf\xC3\xA9 ok", 99, 8, 6},
       }) {
    Rope rope(c.text);
    CursorText text{rope};
    EXPECT_EQ(in::next_end_of_word_at(text, c.offset), c.next_end) << c.text << " @" << c.offset;
    EXPECT_EQ(in::previous_start_of_word_at(text, c.offset), c.previous_start) << c.text << " @" << c.offset;
  }
}

TEST(WordSteps, MaskedFieldsAndTokens) {
  Rope rope("abc def ghi");
  CursorText masked{rope, nullptr, nullptr, nullptr, true};
  EXPECT_EQ(in::next_end_of_word_at(masked, 4), 11u);
  EXPECT_EQ(in::previous_start_of_word_at(masked, 4), 0u);
  // A word end inside a token goes to the token's end, a word start to the token's start.
  std::vector<ByteRange> spans{{2, 6}};
  SortedTokenRanges tokens(spans);
  CursorText text{rope, &tokens};
  EXPECT_EQ(in::next_end_of_word_at(text, 0), 6u);
  EXPECT_EQ(in::previous_start_of_word_at(text, 7), 2u);
}

namespace {

std::u16string to_u16(const std::string& s) {
  std::u16string out(s.size() + 1, u'\0');
  int32_t len = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), &len, s.data(), int32_t(s.size()), &status);
  out.resize(size_t(len));
  return out;
}

size_t utf8_len_of(const std::u16string& s, size_t units) {
  size_t bytes = 0;
  for (size_t i = 0; i < units; ++i) {
    char16_t u = s[i];
    if (u >= 0xD800 && u < 0xDC00) {
      bytes += 4;
      ++i;
    } else {
      bytes += u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
    }
  }
  return bytes;
}

// The word steps as the segmenter gives them on a plain UTF-16 copy of the piece of text.
size_t model_next_end(const std::string& s, size_t from) {
  std::u16string piece = to_u16(s.substr(from));
  UErrorCode status = U_ZERO_ERROR;
  UBreakIterator* bi = ubrk_open(UBRK_WORD, "", reinterpret_cast<const UChar*>(piece.data()), int32_t(piece.size()), &status);
  size_t answer = s.size();
  for (int32_t pos = ubrk_first(bi), next = ubrk_next(bi); next != UBRK_DONE; pos = next, next = ubrk_next(bi)) {
    bool word = false;
    for (int32_t i = pos; i < next; ++i) word |= !u_isUWhiteSpace(piece[size_t(i)]);
    if (word) {
      answer = from + utf8_len_of(piece, size_t(next));
      break;
    }
  }
  ubrk_close(bi);
  return answer;
}

size_t model_previous_start(const std::string& s, size_t to) {
  std::u16string piece = to_u16(s.substr(0, to));
  UErrorCode status = U_ZERO_ERROR;
  UBreakIterator* bi = ubrk_open(UBRK_WORD, "", reinterpret_cast<const UChar*>(piece.data()), int32_t(piece.size()), &status);
  size_t answer = 0;
  for (int32_t pos = ubrk_last(bi), prev = ubrk_previous(bi); prev != UBRK_DONE; pos = prev, prev = ubrk_previous(bi)) {
    bool word = false;
    for (int32_t i = prev; i < pos; ++i) word |= !u_isUWhiteSpace(piece[size_t(i)]);
    if (word) {
      answer = utf8_len_of(piece, size_t(prev));
      break;
    }
  }
  ubrk_close(bi);
  return answer;
}

// Pieces drawn at random until the text holds at least `bytes`.
std::string random_text(const std::vector<std::string>& pieces, size_t bytes, std::mt19937& rng) {
  std::string s;
  while (s.size() < bytes) s += pieces[rng() % pieces.size()];
  return s;
}

}  // namespace

// Random mixed-script texts of several chunks (Latin, accents, CJK and Thai that the segmenter
// splits with dictionaries, emoji, CR LF): the steps over the rope equal the segmenter's own run
// on a copy of the text, wherever the rope's chunks and the adapter's windows fall.
TEST(WordSteps, MatchTheSegmenterOnACopyOfTheText) {
  const std::vector<std::string> pieces{"word", " ", "  ", ",", ".", "caf\xC3\xA9", "e\xCC\x81", "\r\n", "\n", "42",
                                        "3.14", "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97",  // 中文字
                                        "\xE0\xB8\xA0\xE0\xB8\xB2\xE0\xB8\xA9\xE0\xB8\xB2\xE0\xB9\x84\xE0\xB8\x97\xE0\xB8\xA2",  // ภาษาไทย
                                        "\xF0\x9F\x98\x80", "don't", "\xE2\x80\x83", "_x_"};
  std::mt19937 rng(7);
  for (int round = 0; round < 4; ++round) {
    const std::string s = random_text(pieces, 6000, rng);
    Rope rope(s);
    CursorText text{rope};
    for (int k = 0; k < 60; ++k) {
      size_t offset = rope.clip_offset(rng() % (s.size() + 1), Bias::Left);
      ASSERT_EQ(in::next_end_of_word_at(text, offset), model_next_end(s, offset)) << "round " << round << " @" << offset;
      ASSERT_EQ(in::previous_start_of_word_at(text, offset), model_previous_start(s, offset))
          << "round " << round << " @" << offset;
    }
  }
}

namespace {

// Every cluster edge of the text, as the segmenter finds them on a UTF-16 copy of it.
std::vector<size_t> model_cluster_edges(const std::string& s) {
  std::u16string copy = to_u16(s);
  UErrorCode status = U_ZERO_ERROR;
  UBreakIterator* bi = ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar*>(copy.data()), int32_t(copy.size()), &status);
  std::vector<size_t> edges;
  for (int32_t at = ubrk_first(bi); at != UBRK_DONE; at = ubrk_next(bi)) edges.push_back(utf8_len_of(copy, size_t(at)));
  ubrk_close(bi);
  return edges;
}

}  // namespace

// Random texts of clusters of every kind the steps decide for themselves or leave to the
// segmenter (runs of flags of both parities, emoji joined and tinted, Hangul jamo, conjuncts,
// prepended marks, long runs of accents across the rope's chunks, lone joiners, CR, LF and CR LF):
// stepping right from the start and left from the end stops exactly at the segmenter's edges, and
// a step from inside a cluster goes to its edges.
TEST(CursorBoundary, StepsMatchTheGraphemeSegmenterOnACopyOfTheText) {
  std::string accents(1, 'o');
  for (int i = 0; i < 300; ++i) accents += "\xCC\x81";
  const std::vector<std::string> pieces{
      "a", " ", "e\xCC\x81", "\r\n", "\r", "\n", "\x01", "\xE4\xB8\xAD",
      "\xF0\x9F\x87\xAF", "\xF0\x9F\x87\xB5",                                            // regional indicators, one at a time
      "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD",                                                 // a thumb with its tone
      "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", "\xE2\x80\x8D", "\xC2\xA9",          // a joined pair, a lone joiner, (c)
      "\xE1\x84\x80", "\xE1\x85\xA1", "\xE1\x86\xA8", "\xEA\xB0\x80",                       // Hangul L, V, T, LV
      "\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7", "\xE0\xA4\xBF",                               // a Devanagari conjunct, a vowel sign
      "\xD8\x80", "\xD9\xA1",                                                               // a prepended number sign, a digit
      "\xD7\xA9\xD6\xB8\xD7\x81", "\xD8\xA8\xD9\x90", accents};
  std::mt19937 rng(11);
  for (int round = 0; round < 4; ++round) {
    const std::string s = random_text(pieces, 9000, rng);
    Rope rope(s);
    CursorText text{rope};
    const std::vector<size_t> edges = model_cluster_edges(s);
    std::vector<size_t> right{0};
    for (size_t o = 0; o < rope.len();) right.push_back(o = in::next_boundary(text, o));
    ASSERT_EQ(right, edges) << "round " << round;
    std::vector<size_t> left{rope.len()};
    for (size_t o = rope.len(); o > 0;) left.push_back(o = in::previous_boundary(text, o));
    ASSERT_EQ(left, std::vector<size_t>(edges.rbegin(), edges.rend())) << "round " << round;
    for (int k = 0; k < 200; ++k) {
      const size_t offset = rope.clip_offset(rng() % s.size(), Bias::Left);
      auto after = std::upper_bound(edges.begin(), edges.end(), offset);
      ASSERT_EQ(in::next_boundary(text, offset), *after) << "round " << round << " @" << offset;
      ASSERT_EQ(in::previous_boundary(text, offset), *(std::lower_bound(edges.begin(), edges.end(), offset) - 1))
          << "round " << round << " @" << offset;
    }
  }
}

TEST(LineStartAndEnd, BufferLinesAndWrappedRows) {
  // Line 0 "abcdefghij" wraps every 4 bytes: rows abcd | efgh | ij.
  Rope rope("abcdefghij\nxy");
  FakeDisplay display(rope, 4);
  CursorText area{rope, nullptr, &display};
  EXPECT_EQ(in::start_of_line_at(area, 6, false), 0u);
  EXPECT_EQ(in::end_of_line_at(area, 6, false), 10u);
  EXPECT_EQ(in::end_of_line_at(area, 12, false), 13u);

  CursorText editor{rope, nullptr, &display, nullptr, false, true};
  EXPECT_EQ(in::start_of_line_at(editor, 6, false), 4u);  // the second row's start
  EXPECT_EQ(in::start_of_line_at(editor, 4, false), 0u);  // a second Home reaches the line's start
  EXPECT_EQ(in::end_of_line_at(editor, 6, false), 8u);
  EXPECT_EQ(in::end_of_line_at(editor, 8, true), 10u);   // at the row's end: a second End
  EXPECT_EQ(in::start_of_line_at(editor, 8, true), 4u);   // the end of the upper row belongs to it
  EXPECT_EQ(in::start_of_line_at(editor, 8, false), 0u);  // the start of the lower row is its start
  EXPECT_EQ(in::start_of_line_at(editor, 12, false), 11u);
}

TEST(VerticalTarget, AimsAtTheGoalAndStaysInTheText) {
  // Rows: "abcdefgh" (wrap 4: abcd|efgh), "xy", "0123456789".
  Rope rope("abcdefgh\nxy\n0123456789");
  FakeDisplay display(rope, 4);
  FakeLayout layout(display, {0, 1});  // line 2 was not laid out
  CursorText text{rope, nullptr, &display, &layout};
  struct Case {
    size_t offset;
    std::optional<PreferredColumn> goal;
    ptrdiff_t rows;
    size_t want;
    bool affinity;
  };
  for (const Case& c : std::vector<Case>{
           {2, std::nullopt, 1, 6, false},                    // c -> g on the wrapped row below
           {6, std::nullopt, 1, 11, false},                   // g -> end of "xy"
           {6, PreferredColumn{20, 2}, 1, 11, false},         // the goal clamps on the short line
           {10, PreferredColumn{30, 7}, 1, 19, false},        // line 2 not laid out: its byte column
           {1, std::nullopt, -1, 1, false},                   // already on the first row: stays
           {6, std::nullopt, -1, 2, false},
           {10, PreferredColumn{40, 8}, -1, 8, false},         // to the end of a wrapped upper row
           {2, std::nullopt, 99, 14, false},                  // limited to the last row
       }) {
    in::IndexWithAffinity got = in::vertical_target(text, c.offset, c.goal, false, c.rows);
    EXPECT_EQ(got.index, c.want) << c.offset << " by " << c.rows;
  }
  // Without a layout nothing moves.
  CursorText unpainted{rope, nullptr, &display};
  EXPECT_EQ(in::vertical_target(unpainted, 6, std::nullopt, true, 1).index, 6u);
  EXPECT_TRUE(in::vertical_target(unpainted, 6, std::nullopt, true, 1).affinity);
}

TEST(LaidOutPosition, WalksTheLaidOutLines) {
  Rope rope("zero\nabcdefgh\nxy\nlast");
  FakeDisplay display(rope, 4);
  FakeLayout layout(display, {1, 2}, 100, 30);  // lines 1 and 2 laid out, first top at y 100
  CursorText text{rope, nullptr, &display, &layout};
  struct Case {
    size_t offset;
    size_t line, row;
    std::optional<std::pair<float, float>> point;
  };
  for (const Case& c : std::vector<Case>{
           {0, 0, 0, std::pair{30.f, 100.f}},  // before the first laid-out line: its start
           {6, 0, 0, std::pair{40.f, 100.f}},
           {11, 0, 1, std::pair{50.f, 120.f}},  // second row of the wrapped line
           {14, 1, 0, std::pair{30.f, 140.f}},
           {16, 1, 0, std::pair{50.f, 140.f}},
           {19, 0, 0, std::nullopt},  // after the last laid-out line
       }) {
    in::LaidOutPosition p = in::line_and_position_for_offset(text, c.offset);
    EXPECT_EQ(p.line, c.line) << c.offset;
    EXPECT_EQ(p.row, c.row) << c.offset;
    ASSERT_EQ(p.point.has_value(), c.point.has_value()) << c.offset;
    if (c.point) {
      EXPECT_EQ(p.point->x.value, c.point->first) << c.offset;
      EXPECT_EQ(p.point->y.value, c.point->second) << c.offset;
    }
  }
  CursorText unpainted{rope};
  in::LaidOutPosition none = in::line_and_position_for_offset(unpainted, 6);
  EXPECT_EQ(none.line, 0u);
  EXPECT_FALSE(none.point);
}

TEST(SelectTo, ExtendsTheActiveSelectionOnly) {
  Rope rope("0123456789abcdefghijklmnopqrstuvwxyz");
  Selections selections;
  UndoManager history;
  std::optional<Selection> anchor;
  bool affinity = false;
  CursorState state{selections, history, anchor, affinity};
  CursorText text{rope};

  selections.replace_all({Selection{std::nullopt, 0, 10, 15, false}, Selection{std::nullopt, 1, 30, 30, false}});
  anchor = selections.active();
  in::select_to_with_affinity(text, state, 12, true);
  EXPECT_EQ(selections.active().range(), (ByteRange{10, 15}));  // never shrinks below the word
  EXPECT_TRUE(affinity);
  in::select_to_with_affinity(text, state, 20, false);
  EXPECT_EQ(selections.active().range(), (ByteRange{10, 20}));
  EXPECT_EQ(selections.all()[1].range(), (ByteRange{30, 30}));
  EXPECT_FALSE(history.break_coalescing);

  // Without an anchor, the head passing the tail flips the orientation.
  anchor.reset();
  selections.replace_all({Selection{std::nullopt, 0, 10, 15, false}});
  in::select_to_with_affinity(text, state, 4, false);
  EXPECT_EQ(selections.active().range(), (ByteRange{4, 10}));
  EXPECT_TRUE(selections.active().reversed);

  // Ends inside a token widen to it; a collapsed result takes its goal from the layout.
  std::vector<ByteRange> spans{{2, 6}};
  SortedTokenRanges tokens(spans);
  CursorText with_tokens{rope, &tokens};
  in::select_to_with_affinity(with_tokens, state, 3, false);
  EXPECT_EQ(selections.active().range(), (ByteRange{2, 10}));

  FakeDisplay display(rope, 0);
  FakeLayout layout(display, {0});
  CursorText painted{rope, nullptr, &display, &layout};
  selections.replace_all({Selection{std::nullopt, 0, 5, 7, false}});
  in::select_to_with_affinity(painted, state, 5, false);
  ASSERT_TRUE(selections.active().preferred_column);
  EXPECT_EQ(*selections.active().preferred_column, (PreferredColumn{50, 5}));
}
