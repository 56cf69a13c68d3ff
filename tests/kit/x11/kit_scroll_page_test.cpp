// zoda-demo's "kit-scroll" page in a real window under a private Xvfb, driven with XTest and read
// back from the screen: the list's scrollbar is hidden until the list scrolls and hides again
// without further input, a press on its track jumps the list, the page's buttons and
// --scroll-to bring their rows into view, the horizontal area takes sideways wheel turns and lets
// vertical ones scroll the box behind it, its corners show the background, and a held press under
// the list scrolls it until it is released.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/kit/x11/page_fixture.h"
#include "tools/zoda_demo/kit_scroll_page.h"

namespace kit_scroll_page_test {

namespace page = zoda_demo::kit_scroll_page;
using kit_x11_test::hex;
using kit_x11_test::near;
using kit_x11_test::PageTest;
using kit_x11_test::Spot;
using zoda_linux_test::within_seconds;

constexpr uint32_t kBackground = 0xffffff;  // the default theme's
constexpr uint32_t kIntroBlock = 0xfde68a;  // the box's first block

// The list's geometry, in window pixels (no window manager runs: the window sits at the origin).
constexpr int kListLeft = int(page::kListLeft), kListTop = int(page::kListTop);
constexpr int kListHeight = int(page::kListHeight);
constexpr int kTrackLeft = int(page::kListLeft + page::kListWidth - page::kTrackSize);
constexpr int kTrackSize = int(page::kTrackSize);
// Rows are probed away from their labels and from the track.
constexpr int kProbeX = kListLeft + 300;

// Where row `i` starts in the list's content: rows of 28, 40 and 56 px in turn, 4 px apart.
double row_origin(size_t i) {
  constexpr double kPeriod = 28 + 40 + 56 + 3 * page::kRowGap;
  constexpr double kWithin[3] = {0, 28 + page::kRowGap, 28 + 40 + 2 * page::kRowGap};
  return double(i / 3) * kPeriod + kWithin[i % 3];
}
double content_length() { return row_origin(page::kRows - 1) + page::row_height(page::kRows - 1); }
// The row whose slot (the row and the gap after it) holds content position `p`.
size_t row_at(double p) {
  size_t low = 0, high = page::kRows - 1;
  while (low < high) {
    const size_t mid = (low + high + 1) / 2;
    if (row_origin(mid) <= p)
      low = mid;
    else
      high = mid - 1;
  }
  return low;
}

// The range of a {"rendered":[START,END]} line.
std::optional<std::pair<size_t, size_t>> rendered(const std::string& line) {
  unsigned long start = 0, end = 0;
  char tail = 0;
  if (std::sscanf(line.c_str(), R"({"rendered":[%lu,%lu]%c)", &start, &end, &tail) != 3 || tail != '}') return std::nullopt;
  return std::pair{size_t(start), size_t(end)};
}

// A wheel notch is a press and release of its button (4 up, 5 down, 6 left, 7 right).
class KitScrollPage : public PageTest {
 protected:
  KitScrollPage() : PageTest("kit-scroll") {}

  // Starts the page and waits until it has drawn the list.
  bool start(const std::vector<std::string>& args = {}) { return PageTest::start(args) && last_range(120).has_value(); }
  // The last range the page printed, waiting up to `seconds` for the first.
  std::optional<std::pair<size_t, size_t>> last_range(int seconds = 10) {
    std::optional<std::pair<size_t, size_t>> last;
    within_seconds(seconds, [&] {
      for (const std::string& line : demo.lines(0))
        if (auto range = rendered(line)) last = range;
      return last.has_value();
    });
    return last;
  }
  // Waits until the page prints a range that `pred` accepts.
  template <class P>
  bool printed_range(P pred, int seconds = 60) {
    return within_seconds(seconds, [&] {
      for (const std::string& line : demo.lines(0))
        if (auto range = rendered(line); range && pred(*range)) return true;
      return false;
    });
  }
  // The track's pixels that are not the background.
  size_t marked_track_pixels() const {
    size_t marked = 0;
    for (uint32_t rgb : x11.pixels(kTrackLeft, kListTop, kTrackSize, kListHeight)) marked += !near(rgb, kBackground);
    return marked;
  }
  // One notch down over the list; answers once the list has moved off its first row.
  bool scroll_list_a_notch() {
    press({kProbeX, kListTop + 200}, 5);
    return printed_range([](auto range) { return range.first > 0; });
  }
};

TEST_F(KitScrollPage, TheListsScrollbarShowsWhenItScrollsAndHidesAgainWithoutInput) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(shows({kProbeX, kListTop + 14}, page::row_colour(0)));
  EXPECT_EQ(marked_track_pixels(), 0u) << "the track shows something before any scrolling";

  ASSERT_TRUE(scroll_list_a_notch());
  EXPECT_TRUE(within_seconds(60, [&] { return marked_track_pixels() > 0; })) << "no thumb after scrolling";
  // The pointer rests over the rows: the bar hides once the idle delay is over.
  EXPECT_TRUE(within_seconds(10, [&] { return marked_track_pixels() == 0; })) << "the thumb stayed";
}

TEST_F(KitScrollPage, APressAtThreeQuartersOfTheTrackJumpsTheListThere) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(scroll_list_a_notch());
  ASSERT_TRUE(within_seconds(60, [&] { return marked_track_pixels() > 0; }));

  // The thumb's centre comes under the pointer: a 48 px thumb (40 painted inside its 4 px insets)
  // travelling 432 px along the 480 px track.
  const int y = kListTop + kListHeight * 3 / 4;
  press({kTrackLeft + kTrackSize / 2, y});
  const double max_scroll = content_length() - kListHeight;
  const double ratio = (double(y - kListTop) - 4 - 20) / (kListHeight - 48);
  const double top = ratio * max_scroll;  // the content position at the list's top edge
  // Probe the middle of the row near the list's middle: that row whatever rounding the offset saw.
  const size_t row = row_at(top + kListHeight / 2.0);
  const int probe_y = kListTop + int(row_origin(row) - top + page::row_height(row) / 2);
  ASSERT_TRUE(probe_y > kListTop && probe_y < kListTop + kListHeight) << probe_y;
  EXPECT_TRUE(shows({kProbeX, probe_y}, page::row_colour(row)))
      << "row " << row << " is not at y " << probe_y << ": " << hex(at({kProbeX, probe_y}));
  EXPECT_TRUE(printed_range([&](auto range) { return range.first <= row && row < range.second; }));
}

TEST_F(KitScrollPage, TheButtonsBringTheCentredRowAndTheLastRowIntoView) {
  ASSERT_TRUE(start());
  const Spot centre{kProbeX, kListTop + kListHeight / 2};
  press({kListLeft + 100, 32});  // "row 500,000, centred"
  EXPECT_TRUE(shows(centre, page::row_colour(500'000))) << hex(at(centre));
  EXPECT_TRUE(printed_range([](auto range) { return range.first <= 500'000 && 500'000 < range.second; }));

  press({kListLeft + 262, 32});  // "bottom"
  const Spot last{kProbeX, kListTop + kListHeight - 14};
  EXPECT_TRUE(shows(last, page::row_colour(page::kRows - 1))) << hex(at(last));
  EXPECT_TRUE(printed_range([](auto range) { return range.second == page::kRows; }));
}

TEST_F(KitScrollPage, ScrollToCentresItsRowAsThePageOpens) {
  ASSERT_TRUE(start({"--scroll-to", "123456"}));
  const Spot centre{kProbeX, kListTop + kListHeight / 2};
  EXPECT_TRUE(shows(centre, page::row_colour(123'456))) << hex(at(centre));
}

TEST_F(KitScrollPage, TheAreaTakesSidewaysTurnsAndLetsVerticalOnesScrollTheBoxBehindIt) {
  ASSERT_TRUE(start());
  const int area_left = int(page::kAreaLeft), area_top = int(page::kAreaTop);
  const int area_right = area_left + int(page::kAreaWidth), area_bottom = area_top + int(page::kAreaHeight);
  // 110 px into the first band: a sideways turn brings the second one there.
  const Spot band{area_left + 110, area_top + 64};
  const Spot intro{700, area_top - 22};  // the box's first block, above the area
  ASSERT_TRUE(shows(band, page::band_colour(0))) << hex(at(band));

  // Rounded corners: the background at the very corners, the strip a radius inside them.
  for (Spot corner : {Spot{area_left, area_top}, Spot{area_right - 1, area_top}, Spot{area_left, area_bottom - 1},
                      Spot{area_right - 1, area_bottom - 1}})
    EXPECT_TRUE(near(at(corner).value_or(0), kBackground)) << corner.x << "," << corner.y << ": " << hex(at(corner));
  EXPECT_TRUE(near(at({area_left + 16, area_top + 16}).value_or(0), page::band_colour(0)));

  // One notch to the right: three lines move the strip by less than a band.
  press(band, 7);
  EXPECT_TRUE(within_seconds(60, [&] { return !near(at(band).value_or(0), page::band_colour(0)); }))
      << "the strip did not move: " << hex(at(band));
  EXPECT_TRUE(near(at(band).value_or(0), page::band_colour(1))) << hex(at(band));
  EXPECT_TRUE(near(at(intro).value_or(0), kIntroBlock)) << "the box moved: " << hex(at(intro));
  // And one to the left brings the first band back.
  press(band, 6);
  EXPECT_TRUE(shows(band, page::band_colour(0))) << hex(at(band));

  // Down over the area: the box scrolls, and the area with it, over the spot of its first block.
  press(band, 5);
  EXPECT_TRUE(within_seconds(60, [&] { return !near(at(intro).value_or(0), kIntroBlock); }))
      << "the box did not scroll: " << hex(at(intro));
}

TEST_F(KitScrollPage, AHeldPressUnderTheListScrollsItUntilReleased) {
  ASSERT_TRUE(start());
  const Spot below{kListLeft + 200, kListTop + kListHeight + 40};
  x11.input.move_to(below.x, below.y);
  x11.input.button(1, true);
  // Ticks of 16 ms at 42 px (40 px past the bottom edge): well past the first screenful.
  const bool scrolled = printed_range([](auto range) { return range.first >= 40; });
  x11.input.button(1, false);
  ASSERT_TRUE(scrolled) << "the list did not scroll while the press was held";

  // Once released it stops. The jump to row 500,000 shows the list's scrollbar, which hides by its
  // own timer only once the list has been still for a while: ticks still scrolling it would keep
  // the bar up, and would print ranges between that jump and the next one.
  press({kListLeft + 100, 32});  // "row 500,000, centred"
  ASSERT_TRUE(printed_range([](auto range) { return range.first <= 500'000 && 500'000 < range.second; }));
  EXPECT_TRUE(within_seconds(20, [&] { return marked_track_pixels() == 0; })) << "the list kept scrolling";
  press({kListLeft + 262, 32});  // "bottom"
  ASSERT_TRUE(printed_range([](auto range) { return range.second == page::kRows; }));
  std::vector<std::pair<size_t, size_t>> ranges;
  for (const std::string& line : demo.lines(0))
    if (auto range = rendered(line)) ranges.push_back(*range);
  size_t centred = ranges.size();
  for (size_t i = ranges.size(); i-- > 0;)
    if (ranges[i].first <= 500'000 && 500'000 < ranges[i].second) centred = i;  // the first such range
  ASSERT_LT(centred + 1, ranges.size());
  EXPECT_EQ(ranges[centred + 1].second, page::kRows) << "the list moved between the two jumps: ["
                                                      << ranges[centred + 1].first << ","
                                                      << ranges[centred + 1].second << ")";
}

TEST(KitScrollOptions, ScrollToTakesARowOfTheScrollPageOnly) {
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--page", "kit-scroll", "--scroll-to", "1000000"}, "--scroll-to wants a row from 0 to 999999"},
      {{"--page", "kit-scroll", "--scroll-to", "-1"}, "--scroll-to wants a whole number"},
      {{"--page", "kit-theme", "--scroll-to", "10"}, "--scroll-to is for the kit-scroll page"},
  };
  for (const auto& c : cases) EXPECT_EQ(kit_x11_test::refused_options(c.args), "zoda-demo: " + c.error);
}

}  // namespace kit_scroll_page_test
