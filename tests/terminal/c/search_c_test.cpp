// Terminal search through its C functions: needle handling, the feed and tick protocol and
// its progress, match numbering over the active area and the scrollback, matches across
// page seams and soft wraps, selection with and without scrolling, the viewport's matches,
// screens coming and going, and a search that outlives its terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dededoz/dededoz.h"
#include "terminal/c/terminal.h"
#include "tests/terminal/terminal_fixture.h"

namespace {

using terminal_test::put;

// The result borrows the characters of `s` and copies nothing, so the text behind the view must
// stay alive for as long as the returned value is used. The length travels with the pointer, so no
// terminator is needed.
dededoz_string search_str(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// Owns one terminal and one search bound to it, and wraps the C calls that the tests repeat. The
// constructor has to make the terminal first, because the search is created from its handle. It
// checks with EXPECT because the fatal gtest assertions return from the function and cannot be
// used in a constructor.
struct SearchHandles {
  dededoz_terminal t = nullptr;
  dededoz_search s = nullptr;

  explicit SearchHandles(uint16_t cols = 20, uint16_t rows = 5) {
    EXPECT_EQ(dededoz_terminal_new(nullptr, &t, cols, rows), DEDEDOZ_OK);
    EXPECT_EQ(dededoz_search_new(nullptr, &s, t), DEDEDOZ_OK);
  }
  // The search is freed while its terminal still exists. The opposite order is also expected to
  // work, but it has a test of its own at the end.
  ~SearchHandles() {
    dededoz_search_free(s);
    dededoz_terminal_free(t);
  }
  // Output put into this model goes straight to the terminal and past the search handle. After
  // more output the tests feed the search again before they expect new counts.
  terminal::Terminal& model() const { return *t->model; }

  dededoz_result needle(std::string_view text) {
    const dededoz_string n = search_str(text);
    return dededoz_search_set(s, DEDEDOZ_SEARCH_OPT_NEEDLE, &n);
  }
  uint32_t progress() const {
    // The start value 99 is one that no test expects, so a call that reports success without
    // writing anything makes the comparison in the caller fail. `total` does the same.
    uint32_t p = 99;
    EXPECT_EQ(dededoz_search_get(s, DEDEDOZ_SEARCH_DATA_PROGRESS, &p), DEDEDOZ_OK);
    return p;
  }
  uint64_t total() const {
    uint64_t n = 99;
    EXPECT_EQ(dededoz_search_get(s, DEDEDOZ_SEARCH_DATA_TOTAL, &n), DEDEDOZ_OK);
    return n;
  }
  // Feeds and ticks until the search is complete.
  void run() {
    // A round is one feed followed by one tick, and the search is done when the tick reports
    // completion. Because the feed comes first, calling this on a finished search still picks up
    // output written since. The limit turns a search that stalls into a failure instead of a hang.
    // The ASSERTs leave only this function; the calling test goes on.
    for (int i = 0; i < 10000; ++i) {
      ASSERT_EQ(dededoz_search_feed(s), DEDEDOZ_OK);
      uint32_t p = 0;
      ASSERT_EQ(dededoz_search_tick(s, &p), DEDEDOZ_OK);
      if (p == DEDEDOZ_SEARCH_PROGRESS_COMPLETE) return;
    }
    FAIL() << "search never completed";
  }
  std::vector<dededoz_selection> matches(dededoz_search_data key = DEDEDOZ_SEARCH_DATA_MATCHES) const {
    // Asks twice. The first call passes no array and capacity 0, which yields the number of
    // records; the second passes an array of that size. With three matches the first returns
    // DEDEDOZ_OUT_OF_SPACE and length 3, the second DEDEDOZ_OK with the records filled in. `key`
    // picks the list, so the same steps serve the viewport's matches.
    dededoz_selection_buffer buf{nullptr, 0, 0};
    const dededoz_result first = dededoz_search_get(s, key, &buf);
    std::vector<dededoz_selection> out(buf.len);
    // Success with no room at all means that there was nothing to report, so `out` is empty here
    // and no second call is needed.
    if (first == DEDEDOZ_OK) return out;
    EXPECT_EQ(first, DEDEDOZ_OUT_OF_SPACE);
    buf = {out.data(), out.size(), 0};
    EXPECT_EQ(dededoz_search_get(s, key, &buf), DEDEDOZ_OK);
    EXPECT_EQ(buf.len, out.size());
    return out;
  }
  std::optional<uint64_t> selected_index() const {
    uint64_t i = 0;
    // Any result but DEDEDOZ_OK becomes nullopt, so having no selection and a refused call look
    // alike here. A test that must tell them apart calls the C function itself.
    if (dededoz_search_get(s, DEDEDOZ_SEARCH_DATA_SELECTED_INDEX, &i) != DEDEDOZ_OK) return std::nullopt;
    return i;
  }
  // The screen row of a reference: rows of every page before its page plus its own row.
  uint64_t screen_row(const dededoz_grid_ref& r) const {
    // `r.y` counts from the top of its own page, so rows on different pages cannot be compared
    // directly. If the first page had 100 rows, row 3 of the second would be screen row 103. The
    // count starts at the first page present at the time of the call, so the number for the same
    // cell falls when pages before it are dropped.
    uint64_t row = 0;
    for (const terminal::PageList::Node* n = model().screen().pages.first; n; n = n->next) {
      if (n == r.node) return row + r.y;
      row += n->page.size.rows;
    }
    ADD_FAILURE() << "reference names no page of the screen";
    return 0;
  }
  uint64_t viewport_top() const {
    // Finds the viewport's first row as a page and a row in it, then adds up the pages before it
    // as `screen_row` does, so the two results can be compared.
    auto pin = model().screen().pages.pin(terminal::point::Point::viewport(0, 0));
    EXPECT_TRUE(pin.has_value());
    uint64_t row = 0;
    for (const terminal::PageList::Node* n = model().screen().pages.first; n; n = n->next) {
      if (n == pin->node) return row + pin->y;
      row += n->page.size.rows;
    }
    return 0;
  }
  // Lines "line 0" … "line n-1", each with `word` at its end when `marked(i)`.
  template <class F>
  void lines(size_t n, std::string_view word, F&& marked) {
    // The last line gets no line break, so `n` lines fill exactly `n` rows on a fresh screen and
    // the cursor stays on the last one. Text put afterwards continues that row unless it starts
    // with a line break of its own.
    for (size_t i = 0; i < n; ++i) {
      std::string text = "line " + std::to_string(i);
      if (marked(i)) text += " " + std::string(word);
      put(model(), text + (i + 1 < n ? "\r\n" : ""));
    }
  }
};

TEST(CSearch, HandleLifecycleAndArguments) {
  dededoz_terminal t = nullptr;
  ASSERT_EQ(dededoz_terminal_new(nullptr, &t, 10, 3), DEDEDOZ_OK);
  EXPECT_EQ(dededoz_search_new(nullptr, nullptr, t), DEDEDOZ_INVALID_VALUE);
  // Starts as a non-null value, so the check for null below proves that a failed creation
  // overwrites the handle.
  dededoz_search s = reinterpret_cast<dededoz_search>(0x1);
  EXPECT_EQ(dededoz_search_new(nullptr, &s, nullptr), DEDEDOZ_INVALID_VALUE);
  EXPECT_EQ(s, nullptr);
  dededoz_search_free(nullptr);

  ASSERT_EQ(dededoz_search_new(nullptr, &s, t), DEDEDOZ_OK);
  // The refused value 2 sits in the same variable that the next call reads into. Reading 0 shows
  // both that the getter wrote and that the refused set left the option as it was.
  uint32_t flag = 2;
  EXPECT_EQ(dededoz_search_set(s, DEDEDOZ_SEARCH_OPT_NO_SCROLL, &flag), DEDEDOZ_INVALID_VALUE);
  EXPECT_EQ(dededoz_search_get(s, DEDEDOZ_SEARCH_DATA_NO_SCROLL, &flag), DEDEDOZ_OK);
  EXPECT_EQ(flag, 0u);
  flag = 1;
  EXPECT_EQ(dededoz_search_set(s, DEDEDOZ_SEARCH_OPT_NO_SCROLL, &flag), DEDEDOZ_OK);
  EXPECT_EQ(dededoz_search_get(s, DEDEDOZ_SEARCH_DATA_NO_SCROLL, &flag), DEDEDOZ_OK);
  EXPECT_EQ(flag, 1u);
  // A null value puts the option back to 0, which is why 1 was stored and read back first.
  EXPECT_EQ(dededoz_search_set(s, DEDEDOZ_SEARCH_OPT_NO_SCROLL, nullptr), DEDEDOZ_OK);
  EXPECT_EQ(dededoz_search_get(s, DEDEDOZ_SEARCH_DATA_NO_SCROLL, &flag), DEDEDOZ_OK);
  EXPECT_EQ(flag, 0u);

  EXPECT_EQ(dededoz_search_get(s, DEDEDOZ_SEARCH_DATA_TOTAL, nullptr), DEDEDOZ_INVALID_VALUE);
  EXPECT_EQ(dededoz_search_get(nullptr, DEDEDOZ_SEARCH_DATA_TOTAL, &flag), DEDEDOZ_INVALID_VALUE);
  EXPECT_EQ(dededoz_search_get(s, static_cast<dededoz_search_data>(8), &flag), DEDEDOZ_INVALID_VALUE);
  EXPECT_EQ(dededoz_search_set(s, static_cast<dededoz_search_option>(4), nullptr), DEDEDOZ_INVALID_VALUE);
  // Selecting takes no value, so a non-null pointer is refused as an argument error. With null the
  // call is well formed and reports that there is nothing to select.
  int dummy = 0;
  EXPECT_EQ(dededoz_search_set(s, DEDEDOZ_SEARCH_OPT_SELECT_NEXT, &dummy), DEDEDOZ_INVALID_VALUE);
  EXPECT_EQ(dededoz_search_set(s, DEDEDOZ_SEARCH_OPT_SELECT_NEXT, nullptr), DEDEDOZ_NO_VALUE);
  const dededoz_string bad{nullptr, 3};
  EXPECT_EQ(dededoz_search_set(s, DEDEDOZ_SEARCH_OPT_NEEDLE, &bad), DEDEDOZ_INVALID_VALUE);
  EXPECT_EQ(dededoz_search_feed(nullptr), DEDEDOZ_INVALID_VALUE);
  EXPECT_EQ(dededoz_search_tick(nullptr, nullptr), DEDEDOZ_INVALID_VALUE);
  dededoz_search_free(s);
  dededoz_terminal_free(t);
}

TEST(CSearch, NeedleIsKeptAcrossCaseOnlyChangesAndClearedByEmpty) {
  SearchHandles h;
  put(h.model(), "foo FOO");
  dededoz_string got{};
  EXPECT_EQ(dededoz_search_get(h.s, DEDEDOZ_SEARCH_DATA_NEEDLE, &got), DEDEDOZ_NO_VALUE);
  EXPECT_EQ(h.needle(""), DEDEDOZ_OK);
  EXPECT_EQ(h.progress(), DEDEDOZ_SEARCH_PROGRESS_COMPLETE);  // no needle

  ASSERT_EQ(h.needle("foo"), DEDEDOZ_OK);
  EXPECT_EQ(h.progress(), DEDEDOZ_SEARCH_PROGRESS_NEEDS_FEED);
  h.run();
  EXPECT_EQ(h.total(), 2u);
  ASSERT_EQ(dededoz_search_set(h.s, DEDEDOZ_SEARCH_OPT_SELECT_NEXT, nullptr), DEDEDOZ_OK);

  // "Foo" differs from "foo" only in case, so the search keeps what it has: the needle still reads
  // "foo", and the count and the selection survive without another feed.
  EXPECT_EQ(h.needle("Foo"), DEDEDOZ_OK);
  ASSERT_EQ(dededoz_search_get(h.s, DEDEDOZ_SEARCH_DATA_NEEDLE, &got), DEDEDOZ_OK);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(got.ptr), got.len), "foo");
  EXPECT_EQ(h.total(), 2u);  // nothing started over
  EXPECT_EQ(h.selected_index(), 0u);

  // Unlike the case change, this drops the count and the selection at once, before any feed or
  // tick.
  EXPECT_EQ(h.needle("fo"), DEDEDOZ_OK);  // a new needle starts over
  EXPECT_EQ(h.total(), 0u);
  EXPECT_EQ(h.selected_index(), std::nullopt);

  EXPECT_EQ(dededoz_search_set(h.s, DEDEDOZ_SEARCH_OPT_NEEDLE, nullptr), DEDEDOZ_OK);
  EXPECT_EQ(dededoz_search_get(h.s, DEDEDOZ_SEARCH_DATA_NEEDLE, &got), DEDEDOZ_NO_VALUE);
  EXPECT_EQ(h.total(), 0u);
  EXPECT_EQ(h.matches().size(), 0u);
  EXPECT_EQ(h.matches(DEDEDOZ_SEARCH_DATA_VIEWPORT_MATCHES).size(), 0u);
}

TEST(CSearch, ProgressFollowsFeedAndTickOnASinglePage) {
  SearchHandles h;
  put(h.model(), "abc");
  ASSERT_EQ(h.needle("abc"), DEDEDOZ_OK);
  EXPECT_EQ(h.progress(), DEDEDOZ_SEARCH_PROGRESS_NEEDS_FEED);
  ASSERT_EQ(dededoz_search_feed(h.s), DEDEDOZ_OK);
  EXPECT_EQ(h.progress(), DEDEDOZ_SEARCH_PROGRESS_IN_PROGRESS);
  uint32_t p = 99;
  ASSERT_EQ(dededoz_search_tick(h.s, &p), DEDEDOZ_OK);
  EXPECT_EQ(p, DEDEDOZ_SEARCH_PROGRESS_NEEDS_FEED);
  // One page takes two feeds and one tick: the first feed hands over the page, the tick searches
  // it and asks for more, and the second feed finds nothing further and completes the search. A
  // caller that stopped at the first request for a feed would never see completion.
  ASSERT_EQ(dededoz_search_feed(h.s), DEDEDOZ_OK);
  EXPECT_EQ(h.progress(), DEDEDOZ_SEARCH_PROGRESS_COMPLETE);
  EXPECT_EQ(h.total(), 1u);
}

TEST(CSearch, MatchBuffersReportTheSpaceNeeded) {
  SearchHandles h;
  put(h.model(), "ab\r\nab\r\nab");
  ASSERT_EQ(h.needle("ab"), DEDEDOZ_OK);
  h.run();
  dededoz_selection_buffer buf{nullptr, 0, 0};
  EXPECT_EQ(dededoz_search_get(h.s, DEDEDOZ_SEARCH_DATA_MATCHES, &buf), DEDEDOZ_OUT_OF_SPACE);
  EXPECT_EQ(buf.len, 3u);
  // No array with capacity 0 is a question about the size, but no array with room for 3 is a
  // contradiction and is refused.
  buf.cap = 3;
  EXPECT_EQ(dededoz_search_get(h.s, DEDEDOZ_SEARCH_DATA_MATCHES, &buf), DEDEDOZ_INVALID_VALUE);

  // Index 0 is the bottom match; the records name its first and last cell.
  const std::vector<dededoz_selection> m = h.matches();
  ASSERT_EQ(m.size(), 3u);
  // The end cell belongs to the match: "ab" at column 0 ends at column 1, not 2.
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(m[i].size, sizeof(dededoz_selection));
    EXPECT_EQ(m[i].start.size, sizeof(dededoz_grid_ref));
    EXPECT_FALSE(m[i].rectangle);
    EXPECT_EQ(m[i].start.x, 0);
    EXPECT_EQ(m[i].end.x, 1);
    EXPECT_EQ(m[i].start.y, m[i].end.y);
  }
  EXPECT_GT(h.screen_row(m[0].start), h.screen_row(m[1].start));
  EXPECT_GT(h.screen_row(m[1].start), h.screen_row(m[2].start));
}

TEST(CSearch, SelectionMovesThroughTheNumberingAndWraps) {
  SearchHandles h;
  put(h.model(), "ab\r\nab\r\nab");
  ASSERT_EQ(h.needle("ab"), DEDEDOZ_OK);
  h.run();
  auto select = [&](dededoz_search_option o) { return dededoz_search_set(h.s, o, nullptr); };
  EXPECT_EQ(select(DEDEDOZ_SEARCH_OPT_SELECT_NEXT), DEDEDOZ_OK);
  // With three matches, selecting next walks through 0, 1, 2 and then 0 again. Selecting the
  // previous one from 0 goes the other way round the ring, to 2.
  EXPECT_EQ(h.selected_index(), 0u);  // the bottom one first
  EXPECT_EQ(select(DEDEDOZ_SEARCH_OPT_SELECT_NEXT), DEDEDOZ_OK);
  EXPECT_EQ(select(DEDEDOZ_SEARCH_OPT_SELECT_NEXT), DEDEDOZ_OK);
  EXPECT_EQ(h.selected_index(), 2u);
  EXPECT_EQ(select(DEDEDOZ_SEARCH_OPT_SELECT_NEXT), DEDEDOZ_OK);
  EXPECT_EQ(h.selected_index(), 0u);  // past the oldest: back to the newest
  EXPECT_EQ(select(DEDEDOZ_SEARCH_OPT_SELECT_PREV), DEDEDOZ_OK);
  EXPECT_EQ(h.selected_index(), 2u);

  dededoz_selection sel{};
  ASSERT_EQ(dededoz_search_get(h.s, DEDEDOZ_SEARCH_DATA_SELECTED, &sel), DEDEDOZ_OK);
  EXPECT_EQ(h.screen_row(sel.start), h.screen_row(h.matches()[2].start));

  // A fresh needle selects the oldest match with select_prev from nothing.
  ASSERT_EQ(h.needle("a"), DEDEDOZ_OK);
  h.run();
  EXPECT_EQ(select(DEDEDOZ_SEARCH_OPT_SELECT_PREV), DEDEDOZ_OK);
  EXPECT_EQ(h.selected_index(), 2u);
}

TEST(CSearch, NothingToSelectLeavesTheViewportAlone) {
  SearchHandles h(20, 3);
  h.lines(30, "", [](size_t) { return false; });
  // Thirty lines on three rows leave the viewport at row 27. Moving it to the top first means that
  // any scroll towards the bottom shows up as a row other than 0.
  h.model().scroll_viewport({terminal::Terminal::ViewportScroll::Kind::top, 0});
  ASSERT_EQ(h.needle("nowhere"), DEDEDOZ_OK);
  h.run();
  EXPECT_EQ(dededoz_search_set(h.s, DEDEDOZ_SEARCH_OPT_SELECT_NEXT, nullptr), DEDEDOZ_NO_VALUE);
  EXPECT_EQ(h.viewport_top(), 0u);
  // Calls the C function directly, because `selected_index` would hide whether the result was
  // DEDEDOZ_NO_VALUE or an error.
  uint64_t i = 0;
  EXPECT_EQ(dededoz_search_get(h.s, DEDEDOZ_SEARCH_DATA_SELECTED_INDEX, &i), DEDEDOZ_NO_VALUE);
  dededoz_selection sel{};
  EXPECT_EQ(dededoz_search_get(h.s, DEDEDOZ_SEARCH_DATA_SELECTED, &sel), DEDEDOZ_NO_VALUE);
}

// Enough lines for several pages of scrollback, with the word on a few of them: the history
// is climbed page by page, numbered after the active area, nearest first.
TEST(CSearch, HistoryIsSearchedPageByPageAndNumberedAfterTheActiveArea) {
  SearchHandles h(20, 4);
  const size_t per_page = h.model().screen().pages.first->page.capacity.rows;
  const size_t n = 3 * per_page + 10;
  const std::vector<size_t> marked = {1, per_page - 1, per_page, 2 * per_page + 3, n - 2};
  h.lines(n, "needle", [&](size_t i) { return std::find(marked.begin(), marked.end(), i) != marked.end(); });
  // The needle is in capitals and the text is not, so this search also relies on case being
  // ignored.
  ASSERT_EQ(h.needle("NEEDLE"), DEDEDOZ_OK);

  ASSERT_EQ(dededoz_search_feed(h.s), DEDEDOZ_OK);
  ASSERT_EQ(dededoz_search_tick(h.s, nullptr), DEDEDOZ_OK);
  EXPECT_EQ(h.total(), 1u);  // the active area at once
  EXPECT_NE(h.progress(), DEDEDOZ_SEARCH_PROGRESS_COMPLETE);
  int feeds = 1;
  // `feeds` starts at 1 for the round above. The bound of 100 ends the loop if the search stops
  // making progress.
  for (; h.progress() != DEDEDOZ_SEARCH_PROGRESS_COMPLETE && feeds < 100; ++feeds) {
    ASSERT_EQ(dededoz_search_feed(h.s), DEDEDOZ_OK);
    ASSERT_EQ(dededoz_search_tick(h.s, nullptr), DEDEDOZ_OK);
  }
  EXPECT_GE(feeds, 4);  // one page per feed
  const std::vector<dededoz_selection> m = h.matches();
  ASSERT_EQ(m.size(), marked.size());
  // Index 0 is the active match, then upwards through the history.
  for (size_t i = 0; i < m.size(); ++i) {
    EXPECT_EQ(h.screen_row(m[i].start), marked[marked.size() - 1 - i]) << "index " << i;
    EXPECT_EQ(m[i].end.x - m[i].start.x, 5);
  }
}

TEST(CSearch, SoftWrappedMatchesAcrossAPageSeam) {
  SearchHandles h(10, 4);
  const size_t per_page = h.model().screen().pages.first->page.capacity.rows;
  // Fill the first page but its last row, then a line that wraps from it onto the next page.
  h.lines(per_page - 1, "", [](size_t) { return false; });
  // After per_page - 1 lines, this line break leads to the last row of the first page. The ten
  // characters fill that row, with "ab" in columns 8 and 9. The "cd" put next wraps to columns 0
  // and 1 of the following page, which gives the start and end columns checked below.
  put(h.model(), "\r\n12345678ab");  // 10 columns: "ab" ends the page's last row
  put(h.model(), "cdef\r\nfoo");
  ASSERT_EQ(h.needle("abcd"), DEDEDOZ_OK);
  h.run();
  const std::vector<dededoz_selection> m = h.matches();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_NE(m[0].start.node, m[0].end.node);
  EXPECT_EQ(m[0].start.x, 8);
  EXPECT_EQ(m[0].end.x, 1);
  EXPECT_EQ(h.screen_row(m[0].start), per_page - 1);
  EXPECT_EQ(h.screen_row(m[0].end), per_page);

  // A line break in the same place is no match.
  ASSERT_EQ(h.needle("ffoo"), DEDEDOZ_OK);
  h.run();
  EXPECT_EQ(h.total(), 0u);
}

TEST(CSearch, OutputMovesActiveMatchesIntoTheHistory) {
  SearchHandles h(20, 3);
  put(h.model(), "x\r\nmark\r\ny");
  ASSERT_EQ(h.needle("mark"), DEDEDOZ_OK);
  h.run();
  ASSERT_EQ(dededoz_search_set(h.s, DEDEDOZ_SEARCH_OPT_SELECT_NEXT, nullptr), DEDEDOZ_OK);
  const dededoz_selection before = h.matches()[0];
  // Push the match out of the active area into the scrollback, and add one below it.
  h.lines(4, "", [](size_t) { return false; });
  // The old match stays on row 1. The four lines start on the row holding "y" and reach row 5, so
  // the new match lands on row 6 and the cursor on row 7. The active area is then rows 5 to 7,
  // with the old match above it in the scrollback.
  put(h.model(), "\r\nmark\r\n");
  h.run();
  const std::vector<dededoz_selection> m = h.matches();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(h.screen_row(m[1].start), h.screen_row(before.start));
  // The selection was match 0. The newer match below takes that number, so the same cells are now
  // match 1.
  EXPECT_EQ(h.selected_index(), 1u);  // the selection kept its cells
}

TEST(CSearch, MatchesOnPagesDroppedFromTheScrollbackGoAway) {
  SearchHandles h(20, 4);
  const uint64_t per_page = h.model().screen().pages.first->page.capacity.rows;
  const uint64_t limit = 2 * per_page;
  ASSERT_EQ(dededoz_terminal_set(h.t, DEDEDOZ_TERMINAL_OPT_MAX_SCROLLBACK_LINES, &limit), DEDEDOZ_OK);
  // This many lines stay under the limit of two pages, so the match on row 1 is still there to be
  // found and selected. Without that the later count of 0 would prove nothing.
  h.lines(per_page + 10, "mark", [](size_t i) { return i == 1; });
  ASSERT_EQ(h.needle("mark"), DEDEDOZ_OK);
  h.run();
  ASSERT_EQ(h.total(), 1u);
  ASSERT_EQ(dededoz_search_set(h.s, DEDEDOZ_SEARCH_OPT_SELECT_NEXT, nullptr), DEDEDOZ_OK);

  // Ends the line that `lines` left open, so the new text starts on its own row. The five pages'
  // worth of lines that follow push row 1 beyond the limit.
  put(h.model(), "\r\n");
  h.lines(5 * per_page, "", [](size_t) { return false; });
  h.run();
  EXPECT_EQ(h.total(), 0u);
  EXPECT_EQ(h.selected_index(), std::nullopt);
  EXPECT_EQ(dededoz_search_set(h.s, DEDEDOZ_SEARCH_OPT_SELECT_NEXT, nullptr), DEDEDOZ_NO_VALUE);
}

// The alternate screen keeps no scrollback: its search is done with its active area, and
// what scrolled off its top is gone.
TEST(CSearch, ScreenWithoutScrollbackCompletesAfterItsActiveArea) {
  SearchHandles h(20, 3);
  ASSERT_TRUE(h.model().switch_screen_mode(terminal::Terminal::ScreenMode::mode_1047, true).has_value());
  // Five lines on three rows push the first "mark" and one "x" off the top. The two matches left
  // are both on the bottom row, so a count of 3 would mean that a scrolled-off row was still being
  // searched.
  put(h.model(), "mark\r\nx\r\nx\r\nx\r\nmark mark");
  ASSERT_EQ(h.needle("mark"), DEDEDOZ_OK);
  h.run();
  EXPECT_EQ(h.total(), 2u);
}

TEST(CSearch, SelectingScrollsAMatchIntoViewUnlessTold) {
  SearchHandles h(20, 3);
  h.lines(40, "mark", [](size_t i) { return i == 2; });
  ASSERT_EQ(h.needle("mark"), DEDEDOZ_OK);
  h.run();
  ASSERT_EQ(h.total(), 1u);

  uint32_t on = 1;
  ASSERT_EQ(dededoz_search_set(h.s, DEDEDOZ_SEARCH_OPT_NO_SCROLL, &on), DEDEDOZ_OK);
  const uint64_t bottom_top = h.viewport_top();
  ASSERT_EQ(dededoz_search_set(h.s, DEDEDOZ_SEARCH_OPT_SELECT_NEXT, nullptr), DEDEDOZ_OK);
  EXPECT_EQ(h.viewport_top(), bottom_top);

  ASSERT_EQ(dededoz_search_set(h.s, DEDEDOZ_SEARCH_OPT_NO_SCROLL, nullptr), DEDEDOZ_OK);
  // There is just one match, so selecting next comes back to the one already selected. Choosing it
  // again still scrolls, now that the option is off.
  ASSERT_EQ(dededoz_search_set(h.s, DEDEDOZ_SEARCH_OPT_SELECT_NEXT, nullptr), DEDEDOZ_OK);
  const uint64_t top = h.viewport_top();
  // Together the two checks accept a top row of 0, 1 or 2. They require the match to be shown but
  // leave open where in the viewport it lands.
  EXPECT_LE(top, 2u);
  EXPECT_GT(top + 3, 2u);  // row 2 is shown

  // Visible already: the viewport stays where it is.
  h.model().scroll_viewport({terminal::Terminal::ViewportScroll::Kind::top, 0});
  ASSERT_EQ(dededoz_search_set(h.s, DEDEDOZ_SEARCH_OPT_SELECT_NEXT, nullptr), DEDEDOZ_OK);
  EXPECT_EQ(h.viewport_top(), 0u);
}

TEST(CSearch, ViewportMatchesFollowTheViewport) {
  SearchHandles h(20, 3);
  h.lines(40, "mark", [](size_t i) { return i == 1 || i == 38; });
  ASSERT_EQ(h.needle("mark"), DEDEDOZ_OK);
  ASSERT_EQ(dededoz_search_feed(h.s), DEDEDOZ_OK);
  // Both lines share the viewport's page, so both are viewport matches.
  const auto first = h.matches(DEDEDOZ_SEARCH_DATA_VIEWPORT_MATCHES);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_LT(h.screen_row(first[0].start), h.screen_row(first[1].start));  // top first
  // Reading the list does not use it up: without another feed the second read gives the same
  // matches.
  const auto again = h.matches(DEDEDOZ_SEARCH_DATA_VIEWPORT_MATCHES);
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[0].start.y, first[0].start.y);

  put(h.model(), "\r\nmark");
  ASSERT_EQ(dededoz_search_feed(h.s), DEDEDOZ_OK);
  EXPECT_EQ(h.matches(DEDEDOZ_SEARCH_DATA_VIEWPORT_MATCHES).size(), 3u);
}

TEST(CSearch, CountsFollowTheShownScreen) {
  using SM = terminal::Terminal::ScreenMode;
  SearchHandles h(20, 3);
  put(h.model(), "mark mark");
  ASSERT_EQ(h.needle("mark"), DEDEDOZ_OK);
  h.run();
  EXPECT_EQ(h.total(), 2u);
  ASSERT_TRUE(h.model().switch_screen_mode(SM::mode_1049, true).has_value());
  put(h.model(), "mark");
  h.run();
  EXPECT_EQ(h.total(), 1u);
  ASSERT_TRUE(h.model().switch_screen_mode(SM::mode_1049, false).has_value());
  // A feed without a tick is enough here, because the primary screen's matches were kept while the
  // alternate screen was shown.
  ASSERT_EQ(dededoz_search_feed(h.s), DEDEDOZ_OK);
  EXPECT_EQ(h.total(), 2u);  // the primary screen's search stayed

  // A full reset drops the alternate screen; one made later is searched afresh.
  ASSERT_TRUE(h.model().switch_screen_mode(SM::mode_1049, true).has_value());
  // Searches the alternate screen before the reset, so there is a search of a screen about to
  // vanish. The final count of 3 shows that its results were not carried over to the screen made
  // later.
  h.run();
  h.model().full_reset();
  ASSERT_TRUE(h.model().switch_screen_mode(SM::mode_1049, true).has_value());
  put(h.model(), "mark mark mark");
  h.run();
  EXPECT_EQ(h.total(), 3u);
}

TEST(CSearch, ResizeStartsTheScreenSearchOver) {
  SearchHandles h(20, 3);
  put(h.model(), "mark");
  ASSERT_EQ(h.needle("mark"), DEDEDOZ_OK);
  h.run();
  ASSERT_EQ(dededoz_search_set(h.s, DEDEDOZ_SEARCH_OPT_SELECT_NEXT, nullptr), DEDEDOZ_OK);
  ASSERT_TRUE(h.model().resize(30, 4).has_value());
  h.run();
  EXPECT_EQ(h.total(), 1u);
  // Unlike ordinary output, a resize loses the selection, although the same match is found again.
  EXPECT_EQ(h.selected_index(), std::nullopt);
}

TEST(CSearch, TerminalFreedBeforeItsSearch) {
  dededoz_terminal t = nullptr;
  ASSERT_EQ(dededoz_terminal_new(nullptr, &t, 20, 3), DEDEDOZ_OK);
  dededoz_search s = nullptr;
  dededoz_search other = nullptr;
  ASSERT_EQ(dededoz_search_new(nullptr, &s, t), DEDEDOZ_OK);
  // Two searches share the terminal, so one can be freed while it lives and the other after it has
  // gone.
  ASSERT_EQ(dededoz_search_new(nullptr, &other, t), DEDEDOZ_OK);
  put(*t->model, "mark");
  const dededoz_string n = search_str("mark");
  ASSERT_EQ(dededoz_search_set(s, DEDEDOZ_SEARCH_OPT_NEEDLE, &n), DEDEDOZ_OK);
  ASSERT_EQ(dededoz_search_feed(s), DEDEDOZ_OK);
  ASSERT_EQ(dededoz_search_tick(s, nullptr), DEDEDOZ_OK);
  ASSERT_EQ(dededoz_search_set(s, DEDEDOZ_SEARCH_OPT_SELECT_NEXT, nullptr), DEDEDOZ_OK);
  dededoz_search_free(other);  // one handle gone before the terminal, one after
  dededoz_terminal_free(t);

  // With the terminal gone, feeding, ticking and setting are refused, but the count can still be
  // read. The search handle itself stays valid until it is freed.
  EXPECT_EQ(dededoz_search_feed(s), DEDEDOZ_INVALID_VALUE);
  EXPECT_EQ(dededoz_search_tick(s, nullptr), DEDEDOZ_INVALID_VALUE);
  EXPECT_EQ(dededoz_search_set(s, DEDEDOZ_SEARCH_OPT_NEEDLE, &n), DEDEDOZ_INVALID_VALUE);
  EXPECT_EQ(dededoz_search_set(s, DEDEDOZ_SEARCH_OPT_SELECT_NEXT, nullptr), DEDEDOZ_INVALID_VALUE);
  uint64_t total = 0;
  EXPECT_EQ(dededoz_search_get(s, DEDEDOZ_SEARCH_DATA_TOTAL, &total), DEDEDOZ_OK);
  EXPECT_EQ(total, 1u);  // answered from what it held
  dededoz_search_free(s);
}

}  // namespace
