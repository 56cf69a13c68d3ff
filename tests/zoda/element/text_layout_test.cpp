// A text element's measurement: wrap and truncation widths from the style and the space, the
// reuse rule, truncation at the end, start or middle, line clamps, sizes, and the phase checks.
#include "zoda/elements/text_layout.h"

#include <gtest/gtest.h>

#include "zoda/text_system/text_system.h"
#include "zoda_test/expect_fatal.h"
#include "zoda_test/text_system.h"

namespace {

using namespace zoda;
using zoda::element::TextLayout;
using zoda::element::TextMeasureInput;
using Space = layout_engine::AvailableSpace;

// Every ASCII character is 10 px wide at 20 px (half an em); "…" too.
struct Measure : ::testing::Test {
  // Declared before `texts`, which is built from it: members are initialised in declaration order.
  std::shared_ptr<zoda_test::text_system::TestTextSystem> platform =
      std::make_shared<zoda_test::text_system::TestTextSystem>();
  WindowTextSystem texts{TextSystem::create(platform)};
  TextLayout layout;

  TextMeasureInput input(std::string text, TextStyle style = {}) {
    TextMeasureInput in;
    style.font_size = px(20);
    // The run takes its font size from the style set above and covers the whole text in bytes. It
    // must be made before the style is moved away on the next line.
    in.runs = {style.to_run(text.size())};
    in.style = std::move(style);
    in.text = SharedString(text);
    in.font_size = px(20);
    in.line_height = px(25);
    return in;
  }
  Size<Pixels> measure(const TextMeasureInput& in, Space width, std::optional<Pixels> known = std::nullopt) {
    // The height is left unknown and unbounded, so only the width can wrap or truncate.
    return layout.measure(in, {known, std::nullopt}, {width, Space::max_content()}, texts);
  }
  // Ends every shaped line with "|", so the number of lines shows as well as their text. Needs a
  // measured layout, because it reads the stored state directly.
  std::string shaped_text() {
    auto state = layout.cell().borrow();
    std::string out;
    for (const auto& line : (*state)->lines) out += std::string(line.text.view()) + "|";
    return out;
  }
  bool has_bounds() { return (*layout.cell().borrow())->bounds.has_value(); }
};

TEST_F(Measure, SizesWrapAndRoundUpTheWidth) {
  TextMeasureInput in = input("aaaa bbbb cccc\nd");
  // The longer hard line has 14 characters, so 140 px, and two lines of 25 px make 50.
  EXPECT_EQ(measure(in, Space::max_content()), (Size<Pixels>{px(140), px(50)}));
  EXPECT_EQ(layout.len(), in.text.size());
  EXPECT_EQ(layout.line_layouts().size(), 2u);
  // 95 px hold nine characters: "aaaa bbbb", then "cccc", then "d", so three rows and 75 px. The
  // width is the available 95, not the 90 px of the longest row's visible text.
  EXPECT_EQ(measure(in, Space::definite(px(95))), (Size<Pixels>{px(95), px(75)}));  // two rows, then "d"
  EXPECT_EQ(layout.line_height(), px(25));

  TextStyle nowrap;
  nowrap.white_space = style::WhiteSpace::Nowrap;
  TextLayout other;
  // Assigning another layout switches to that layout's cell, so the measurement stored above
  // cannot be reused.
  layout = other;
  // Nine characters stay on one row of 90 px, though only 40 are available.
  EXPECT_EQ(measure(input("aaaa bbbb", nowrap), Space::definite(px(40))), (Size<Pixels>{px(90), px(25)}));
}

TEST_F(Measure, ReusesTheSizeWhileTheWrapWidthHoldsAndNothingTruncates) {
  TextMeasureInput in = input("aaaa bbbb cccc");
  Size<Pixels> wrapped = measure(in, Space::definite(px(100)));
  // The bounds act as a marker: shaping again clears them, so has_bounds() tells a reused
  // measurement from a new one even where the sizes are equal.
  layout.prepaint({{px(0), px(0)}, wrapped}, in.text);
  // The same width, and no wrap width at all: the stored measurement answers, bounds kept.
  EXPECT_EQ(measure(in, Space::definite(px(100))), wrapped);
  EXPECT_EQ(measure(in, Space::max_content()), wrapped);
  EXPECT_TRUE(has_bounds());
  // A new width shapes again and forgets the bounds until the next prepaint.
  EXPECT_EQ(measure(in, Space::definite(px(60))).height, px(75));
  EXPECT_FALSE(has_bounds());

  // With a text overflow every measurement shapes.
  TextStyle ellipsis;
  ellipsis.text_overflow = style::TextOverflow{style::TextOverflow::Kind::Truncate, SharedString("\u2026")};
  TextLayout fresh;
  layout = fresh;
  TextMeasureInput cut = input("aaaa", ellipsis);
  Size<Pixels> size = measure(cut, Space::definite(px(100)));
  layout.prepaint({{px(0), px(0)}, size}, cut.text);
  // The width is unchanged and "aaaa" fits in it. The overflow setting alone is enough to prevent
  // reuse.
  measure(cut, Space::definite(px(100)));
  EXPECT_FALSE(has_bounds());
}

TEST_F(Measure, TruncatesAtTheEndTheStartOrTheMiddle) {
  using Kind = style::TextOverflow::Kind;
  struct Case {
    Kind kind;
    std::string text;
    std::string shaped;
  };
  const Case cases[] = {
      {Kind::Truncate, "abcdefghij", "abc\u2026|"},
      {Kind::TruncateStart, "abcdefghij", "\u2026hij|"},
      {Kind::TruncateMiddle, "abcdefghij", "ab\u2026j|"},
      {Kind::Truncate, "abcde", "abcde|"},  // fits: unchanged
  };
  for (const Case& c : cases) {
    TextStyle style;
    style.white_space = style::WhiteSpace::Nowrap;
    style.text_overflow = style::TextOverflow{c.kind, SharedString("\u2026")};
    TextLayout fresh;
    layout = fresh;
    // Five characters fit in 50 px. "abcde" fills that exactly and is kept whole, while the cut
    // texts come out at four characters, the ellipsis included.
    measure(input(c.text, style), Space::definite(px(50)));
    EXPECT_EQ(shaped_text(), c.shaped) << int(c.kind);
    // Lengths are in bytes: "abc…" is 6, as the ellipsis takes three in UTF-8. The 1 taken off is
    // the "|" added by shaped_text().
    EXPECT_EQ(layout.len(), c.shaped.size() - 1);
  }
}

TEST_F(Measure, AnOverflowWithoutClampCutsToOneRowAndAClampCutsToItsRows) {
  TextStyle style;
  style.text_overflow = style::TextOverflow{style::TextOverflow::Kind::Truncate, SharedString("\u2026")};
  // Wrapping is still allowed here and would give three rows. The overflow without a clamp keeps
  // one, "aaaa…", 50 px wide.
  EXPECT_EQ(measure(input("aaaa bbbb cccc", style), Space::definite(px(60))).height, px(25));
  EXPECT_EQ(shaped_text(), "aaaa\u2026|");

  style.line_clamp = 2;
  TextLayout fresh;
  layout = fresh;
  Size<Pixels> size = measure(input("aaaa bbbb cccc dddd", style), Space::definite(px(60)));
  EXPECT_EQ(size.height, px(50));
  // The last four bytes are the three of the ellipsis and the closing "|", so the cut falls at the
  // end of the last row.
  EXPECT_EQ(shaped_text().substr(shaped_text().size() - 4), "\u2026|");

  // No wrapping with a clamp of 2: the truncation width is twice the available width.
  style.white_space = style::WhiteSpace::Nowrap;
  TextLayout nowrap;
  layout = nowrap;
  measure(input("abcdefghijklmnop", style), Space::definite(px(50)));
  // 2 rows * 50 px = 100. The text is cut to eight letters and the ellipsis, 90 px, and stays on a
  // single line.
  EXPECT_EQ((*layout.cell().borrow())->truncation_width, px(100));
  EXPECT_EQ(shaped_text(), "abcdefgh\u2026|");
}

TEST_F(Measure, QueriesBeforeTheirPhaseAreFatal) {
  // These three must come before the first measure() call, which fills the cell and would let them
  // succeed.
  EXPECT_FATAL(layout.prepaint({}, "hello"), "measurement has not been performed on hello");
  EXPECT_FATAL(layout.line_height(), "measurement has not been performed");
  EXPECT_FATAL(layout.line_layouts(), "measurement has not been performed");
  measure(input("hello"), Space::max_content());
  // A measurement gives sizes but no place, so bounds() stays fatal until prepaint stores one.
  EXPECT_FATAL(layout.bounds(), "prepaint has not been performed");
  layout.prepaint({{px(1), px(2)}, {px(3), px(4)}}, "hello");
  EXPECT_EQ(layout.bounds().origin.y, px(2));
}

TEST_F(Measure, ClonesShareTheCell) {
  // Copied before anything is measured, so the length it answers can only come through the cell it
  // shares with `layout`.
  TextLayout clone = layout;
  measure(input("abc"), Space::max_content());
  EXPECT_EQ(clone.len(), 3u);
}

TEST_F(Measure, AnEmptyTextMeasuresOneEmptyLine) {
  // The single run has length 0. The text still counts as measured, so len() answers 0 instead of
  // failing.
  Size<Pixels> size = measure(input(""), Space::max_content());
  EXPECT_EQ(size.width, px(0));
  EXPECT_EQ(layout.len(), 0u);
}

}  // namespace
