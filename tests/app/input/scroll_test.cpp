// The `terminal.scroll` arguments, wheel and trackpad steps, and the scrollbar's row.
#include <gtest/gtest.h>

#include <limits>

#include "src/terminal/scroll.h"
#include "support/json.h"

namespace mirvo_app::terminal {
namespace {

// A text that does not parse is recorded as a failure, and a default value is returned so that the
// calls can be nested in one expression.
support::json::Value scroll_test_args(std::string_view text) {
  auto parsed = support::json::parse(text);
  EXPECT_TRUE(parsed) << text;
  return parsed ? *parsed : support::json::Value();
}

TEST(ScrollTarget, ErrorTexts) {
  struct Case {
    const char* args;
    const char* error;
  };
  // A null member counts as absent. Names in a message follow the fixed order lines, pages, to,
  // whatever the order in the object. The rejected value is repeated as it was written: 2.0 keeps
  // its fraction, and 18446744073709551615, which is 2^64 - 1, does not fit a signed 64-bit count.
  const Case cases[] = {
      {"{}", "terminal.scroll needs one of lines, pages, to"},
      {R"({"lines": null})", "terminal.scroll needs one of lines, pages, to"},
      {R"({"to": "top", "lines": 2})", "terminal.scroll takes one of lines, pages, to, not lines and to"},
      {R"({"to": "top", "lines": 2, "pages": 1})",
       "terminal.scroll takes one of lines, pages, to, not lines and pages and to"},
      {R"({"lines": 2.0})", "terminal.scroll lines is not a whole number: 2.0"},
      {R"({"lines": "2"})", "terminal.scroll lines is not a whole number: \"2\""},
      {R"({"lines": 18446744073709551615})", "terminal.scroll lines is not a whole number: 18446744073709551615"},
      {R"({"pages": "1"})", "terminal.scroll pages is not a finite number: \"1\""},
      {R"({"to": "middle"})", "terminal.scroll to is \"top\" or \"bottom\", not \"middle\""},
      {R"({"to": 1})", "terminal.scroll to is \"top\" or \"bottom\", not 1"},
  };
  for (const Case& c : cases) {
    auto target = scroll_target(scroll_test_args(c.args));
    ASSERT_FALSE(target) << c.args;
    EXPECT_EQ(target.error(), c.error) << c.args;
  }
}

TEST(ScrollTarget, AcceptedForms) {
  auto lines = scroll_target(scroll_test_args(R"({"lines": -3})"));
  ASSERT_TRUE(lines);
  EXPECT_EQ(std::get<ScrollTarget::Lines>(lines->to).lines, -3);
  auto pages = scroll_target(scroll_test_args(R"({"pages": 0.5, "to": null})"));
  ASSERT_TRUE(pages);
  // Half of a 40 row page is 20 rows. The null "to" beside it does not count as a second target.
  EXPECT_EQ(page_rows(std::get<ScrollTarget::Pages>(pages->to).pages, 40), 20);
  EXPECT_TRUE(std::holds_alternative<ScrollTarget::Top>(scroll_target(scroll_test_args(R"({"to": "top"})"))->to));
  EXPECT_TRUE(
      std::holds_alternative<ScrollTarget::Bottom>(scroll_target(scroll_test_args(R"({"to": "bottom"})"))->to));
}

TEST(ScrollTarget, HugePagesSaturate) {
  // The product is far outside int64_t, and converting such a double in C++ is undefined, so the
  // limits have to be applied before the conversion.
  EXPECT_EQ(page_rows(1e300, 40), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(page_rows(-1e300, 40), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(page_rows(-0.5, 3), -2);  // halves away from zero
}

TEST(ScrollbarRowAt, Cases) {
  // 16 px thumb raised to 18, travel 382: the middle of the travel is row 480.
  EXPECT_EQ(scrollbar_row_at(1000, 40, 400, 18, 191), 480u);
  // A pointer above the track is held at its start.
  EXPECT_EQ(scrollbar_row_at(1000, 40, 400, 18, -5), 0u);
  // The last row that can be at the top is 1000 - 40 = 960, so a pointer below the track stops
  // there.
  EXPECT_EQ(scrollbar_row_at(1000, 40, 400, 18, 1000), 960u);
  EXPECT_EQ(scrollbar_row_at(40, 40, 400, 18, 100), 0u);    // nothing to scroll
  EXPECT_EQ(scrollbar_row_at(1000, 0, 400, 18, 100), 0u);   // nothing visible
  EXPECT_EQ(scrollbar_row_at(1000, 40, 0, 18, 100), 0u);    // no track
  // A track of 10 px less a thumb of 18 leaves no travel to divide by.
  EXPECT_EQ(scrollbar_row_at(1000, 40, 10, 18, 5), 0u);     // the thumb fills the track
}

TEST(ScrollSteps, LineDeltas) {
  struct Case {
    float x, y;
    int64_t dx, dy;
  };
  // One wheel unit is three rows down or up but a single column sideways. Fractions are cut
  // towards zero: 2.5 * 3 = 7.5 gives 7, and -2.5 columns give -2. A small turn still moves a full
  // notch, so 0.2 gives 3 and not 0, while no turn at all gives 0.
  const Case cases[] = {{0, 1, 0, 3}, {0, -1, 0, -3}, {1, 0, 1, 0}, {0, 0.2f, 0, 3}, {-2.5f, 2.5f, -2, 7}, {0, 0, 0, 0}};
  for (const Case& c : cases) {
    ScrollSteps s = line_steps(c.x, c.y);
    EXPECT_EQ(s.dx, c.dx) << c.x << "," << c.y;
    EXPECT_EQ(s.dy, c.dy) << c.x << "," << c.y;
  }
}

TEST(ScrollSteps, TrackpadRemainderMovesOneLinePerWholeCell) {
  // The remainder belongs to the caller and has to live through the whole gesture; with a new one
  // for each event, steps of 5 px would never add up to a row.
  ScrollRemainder remainder;
  int64_t moved = 0;
  std::vector<int64_t> steps;
  for (int i = 0; i < 10; ++i) {
    ScrollSteps s = pixel_steps(0, 5, 9, 18, 80, 24, remainder);
    steps.push_back(s.dy);
    moved += s.dy;
  }
  // 50 px over 18 px cells: a line after the 4th and the 8th event.
  EXPECT_EQ(moved, 2);
  // The sums at the two moves are 20 px, past 18, and 40 px, past 36.
  EXPECT_EQ(steps, (std::vector<int64_t>{0, 0, 0, 1, 0, 0, 0, 1, 0, 0}));
  // Going back crosses the same boundaries.
  ScrollSteps back = pixel_steps(0, -50, 9, 18, 80, 24, remainder);
  // The sum is back at 0 px, so both rows are given back.
  EXPECT_EQ(back.dy, -2);
}

}  // namespace
}  // namespace mirvo_app::terminal
