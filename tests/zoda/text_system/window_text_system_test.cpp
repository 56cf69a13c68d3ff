#include <gtest/gtest.h>

#include "fixture.h"
#include "support/log.h"

namespace zoda_text_system_test {

const Hsla kRed = hsla(0, 1, 0.5f, 1);
const Hsla kBlue = hsla(0.66f, 1, 0.5f, 1);

// Captures warnings of "zoda::text_system"; restores the filter and sink after.
class TextLog {
 public:
  TextLog() {
    support::log::set_sink(&sink, this);
    support::log::set_filter(support::log::Filter::parse("zoda::text_system=warn"));
  }
  ~TextLog() {
    support::log::set_sink(nullptr, nullptr);
    support::log::init_from_env();
  }
  std::vector<std::string> lines;

 private:
  static void sink(void* self, support::log::Level, std::string_view line) {
    static_cast<TextLog*>(self)->lines.emplace_back(line.substr(line.find("zoda::text_system: ") + 19));
  }
};

struct Shaping : ::testing::Test {
  Fonts f;
  WindowTextSystem window{f.text_system};
  FontId mono = f.text_system->resolve_font(font("Mono"));
  FontId sans = f.text_system->resolve_font(font("Sans"));
};

TEST_F(Shaping, SplitsAtNewlinesAndCarriesRunsAcross) {
  TextRun red = run(4, "Mono", kRed), blue = run(1, "Mono", kBlue);
  struct Case {
    std::string text;
    std::vector<TextRun> runs;
    std::vector<std::string> lines;
    std::vector<std::vector<uint32_t>> paint;
  };
  auto sized = [](TextRun r, size_t len) {
    r.len = len;
    return r;
  };
  const Case cases[] = {
      {"", {}, {""}, {{}}},
      {"ab\n", {sized(red, 3)}, {"ab", ""}, {{2}, {}}},
      {"a\n\nb", {sized(red, 4)}, {"a", "", "b"}, {{1}, {}, {1}}},
      // A run across a newline loses one byte to it and goes on.
      {"ab\ncd", {sized(red, 4), sized(blue, 1)}, {"ab", "cd"}, {{2}, {1, 1}}},
      // A run ending at the line's end: the newline comes out of the next run.
      {"ab\ncd", {sized(red, 2), sized(blue, 3)}, {"ab", "cd"}, {{2}, {2}}},
      // Empty runs are skipped.
      {"ab\ncd", {sized(blue, 0), sized(red, 2), sized(blue, 0), sized(blue, 3)}, {"ab", "cd"}, {{2}, {2}}},
      // Only "\n" splits; a carriage return stays with its line.
      {"ab\r\ncd", {sized(red, 6)}, {"ab\r", "cd"}, {{3}, {2}}},
  };
  for (const Case& c : cases) {
    SmallVec<WrappedLine, 1> lines = window.shape_text(SharedString(c.text), px(20), c.runs, std::nullopt, std::nullopt);
    ASSERT_EQ(lines.size(), c.lines.size()) << c.text;
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].text, c.lines[i]) << c.text;
      std::vector<uint32_t> paint;
      for (const PaintRun& p : lines[i].paint_runs) paint.push_back(p.len);
      EXPECT_EQ(paint, c.paint[i]) << c.text << " line " << i;
      EXPECT_EQ(lines[i].layout->unwrapped_layout->len, c.lines[i].size());
    }
  }
}

TEST_F(Shaping, EmptyTextHasNoRuns) {
  SmallVec<WrappedLine, 1> lines = window.shape_text(SharedString(""), px(20), {}, std::nullopt, std::nullopt);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].paint_runs.empty());
  EXPECT_TRUE(f.platform->last_runs().empty());
  EXPECT_EQ(f.platform->last_text(), "");
}

TEST_F(Shaping, MergesPaintRunsAndFontRuns) {
  TextRun plain = run(2, "Mono"), shaded = run(2, "Mono"), other_font = run(2, "Sans"), red = run(2, "Mono", kRed);
  shaded.background_color = kBlue;
  // Background only: one font run but two paint runs for a single line ...
  ShapedLine line = window.shape_line(SharedString("abcd"), px(20), std::vector{plain, shaded});
  EXPECT_EQ(line.paint_runs.size(), 2u);
  EXPECT_EQ(f.platform->last_runs(), (std::vector<FontRun>{{4, mono}}));
  // ... two of each in shape_text.
  (void)window.shape_text(SharedString("efgh"), px(20), std::vector{plain, shaded}, std::nullopt, std::nullopt);
  EXPECT_EQ(f.platform->last_runs(), (std::vector<FontRun>{{2, mono}, {2, mono}}));
  // Different fonts with equal paint: one paint run, two font runs.
  line = window.shape_line(SharedString("ijkl"), px(20), std::vector{plain, other_font});
  EXPECT_EQ(line.paint_runs.size(), 1u);
  EXPECT_EQ(f.platform->last_runs(), (std::vector<FontRun>{{2, mono}, {2, sans}}));
  SmallVec<WrappedLine, 1> text = window.shape_text(SharedString("mnop"), px(20), std::vector{plain, other_font}, std::nullopt, std::nullopt);
  EXPECT_EQ(text[0].paint_runs.size(), 1u);
  EXPECT_EQ(f.platform->last_runs(), (std::vector<FontRun>{{2, mono}, {2, sans}}));
  // Same font, different colours: two font runs everywhere.
  line = window.shape_line(SharedString("qrst"), px(20), std::vector{plain, red});
  EXPECT_EQ(line.paint_runs.size(), 2u);
  EXPECT_EQ(f.platform->last_runs(), (std::vector<FontRun>{{2, mono}, {2, mono}}));
}

TEST_F(Shaping, RunsPastTheTextAreIgnored) {
  ShapedLine line = window.shape_line(SharedString("ab"), px(20), std::vector{run(10), run(5, "Sans")});
  EXPECT_EQ(f.platform->last_runs(), (std::vector<FontRun>{{2, mono}}));
  ASSERT_EQ(line.paint_runs.size(), 1u);
  EXPECT_EQ(line.paint_runs[0].len, 2u);
  auto layout = window.layout_line("xyz", px(20), std::vector{run(2), run(7, "Sans")});
  EXPECT_EQ(f.platform->last_runs(), (std::vector<FontRun>{{2, mono}, {1, sans}}));
  EXPECT_EQ(layout->len, 3u);
  SmallVec<WrappedLine, 1> text = window.shape_text(SharedString("ab\nc"), px(20), std::vector{run(40)}, std::nullopt, std::nullopt);
  ASSERT_EQ(text.size(), 2u);
  EXPECT_EQ(text[1].paint_runs[0].len, 1u);
}

TEST_F(Shaping, RunsThatStopShortWarnOncePerLine) {
  TextLog log;
  SmallVec<WrappedLine, 1> lines =
      window.shape_text(SharedString("abc\ndef\n"), px(20), std::vector{run(1)}, std::nullopt, std::nullopt);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].paint_runs.size(), 1u);
  EXPECT_EQ(lines[0].layout->unwrapped_layout->len, 3u);
  EXPECT_TRUE(lines[1].paint_runs.empty());
  EXPECT_EQ(log.lines, (std::vector<std::string>(2, "`TextRun`s do not cover the entire to be shaped text")));
}

TEST_F(Shaping, LineClampCountsWrapsNotHardBreaks) {
  std::string text = "aaaa aaaa aaaa\nbbbb bbbb bbbb";
  auto wrap = [&](std::optional<size_t> clamp) {
    std::vector<size_t> counts;
    for (const WrappedLine& l : window.shape_text(SharedString(text), px(20), std::vector{run(text.size())}, px(50), clamp))
      counts.push_back(l.layout->wrap_boundaries.size());
    return counts;
  };
  EXPECT_EQ(wrap(std::nullopt), (std::vector<size_t>{2, 2}));
  EXPECT_EQ(wrap(3), (std::vector<size_t>{2, 0}));  // the second line gets a clamp of 1
  EXPECT_EQ(wrap(4), (std::vector<size_t>{2, 1}));
}

TEST_F(Shaping, InlineCompletionPieces) {
  // A completion "foo\n\nbar\n" as the text input shapes it: each later piece in its own line,
  // an empty piece as one space with a run of one byte.
  std::vector<std::string> pieces{"foo", "", "bar", ""};
  for (size_t i = 0; i < pieces.size(); ++i) {
    std::string text = pieces[i].empty() ? " " : pieces[i];
    ShapedLine line = window.shape_line(SharedString(text), px(16), std::vector{run(std::max<size_t>(text.size(), 1))});
    EXPECT_EQ(line.layout->len, text.size());
    ASSERT_EQ(line.paint_runs.size(), 1u);
    EXPECT_EQ(line.paint_runs[0].len, text.size());
  }
}

// A line laid out in a resolved font is the line of one run of that font: the same cached layout,
// forced width included, and an empty text has no runs either way.
TEST_F(Shaping, LineInAResolvedFontIsTheLineOfOneRunOfIt) {
  struct Case {
    std::string text;
    const char* family;
    std::optional<Pixels> force_width;
  };
  const Case cases[] = {{"abc", "Mono", std::nullopt}, {"abc", "Sans", std::nullopt}, {"xy", "Mono", px(7)}, {"", "Mono", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " " + c.family);
    const FontId id = f.text_system->resolve_font(font(c.family));
    auto by_id = window.layout_line(c.text, px(20), id, c.force_width);
    const std::vector<FontRun> shaped = f.platform->last_runs();
    auto by_run = window.layout_line(c.text, px(20), std::vector{run(c.text.size(), c.family)}, c.force_width);
    EXPECT_EQ(by_id, by_run) << "one cache entry for both";
    EXPECT_EQ(by_id->len, c.text.size());
    if (!c.text.empty()) EXPECT_EQ(shaped, (std::vector<FontRun>{{c.text.size(), id}}));
  }
}

TEST_F(Shaping, LayoutWidthGoesThroughTheCache) {
  int calls = f.platform->layout_line_calls;
  EXPECT_EQ(window.layout_width(mono, px(20), U'\U0001F600'), px(20));
  EXPECT_EQ(window.layout_width(mono, px(20), U'\U0001F600'), px(20));
  EXPECT_EQ(f.platform->layout_line_calls, calls + 1);
  EXPECT_EQ(f.platform->last_runs(), (std::vector<FontRun>{{4, mono}}));
}

}  // namespace zoda_text_system_test
