#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fixture.h"
#include "zoda_test/expect_fatal.h"

namespace zoda_text_system_test {

using zoda::text_system::line_wrapper::WrapBoundaries;

// Every ASCII character 10 wide (half an em at 20 px), CJK 20, the affix "…" 10.
struct Wrapper : ::testing::Test {
  Fonts f;
  LineWrapperHandle wrapper = f.text_system->line_wrapper(font("Mono"), px(20));

  std::vector<WrapBoundary> wrap(std::vector<WrapFragment> fragments, Pixels width) {
    std::vector<WrapBoundary> out;
    WrapBoundaries boundaries = wrapper->wrap_boundaries(fragments, width);
    while (auto b = boundaries.next()) out.push_back(*b);
    return out;
  }
  std::vector<WrapBoundary> wrap(std::string_view text, Pixels width) { return wrap({WrapFragment::text_of(text)}, width); }
};

TEST_F(Wrapper, MeasuresEachCharacterOnce) {
  int calls = f.platform->layout_line_calls;
  EXPECT_EQ(wrapper->char_width(U'a'), px(10));
  EXPECT_EQ(wrapper->char_width(U'a'), px(10));
  EXPECT_EQ(wrapper->char_width(U'\u4E00'), px(20));
  EXPECT_EQ(wrapper->char_width(U'\u4E00'), px(20));
  EXPECT_EQ(f.platform->layout_line_calls, calls + 2);
}

TEST_F(Wrapper, Boundaries) {
  std::string spaces(300, ' ');
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    std::string text;
    float width;
    std::vector<WrapBoundary> expected;
  };
  const Case cases[] = {
      {"aaaa aaaa aaaa", 100, {{10, 0}}},
      {"aaaaaaaaaaaaaaaaaaaaaaaaa", 100, {{10, 0}, {20, 0}}},  // a long word breaks where it overflows
      {"ab", 5, {{1, 0}}},                                      // a row always keeps its first item
      {"    aaaa bbbb cccc", 100, {{9, 4}, {14, 4}}},
      {spaces + "aaaa bbbb", 3050, {{305, 256}}},
      {"aaaaaa(bbbbbb", 100, {{6, 0}}},  // before a left parenthesis ...
      {"aaaaaa)bbbbbb", 100, {{10, 0}}},  // ... but not a right one
      {"aaaaa-bbbbbb", 100, {{10, 0}}},
      {"aaaaa_bbbbbb", 100, {{10, 0}}},
      {"aaaaa.bbbbbb", 100, {{10, 0}}},
      {"aaa%:=bbbbbb", 100, {{10, 0}}},
      {"https://aaaa/bbbbb", 100, {{7, 0}, {12, 0}}},  // a solidus may start a row
      {"aaaaaa?bbbbbb", 100, {{6, 0}}},
      {"\u4E00\u4E8C\u4E09\u56DB\u4E94\u516D", 50, {{6, 0}, {12, 0}}},
      {"\u0436\u0436\u0436\u0436\u0436\u0436\u0436\u0436 \u0436\u0436", 100, {{17, 0}}},  // Cyrillic only at spaces
      {"aaaaaaaaaa bbb", 100, {{10, 0}}},  // overflow at a space: the space begins the row
      {"aaaa aaaa aaaa", inf, {}},
      {"abc", -1, {{1, 0}, {2, 0}}},
      {"aaaa\naaaaaaa", 100, {{11, 0}}},  // a newline only counts its byte
  };
  for (const Case& c : cases) EXPECT_EQ(wrap(c.text, px(c.width)), c.expected) << c.text;
}

// A newline is skipped before anything else: it is never measured, whether it comes first, among
// known widths or after an inline object.
TEST_F(Wrapper, NewlinesCostNoPlatformLayout) {
  (void)wrapper->char_width(U'a');
  (void)wrapper->char_width(U' ');  // a break adds the indent's spaces
  const int calls = f.platform->layout_line_calls;
  EXPECT_EQ(wrap("\n", px(100)), std::vector<WrapBoundary>{});
  EXPECT_EQ(wrap("aaaaaaaa\naaaaaaa\n", px(100)), (std::vector<WrapBoundary>{{11, 0}}));
  EXPECT_EQ(wrap({WrapFragment::inline_of(px(30), 1), WrapFragment::text_of("\n\n")}, px(100)), std::vector<WrapBoundary>{});
  EXPECT_EQ(f.platform->layout_line_calls, calls);
  // The newline's width was never cached either: asking for it now measures it.
  (void)wrapper->char_width(U'\n');
  EXPECT_EQ(f.platform->layout_line_calls, calls + 1);
}

TEST_F(Wrapper, InlineFragmentsBreakOnlyAfterASpace) {
  // The row overflows in the spaces after the inline object: only an opportunity before the
  // object saves it from starting the next row with a space.
  EXPECT_EQ(wrap({WrapFragment::text_of("aaaaa"), WrapFragment::inline_of(px(30), 1), WrapFragment::text_of("   ")}, px(100)),
            (std::vector<WrapBoundary>{{8, 0}}));
  EXPECT_EQ(wrap({WrapFragment::text_of("aaaa "), WrapFragment::inline_of(px(30), 1), WrapFragment::text_of("   ")}, px(100)),
            (std::vector<WrapBoundary>{{5, 0}}));
}

TEST_F(Wrapper, WordCharacterClasses) {
  for (char32_t c : {U'a', U'Z', U'7', U'!', U'"', U'\'', U')', U',', U'-', U'.', U':', U';', U'=', U'@', U']', U'_',
                     U'}', U'~', U'\u00C0', U'\u00D7', U'\u017F', U'\u0301', U'\u0436', U'\u0995', U'\u1E00', U'\u00A0',
                     U'\u2011', U'\u2019', U'\u201D', U'\u2026', U'\u202F', U'\u22EF'})
    EXPECT_TRUE(LineWrapper::is_wrap_word_char(c)) << uint32_t(c);
  for (char32_t c : {U' ', U'\t', U'&', U'(', U'*', U'+', U'/', U'<', U'>', U'?', U'[', U'\\', U'`', U'{', U'|',
                     U'\u007F', U'\u00BF', U'\u201C', U'\u03B1', U'\u4E00', U'\U0001F600'})
    EXPECT_FALSE(LineWrapper::is_wrap_word_char(c)) << uint32_t(c);
}

TEST(WrapperPool, LendsTheLastReturnedAndKeepsNoTextSystemAlive) {
  Fonts f;
  std::weak_ptr<TextSystem> weak = f.text_system;
  {
    LineWrapperHandle first = f.text_system->line_wrapper(font("Mono"), px(20));
    LineWrapperHandle second = f.text_system->line_wrapper(font("Mono"), px(20));
    EXPECT_NE(&*first, &*second);
    (void)first->char_width(U'x');
    (void)second->char_width(U'y');
    // `first` goes last, so it is lent next.
  }
  int calls = f.platform->layout_line_calls;
  LineWrapperHandle again = f.text_system->line_wrapper(font("Mono"), px(20));
  (void)again->char_width(U'x');
  EXPECT_EQ(f.platform->layout_line_calls, calls);
  (void)again->char_width(U'y');
  EXPECT_EQ(f.platform->layout_line_calls, calls + 1);
  {
    LineWrapperHandle nan = f.text_system->line_wrapper(font("Mono"), px(std::nanf("")));
    (void)nan->char_width(U'a');
  }
  {
    LineWrapperHandle moved = std::move(again);
    EXPECT_FATAL((void)again->char_width(U'a'), "line wrapper handle no longer holds its wrapper");
  }
  f.text_system.reset();
  EXPECT_TRUE(weak.expired());
}

struct Truncation : Wrapper {
  std::vector<TextRun> one_run(size_t len) { return {run(len)}; }
  std::string text(const TruncatedLine& t) { return t.text.str(); }
  std::vector<size_t> lens(std::span<const TextRun> runs) {
    std::vector<size_t> out;
    for (const TextRun& r : runs) out.push_back(r.len);
    return out;
  }
};

TEST_F(Truncation, Cuts) {
  struct Case {
    std::string line;
    float width;
    TruncationSide side;
    std::string expected;
  };
  std::string twenty = "abcdefghijklmnopqrst";
  const Case cases[] = {
      {"abcdefgh", 50, TruncationSide::End, "abc\u2026"},
      {"abcdefgh", 50, TruncationSide::Start, "\u2026fgh"},
      {"abc, defgh", 60, TruncationSide::End, "abc\u2026"},      // comma and space trimmed
      {"..., abcdefgh", 50, TruncationSide::End, "\u2026"},       // nothing but punctuation left
      {"abcdefgh ij", 50, TruncationSide::Start, "\u2026 ij"},    // nothing trimmed at the start
      {twenty, 100, TruncationSide::Middle, "abcdef\u2026rst"},
      {"", 0, TruncationSide::End, ""},
      {"", 0, TruncationSide::Start, ""},
      {"", 0, TruncationSide::Middle, ""},
      {"abcdef", 5, TruncationSide::End, "\u2026"},
      {"abcdef", 5, TruncationSide::Start, "\u2026"},  // the affix alone, never wider than asked
      {"abcdef", 5, TruncationSide::Middle, "\u2026"},
      {"abcdef", 60, TruncationSide::End, "abcdef"},
  };
  for (const Case& c : cases) {
    std::vector<TextRun> runs = one_run(c.line.size());
    TruncatedLine t = wrapper->truncate_line(SharedString(c.line), px(c.width), "\u2026", runs, c.side);
    EXPECT_EQ(text(t), c.expected) << c.line << " side " << int(c.side);
    size_t covered = 0;
    for (const TextRun& r : t.runs_or(runs)) covered += r.len;
    EXPECT_EQ(covered, t.text.size()) << c.line << " side " << int(c.side);
  }
}

TEST_F(Truncation, RoundsDownBeforeCuttingAtTheEnds) {
  LineWrapperHandle fractional = f.text_system->line_wrapper(font("Mono"), px(20.18f));  // 10.09 per letter
  std::string line = "abcdefghij";  // 100.9 wide
  for (TruncationSide side : {TruncationSide::End, TruncationSide::Start})
    EXPECT_FALSE(fractional->should_truncate_line(line, px(100), "\u2026", side));
  TruncatedLine middle = fractional->truncate_line(SharedString(line), px(100), "\u2026", {}, TruncationSide::Middle);
  EXPECT_NE(middle.text, line);
  EXPECT_EQ(wrapper->should_truncate_line("abcdefgh", px(50), "\u2026", TruncationSide::End), 3u);
  EXPECT_FALSE(wrapper->should_truncate_line("abcdefgh", px(50), "\u2026", TruncationSide::Middle));
}

TEST_F(Truncation, RewritesRuns) {
  const Hsla red = hsla(0, 1, 0.5f, 1);
  // A run across the whole line stays one run at the ends, becomes two in the middle.
  TruncatedLine end = wrapper->truncate_line(SharedString("abcdefgh"), px(50), "\u2026", one_run(8), TruncationSide::End);
  EXPECT_EQ(lens(*end.runs), (std::vector<size_t>{6}));
  TruncatedLine start = wrapper->truncate_line(SharedString("abcdefgh"), px(50), "\u2026", one_run(8), TruncationSide::Start);
  EXPECT_EQ(lens(*start.runs), (std::vector<size_t>{6}));
  std::string twenty = "abcdefghijklmnopqrst";
  TruncatedLine middle = wrapper->truncate_line(SharedString(twenty), px(100), "\u2026", one_run(20), TruncationSide::Middle);
  EXPECT_EQ(lens(*middle.runs), (std::vector<size_t>{9, 3}));
  // A head that ends exactly at the first run's end gives the affix the second run's style.
  std::vector<TextRun> two{run(6), run(14, "Mono", red)};
  middle = wrapper->truncate_line(SharedString(twenty), px(100), "\u2026", two, TruncationSide::Middle);
  ASSERT_EQ(lens(*middle.runs), (std::vector<size_t>{6, 3, 3}));
  EXPECT_EQ((*middle.runs)[1].color, red);
  // At the end side the affix takes the style of the run the cut falls in.
  std::vector<TextRun> split{run(2), run(6, "Mono", red)};
  end = wrapper->truncate_line(SharedString("abcdefgh"), px(50), "\u2026", split, TruncationSide::End);
  EXPECT_EQ(lens(*end.runs), (std::vector<size_t>{2, 4}));
  // Nothing cut: the input runs stand, uncopied.
  TruncatedLine kept = wrapper->truncate_line(SharedString("abc"), px(50), "\u2026", split, TruncationSide::End);
  EXPECT_FALSE(kept.runs);
}

TEST_F(Truncation, WrappedLines) {
  auto cut = [&](std::string line, size_t rows, TruncationSide side = TruncationSide::End) {
    return wrapper->truncate_wrapped_line(SharedString(line), rows, "\u2026", one_run(line.size()), side, px(50));
  };
  EXPECT_EQ(text(cut("aaaa aaaa aaaa", 3)), "aaaa aaaa aaaa");
  EXPECT_FALSE(cut("aaaa aaaa aaaa", 3).runs);
  EXPECT_EQ(text(cut("aaaa aaaa aaaa\n   ", 3)), "aaaa aaaa aaaa\n   ");
  TruncatedLine words = cut("aaaa aaaa aaaa\nbbbb", 3);
  EXPECT_EQ(text(words), "aaaa aaaa aaaa\u2026");
  EXPECT_EQ(lens(*words.runs), (std::vector<size_t>{17}));
  EXPECT_EQ(text(cut("aaaa aaaa aa, aaaaa", 3)), "aaaa aaaa aa\u2026");
  EXPECT_EQ(text(cut("abcdefgh", 1)), "abc\u2026");
  EXPECT_EQ(text(cut("a", 0)), "\u2026");
  // The middle keeps to one row; the start side has every row.
  EXPECT_EQ(text(cut("abcdefghijklmnopqrst", 3, TruncationSide::Middle)), "ab\u2026t");
  EXPECT_EQ(text(cut("abcdefghijklmnopqrst", 2, TruncationSide::Start)), "\u2026mnopqrst");
}

}  // namespace zoda_text_system_test
