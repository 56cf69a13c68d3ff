// The emulator's side of the find bar: needles, progress to completion, counts, navigation and
// visible match spans.
#include <gtest/gtest.h>

#include "src/vt/vt.h"

namespace mirvo_app::vt {
namespace {

// Steps the search until the library reports it complete (bounded).
void search_test_finish(Vt& vt) {
  for (int i = 0; i < 1000 && !vt.search_done; ++i) (void)vt.progress_search();
  ASSERT_TRUE(vt.search_done);
}

TEST(Search, CountsSelectsAndClears) {
  Vt vt(20, 5);
  vt.write("foo bar\r\nbar foo\r\nfoo\r\n");
  vt.start_search("foo");
  search_test_finish(vt);
  EXPECT_TRUE(vt.search_live);
  EXPECT_EQ(vt.search_total, 3u);
  EXPECT_FALSE(vt.search_selected);
  EXPECT_EQ(vt.search_spans.size(), 3u);
  ASSERT_TRUE(vt.select_match(false));
  ASSERT_TRUE(vt.search_selected);
  size_t current = 0;
  for (const SearchSpan& span : vt.search_spans) current += span.current;
  EXPECT_EQ(current, 1u);
  vt.set_search_needle("");
  EXPECT_FALSE(vt.search_live);
  EXPECT_EQ(vt.search_total, 0u);
  EXPECT_TRUE(vt.search_done);
  EXPECT_TRUE(vt.search_spans.empty());
}

TEST(Search, MatchOverThreeRowsGivesThreeSpans) {
  Vt vt(10, 5);
  vt.write("xxxxxxxABCDEFGHIJKLMNOPQ");  // starts at column 7 of row 0, soft-wrapped twice
  vt.start_search("ABCDEFGHIJKLMNOPQ");
  search_test_finish(vt);
  ASSERT_EQ(vt.search_total, 1u);
  EXPECT_EQ(vt.search_spans, (std::vector<SearchSpan>{{0, 7, 9, false}, {1, 0, 9, false}, {2, 0, 3, false}}));
}

TEST(Search, StopClearsResultsAndNewOutputIsFound) {
  Vt vt(20, 5);
  vt.start_search("zz");
  search_test_finish(vt);
  EXPECT_EQ(vt.search_total, 0u);
  vt.write("zz\r\n");
  search_test_finish(vt);
  EXPECT_EQ(vt.search_total, 1u);
  vt.stop_search();
  EXPECT_FALSE(vt.search_live);
  EXPECT_EQ(vt.search_total, 0u);
  EXPECT_TRUE(vt.search_spans.empty());
  // Nothing moves once stopped.
  vt.write("zz\r\n");
  EXPECT_FALSE(vt.progress_search());
  EXPECT_EQ(vt.search_total, 0u);
}

}  // namespace
}  // namespace mirvo_app::vt
