#include "kit/base/input/editor/display_map/text_wrapper.h"

#include <gtest/gtest.h>
#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/app/forwarding_text_system.h"
#include "tests/kit/text/editor/wrap_fixture.h"
#include "zoda/text_system/text_system.h"

namespace {

using dedo_rive::input::ByteRange;
using dedo_rive::input::DisplayPoint;
using dedo_rive::input::InlineMetric;
using dedo_rive::input::InlineMetrics;
using dedo_rive::input::LineItem;
using dedo_rive::input::Rope;
using dedo_rive::input::TextWrapper;
using wrap_fixture::rows_of;
using wrap_fixture::WrapApp;
using zoda::Pixels;
using Rows = std::vector<ByteRange>;

// The rows as the straightforward algorithm finds them, shaping every probe on its own: what the
// wrapper must give with fixed advances.
Rows reference_rows(zoda::App& cx, std::string_view s, float wrap, bool wrapping_indent, uint32_t* indent = nullptr) {
  if (indent) *indent = 0;
  if (s.empty()) return {{0, 0}};
  zoda::WindowTextSystem shaper(cx.text_system());
  zoda::FontId font = cx.text_system()->resolve_font(wrap_fixture::mono());
  auto width = [&](size_t a, size_t b) { return shaper.layout_line(s.substr(a, b - a), wrap_fixture::kSize, font)->width; };
  std::vector<size_t> g, br;
  UErrorCode status = U_ZERO_ERROR;
  UText* text = utext_openUTF8(nullptr, s.data(), int64_t(s.size()), &status);
  for (auto [kind, out] : {std::pair{UBRK_CHARACTER, &g}, std::pair{UBRK_LINE, &br}}) {
    UBreakIterator* it = ubrk_open(kind, "", nullptr, 0, &status);
    ubrk_setUText(it, text, &status);
    for (int32_t at = ubrk_next(it); at != UBRK_DONE; at = ubrk_next(it)) out->push_back(size_t(at));
    ubrk_close(it);
  }
  utext_close(text);
  std::erase_if(br, [&](size_t b) { return !std::binary_search(g.begin(), g.end(), b); });

  size_t k = 0;
  if (wrapping_indent)
    while (k < s.size() && s[k] == ' ') ++k;
  k = std::min<size_t>(k, 256);
  const Pixels wk = k ? width(0, k) : Pixels(0);
  std::vector<size_t> breaks;
  size_t e = 0, w = 0;
  for (;;) {
    Pixels room = e == 0 ? Pixels(wrap) : Pixels(wrap) - wk;
    auto too_wide = [&](size_t c) { return width(e, g[w + c - 1]) > room; };
    size_t r = g.size() - w, lo = 0, hi = 0;
    for (size_t c = 1;; c *= 2) {
      c = std::min(c, r);
      if (too_wide(c)) {
        hi = c;
        break;
      }
      lo = c;
      if (c == r) break;
    }
    if (hi)
      while (lo + 1 < hi) {
        size_t mid = (lo + hi) / 2;
        (too_wide(mid) ? hi : lo) = mid;
      }
    size_t h = g[w + std::max<size_t>(lo, 1) - 1];
    if (h == s.size()) break;
    auto q = std::upper_bound(br.begin(), br.end(), h);
    size_t end = h;
    if (q != br.begin() && *(q - 1) > e && (e > 0 || *(q - 1) > k)) end = *(q - 1);
    breaks.push_back(end);
    e = end;
    w = size_t(std::upper_bound(g.begin(), g.end(), e) - g.begin());
  }
  if (indent) *indent = breaks.empty() ? 0 : uint32_t(k);
  Rows rows;
  size_t start = 0;
  for (size_t b : breaks) rows.push_back({start, b}), start = b;
  if (start < s.size() || rows.empty()) rows.push_back({start, s.size()});
  return rows;
}

Rows rows_at(WrapApp& t, std::string_view text, std::optional<float> width, bool wrapping_indent = true) {
  return rows_of(t.filled(text, width, wrapping_indent)).at(0);
}

// 7 px per ASCII character, so a width of 70 holds ten of them.
TEST(TextWrapper, RowsOfOneLine) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<float> width;
    Rows rows;
  };
  const std::string accents = "e\u0301e\u0301e\u0301";   // three clusters of 3 bytes, no width but the e's
  const std::string thumbs = "\U0001F44D\U0001F3FD";      // one cluster: a thumb and its skin tone
  const Case cases[] = {
      {"empty line", "", 70.0f, {{0, 0}}},
      {"no wrap width", "aaaa bbbb cccc dddd eeee", std::nullopt, {{0, 24}}},
      {"fits exactly", "aaaaaaaaaa", 70.0f, {{0, 10}}},
      {"breaks at the last opportunity that fits", "aaaa bbbb cccc", 70.0f, {{0, 10}, {10, 14}}},
      {"a word moves down", "aaaa bbbbbb", 70.0f, {{0, 5}, {5, 11}}},
      {"first word fits only without its space", "aaaaa bb", 40.0f, {{0, 5}, {5, 8}}},
      {"long word between clusters", "abcdefghijklmnopqrstuvwxy", 70.0f, {{0, 10}, {10, 20}, {20, 25}}},
      {"a cluster wider than the width", "ab", 3.0f, {{0, 1}, {1, 2}}},
      {"width zero: one cluster a row", "abc", 0.0f, {{0, 1}, {1, 2}, {2, 3}}},
      {"negative width", "ab", -5.0f, {{0, 1}, {1, 2}}},
      {"combining accents stay with their letter", accents, 7.0f, {{0, 3}, {3, 6}, {6, 9}}},
      {"an emoji with its modifier is one cluster", "a" + thumbs + "b", 14.0f, {{0, 1}, {1, 9}, {9, 10}}},
      {"a form feed does not end a row by itself", "ab\fcd", 70.0f, {{0, 5}}},
      {"a form feed breaks like any opportunity", "aaaa\fbbbb", 42.0f, {{0, 5}, {5, 9}}},
  };
  WrapApp t;
  for (const Case& c : cases) EXPECT_EQ(rows_at(t, c.text, c.width), c.rows) << c.name;
}

TEST(TextWrapper, WrappingIndent) {
  WrapApp t;
  // Four spaces (28 px) and three words: later rows have 70 − 28 = 42 px, six characters.
  TextWrapper on = t.filled("    aaa bbb ccc", 70.0f);
  EXPECT_EQ(rows_of(on)[0], (Rows{{0, 8}, {8, 12}, {12, 15}}));
  EXPECT_EQ(on.lines().summary().wrap_rows, 3u);
  EXPECT_EQ(on.lines().begin_cursor().item()->indent, 4u);
  // The first row never ends at the opportunity right after the indentation.
  EXPECT_EQ(rows_at(t, "    aaaaaaaaaaaa", 70.0f), (Rows{{0, 10}, {10, 16}}));

  // Off: later rows get the whole width and no indent is recorded; the first break is the same.
  TextWrapper off = t.filled("    aaa bbb ccc", 70.0f, false);
  EXPECT_EQ(rows_of(off)[0], (Rows{{0, 8}, {8, 15}}));
  EXPECT_EQ(off.lines().begin_cursor().item()->indent, 0u);

  // More than 256 leading spaces count as 256.
  TextWrapper deep = t.filled(std::string(300, ' ') + "word word", 7.0f * 300);
  EXPECT_EQ(deep.lines().begin_cursor().item()->indent, 256u);
  // An indentation as wide as the width leaves one cluster per continuation row.
  EXPECT_EQ(rows_at(t, "  abcdef", 14.0f), (Rows{{0, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}}));
}

TEST(TextWrapper, EmptyTextAndNoWidth) {
  WrapApp t;
  TextWrapper empty = t.filled("", 70.0f);
  EXPECT_EQ(rows_of(empty), (std::vector<Rows>{{{0, 0}}}));
  TextWrapper plain = t.filled("a long line that would wrap\n\nx", std::nullopt);
  EXPECT_EQ(rows_of(plain), (std::vector<Rows>{{{0, 27}}, {{0, 0}}, {{0, 1}}}));
  plain.lines().for_each([](const LineItem& item) { EXPECT_EQ(item.indent, 0u); });
}

// Random lines of words, spaces, hyphens, accents, emoji and ideographs at many widths: the rows
// from one shaping per line and one per row equal those of shaping every probe.
TEST(TextWrapper, RowsEqualShapingEveryProbe) {
  WrapApp t;
  const char* pieces[] = {"a", "bb", "ccc", " ", " ", "-", "\u00e9", "e\u0301", "\U0001F44D\U0001F3FD", "\u6f22",
                          "\u2014", ",", "   ", "x\u200by"};
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    std::string s(rng() % 3 == 0 ? rng() % 6 : 0, ' ');
    for (int n = int(rng() % 30); n-- > 0;) s += pieces[rng() % std::size(pieces)];
    const float widths[] = {0.0f, 7.0f, 20.0f, 35.0f, 70.0f, 71.5f, 140.0f};
    float width = widths[rng() % std::size(widths)];
    bool indent = rng() % 2;
    uint32_t want_indent = 0;
    Rows want = t.with([&](zoda::App& cx) { return reference_rows(cx, s, width, indent, &want_indent); });
    TextWrapper w = t.filled(s, width, indent);
    ASSERT_EQ(rows_of(w)[0], want) << "text \"" << s << "\" width " << width << " indent " << indent;
    if (indent) ASSERT_EQ(w.lines().begin_cursor().item()->indent, want_indent) << s;
  }
}

// Shaped on its own, a text that starts with "k" is one character wider than the same letters
// inside a longer line, as kerning or contextual forms may make it; the shaper marks every cut
// before a "k" unsafe, as it does where such forms reach across.
class WiderAloneTextSystem final : public mirvo_test::ForwardingTextSystem {
 public:
  WiderAloneTextSystem() : ForwardingTextSystem({".VavMono"}) {}
  zoda::text_system::LineLayout layout_line(std::string_view text, Pixels size,
                                            std::span<const zoda::FontRun> runs) override {
    auto layout = ForwardingTextSystem::layout_line(text, size, runs);
    for (auto& run : layout.runs)
      for (auto& glyph : run.glyphs) glyph.unsafe_to_break = text[glyph.index] == 'k';
    if (text.starts_with('k')) layout.width += Pixels(7);
    return layout;
  }
};

// A row that fits by the line's widths but not shaped on its own steps back a cluster.
TEST(TextWrapper, RowsWiderAloneStepBack) {
  WrapApp t(std::make_shared<WiderAloneTextSystem>());
  EXPECT_EQ(rows_of(t.filled("aaaaa kkkkkkkkkk", 70.0f))[0], (Rows{{0, 6}, {6, 15}, {15, 16}}));
  EXPECT_EQ(rows_of(t.filled("aaaaa kkkkkkkkk", 70.0f))[0], (Rows{{0, 6}, {6, 15}})) << "63 + 7 fits";
}

// A wrapped line costs one shaping when its rows can be read off the line's; a row is shaped on
// its own only where that may differ: a cut marked unsafe, a row without letters (shaped under
// a script of its own), or a width too near the room to trust the sums.
TEST(TextWrapper, RowsAreShapedAloneOnlyWhereTheLineCannotTell) {
  struct Case {
    const char* name;
    std::string text;
    float width;
    int shapings;
  };
  const Case cases[] = {
      {"a line that fits", "aaaa bbbb", 70.0f, 1},
      {"rows read off the line", "aaaa bbbb cccc dddd eeee ffff", 75.0f, 1},
      {"a row exactly as wide as the room", "aaaaaaaaaa bbbb", 70.0f, 2},
      {"rows of digits and punctuation", "12, 34 56 78 90", 50.0f, 4},
      {"a row of digits after a row of words", "aaaa bbbb 1234", 75.0f, 2},
      {"accented letters have a script", "\u00e9\u00e9\u00e9 \u00e9\u00e9\u00e9 \u00e9\u00e9\u00e9", 30.0f, 1},
  };
  for (const Case& c : cases) {
    WrapApp t;
    const int before = t.shaping_calls();
    TextWrapper w = t.filled(c.text, c.width);
    EXPECT_EQ(t.shaping_calls() - before, c.shapings) << c.name;
    Rows want = t.with([&](zoda::App& cx) { return reference_rows(cx, c.text, c.width, true); });
    EXPECT_EQ(rows_of(w)[0], want) << c.name;
  }
}

// Before the first fill there are no rows to keep: an edit then wraps every line of the text.
TEST(TextWrapper, AnEditBeforeTheFirstFillWrapsEveryLine) {
  WrapApp t;
  TextWrapper w(wrap_fixture::mono(), wrap_fixture::kSize, Pixels(70));
  t.with([&](zoda::App& cx) { w.update(Rope("one\ntwo x\nthree"), {7, 7}, "x", cx); });
  EXPECT_EQ(w.line_count(), 3u);
  EXPECT_EQ(w.display_point_to_offset({2, 0, 5}), 15u);
}

TEST(TextWrapper, PointMappingsWithAffinity) {
  WrapApp t;
  // Line 0: rows 0..10 and 10..14; line 1 one row.
  TextWrapper w = t.filled("aaaa bbbb cccc\nxy", 70.0f);
  struct Case {
    size_t offset;
    bool affinity;
    DisplayPoint point;
  };
  const Case cases[] = {
      {0, false, {0, 0, 0}},  {3, true, {0, 0, 3}},   {10, false, {1, 1, 0}}, {10, true, {0, 0, 10}},
      {14, false, {1, 1, 4}}, {14, true, {1, 1, 4}},  {15, false, {2, 0, 0}}, {17, false, {2, 0, 2}},
      {99, false, {2, 0, 2}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(w.offset_to_display_point_with_affinity(c.offset, c.affinity), c.point)
        << c.offset << " affinity " << c.affinity;

  EXPECT_EQ(w.display_point_to_offset({1, 0, 2}), 12u);
  EXPECT_EQ(w.display_point_to_offset({0, 0, 40}), 10u) << "a column past the row clamps to its end";
  EXPECT_EQ(w.display_point_to_offset({2, 0, 1}), 16u);
  EXPECT_EQ(w.display_point_to_offset({3, 0, 0}), 17u) << "a row past the text gives its length";

  EXPECT_EQ(w.wrap_row_to_buffer_line(1), 0u);
  EXPECT_EQ(w.wrap_row_to_buffer_line(2), 1u);
  EXPECT_EQ(w.wrap_row_to_buffer_line(9), 1u);
  EXPECT_EQ(w.buffer_line_to_wrap_row_range(0), (ByteRange{0, 2}));
  EXPECT_EQ(w.buffer_line_to_wrap_row_range(1), (ByteRange{2, 3}));
  EXPECT_EQ(w.buffer_line_to_wrap_row_range(5), (ByteRange{3, 3}));
  EXPECT_EQ(w.buffer_pos_to_wrap_pos(0, 10), (std::pair<size_t, size_t>{1, 0}));
  EXPECT_EQ(w.buffer_pos_to_wrap_pos(0, 99), (std::pair<size_t, size_t>{1, 4}));
  EXPECT_EQ(w.buffer_pos_to_wrap_pos(7, 1), (std::pair<size_t, size_t>{2, 1}));

  TextWrapper empty(wrap_fixture::mono(), wrap_fixture::kSize, std::nullopt);
  EXPECT_EQ(empty.wrap_row_to_buffer_line(3), 0u);
  EXPECT_EQ(empty.display_point_to_offset({0, 0, 0}), 0u);
}

// Applies an edit to the text and to the wrapper.
void edit(WrapApp& t, TextWrapper& w, std::string& text, ByteRange range, const std::string& inserted) {
  text.replace(range.start, range.end - range.start, inserted);
  t.with([&](zoda::App& cx) { w.update(Rope(text), range, inserted, cx); });
}

TEST(TextWrapper, EditsRewrapOnlyTheTouchedLines) {
  WrapApp t;
  std::string text;
  for (int i = 0; i < 20; ++i) text += "aaaa bbbb cccc dddd\n";
  TextWrapper w = t.filled(text, 70.0f);
  int before = t.shaping_calls();
  edit(t, w, text, {0, 1}, "z");
  // One shaping of the line and one of each of its rows.
  EXPECT_LE(t.shaping_calls() - before, 1 + 2);
  EXPECT_EQ(w.wrap_row_count(), 41u);

  before = t.shaping_calls();
  edit(t, w, text, {25, 25}, "q\nr\ns");
  EXPECT_EQ(w.line_count(), 23u);
  EXPECT_LE(t.shaping_calls() - before, 3 * 3) << "lines 1 to 3 only";

  // Setting the same width, font or indent again does no work.
  before = t.shaping_calls();
  t.with([&](zoda::App& cx) {
    w.set_wrap_width(Pixels(70), cx);
    w.set_font(wrap_fixture::mono(), wrap_fixture::kSize, cx);
    w.set_wrapping_indent(true, cx);
    w.set_inline_metrics(InlineMetrics(), cx);
  });
  EXPECT_EQ(t.shaping_calls(), before);
  // A new width re-wraps everything.
  t.with([&](zoda::App& cx) { w.set_wrap_width(Pixels(140), cx); });
  EXPECT_GT(t.shaping_calls(), before);
  EXPECT_EQ(w.wrap_row_count(), 23u);
}

// After random edits the incremental rows equal those of wrapping the new text from scratch.
TEST(TextWrapper, IncrementalUpdateEqualsFullRewrap) {
  WrapApp t;
  const char* pieces[] = {"a", "bb ", "ccc", " ", "\n", "\n\n", "\u00e9", "e\u0301", "\u6f22", "  ", "ddd-ee"};
  std::mt19937 rng(11);
  for (int round = 0; round < 6; ++round) {
    std::string text = "    lorem ipsum dolor\nsit amet consectetur\n\nadipiscing";
    const float width = round % 3 == 0 ? 35.0f : 70.0f;
    TextWrapper w = t.filled(text, width, round % 2 == 0);
    for (int step = 0; step < 60; ++step) {
      Rope rope(text);
      size_t a = rope.clip_offset(rng() % (text.size() + 1), dedo_rive::input::Bias::Left);
      size_t b = rope.clip_offset(std::min(text.size(), a + rng() % 12), dedo_rive::input::Bias::Right);
      std::string inserted;
      for (int n = int(rng() % 4); n-- > 0;) inserted += pieces[rng() % std::size(pieces)];
      edit(t, w, text, {a, b}, inserted);
      TextWrapper fresh = t.filled(text, width, round % 2 == 0);
      ASSERT_EQ(rows_of(w), rows_of(fresh)) << "round " << round << " step " << step;
      auto sw = w.lines().summary(), sf = fresh.lines().summary();
      ASSERT_EQ(sw.wrap_rows, sf.wrap_rows);
      ASSERT_EQ(sw.longest_line, sf.longest_line);
      ASSERT_EQ(sw.longest_len, sf.longest_len);
      ASSERT_EQ(w.text(), fresh.text());
    }
  }
}

TEST(TextWrapper, LongestLineIsTheFirstOfEqualLengths) {
  WrapApp t;
  TextWrapper w = t.filled("ab\nabcd\nxy\nwxyz\nq", std::nullopt);
  EXPECT_EQ(w.lines().summary().longest_line, 1u);
  EXPECT_EQ(w.lines().summary().longest_len, 4u);
}

// A chip takes its own width; lines with chips are broken by the framework's fragment wrapper.
TEST(TextWrapper, InlineMetricsBreakTheirLines) {
  WrapApp t;
  std::string text = "ab TOKEN cd\nab TOKEN cd";
  TextWrapper w = t.filled(text, 100.0f);
  EXPECT_EQ(rows_of(w)[0].size(), 1u);
  t.with([&](zoda::App& cx) { w.set_inline_metrics(InlineMetrics({InlineMetric{3, 8, Pixels(60)}}), cx); });
  EXPECT_GT(rows_of(w)[0].size(), 1u) << "the chip no longer fits beside its text";
  EXPECT_EQ(rows_of(w)[1].size(), 1u) << "the second line has no chip";

  // A chip that does not lie on character edges of its line is ignored.
  TextWrapper other = t.filled("\u00e9\u00e9\u00e9", 70.0f);
  t.with([&](zoda::App& cx) { other.set_inline_metrics(InlineMetrics({InlineMetric{1, 4, Pixels(500)}}), cx); });
  EXPECT_EQ(rows_of(other)[0].size(), 1u);
}

TEST(TextWrapper, AdjustInlineMetricsForAnEdit) {
  struct Case {
    const char* name;
    ByteRange range;
    size_t inserted;
    std::vector<InlineMetric> want;
  };
  const InlineMetric before{2, 4, Pixels(9)}, inside{6, 8, Pixels(9)}, after{12, 14, Pixels(9)};
  const Case cases[] = {
      {"insert between moves the later", {5, 5}, 3, {before, {9, 11, Pixels(9)}, {15, 17, Pixels(9)}}},
      {"delete over a chip drops it", {5, 10}, 0, {before, {7, 9, Pixels(9)}}},
      {"replace shrinking", {9, 11}, 1, {before, inside, {11, 13, Pixels(9)}}},
      {"an edit ending at a chip's start moves it", {0, 2}, 0, {{0, 2, Pixels(9)}, {4, 6, Pixels(9)}, {10, 12, Pixels(9)}}},
      {"an edit starting at a chip's end keeps it", {4, 4}, 1, {before, {7, 9, Pixels(9)}, {13, 15, Pixels(9)}}},
  };
  for (const Case& c : cases) {
    TextWrapper w(wrap_fixture::mono(), wrap_fixture::kSize, std::nullopt);
    WrapApp t;
    t.with([&](zoda::App& cx) { w.set_inline_metrics(InlineMetrics({before, inside, after}), cx); });
    w.adjust_inline_metrics(c.range, c.inserted);
    EXPECT_EQ(std::vector<InlineMetric>(w.inline_metrics().begin(), w.inline_metrics().end()), c.want) << c.name;
  }
}

}  // namespace
